// The real tavro.exe started and closed on the player's files as editors,
// crashes and disk faults leave them: after the close nothing they held is
// lost. An account file led by NUL bytes is kept aside whole (the accounts
// behind the zeros are still there); one whose accounts are followed by
// zeros is read, kept aside as found, and written anew; either is told at
// the start. A Tavro.ini in UTF-8 with characters code page 936 lacks, one
// in UTF-16 without a byte-order mark, and one in code page 936 with bytes
// that are no character of it, come back byte for byte, since the player
// changed no setting. A close killed at any step of its saves
// leaves both files whole under their own names.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/launcher_start.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "common/edited_in_place.h"
#include "common/save_stop.h"
#include "common/test_env.h"
#include "core/json/json_document.h"
#include "core/util/detail/save_steps.h"
#include "core/util/files.h"
#include "core/util/ini_file.h"
#include "core/util/process.h"
#include "fakes/fake_javaw.h"
#include "online/accounts/account_flow.h"
#include "online/accounts/account_store.h"
#include "platform/child_process.h"
#include "platform/text.h"
#include "ui/file_notices.h"
#include "ui/game_monitor.h"
#include "ui/message_box.h"
#include "ui/settings.h"

// The save's steps, told by write_file_atomic: in the child process of the
// kill series below, a save stops where TAVRO_SAVE_STOP names
// (common/save_stop.h). Anywhere else it does nothing.
namespace util::detail {

void reached_save_step(SaveStep step, std::wstring_view target) { testenv::stop_at_named_save_step(step, target); }

}  // namespace util::detail

