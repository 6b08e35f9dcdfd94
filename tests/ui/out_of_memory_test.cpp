// Out of memory on the window thread, or on a worker it waits for, reached
// through a seam (the next allocation of the thread fails): the action that
// ran short stops where its window procedure or timer routine took it up,
// the player is told in a box, and the window goes on.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "core/util/ini_file.h"
#include "core/util/threads.h"
#include "imaging/skin_settings.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "online/accounts/yggdrasil.h"
#include "online/online_globals.h"
#include "online/self_update.h"
#include "platform/out_of_memory.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/pages/add_account_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/update_offer.h"
#include "ui/pages/version_panel.h"
#include "ui/shell.h"
#include "ui/support/failing_allocation.h"
#include "ui/support/page_fixture.h"
#include "ui/support/screen_pixels.h"
#include "ui/support/short_worker.h"

using namespace pages_test;

namespace {

class WindowOutOfMemory : public PagesTest {};

// The box as the screen shows it, read from a timer while it is open, then
// closed with its button.
struct SeenBox {
    std::string title, content;
    uitest::Shot shot;
    RECT title_place{}, content_place{};
    bool closed = false;
};

// Watches for the box from a timer, from its making until its end.
class BoxWatch {
public:
    BoxWatch() {
        timer_ = kit::set_thread_timer(100, [this] {
            kit::Form* box = ui::message_box_form();
            if (box == nullptr || seen.closed) return;
            auto* ok = box->get<kit::Button>("按钮_重按钮_中间");
            if (ok == nullptr || ok->input_blocked()) return;
            auto* title = box->get<kit::Label>("标签_标题栏");
            auto* content = box->get<kit::Label>("标签_内容");
            if (title == nullptr || content == nullptr) return;
            seen.title = title->text();
            seen.content = content->text();
            const kit::Rect t = title->screen_rect(), c = content->screen_rect();
            seen.title_place = {t.left, t.top, t.right, t.bottom};
            seen.content_place = {c.left, c.top, c.right, c.bottom};
            if (!uitest::capture(box->handle(), seen.shot)) return;
            seen.closed = kit::testing::click(*box, "按钮_重按钮_中间");
        });
    }
    ~BoxWatch() { kit::kill_timer(nullptr, timer_); }
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

    // Pumps by hand until the box was read and closed (at most a minute):
    // nothing here allocates, so an allocation armed to fail is the
    // window's.
    void wait() {
        const DWORD start = GetTickCount();
        while (!seen.closed && GetTickCount() - start < 60000) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }

    SeenBox seen;

private:
    std::uintptr_t timer_ = 0;
};

TEST_F(WindowOutOfMemory, AClickThatRunsShortShowsABoxAndTheWindowGoesOn) {
    write_accounts({});
    window->accounts_page().load_accounts();
    go_to(ui::PAGE_ACCOUNTS);
    ASSERT_TRUE(wait_for("the add button", [&] { return get<kit::SuperButton>("超级按钮_帐户管理_添加帐户").visible(); }));
    quiet();

    BoxWatch watch;
    const SeenBox& seen = watch.seen;

    // The click goes to the window as the player's would, and the thread's
    // next allocation fails: the first thing the window does with it (or
    // with a timer's tick that comes first) runs short.
    kit::Control* add = form().find("超级按钮_帐户管理_添加帐户");
    ASSERT_NE(add, nullptr);
    const kit::Rect r = add->screen_rect();
    const LPARAM at = MAKELPARAM(r.left + r.width() / 2, r.top + r.height() / 2);
    PostMessageW(form().handle(), WM_MOUSEMOVE, 0, at);
    PostMessageW(form().handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(form().handle(), WM_LBUTTONUP, 0, at);
    uitest::fail_next_allocation_on_this_thread();
    watch.wait();
    ASSERT_FALSE(uitest::allocation_failure_armed()) << "nothing on the window thread allocated";
    ASSERT_TRUE(seen.closed) << "no box came within 60 s";
    EXPECT_EQ(seen.title, "内存不足");
    EXPECT_EQ(seen.content, "启动器的内存不够用了，刚才的操作没有完成。可以关闭一些程序后再试一次。");
    // The player reads both on the screen.
    uitest::save_shot(seen.shot, "ui-out-of-memory-box");
    const uitest::Ink title_ink = uitest::ink_in(seen.shot, seen.title_place);
    const uitest::Ink content_ink = uitest::ink_in(seen.shot, seen.content_place);
    EXPECT_GT(title_ink.strong_pixels, 30) << "title " << uitest::hex(title_ink.strongest) << " on "
                                           << uitest::hex(title_ink.ground);
    EXPECT_GT(content_ink.strong_pixels, 100) << "content " << uitest::hex(content_ink.strongest) << " on "
                                              << uitest::hex(content_ink.ground);
    ASSERT_TRUE(wait_for("the box to close", [] { return ui::message_box_form() == nullptr; }));

    // The window goes on: the same click (again, or for the first time if a
    // tick ran short first) opens the add page.
    wait_fade();
    if (get<kit::TabControl>("选择夹_组件容器").page() != ui::PAGE_ADD_ACCOUNT) {
        ASSERT_TRUE(kit::testing::click(form(), "超级按钮_帐户管理_添加帐户"));
    }
    wait_fade();
    EXPECT_TRUE(wait_for("the add-account page",
                         [&] { return get<kit::TabControl>("选择夹_组件容器").page() == ui::PAGE_ADD_ACCOUNT; }));
    go_to(ui::PAGE_HOME);
}

}  // namespace

// Out of memory on a worker the window waits for: its action fails as on
// the window thread (the same box, shown by the window thread, never by the
// worker), what the action began is finished (the spinner stops, the page
// shows its retry or its list), and the window goes on.
TEST_F(WindowOutOfMemory, AWorkerThatRunsShortIsToldByTheWindowAndThePageGoesOn) {
    write_accounts({record("Alex", online::ACCOUNT_OFFLINE), record("Steve", online::ACCOUNT_OFFLINE, true)});
    const std::string ini_path = run_folder + "\\Tavro\\Tavro.ini";
    ui::SettingsPage& settings = window->settings_page();
    settings.wait_for_java_search();
    ASSERT_TRUE(settings.save_settings());
    const std::string ini_before = testenv::read_file(ini_path);
    const std::string update_url_before = online::update_manifest_url;
    const struct {
        const char* door;
        const char* shot;
        int page;
        std::function<void()> action;
        std::function<void()> after;
    } doors[] = {
        {"the catalogue's worker", "catalogue", ui::PAGE_DOWNLOAD, [&] { window->download_page().load_version_catalog(); },
         [&] {
             EXPECT_TRUE(get<kit::GroupBox>("分组框_下载_指引_获取失败").visible());
             EXPECT_FALSE(get<kit::PictureBox>("图片框_资源下载_加载转圈").visible());
             // The page goes on: the next load fills the catalogue.
             window->download_page().load_version_catalog();
             EXPECT_FALSE(get<kit::GroupBox>("分组框_下载_指引_获取失败").visible());
         }},
        {"the account list's worker", "accounts", ui::PAGE_ACCOUNTS, [&] { window->accounts_page().load_accounts(); },
         [&] {
             auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
             EXPECT_EQ(list.row_count(), 2);
             EXPECT_EQ(list.selected_row(), 2);
             EXPECT_FALSE(get<kit::PictureBox>("图片框_帐户管理_加载转圈").visible());
         }},
        // The update check: no request goes out, no update is offered.
        {"the update check's worker", "update-check", ui::PAGE_HOME,
         [&] {
             online::update_manifest_url = "https://localhost:1/update.json";
             EXPECT_EQ(window->update_offer().check(), 0);
         },
         [&] {
             online::update_manifest_url = update_url_before;
             EXPECT_FALSE(get<kit::Button>("按钮_有新版本").visible());
         }},
        // The Java search a start without a Java path runs: it finds
        // nothing, and the next search runs whole.
        {"the Java search's worker", "java-search", ui::PAGE_SETTINGS,
         [&] {
             util::IniFile ini = util::load_ini_file(ini_path);
             ini.set("Launch", "Java_path", "");
             ASSERT_TRUE(util::save_ini_file(ini_path, ini));
             settings.load_settings();
         },
         [&] {
             settings.wait_for_java_search();
             EXPECT_EQ(get<kit::EditBox>("编辑框_设置_java路径").text(), "");
             const auto finder_before = settings.java_path_finder;
             settings.java_path_finder = [](std::vector<std::string>& paths) {
                 paths = {"C:\\found\\bin\\javaw.exe"};
                 return 1;
             };
             settings.load_settings();
             EXPECT_TRUE(wait_for("the next search's path", [&] {
                 return get<kit::EditBox>("编辑框_设置_java路径").text() == "C:\\found\\bin\\javaw.exe";
             }));
             settings.java_path_finder = finder_before;
             ASSERT_TRUE(testenv::write_file(ini_path, ini_before));
             settings.load_settings();
             settings.wait_for_java_search();
         }},
    };
    for (const auto& d : doors) {
        SCOPED_TRACE(d.door);
        go_to(d.page);
        quiet();
        BoxWatch watch;
        const SeenBox& seen = watch.seen;
        {
            uitest::ShortWorker short_worker;
            d.action();
            watch.wait();
        }
        ASSERT_TRUE(seen.closed) << "no box came within 60 s";
        EXPECT_EQ(seen.title, "内存不足");
        EXPECT_EQ(seen.content, "启动器的内存不够用了，刚才的操作没有完成。可以关闭一些程序后再试一次。");
        uitest::save_shot(seen.shot, std::string("ui-worker-out-of-memory-") + d.shot);
        const uitest::Ink content_ink = uitest::ink_in(seen.shot, seen.content_place);
        EXPECT_GT(content_ink.strong_pixels, 100);
        ASSERT_TRUE(wait_for("the box to close", [] { return ui::message_box_form() == nullptr; }));
        d.after();
    }
    go_to(ui::PAGE_HOME);
}

// Out of memory on a login's workers: the login's own (nothing is added, the
// page gives the boxes back as typed) and the heads' after it (a head is the
// account's picture, not the account: the login goes on without it). Each
// is told in the same box, and the page goes on to the next login.
TEST_F(WindowOutOfMemory, ALoginWhoseWorkersRunShortIsToldAndThePageGoesOn) {
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    // The servers are put back however the test ends.
    struct Servers {
        std::string official = online::official_auth_server;
        imaging::SkinServiceSettings skins = imaging::skin_service_settings;
        ~Servers() {
            online::official_auth_server = official;
            imaging::skin_service_settings = skins;
        }
    } servers_before;
    online::official_auth_server = mock::https_url("/ygg/" + tok + "/official");
    imaging::skin_service_settings.official_session_root = mock::http_url("/skins-mock/" + tok + "/official");
    const struct {
        const char* door;
        int pass_over;  // workers made as usual before the short one
        size_t accounts;
        int page;
    } doors[] = {
        {"the login's worker", 0, 0, ui::PAGE_ADD_ACCOUNT},
        {"the heads' worker", 1, 2, ui::PAGE_ACCOUNTS},
    };
    // No accounts, and the add page's official login filled in.
    const auto fill_login = [&] {
        open_add_account_page();
        get<kit::EditBox>("编辑框_添加帐户_正版登录_帐户名").set_text("two@example.com");
        get<kit::EditBox>("编辑框_添加帐户_正版登录_密码").set_text("pw");
    };
    for (const auto& d : doors) {
        SCOPED_TRACE(d.door);
        fill_login();
        BoxWatch watch;
        const SeenBox& seen = watch.seen;
        {
            uitest::ShortWorker short_worker(d.pass_over);
            ASSERT_TRUE(kit::testing::click(form(), "超级按钮_添加账户_验证"));
            watch.wait();
        }
        ASSERT_TRUE(seen.closed) << "no box came within 60 s";
        EXPECT_EQ(seen.title, "内存不足");
        EXPECT_EQ(seen.content, "启动器的内存不够用了，刚才的操作没有完成。可以关闭一些程序后再试一次。");
        uitest::save_shot(seen.shot, std::string("ui-worker-out-of-memory-") + (d.pass_over ? "heads" : "login"));
        ASSERT_TRUE(wait_for("the box to close", [] { return ui::message_box_form() == nullptr; }));
        wait_fade();
        // The launcher is idle: the spinner stopped, the page where the
        // login leaves it, the accounts as the login left them.
        EXPECT_FALSE(kit::loading_spinner(3)->spinning());
        EXPECT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), d.page);
        EXPECT_EQ(online::accounts->size(), d.accounts);
        if (d.page == ui::PAGE_ADD_ACCOUNT) {
            EXPECT_EQ(get<kit::TabControl>("选择夹_添加账户_显示列表").page(), ui::ADD_TAB_OFFICIAL);
            EXPECT_EQ(get<kit::EditBox>("编辑框_添加帐户_正版登录_帐户名").text(), "two@example.com");
        }
        EXPECT_EQ(get<kit::IconList>("图标列表框_帐户管理_列表框").row_count(), static_cast<int>(d.accounts));
    }
    // The next login runs whole.
    fill_login();
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_添加账户_验证"));
    wait_fade();
    EXPECT_EQ(online::accounts->size(), 2u);
    online::accounts->clear();
    write_accounts({});
    window->accounts_page().load_accounts();
    go_to(ui::PAGE_HOME);
}

