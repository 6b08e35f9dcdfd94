// Account changes survive the launcher: a deletion is written at once (the
// deleted account and its tokens do not come back at the next start), every
// way of closing writes account.json as well as Tavro.ini, and an account
// added while the first load still fills the list lands in it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/edited_in_place.h"
#include "common/test_env.h"
#include "core/util/threads.h"
#include "kit/kit.h"
#include "online/accounts/account_store.h"
#include "online/online_globals.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/game_monitor.h"
#include "ui/main_window.h"
#include "ui/startup.h"
#include "ui/pages/accounts_page.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

constexpr const char* kList = "图标列表框_帐户管理_列表框";

class AccountChanges : public PagesTest {
protected:
    void SetUp() override { go_to(ui::PAGE_ACCOUNTS); }
    // What the next start reads.
    std::vector<online::AccountRecord> stored() {
        std::vector<online::AccountRecord> read;
        online::read_account_file(ui::account_file_path(), read);
        return read;
    }
    std::vector<std::string> row_names() {
        std::vector<std::string> names;
        auto& list = get<kit::IconList>(kList);
        for (int r = 1; r <= list.row_count(); ++r) names.push_back(list.text(r, 2));
        return names;
    }
};

// Workers that start only once `release` is set (or after 30 s, so a test
// that never sets it ends): a fill's wait then has to pump messages until
// then, however late a loaded machine schedules the window thread.
HANDLE g_release = nullptr;

struct HeldStart {
    util::WorkerRoutine routine;
    void* parameter;
};

DWORD WINAPI held_entry(void* p) {
    HeldStart start = *static_cast<HeldStart*>(p);
    delete static_cast<HeldStart*>(p);
    WaitForSingleObject(g_release, 30000);
    return start.routine(start.parameter);
}

HANDLE make_held_thread(util::WorkerRoutine routine, void* parameter, DWORD* thread_id) {
    auto* start = new HeldStart{routine, parameter};
    HANDLE h = CreateThread(nullptr, 0, held_entry, start, CREATE_SUSPENDED, thread_id);
    if (!h) delete start;
    return h;
}

}  // namespace

TEST_F(AccountChanges, DeletingTheOnlyAccountIsWrittenAtOnce) {
    online::AccountRecord alex = record("Alex", online::ACCOUNT_OFFICIAL, true);
    write_accounts({alex});
    window->accounts_page().load_accounts();
    ASSERT_EQ(row_names(), std::vector<std::string>{"Alex"});
    {
        BoxAnswers boxes({1});
        ASSERT_TRUE(click_row(kList, 1, 5));
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0], "是否删除帐户 Alex？|您将永远失去这一帐户信息，直到您再次创建。");
    }
    EXPECT_TRUE(online::accounts->empty());
    // Before any close: the file no longer holds the account or its tokens.
    const std::string bytes = testenv::read_file(ui::account_file_path());
    EXPECT_EQ(bytes.find("Alex"), std::string::npos);
    EXPECT_EQ(bytes.find(alex.clientToken), std::string::npos);
    EXPECT_TRUE(stored().empty());
    // A close writes the empty list too, and the next start lists nothing.
    window->save_launcher_files();
    EXPECT_TRUE(stored().empty());
    window->accounts_page().load_accounts();
    EXPECT_TRUE(row_names().empty());
}

