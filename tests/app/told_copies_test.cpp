// The copy of a file the launcher could not read, as the player meets it:
// told at the start (文件无法读取, naming the copy), then, while the
// launcher runs, the file edited in place by an editor that saves over it
// (the player, told, sets out to mend it). The copy stays as the file was
// found; the close keeps one copy of each file as found and no more, the
// one told, and a file edited into another one it cannot read as well; a
// setting the player mended in the editor stays. So on a volume that takes
// no second name for a file (FAT32, a share), where the launcher's own run
// goes with the link maker refusing, as Wine's volumes never do.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/launcher_start.h"
#include "app/player_files.h"
#include "app/program.h"
#include "common/edited_in_place.h"
#include "common/test_env.h"
#include "core/util/detail/kept_copy_link.h"
#include "core/util/files.h"
#include "core/util/ini_file.h"
#include "core/util/process.h"
#include "fakes/fake_javaw.h"
#include "platform/child_process.h"
#include "platform/text.h"

namespace {

std::wstring wide(const std::string& s) { return platform::to_wide(s); }

bool refuse_link(const std::wstring&, const std::wstring&) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}


std::string listing(const std::string& folder) {
    std::string out;
    for (const std::string& name : testenv::files_in(folder))
        out += " " + name + " (" + std::to_string(testenv::read_file(folder + "\\" + name).size()) + " bytes)";
    return out;
}

std::string settings(const std::string& memory, bool cut) {
    return "[Launch]\r\nJava_path=" + fakes::javaw_path() + "\r\nJava_mem=" + memory +
           "\r\nJava_mem_auto=false\r\n[Program]\r\nUpdate_notice=false\r\n" + (cut ? std::string(2, '\0') : "");
}

}  // namespace

