// A modpack another launcher stored as one merged description, launched by
// a player through the real tavro.exe with 修复版本 JSON on: the pack's
// worlds, mods and settings are where the game looks for them, with 版本隔离
// on or off, and the box names where the merged description was kept. A
// second launch goes on the same way, and says nothing more.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/launcher_start.h"
#include "app/player_files.h"
#include "app/window_places.h"
#include "common/edited_in_place.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "fakes/fake_javaw.h"
#include "platform/child_process.h"
#include "platform/handle.h"
#include "platform/text.h"
#include "ui/launch_flow.h"

namespace {

const std::string kJar = std::string("PK\x05\x06", 4) + std::string(18, '\0');  // an empty zip

std::string merged_pack() {
    const std::string arguments = "\"minecraftArguments\":\"--username ${auth_player_name} --version ${version_name} "
                                  "--gameDir ${game_directory}\"";
    return "{\"id\":\"pack\",\"root\":true,\"patches\":[{\"id\":\"game\",\"version\":\"1.20\",\"mainClass\":"
           "\"net.minecraft.client.main.Main\"," +
           arguments +
           ",\"libraries\":[]},{\"id\":\"forge\",\"version\":\"47.1\",\"mainClass\":"
           "\"net.minecraft.launchwrapper.Launch\",\"libraries\":[]}]}";
}

// What the other launcher's isolated runs left in the pack's folder.
const std::vector<std::pair<std::string, std::string>>& players_files() {
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"mods\\jei.jar", "a mod"},
        {"saves\\My World\\level.dat", "the world"},
        {"options.txt", "fov:90"},
        {"config\\forge.cfg", "# config"},
    };
    return files;
}

std::string title_of(HWND box) {
    wchar_t text[256] = L"";
    GetWindowTextW(box, text, 256);
    return platform::from_wide(text);
}

