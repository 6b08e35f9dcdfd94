// Windows device names and names Windows would change (a trailing dot or
// space) never become file names: the one check and the zip entries that
// go through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "common/zip_maker.h"
#include "core/util/files.h"
#include "core/util/zip_reader.h"

namespace {

struct Case {
    const char* name;
    bool device;    // Windows opens a device for it
    bool safe;      // fit to be one path segment below a folder
};

const Case kSegments[] = {
    {"COM1", true, false},
    {"com1", true, false},
    {"Com9.png", true, false},
    {"LPT1", true, false},
    {"lpt9.txt", true, false},
    {"CON", true, false},
    {"con.json", true, false},
    {"prn", true, false},
    {"AUX.tar.gz", true, false},
    {"Nul", true, false},
    {"nul .txt", true, false},
    {"COM1 ", true, false},
    {"conin$", true, false},
    {"CONOUT$.log", true, false},
    {"x.", false, false},
    {"x..", false, false},
    {"x ", false, false},
    {"1.20.", false, false},
    {"COM10", false, true},
    {"COM", false, true},
    {"LPTX", false, true},
    {"console", false, true},
    {"nully", false, true},
    {"auxiliary.png", false, true},
    {"Steve.png", false, true},
    {"1.20.1", false, true},
    {".minecraft", false, true},
};

TEST(DeviceNames, OneCheckKnowsEveryDeviceAndEveryNameWindowsWouldChange) {
    for (const Case& c : kSegments) {
        EXPECT_EQ(util::is_device_name(c.name), c.device) << c.name;
        EXPECT_EQ(util::is_safe_relative_path(c.name), c.safe) << c.name;
        // As any segment of a longer path, first, middle or last.
        const std::string name = c.name;
        EXPECT_EQ(util::is_safe_relative_path("a\\" + name), c.safe) << c.name;
        EXPECT_EQ(util::is_safe_relative_path(name + "/b.txt"), c.safe) << c.name;
        EXPECT_EQ(util::is_safe_relative_path("a/" + name + "\\b"), c.safe) << c.name;
    }
}

TEST(DeviceNames, ZipEntriesNamingADeviceAreRefusedAndTheRestUnpacked) {
    const std::string folder = testenv::temp_folder("zip-devices");
    std::vector<testzip::Entry> entries = {{"ok/kept.txt", "kept"}};
    for (const Case& c : kSegments)
        if (!c.safe) entries.push_back({std::string("natives/") + c.name + "/x.dll", "x"});
    entries.push_back({"COM1.dll", "x"});
    entries.push_back({"lib/LPT3.so", "x"});
    const std::string archive = folder + "\\natives.jar";
    ASSERT_TRUE(testzip::write_zip(archive, entries));
    util::ZipReader reader;
    const util::UnzipReport report = util::unzip_all(reader, archive, folder + "\\out");
    ASSERT_TRUE(report.opened);
    EXPECT_EQ(report.files, 1);
    EXPECT_EQ(report.refused.size(), entries.size() - 1);
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(testenv::read_file(folder + "\\out\\ok\\kept.txt"), "kept");
}

}  // namespace
