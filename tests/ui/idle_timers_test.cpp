// A launcher left alone wakes for nothing: once what moved has stopped
// (a page fade, a glide, a hover fade, the launch button's texts, a box,
// a download), no timer of the window's thread runs. Every timer of the
// window, the box and the tweens is one the kit knows, so the kit's table
// of running timers is what keeps the process waking.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "kit/timers.h"
#include "ui/backdrop_window.h"
#include "launch/game_log_window.h"
#include "online/download/download_manager.h"
#include "program/state.h"
#include "ui/message_box.h"
#include "ui/support/main_window.h"

namespace {

ui::MainWindow* window = nullptr;

// The running timers that belong to the launcher: the main window's, the
// backdrop's, the box's and those of no window (the tweens'). Another
// suite's forms, when the program runs whole, are not the launcher's.
std::vector<kit::RunningTimer> launcher_timers() {
    std::vector<kit::RunningTimer> out;
    kit::Form* box = ui::message_box_form();
    HWND backdrop = window->backdrop() != nullptr ? window->backdrop()->form.handle() : nullptr;
    for (const kit::RunningTimer& t : kit::running_timers()) {
        if (t.window == nullptr || t.window == window->form().handle() || (backdrop && t.window == backdrop) ||
            (box && t.window == box->handle()))
            out.push_back(t);
    }
    return out;
}

std::string describe(const std::vector<kit::RunningTimer>& timers) {
    std::ostringstream s;
    for (const kit::RunningTimer& t : timers)
        s << (t.window == nullptr ? "a thread timer" : "a window timer") << " of " << t.period_ms << " ms; ";
    return s.str();
}

class IdleTimers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        window = uitest::start_in_fresh_folder();
        ASSERT_NE(window, nullptr);
    }
    kit::Form& form() { return window->form(); }

    // Waits for every animation to end and then for no timer to run; what
    // still runs after that is named.
    void expect_still(const std::string& after) {
        const auto quiet = [&] {
            return !form().get<kit::PictureBox>("图片框_背景壁纸_过渡遮罩")->visible() &&
                   !window->version_panel().version_panel_sliding() && ui::message_box_form() == nullptr;
        };
        ASSERT_TRUE(uitest::wait_until("the animations after " + after + " to end", quiet));
        EXPECT_TRUE(uitest::wait_until("no timer to run after " + after, [] { return launcher_timers().empty(); },
                                       10000))
            << "still running: " << describe(launcher_timers());
    }
    void show_page(int32_t page) {
        window->switch_page(page);
        ASSERT_TRUE(uitest::wait_until("page " + std::to_string(page), [&] {
            return form().get<kit::TabControl>("选择夹_组件容器")->page() == page;
        }));
    }
};

}  // namespace

TEST_F(IdleTimers, NoneRunsOnTheHomePage) { expect_still("the start"); }

TEST_F(IdleTimers, NoneRunsOnAnyPageNorAfterComingBack) {
    for (int32_t page : {ui::PAGE_DOWNLOAD, ui::PAGE_ACCOUNTS, ui::PAGE_ADD_ACCOUNT, ui::PAGE_SETTINGS}) {
        SCOPED_TRACE(page);
        show_page(page);
        expect_still("a switch to page " + std::to_string(page));
        show_page(ui::PAGE_HOME);
        expect_still("coming back home from page " + std::to_string(page));
    }
}