// The launcher's own run on a volume without links: runs only as the child
// of the test below, in a copy of this program in the launcher's folder.
TEST(ToldCopiesLauncher, DISABLED_RunsOnAVolumeWithoutLinks) {
    const util::detail::LinkMaker was = util::detail::set_link_maker(&refuse_link);
    const int code = app::run(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
    util::detail::set_link_maker(was);
    EXPECT_EQ(code, 0);
}

TEST(ToldCopies, TheCopyToldStaysAsFoundAndEachFileFoundIsKeptOnce) {
    const std::string accounts = [] {
        const std::string path = testenv::temp_folder("accounts") + "\\account.json";
        EXPECT_TRUE(app_test::write_offline_account(path, "Steve"));
        return testenv::read_file(path);
    }();
    ASSERT_FALSE(accounts.empty());
    struct Case {
        const char* what;
        bool links_refused;
        const char* file;   // the file the launcher cannot read
        std::string found;  // as the start finds it
        std::string edited; // what the editor makes of it meanwhile ("" none)
        size_t copies;      // after the close
        const char* kept_setting;  // a line the close leaves in Tavro.ini
    } cases[] = {
        {"Tavro.ini told, then mended in an editor", false, "Tavro.ini", settings("2048", true),
         settings("3072", false), 1, "Java_mem=3072"},
        // No account changed: the close writes nothing, and the file as
        // edited stays under its name.
        {"account.json told, then edited into another file it cannot read", false, "account.json",
         accounts.substr(0, accounts.size() / 2), accounts.substr(0, accounts.size() / 3), 1, nullptr},
        {"account.json told, on a volume without links", true, "account.json", accounts.substr(0, accounts.size() / 2),
         "", 1, nullptr},
        {"Tavro.ini told, on a volume without links, then mended in an editor", true, "Tavro.ini",
         settings("2048", true), settings("3072", false), 1, "Java_mem=3072"},
    };
    wchar_t self[MAX_PATH * 2] = L"";
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH * 2), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = testenv::temp_folder("told");
        const std::string data = folder + "\\Tavro";
        const std::string file = data + "\\" + c.file;
        const bool settings_told = std::string(c.file) == "Tavro.ini";
        ASSERT_TRUE(testenv::write_file(data + "\\account.json", settings_told ? accounts : c.found));
        ASSERT_TRUE(testenv::write_file(data + "\\Tavro.ini", settings_told ? c.found : settings("2048", false)));

        platform::ChildProcessOptions o;
        o.working_folder = wide(folder);
        o.kill_on_close = true;
        if (c.links_refused) {
            o.application = wide(folder + "\\launcher.exe");
            ASSERT_TRUE(CopyFileW(self, o.application.c_str(), FALSE));
            o.command_line = L"\"" + o.application +
                             L"\" --gtest_also_run_disabled_tests "
                             L"--gtest_filter=ToldCopiesLauncher.DISABLED_RunsOnAVolumeWithoutLinks";
        } else {
            o.application = wide(folder + "\\tavro.exe");
            ASSERT_TRUE(CopyFileW(wide(testenv::binary_folder() + "\\src\\app\\tavro.exe").c_str(),
                                  o.application.c_str(), FALSE));
            o.command_line = L"\"" + o.application + L"\"";
        }
        platform::ChildProcess app;
        ASSERT_TRUE(app.start(o)) << app.error();
        const HWND window = util::find_process_window(app.id(), "Tavro Launcher", {}, 120000);
        ASSERT_NE(window, nullptr) << "waited 120 s for the launcher's window";
        const HWND box = app_test::box_at_the_start(app, folder);
        ASSERT_NE(box, nullptr) << "the start did not tell that " << c.file << " could not be read";

        // The copy told: one, the file as found; the file under its name.
        const std::vector<std::string> told = testenv::kept_copies_in(data, c.file);
        ASSERT_EQ(told.size(), 1u) << "the data folder holds" << listing(data);
        EXPECT_TRUE(testenv::read_file(data + "\\" + told[0]) == c.found) << "the copy told is not the file found";
        EXPECT_TRUE(testenv::read_file(file) == c.found) << "the file left its name";
        if (!c.edited.empty()) {
            ASSERT_TRUE(testenv::write_in_place(file, c.edited));
            EXPECT_TRUE(testenv::read_file(data + "\\" + told[0]) == c.found)
                << "the copy told changed with the file edited in place";
        }

        EXPECT_TRUE(app_test::press_enter_until_gone(box)) << "Enter did not close the box";
        EXPECT_TRUE(app_test::wait_for_first_load(app, wide(folder))) << "the first load never ended";
        PostMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(app.wait(120000)) << "waited 120 s for the launcher to end after the close";
        EXPECT_EQ(app.exit_code(), 0u);

        const std::vector<std::string> after = testenv::kept_copies_in(data, c.file);
        EXPECT_EQ(after.size(), c.copies) << "the data folder holds" << listing(data);
        EXPECT_TRUE(testenv::read_file(data + "\\" + told[0]) == c.found) << "the copy told changed at the close";
        if (c.copies == 2 && after.size() == 2) {
            const std::string other = after[0] == told[0] ? after[1] : after[0];
            EXPECT_TRUE(testenv::read_file(data + "\\" + other) == c.edited) << "the file as edited was not kept";
        }
        if (!settings_told && !c.edited.empty()) {
            EXPECT_TRUE(testenv::read_file(file) == c.edited) << "the close wrote over the file edited meanwhile";
        }
        if (c.kept_setting != nullptr) {
            const std::string ini = testenv::read_file(data + "\\Tavro.ini");
            EXPECT_NE(ini.find(c.kept_setting), std::string::npos) << "the setting mended in the editor was lost:\n"
                                                                   << ini;
            EXPECT_TRUE(util::load_ini_file(data + "\\Tavro.ini").whole());
        }
        EXPECT_TRUE(testenv::kept_copies_in(data, settings_told ? "account.json" : "Tavro.ini").empty())
            << "the file the launcher read was kept aside";
    }
}