TEST(SplitPack, TheGamePlaysWithThePacksWorldsAndModsAndTheMergedFileIsKeptAndNamed) {
    ASSERT_TRUE(app_test::places().ok) << "the window's layout could not be read";
    for (const bool isolated : {true, false}) {
        SCOPED_TRACE(isolated ? "isolation on" : "isolation off");
        const std::string folder = testenv::temp_folder("split");
        const std::string record = folder + "\\game-record.bin";
        const std::string game_folder = folder + "\\.minecraft";
        const std::string pack = game_folder + "\\versions\\pack";
        const std::wstring exe = platform::to_wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
        ASSERT_TRUE(CopyFileW(exe.c_str(), platform::to_wide(folder + "\\tavro.exe").c_str(), FALSE));
        ASSERT_TRUE(testenv::write_file(
            folder + "\\Tavro\\Tavro.ini",
            "[Launch]\r\nJava_path=" + fakes::javaw_path() +
                "\r\nJava_mem=1024\r\nJava_mem_auto=false\r\nNatives_unzip=false\r\nJson_fix=true\r\n"
                "Defect_uncheck=true\r\nVersion_alone=" + (isolated ? "true" : "false") +
                "\r\nlast_select=pack\r\n[Game]\r\nWindow_width=854\r\nWindow_height=480\r\n"
                "[Program]\r\nUpdate_notice=false\r\nLaunch_down=0\r\n"));
        ASSERT_TRUE(app_test::write_offline_account(folder + "\\Tavro\\account.json", "Steve"));
        const std::string merged = merged_pack();
        ASSERT_TRUE(testenv::write_file(pack + "\\pack.json", merged));
        ASSERT_TRUE(testenv::write_file(pack + "\\pack.jar", kJar));
        for (const auto& f : players_files()) ASSERT_TRUE(testenv::write_file(pack + "\\" + f.first, f.second));
        fakes::Switches switches;
        switches.set("TAVRO_FAKE_RECORD", record).set("TAVRO_FAKE_QUIET", "1").set("TAVRO_FAKE_LINGER_MS", "120000");
        const std::string plays_in = isolated ? pack : game_folder;

        // Two starts of the launcher, each with one launch: the one that
        // splits, and the player's next day.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "the launch that splits" : "the launch after it");
            DeleteFileW(platform::to_wide(record).c_str());
            platform::ChildProcess app;
            ASSERT_NO_FATAL_FAILURE(app_test::start_launcher(app, platform::to_wide(folder)));
            // The launcher's own window (not its backdrop, nor the game log's).
            const HWND main = app_test::find_window(app.id(), "Tavro Launcher", false, 120000);
            ASSERT_NE(main, nullptr) << "waited 120 s for the launcher's window";
            ASSERT_TRUE(app_test::wait_for_first_load(app, platform::to_wide(folder))) << "the first load never ended";
            // The launch button, clicked again while neither a box nor the
            // game comes (a click the window takes before it is ready to is
            // lost; one while a launch runs is refused).
            HWND box = nullptr;
            for (int attempt = 0; attempt < 6 && !box && !util::file_exists(record) && app.running(); ++attempt) {
                app_test::click(main, app_test::places().launch);
                box = app_test::wait_for_window(app.id(), app_test::is_box, 20000,
                                                [&] { return app.running() && !util::file_exists(record); });
            }
            if (run == 0) {
                EXPECT_NE(box, nullptr) << "no box told where the merged description was kept";
            } else {
                EXPECT_EQ(box, nullptr) << "a box showed at the second launch: " << (box ? title_of(box) : "");
            }
            if (box && run == 0) {
                EXPECT_EQ(title_of(box), ui::kKeptDescriptionsTitle);
                const std::vector<std::string> copies = testenv::kept_copies_of(pack + "\\pack.json");
                ASSERT_EQ(copies.size(), 1u) << "the merged description was not kept aside once";
                EXPECT_TRUE(testenv::read_file(copies[0]) == merged) << copies[0] << " is not the merged description";
                // What the player reads: the box drawn with the copy's name.
                const app_test::BoxOnScreen seen =
                    app_test::read_box_on_screen(box, ui::kKeptDescriptionsTitle, ui::kept_descriptions_message(copies),
                                                 isolated ? "split-pack-isolated" : "split-pack-shared");
                ASSERT_TRUE(seen.drawn) << "the expected box could not be drawn here";
                EXPECT_EQ(seen.title_off, 0u) << "the box's title is not what the player should read";
                EXPECT_EQ(seen.content_off, 0u) << "the box's content is not the copy's name";
                EXPECT_TRUE(app_test::press_enter_until_gone(box)) << "Enter did not close the box";
            }
            const fakes::Record game = fakes::wait_for_record(record);
            const bool box_after = app_test::box_of_process(app.id()) != nullptr;
            PostMessageW(main, WM_CLOSE, 0, 0);
            EXPECT_TRUE(app.wait(120000)) << "waited 120 s for the launcher to end after the close";
            // The game outlives the launcher; it is ended here.
            if (game.pid != 0) {
                platform::Handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, game.pid));
                if (process.valid()) {
                    TerminateProcess(process.get(), 0);
                    WaitForSingleObject(process.get(), 60000);
                }
            }
            ASSERT_TRUE(game.found) << "no game started within a minute of the click";
            EXPECT_FALSE(box_after) << "a box showed once the game had started";
            EXPECT_EQ(util::to_lower_ascii(game.working_folder), util::to_lower_ascii(plays_in));
            EXPECT_EQ(util::to_lower_ascii(fakes::arg_after(game, "--gameDir")), util::to_lower_ascii(plays_in))
                << game.command_line;
            EXPECT_NE(std::find(game.argv.begin(), game.argv.end(), "net.minecraft.launchwrapper.Launch"),
                      game.argv.end())
                << game.command_line;
            for (const auto& f : players_files())
                EXPECT_EQ(testenv::read_file(pack + "\\" + f.first), f.second) << f.first;
            EXPECT_EQ(testenv::read_file(pack + "\\pack.jar"), kJar);
            EXPECT_EQ(testenv::kept_copies_of(pack + "\\pack.json").size(), 1u);
        }
    }
}

}  // namespace
