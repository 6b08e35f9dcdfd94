// Out of memory on the window thread, or on a worker it waits for, reached
// through a seam (the next allocation of the thread fails): the action that
// ran short stops where its window procedure or timer routine took it up,
// the player is told in a box, and the window goes on.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/util/threads.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "online/online_globals.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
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
    settle();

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
    const struct {
        const char* door;
        int page;
        std::function<void()> action;
        std::function<void()> after;
    } doors[] = {
        {"the catalogue's worker", ui::PAGE_DOWNLOAD, [&] { window->download_page().load_version_catalog(); },
         [&] {
             EXPECT_TRUE(get<kit::GroupBox>("分组框_下载_指引_获取失败").visible());
             EXPECT_FALSE(get<kit::PictureBox>("图片框_资源下载_加载转圈").visible());
             // The page goes on: the next load fills the catalogue.
             window->download_page().load_version_catalog();
             EXPECT_FALSE(get<kit::GroupBox>("分组框_下载_指引_获取失败").visible());
         }},
        {"the account list's worker", ui::PAGE_ACCOUNTS, [&] { window->accounts_page().load_accounts(); },
         [&] {
             auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
             EXPECT_EQ(list.row_count(), 2);
             EXPECT_EQ(list.selected_row(), 2);
             EXPECT_FALSE(get<kit::PictureBox>("图片框_帐户管理_加载转圈").visible());
         }},
    };
    for (const auto& d : doors) {
        SCOPED_TRACE(d.door);
        go_to(d.page);
        settle();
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
        uitest::save_shot(seen.shot, std::string("ui-worker-out-of-memory-") + (d.page == ui::PAGE_DOWNLOAD ? "catalogue" : "accounts"));
        const uitest::Ink content_ink = uitest::ink_in(seen.shot, seen.content_place);
        EXPECT_GT(content_ink.strong_pixels, 100);
        ASSERT_TRUE(wait_for("the box to close", [] { return ui::message_box_form() == nullptr; }));
        d.after();
    }
    go_to(ui::PAGE_HOME);
}