TEST_F(IdleTimers, NoneRunsOnceAHoverFadeAndAChoiceHaveEnded) {
    show_page(ui::PAGE_DOWNLOAD);
    auto* label = form().get<kit::Label>("标签_下载_分类_快照版");
    ASSERT_NE(label, nullptr);
    const int rest = label->alpha();
    ASSERT_TRUE(kit::testing::hover(form(), "标签_下载_分类_快照版"));
    ASSERT_TRUE(uitest::wait_until("the hovered label to light up", [&] { return label->alpha() == 255; }));
    expect_still("a hover");
    ASSERT_TRUE(kit::testing::leave(form()));
    ASSERT_TRUE(uitest::wait_until("the left label to fade back", [&] { return label->alpha() == rest; }));
    expect_still("the pointer left");
    // A choice lights its label; losing it fades the label back.
    label->set_selected(true);
    ASSERT_TRUE(uitest::wait_until("the chosen label to light up", [&] { return label->alpha() == 255; }));
    label->set_selected(false);
    ASSERT_TRUE(uitest::wait_until("the label to fade back", [&] { return label->alpha() == rest; }));
    expect_still("a choice came and went");
    show_page(ui::PAGE_HOME);
}

TEST_F(IdleTimers, NoneRunsOnceTheLaunchButtonsTextsHaveSettled) {
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏_选择版本"));  // a ripple and the slide
    ASSERT_TRUE(uitest::wait_until("the version panel", [&] {
        return form().get<kit::GroupBox>("分组框_版本选择_板块")->visible() && !window->version_panel().version_panel_sliding();
    }));
    window->version_panel().show_version_panel(false);
    window->launch_bar().set_launch_button_texts("补全文件中", "1/2");
    auto* title = form().get<kit::Label>("标签_启动游戏_标题");
    ASSERT_TRUE(uitest::wait_until("the new title",
                                   [&] { return title->text() == "补全文件中" && title->alpha() == 255; }));
    expect_still("new launch texts");
    window->launch_bar().set_launch_button_texts("下载游戏", "");
    ASSERT_TRUE(uitest::wait_until("the title back", [&] { return title->text() == "下载游戏" && title->alpha() == 255; }));
    expect_still("the launch texts came back");
}

TEST_F(IdleTimers, NoneRunsAfterABoxOrADownload) {
    std::uintptr_t closer = kit::set_thread_timer(100, [] {
        kit::Form* box = ui::message_box_form();
        if (box && !box->get<kit::Button>("按钮_重按钮_中间")->input_blocked())
            kit::testing::click(*box, "按钮_重按钮_中间");
    });
    EXPECT_EQ(ui::show_message_box("标题", "内容", "知道了"), 1);
    kit::kill_timer(nullptr, closer);
    expect_still("a box");

    // A batch whose one file fails at once: the monitor and the glides of
    // the progress display start and must end with it.
    online::DownloadTask task;
    task.path = testenv::temp_folder("idle") + "\\f";
    task.url = "http://127.0.0.1:" + std::to_string(mock::dead_port()) + "/f";
    EXPECT_EQ(online::run_download_batch({task}, "idle", 1), 0);
    expect_still("a download");
}

// The game-log window's title follows the game each second while one runs;
// with none, its timer would only wake the launcher.
TEST_F(IdleTimers, TheGameLogTitleTimerRunsOnlyWhileAGameRuns) {
    auto& log = launch::game_log_window;
    ASSERT_TRUE(log.load());  // as the main window loads it at start-up
    EXPECT_FALSE(log.时钟_检测游戏.running()) << "the title timer ticks with no game";

    // A running process under game_pid, as the launch flow sets it.
    program::game_pid = static_cast<int32_t>(GetCurrentProcessId());
    launch::refresh_game_monitor_title();
    EXPECT_TRUE(log.时钟_检测游戏.running());
    EXPECT_EQ(log.form.text(), "Tavro 游戏监控 游戏进程PID:" + std::to_string(GetCurrentProcessId()));

    // The game ends: the next tick shows it and the ticks stop.
    program::game_pid = 0;
    EXPECT_TRUE(uitest::wait_until("the ended title and no title timer", [&] {
        return log.form.text() == "Tavro 游戏监控 游戏进程已结束" && !log.时钟_检测游戏.running();
    })) << "title: " << log.form.text() << ", timer running: " << log.时钟_检测游戏.running();
}