// The version panel's slide that cannot start ends at once where it was
// going, in or out: the panel is never left half-way, nor marked as
// sliding for good (which would keep it from opening or closing again).
TEST_F(WindowOutOfMemory, AVersionPanelSlideThatRunsShortEndsWhereItWasGoing) {
    ui::VersionPanel& panel = window->version_panel();
    go_to(ui::PAGE_HOME);
    auto& board = get<kit::GroupBox>("分组框_版本选择_板块");
    auto& box = get<kit::GroupBox>("分组框_版本选择_容器");
    auto slid_in = [&] { return board.visible() && box.left() + box.width() <= board.width(); };
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "opening" : "closing");
        unsigned spared = 0;
        for (;; ++spared) {
            ASSERT_LT(spared, 2000u) << "the slide never started";
            ASSERT_TRUE(wait_for("the panel at rest", [&] { return !panel.version_panel_sliding(); }));
            if (slid_in() == open) {
                panel.show_version_panel(!open);
                ASSERT_TRUE(wait_for("the panel back at its start",
                                     [&] { return !panel.version_panel_sliding() && slid_in() != open; }));
            }
            testenv::fail_allocation_on_this_thread_after(spared);
            const bool ran_short = !platform::runs_within_memory([&] { panel.show_version_panel(open); });
            const bool failed = !testenv::allocation_failure_armed();
            testenv::disarm_allocation_failure();
            if (!failed) break;
            SCOPED_TRACE("failing allocation " + std::to_string(spared + 1));
            EXPECT_TRUE(ran_short);
            EXPECT_FALSE(panel.version_panel_sliding()) << "the panel is marked as sliding for good";
            EXPECT_EQ(slid_in(), open) << "the panel stopped half-way";
            if (HasFailure()) break;
        }
        ASSERT_TRUE(wait_for("the whole slide to end", [&] { return !panel.version_panel_sliding(); }));
        EXPECT_EQ(slid_in(), open);
    }
}
