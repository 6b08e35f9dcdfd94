// The real tavro.exe started and closed on the player's files as editors,
// crashes and disk faults leave them: after the close nothing they held is
// lost. An account file led by NUL bytes is kept aside whole (the accounts
// behind the zeros are still there); one whose accounts are followed by
// zeros is read, kept aside as found, and written anew; a Tavro.ini in UTF-8 with characters
// code page 936 lacks, and one in UTF-16 without a byte-order mark, come
// back byte for byte, since the player changed no setting.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/launcher_start.h"
#include "common/test_env.h"
#include "core/util/process.h"
#include "fakes/fake_javaw.h"
#include "online/accounts/account_flow.h"
#include "online/accounts/account_store.h"
#include "platform/child_process.h"
#include "platform/text.h"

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
        std::vector<std::string> kept;
        for (const std::string& name : testenv::files_in(data))
            if (name.rfind("account.json.bad-", 0) == 0) kept.push_back(name);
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

}  // namespace