namespace {

// Every key a close writes, so a file the player did not touch has nothing
// to gain either, with the characters that code page 936 lacks (Ł, ź, 😀).
std::u16string settings_text() {
    return u"; my own notes: \u0141\u00F3d\u017A\r\n[Launch]\r\nJava_path=" + platform::gbk_to_u16(fakes::javaw_path()) +
           u"\r\nJava_mem=1024\r\nJava_mem_auto=false\r\nVersion_alone=false\r\nShow_game_log=false\r\n"
           u"Defect_uncheck=false\r\nNatives_unzip=true\r\nJson_fix=true\r\n"
           u"[Game]\r\nBefore_instruct=\r\nAfter_instruct=--server \u0141\u00F3d\u017A.example\r\n"
           u"Jvm_instruct=-Dname=\u0141\u00F3d\u017A\U0001F600 -Dcity=\u5F20\u4E09\r\nServer_Auto_join=false\r\n"
           u"Server_Auto_join_ipport=\r\nWindow_width=854\r\nWindow_height=480\r\n"
           u"[Download]\r\ndownload_thread=16\r\ndownload_api=3\r\n"
           u"[Theme]\r\nMain_blur=10\r\nPage_blur=40\r\nColor_Auto=true\r\nColor=6053102\r\n"
           u"[Notice]\r\nMcbbs_news=false\r\n[Program]\r\nUpdate_notice=false\r\nLaunch_down=0\r\n";
}

// The same keys in code page 936, as the launcher writes the file, with
// bytes there that are no character of it (a lone lead byte at the end of
// a value, as a cut copy or another program leaves it): the boxes cannot
// show them, and the file keeps them.
std::string settings_text_936() {
    return "; my own notes: 张三\r\n[Launch]\r\nJava_path=" + fakes::javaw_path() +
           "\r\nJava_mem=1024\r\nJava_mem_auto=false\r\nVersion_alone=false\r\nShow_game_log=false\r\n"
           "Defect_uncheck=false\r\nNatives_unzip=true\r\nJson_fix=true\r\n"
           "[Game]\r\nBefore_instruct=\r\nAfter_instruct=--server 张三.example\r\n"
           "Jvm_instruct=abc\x81\r\nServer_Auto_join=false\r\n"
           "Server_Auto_join_ipport=\r\nWindow_width=854\r\nWindow_height=480\r\n"
           "[Download]\r\ndownload_thread=16\r\ndownload_api=3\r\n"
           "[Theme]\r\nMain_blur=10\r\nPage_blur=40\r\nColor_Auto=true\r\nColor=6053102\r\n"
           "[Notice]\r\nMcbbs_news=false\r\n[Program]\r\nUpdate_notice=false\r\nLaunch_down=0\r\n";
}

std::string utf16le(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::vector<online::AccountRecord> four_accounts() {
    std::vector<online::AccountRecord> out;
    for (const char* name : {"Steve", "Alex", "Notch", "Herobrine"}) {
        online::AccountRecord r;
        r.ID = name;
        r.type = online::ACCOUNT_OFFLINE;
        r.uuid = online::offline_uuid(name);
        r.time = 1700000000;
        out.push_back(r);
    }
    out.back().select = true;
    return out;
}

TEST(FilesKept, AStartAndACloseLoseNothingOfThePlayersFiles) {
    const std::string good_accounts = [] {
        const std::string path = testenv::temp_folder("accounts") + "\\account.json";
        EXPECT_TRUE(online::write_account_file(path, four_accounts()));
        return testenv::read_file(path);
    }();
    ASSERT_FALSE(good_accounts.empty());
    struct Run {
        const char* what;
        std::string accounts;  // account.json as found
        std::string settings;  // Tavro.ini as found
        bool accounts_kept_aside;
        bool accounts_read;  // the launcher read them and the close wrote them back
    } runs[] = {
        {"account.json led by NUL bytes, Tavro.ini in UTF-8", std::string(16, '\0') + good_accounts,
         platform::u16_to_utf8(settings_text()), true, false},
        {"Tavro.ini in UTF-16 LE without a mark", good_accounts, utf16le(settings_text()), false, true},
        {"account.json followed by NUL bytes", good_accounts + std::string(4096, '\0'),
         platform::u16_to_utf8(settings_text()), true, true},
        {"Tavro.ini in code page 936 with a lone lead byte", good_accounts, settings_text_936(), false, true},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        const std::string folder = testenv::temp_folder("app");
        const std::string data = folder + "\\Tavro";
        const std::wstring exe = platform::to_wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
        ASSERT_TRUE(CopyFileW(exe.c_str(), platform::to_wide(folder + "\\tavro.exe").c_str(), FALSE));
        ASSERT_TRUE(testenv::write_file(data + "\\account.json", r.accounts));
        ASSERT_TRUE(testenv::write_file(data + "\\Tavro.ini", r.settings));

        platform::ChildProcess app;
        HWND w = nullptr;
        ASSERT_NO_FATAL_FAILURE(app_test::start_launcher_window(app, platform::to_wide(folder), w));
        // A file kept aside is told at the start, before the accounts are
        // read; the box is answered as a player would.
        if (r.accounts_kept_aside) {
            HWND box = app_test::box_at_the_start(app, folder);
            EXPECT_NE(box, nullptr) << "the start did not tell that account.json was kept aside";
            EXPECT_TRUE(app_test::press_enter_until_gone(box)) << "Enter did not close the box";
        }
        // The first load has shown the accounts.
        EXPECT_TRUE(app_test::wait_for_first_load(app, platform::to_wide(folder)))
            << "the launcher's first load never ended";
        // The system's close (as from the taskbar) saves both files, as the
        // close button does.
        PostMessageW(w, WM_CLOSE, 0, 0);
        ASSERT_TRUE(app.wait(120000)) << "waited 120 s for the launcher to end after the close";
        EXPECT_EQ(app.exit_code(), 0u);

        EXPECT_TRUE(testenv::read_file(data + "\\Tavro.ini") == r.settings)
            << "Tavro.ini changed, though the player changed no setting";
        const std::vector<std::string> kept = testenv::kept_copies_in(data, "account.json");
        if (r.accounts_kept_aside) {
            std::string listing;
            for (const std::string& name : testenv::files_in(data)) listing += " " + name;
            ASSERT_EQ(kept.size(), 1u) << "the unreadable account.json was not kept aside; the data folder holds"
                                       << listing << "; account.json is " << testenv::read_file(data + "\\account.json").size()
                                       << " bytes";
            EXPECT_TRUE(testenv::read_file(data + "\\" + kept[0]) == r.accounts) << "the kept file is not the one found";
        } else {
            EXPECT_TRUE(kept.empty());
        }
        if (!r.accounts_read) {
            std::vector<online::AccountRecord> behind;
            EXPECT_EQ(online::read_account_file(data + "\\" + kept[0], behind), -1);
            // The accounts are there, behind the zeros, for the player to take back.
            EXPECT_EQ(testenv::read_file(data + "\\" + kept[0]).substr(16), good_accounts);
        } else {
            std::vector<online::AccountRecord> after;
            EXPECT_EQ(online::read_account_file(data + "\\account.json", after), 4);
            EXPECT_EQ(after, four_accounts());
        }
    }
}

// ---- a file set aside is told at the start ----

// A start on an account.json cut short (a disk fault, a crash of another
// program writing it): before the accounts are read the player is told,
// in a box, which file could not be read and where its copy is kept. The
// box is read from the screen's pixels: its title and content show what a
// box with the expected texts draws, pixel for pixel.
TEST(FilesKept, ACutAccountFileIsToldAtTheStartWithWhereItsCopyIs) {
    const std::string good = [] {
        const std::string path = testenv::temp_folder("accounts") + "\\account.json";
        EXPECT_TRUE(online::write_account_file(path, four_accounts()));
        return testenv::read_file(path);
    }();
    const std::string cut = good.substr(0, good.size() / 2);
    const std::string folder = testenv::temp_folder("app");
    const std::string data = folder + "\\Tavro";
    const std::wstring exe = platform::to_wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
    ASSERT_TRUE(CopyFileW(exe.c_str(), platform::to_wide(folder + "\\tavro.exe").c_str(), FALSE));
    ASSERT_TRUE(testenv::write_file(data + "\\account.json", cut));
    ASSERT_TRUE(testenv::write_file(data + "\\Tavro.ini", platform::u16_to_utf8(settings_text())));

    platform::ChildProcess app;
    HWND w = nullptr;
    ASSERT_NO_FATAL_FAILURE(app_test::start_launcher_window(app, platform::to_wide(folder), w));
    HWND box = app_test::box_at_the_start(app, folder);
    std::string listing;
    for (const std::string& name : testenv::files_in(data)) listing += " " + name;
    ASSERT_NE(box, nullptr) << "the start showed no box; the data folder holds" << listing;

    // The copy the box names: the file as found, beside it.
    const std::vector<std::string> copies = testenv::kept_copies_in(data, "account.json");
    ASSERT_EQ(copies.size(), 1u) << "the data folder holds" << listing;
    EXPECT_TRUE(testenv::read_file(data + "\\" + copies[0]) == cut) << "the copy is not the file found";
    EXPECT_TRUE(testenv::read_file(data + "\\account.json") == cut) << "the file left its name";

    const app_test::BoxOnScreen seen = app_test::read_box_on_screen(
        box, "文件无法读取",
        "帐户文件 account.json 无法读取，帐户列表暂时为空。\r\n原文件已原样另存为：\r\n" + data + "\\" + copies[0],
        "start-file-set-aside-box");
    ASSERT_TRUE(seen.drawn) << "the box could not be drawn here";
    EXPECT_EQ(seen.title_off, 0u) << "the box's title is not 文件无法读取";
    EXPECT_EQ(seen.content_off, 0u) << "the box's content does not name account.json and its copy " << copies[0];

    // Read, the box goes; the first load goes on with no accounts, and the
    // close, with no account changed, writes nothing over the file found.
    EXPECT_TRUE(app_test::press_enter_until_gone(box)) << "Enter did not close the box";
    EXPECT_TRUE(app_test::wait_for_first_load(app, platform::to_wide(folder))) << "the first load never ended";
    PostMessageW(w, WM_CLOSE, 0, 0);
    ASSERT_TRUE(app.wait(120000)) << "waited 120 s for the launcher to end after the close";
    EXPECT_EQ(app.exit_code(), 0u);
    EXPECT_TRUE(testenv::read_file(data + "\\" + copies[0]) == cut) << "the copy changed";
    EXPECT_TRUE(testenv::read_file(data + "\\account.json") == cut) << "the close wrote over the file, though no account changed";
    EXPECT_EQ(testenv::kept_copies_in(data, "account.json").size(), 1u) << "the close kept the file found a second time";
}

// Names another program stored as \u escapes that code page 936 lacks
// (Łódź, an emoji): a start and a close where nothing changed write them
// back as the file had them, each its own.
TEST(FilesKept, NamesTheCodePageLacksComeBackAfterAStartAndAClose) {
    const std::string folder = testenv::temp_folder("app");
    const std::string data = folder + "\\Tavro";
    const std::wstring exe = platform::to_wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
    ASSERT_TRUE(CopyFileW(exe.c_str(), platform::to_wide(folder + "\\tavro.exe").c_str(), FALSE));
    ASSERT_TRUE(testenv::write_file(
        data + "\\account.json",
        R"({"Player":[{"ID":"\u0141\u00f3d\u017a","type":"2","time":"1","select":"true","data":[{"uuid":"a"}]},)"
        R"({"ID":"\ud83d\ude00gamer","type":"2","time":"2","select":"false","data":[{"uuid":"b"}]},)"
        R"({"ID":"\ud83d\ude01gamer","type":"2","time":"3","select":"false","data":[{"uuid":"c"}]}]})"));
    ASSERT_TRUE(testenv::write_file(data + "\\Tavro.ini", platform::u16_to_utf8(settings_text())));

    platform::ChildProcess app;
    HWND w = nullptr;
    ASSERT_NO_FATAL_FAILURE(app_test::start_launcher_window(app, platform::to_wide(folder), w));
    EXPECT_TRUE(app_test::wait_for_first_load(app, platform::to_wide(folder))) << "the first load never ended";
    PostMessageW(w, WM_CLOSE, 0, 0);
    ASSERT_TRUE(app.wait(120000)) << "waited 120 s for the launcher to end after the close";
    EXPECT_EQ(app.exit_code(), 0u);

    json::JsonDocument doc;
    const std::string after = testenv::read_file(data + "\\account.json");
    ASSERT_TRUE(doc.parse(after, true)) << after;
    const std::u16string names[] = {u"\u0141\u00f3d\u017a", u"\U0001F600gamer", u"\U0001F601gamer"};
    for (int i = 0; i < 3; ++i) {
        const std::u16string at = u"Player[" + std::u16string(1, char16_t(u'0' + i)) + u"].ID";
        EXPECT_TRUE(doc.get_string_w(at) == names[i])
            << "account " << i << " is now \"" << platform::u16_to_utf8(doc.get_string_w(at)) << "\" in " << after;
    }
    EXPECT_EQ(doc.get_string("Player[0].select"), "true");
}

// A file named Tavro where the data folder belongs: nothing the player
// does can be kept, and the start says so (it used to be the close, after a
// whole session); the close then names the cause again, and says what is
// true (there were no files, and none were made: not that the files stay
// as they were), and the file is left as it was.
TEST(FilesKept, AFolderThatCannotBeWrittenIsToldAtTheStart) {
    const std::string folder = testenv::temp_folder("app");
    const std::wstring exe = platform::to_wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
    ASSERT_TRUE(CopyFileW(exe.c_str(), platform::to_wide(folder + "\\tavro.exe").c_str(), FALSE));
    ASSERT_TRUE(testenv::write_file(folder + "\\Tavro", "the player's notes"));

    platform::ChildProcess app;
    HWND w = nullptr;
    ASSERT_NO_FATAL_FAILURE(app_test::start_launcher_window(app, platform::to_wide(folder), w));
    const auto title_of = [](HWND box) {
        wchar_t text[256] = L"";
        GetWindowTextW(box, text, 256);
        return platform::from_wide(text);
    };
    HWND box = app_test::box_at_the_start(app, folder);
    ASSERT_NE(box, nullptr) << "the start did not tell that the data folder cannot be written";
    EXPECT_EQ(title_of(box), "数据文件夹无法写入");
    EXPECT_TRUE(app_test::press_enter_until_gone(box)) << "Enter did not close the box";
    PostMessageW(w, WM_CLOSE, 0, 0);
    HWND closing = app_test::wait_for_box(app, 60000);
    ASSERT_NE(closing, nullptr) << "the close did not tell that nothing was saved";
    EXPECT_EQ(title_of(closing), ui::kUnsavedFilesTitle);
    const std::string data = folder + "\\Tavro";
    const std::string said = ui::unsaved_files_message({data + "\\account.json", data + "\\Tavro.ini"});
    EXPECT_EQ(said.find("原来的文件保持不变"), std::string::npos) << said;
    const app_test::BoxOnScreen seen =
        app_test::read_box_on_screen(closing, ui::kUnsavedFilesTitle, said, "close-unsaved-no-files-box");
    ASSERT_TRUE(seen.drawn) << "the box could not be drawn here";
    EXPECT_EQ(seen.title_off, 0u) << "the box's title is not " << ui::kUnsavedFilesTitle;
    EXPECT_EQ(seen.content_off, 0u) << "the box does not say: " << said;
    EXPECT_TRUE(app_test::press_enter_until_gone(closing)) << "Enter did not close the box";
    ASSERT_TRUE(app.wait(120000)) << "waited 120 s for the launcher to end after the close";
    EXPECT_EQ(app.exit_code(), 0u);
    EXPECT_EQ(testenv::read_file(folder + "\\Tavro"), "the player's notes");
}

// ---- a close's saves killed at each of their steps ----

const char* const kStepNames[] = {"before the write", "after the write", "after the copy is kept aside",
                                  "after the rename"};

std::string listing(const std::string& folder) {
    std::string out;
    for (const std::string& name : testenv::files_in(folder))
        out += " " + name + " (" + std::to_string(testenv::read_file(folder + "\\" + name).size()) + " bytes)";
    return out;
}

std::vector<online::AccountRecord> accounts_named(std::initializer_list<const char*> names) {
    std::vector<online::AccountRecord> out;
    for (const char* name : names) {
        online::AccountRecord r;
        r.ID = name;
        r.type = online::ACCOUNT_OFFLINE;
        r.uuid = online::offline_uuid(name);
        r.time = 1700000000;
        out.push_back(r);
    }
    out.front().select = true;
    return out;
}

// What the child's close holds: accounts and settings other than the files'.
std::vector<online::AccountRecord> closing_accounts() { return accounts_named({"Alex", "Notch", "新的玩家"}); }
constexpr int32_t kClosingThreads = 48;

// Runs only as the child of the test below (disabled: not a test of its
// own): the close's two saves, in the close's order, over the data folder
// TAVRO_SAVE_FOLDER names; one of them stops at the step TAVRO_SAVE_STOP
// names, where the parent kills the process.
TEST(SaveKill, DISABLED_ChildClosesOverTheFolder) {
    wchar_t folder[MAX_PATH * 2] = {};
    if (!GetEnvironmentVariableW(L"TAVRO_SAVE_FOLDER", folder, MAX_PATH * 2))
        GTEST_SKIP() << "runs only as the child process of SaveKill.AtEachStepBothFilesStayWholeUnderTheirNames";
    const std::string data = platform::from_wide(folder);
    ui::LauncherSettings s = ui::read_settings(util::load_ini_file(data + "\\Tavro.ini"));
    s.download_thread = kClosingThreads;
    ui::save_accounts_on_close(data + "\\account.json", closing_accounts(), true);
    ui::save_settings_file(data + "\\Tavro.ini", s, {});
    testenv::write_file(data + "\\saved", "1");  // no stop came: the parent fails the trial
}

// Every step of the close's two saves, each one killed there, over the files
// a player has: whole ones, and ones the launcher cannot read (a copy of
// which is kept aside before they are replaced). After every kill both
// names hold a whole file, the one found or the new one, and the next start
// reads them.
TEST(SaveKill, AtEachStepBothFilesStayWholeUnderTheirNames) {
    const std::string good_accounts = [] {
        const std::string path = testenv::temp_folder("accounts") + "\\account.json";
        EXPECT_TRUE(online::write_account_file(path, accounts_named({"Steve", "Herobrine"})));
        return testenv::read_file(path);
    }();
    const std::string good_settings = "[Launch]\r\nJava_mem=2048\r\n[Download]\r\ndownload_thread=8\r\n";
    struct Found {
        const char* what;
        std::string accounts, settings;
        bool readable;
    } founds[] = {
        {"whole files", good_accounts, good_settings, true},
        {"files the launcher cannot read", std::string(16, '\0') + good_accounts,
         std::string("[Launch]\r\nJava_mem=2048\r\n[Download]\r\ndownload_thread=8") + std::string(2, '\0') + "\r\n",
         false},
    };
    for (const Found& found : founds) {
        for (int step = 0; step < 4; ++step) {
            // The copy is kept only of a file that is not read whole.
            if (found.readable && step == static_cast<int>(util::SaveStep::kept_aside)) continue;
            for (const char* file : {"account.json", "Tavro.ini"}) {
                SCOPED_TRACE(std::string(found.what) + ", " + file + " killed " + kStepNames[step]);
                const std::string data = testenv::temp_folder("kill") + "\\Tavro";
                ASSERT_TRUE(testenv::write_file(data + "\\account.json", found.accounts));
                ASSERT_TRUE(testenv::write_file(data + "\\Tavro.ini", found.settings));

                ASSERT_TRUE(testenv::kill_child_in_save({"SaveKill.DISABLED_ChildClosesOverTheFolder",
                                                         {{L"TAVRO_SAVE_FOLDER", platform::to_wide(data)}},
                                                         step,
                                                         file,
                                                         data,
                                                         data + "\\saved"}))
                    << "; the folder holds " << listing(data);

                // Under its own name: the file found, or the new one whole.
                ASSERT_TRUE(util::file_exists(data + "\\account.json") && !util::is_directory(data + "\\account.json"))
                    << "no account.json";
                ASSERT_TRUE(util::file_exists(data + "\\Tavro.ini") && !util::is_directory(data + "\\Tavro.ini"))
                    << "no Tavro.ini";
                const bool accounts_as_found = testenv::read_file(data + "\\account.json") == found.accounts;
                const bool settings_as_found = testenv::read_file(data + "\\Tavro.ini") == found.settings;
                std::vector<online::AccountRecord> read;
                const int32_t n = online::read_account_file(data + "\\account.json", read);
                if (!accounts_as_found) {
                    EXPECT_EQ(n, 3) << "account.json is torn";
                    EXPECT_EQ(read, closing_accounts());
                } else if (found.readable) {
                    EXPECT_EQ(n, 2);
                }
                const util::IniFile ini = util::load_ini_file(data + "\\Tavro.ini");
                if (!settings_as_found) {
                    EXPECT_TRUE(ini.whole()) << "Tavro.ini is torn";
                    EXPECT_EQ(ini.get("Download", "download_thread"), std::to_string(kClosingThreads));
                } else if (found.readable) {
                    EXPECT_EQ(ini.get("Download", "download_thread"), "8");
                }
            }
        }
    }
}

}  // namespace
