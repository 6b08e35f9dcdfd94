// Every place that turns a name from outside into a file name refuses or
// escapes Windows device names and names ending in a dot or space: version
// ids, library coordinates, log configuration ids and cached heads (zip
// entries: tests/core/util/device_names_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "core/util/files.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/gfx.h"
#include "imaging/skin_image_tools.h"
#include "launch/game_paths.h"
#include "launch/library.h"
#include "launch/version.h"
#include "online/accounts/account_flow.h"
#include "program/state.h"

namespace {

const char* const kRefused[] = {"COM1", "com1", "Com9.png", "LPT1", "lpt9.txt", "CON", "con.json", "prn",
                                "AUX.tar.gz", "Nul", "nul .txt", "CONIN$", "x.", "x..", "x ", "1.20."};
const char* const kKept[] = {"COM10", "COM", "console", "nully", "Steve", "1.20.1", "1.20.1-forge"};

TEST(DeviceNameCallers, VersionIdsLogConfigsAndLibrariesRefuseThem) {
    const std::string saved = program::game_folder;
    program::game_folder = testenv::temp_folder("device-game");
    for (const char* name : kRefused) {
        EXPECT_FALSE(launch::is_safe_version_id(name)) << name;
        EXPECT_EQ(launch::version_json_path(name), "") << name;
        EXPECT_EQ(launch::log_config_path(name), "") << name;
        // A library whose artifact, version or group names a device (a
        // group's dots are separators, not part of a name).
        const std::string n = name;
        std::vector<std::string> coordinates = {"org.example:" + n + ":1.0", "org.example:lib:" + n};
        if (n.find('.') == std::string::npos) coordinates.push_back(n + ":lib:1.0");
        for (const std::string& coordinate : coordinates)
            EXPECT_EQ(launch::maven_path({coordinate, {}, {}}, launch::MAVEN_BACKSLASH), "") << coordinate;
    }
    for (const char* name : kKept) {
        EXPECT_TRUE(launch::is_safe_version_id(name)) << name;
        EXPECT_NE(launch::version_json_path(name), "") << name;
        EXPECT_NE(launch::maven_path({std::string("org.example:") + name + ":1.0", {}, {}}, launch::MAVEN_BACKSLASH),
                  "")
            << name;
    }
    program::game_folder = saved;
}

// A 38 x 38 PNG, as a head is cached.
std::string head_png() {
    imaging::GfxBitmap bitmap;
    if (!bitmap.create_from_scan0(38, 38)) return {};
    return bitmap.save_to_bytes(imaging::ImageFormatPNG);
}

TEST(DeviceNameCallers, AnAccountNamedLikeADeviceKeepsAHeadOfItsOwn) {
    ASSERT_TRUE(imaging::ensure_gdiplus_started());
    const std::string saved = program::data_folder;
    program::data_folder = testenv::temp_folder("device-heads");
    const std::string png = head_png();
    ASSERT_FALSE(png.empty());
    for (const char* name : kRefused) {
        const std::string file = imaging::head_image_file_name(name);
        EXPECT_FALSE(util::is_device_name(file)) << name << " -> " << file;
        EXPECT_TRUE(util::is_safe_relative_path(file)) << name << " -> " << file;
        // Written and read back under that name: the account stays usable.
        ASSERT_TRUE(online::store_head_image(name, png)) << name;
        EXPECT_EQ(testenv::read_file(online::head_image_path(name)), png) << name;
    }
    // A plain game name keeps its readable file name.
    EXPECT_EQ(imaging::head_image_file_name("Steve"), "Steve.png");
    EXPECT_EQ(imaging::head_image_file_name("COM10"), "COM10.png");
    program::data_folder = saved;
}

}  // namespace