TEST_F(AccountChanges, EveryWayOfClosingKeepsAnAddedAccount) {
    struct Case {
        const char* what;
        std::function<void(kit::Form&)> close;
    };
    const Case cases[] = {
        // WM_CLOSE (Alt+F4, the taskbar) asks the window first; only the
        // question is asked here, so the window stays for the other tests.
        {"Alt+F4 or a system close", [](kit::Form& f) { ASSERT_TRUE(f.on_close_request && f.on_close_request()); }},
        {"a log-off or shutdown", [](kit::Form& f) { SendMessageW(f.handle(), WM_ENDSESSION, TRUE, 0); }},
        {"the close button", [](kit::Form&) { window->save_launcher_files(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_accounts({record("Alex", online::ACCOUNT_OFFLINE, true)});
        window->accounts_page().load_accounts();
        online::accounts->push_back(record("Steve", online::ACCOUNT_OFFLINE));
        window->accounts_page().fill_account_list(*online::accounts);
        c.close(form());
        std::vector<online::AccountRecord> read = stored();
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[1].ID, "Steve");
    }
}

// The guard against wiping the file holds only for a list that was never
// loaded; a loaded list is written whatever it holds.
TEST(AccountsOnCloseLoaded, AnEmptyLoadedListIsWritten) {
    ui::init_globals();
    const std::string path = testenv::temp_folder("close") + "\\account.json";
    ASSERT_TRUE(online::write_account_file(path, {record("Alex", online::ACCOUNT_OFFICIAL, true)}));
    EXPECT_TRUE(ui::save_accounts_on_close(path, {}, false));
    std::vector<online::AccountRecord> read;
    EXPECT_EQ(online::read_account_file(path, read), 1);
    EXPECT_TRUE(ui::save_accounts_on_close(path, {}, true));
    EXPECT_EQ(online::read_account_file(path, read), 0);
}

// The first load fills the list on a worker and waits for it; an account
// added meanwhile (its own fill runs inside that wait) is in the list when
// both have ended, with the selection the records hold.
TEST_F(AccountChanges, AnAccountAddedWhileTheFirstFillRunsLandsInTheList) {
    write_accounts({record("Alex", online::ACCOUNT_OFFLINE), record("Bea", online::ACCOUNT_OFFLINE, true)});
    online::accounts->clear();
    bool added = false;
    // The first fill's worker is held until the account was added: a quick
    // worker would otherwise end the fill before its wait dispatched the
    // timer (the window thread scheduled late on a loaded machine).
    g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(g_release, nullptr);
    const util::ThreadMaker previous = util::set_thread_maker(make_held_thread);
    std::uintptr_t timer = kit::set_thread_timer(10, [&] {
        // Inside the first fill's wait: its spinner shows.
        if (added || !get<kit::PictureBox>("图片框_帐户管理_加载转圈").visible()) return;
        added = true;
        online::accounts->push_back(record("Carl", online::ACCOUNT_OFFLINE));
        window->accounts_page().fill_account_list(*online::accounts);
        SetEvent(g_release);
    });
    window->accounts_page().load_accounts();
    kit::kill_timer(nullptr, timer);
    util::set_thread_maker(previous);
    SetEvent(g_release);
    CloseHandle(g_release);
    g_release = nullptr;
    ASSERT_TRUE(added) << "the first fill ended before the account could be added";
    quiet();
    const std::vector<std::string> all = {"Alex", "Bea", "Carl"};
    ASSERT_EQ(online::accounts->size(), 3u);
    EXPECT_EQ(row_names(), all);
    EXPECT_EQ(get<kit::IconList>(kList).selected_row(), 2);
    EXPECT_TRUE((*online::accounts)[1].select);
    EXPECT_EQ(get<kit::Label>("标签_帐户选项_游戏名").text(), "Bea");
    EXPECT_FALSE(get<kit::PictureBox>("图片框_帐户管理_加载转圈").visible());
    EXPECT_TRUE(get<kit::GroupBox>("分组框_帐户管理_帐户列表").visible());
}

// Another program (a second launcher on the same game, an editor) writes
// account.json while this launcher runs. Its accounts are the player's: a
// close that changed nothing here leaves its file as it is, and a close
// that has changes of its own keeps that file aside as found, names the
// copy, and writes its list.
TEST_F(AccountChanges, AFileAnotherProgramWroteMeanwhileIsNeitherLostNorHidden) {
    struct Case {
        const char* what;
        bool added_here;
        bool written_elsewhere;
    } cases[] = {
        {"changed elsewhere only: it stays", false, true},
        {"changed in both: theirs kept aside and named", true, true},
        {"changed here only: written, nothing kept", true, false},
        {"changed nowhere", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = ui::account_file_path();
        for (const std::string& copy : testenv::kept_copies_of(path)) DeleteFileW(platform::to_wide(copy).c_str());
        write_accounts({record("Alex", online::ACCOUNT_OFFLINE, true)});
        window->accounts_page().load_accounts();
        if (c.added_here) {
            online::accounts->push_back(record("Steve", online::ACCOUNT_OFFLINE));
            window->accounts_page().fill_account_list(*online::accounts);
        }
        std::string theirs;
        if (c.written_elsewhere) {
            ASSERT_TRUE(online::write_account_file(
                path, {record("Alex", online::ACCOUNT_OFFLINE, true), record("Bea", online::ACCOUNT_OFFLINE)}));
            theirs = testenv::read_file(path);
        }
        const std::string before_close = testenv::read_file(path);
        BoxAnswers boxes({1});
        EXPECT_TRUE(window->save_launcher_files().empty());

        std::vector<std::string> names;
        for (const online::AccountRecord& r : stored()) names.push_back(r.ID);
        const std::vector<std::string> copies = testenv::kept_copies_of(path);
        if (!c.added_here) {
            EXPECT_EQ(testenv::read_file(path), before_close);
            EXPECT_TRUE(copies.empty());
            EXPECT_TRUE(boxes.seen.empty());
            continue;
        }
        EXPECT_EQ(names, (std::vector<std::string>{"Alex", "Steve"}));
        if (!c.written_elsewhere) {
            EXPECT_TRUE(copies.empty());
            EXPECT_TRUE(boxes.seen.empty());
            continue;
        }
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(testenv::read_file(copies[0]), theirs);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_NE(boxes.seen[0].find(copies[0]), std::string::npos) << boxes.seen[0];
        EXPECT_NE(boxes.seen[0].find(path), std::string::npos) << boxes.seen[0];
    }
}
