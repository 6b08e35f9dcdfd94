// The launch bar's download figures glide: the bar and its percent move to
// what the monitor reports on value tween 201 (300 ms), the speed on value
// tween 202 (1000 ms), both eased out; a new report during a glide goes on
// from where the bar stands; nothing keeps running once the window is gone.
//
// The glides are stepped by calling the tweens' tick directly where the
// steps in between are checked, so no result depends on how fast the
// machine is; one glide runs on its own timer to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/files.h"
#include "core/util/threads.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "online/download/download_manager.h"
#include "ui/pages/download_page.h"
#include "ui/startup.h"
#include "ui/support/form_png.h"
#include "ui/support/main_window.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

constexpr const char* kBar = "进度条_底部控制栏_下载进度";
constexpr const char* kPercent = "标签_底部控制栏_下载进度";
constexpr const char* kSpeed = "标签_底部控制栏_下载速度";
constexpr const char* kPanel = "分组框_底层面板_下载进度";
constexpr const char* kTitle = "标签_底部控制栏_下载标题";

kit::ValueTween& bar_tween() { return *kit::value_tween(201); }
kit::ValueTween& speed_tween() { return *kit::value_tween(202); }

// A batch of `n` files that all fail at once (nothing listens on the port):
// it leaves n progress records behind, which the tests then fill.
void leave_records(int n) {
    const std::string folder = testenv::temp_folder("glide");
    std::vector<online::DownloadTask> tasks;
    for (int i = 1; i <= n; ++i) {
        online::DownloadTask task;
        task.path = folder + "\\f" + std::to_string(i);
        task.url = "http://127.0.0.1:" + std::to_string(mock::dead_port()) + "/f" + std::to_string(i);
        tasks.push_back(task);
    }
    ASSERT_EQ(online::run_download_batch(tasks, "glide", 2), 0);
    ASSERT_EQ(online::download_progress_records().size(), static_cast<size_t>(n));
}

double speed_of(const std::string& label) { return std::atof(label.c_str()); }

// Ticks a running tween by hand until it ends, reading `read` after every
// tick; the number of ticks is checked by the caller.
template <class Read>
std::vector<Read> tick_to_end(kit::ValueTween& tween, const std::function<Read()>& read) {
    std::vector<Read> seen;
    for (int i = 0; i < 1000 && tween.interval() != 0; ++i) {
        tween.tick();
        seen.push_back(read());
    }
    return seen;
}

class DownloadGlide : public PagesTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(mock::available());
        // Whatever ran before rests first.
        ASSERT_TRUE(wait_for("tweens 201 and 202 to rest",
                             [] { return bar_tween().interval() == 0 && speed_tween().interval() == 0; }));
    }
    int bar() { return get<kit::ProgressBar>(kBar).value(); }
    std::string percent() { return get<kit::Label>(kPercent).text(); }
    std::string speed() { return get<kit::Label>(kSpeed).text(); }
};

}  // namespace

// The bar and the percent glide to the reported mean through values in
// between, rising all the way and ending exactly on it; a new report
// mid-glide goes on from the bar's value then; the speed glides likewise
// over a second.
TEST_F(DownloadGlide, TheBarAndTheSpeedGlideToWhatTheMonitorReports) {
    leave_records(2);
    ASSERT_TRUE(wait_for("the batch's last glides to rest",
                         [] { return bar_tween().interval() == 0 && speed_tween().interval() == 0; }));
    ASSERT_EQ(online::download_display().progress_value, 0);

    // Half of one file and all of the other: 750 of 1000. The bytes make
    // 2500 KiB since the batch began.
    online::record_download_progress(1000, 500, 1, 1536000);
    online::record_download_progress(1000, 1000, 2, 1024000);
    online::update_download_monitor();
    kit::ValueTween& t = bar_tween();
    ASSERT_NE(t.interval(), 0) << "the report started no glide on tween 201";
    EXPECT_EQ(t.interval(), 10);
    EXPECT_NE(t.timer_handle(), 0u);
    EXPECT_EQ(t.curve(), kit::EASE_CUBIC_OUT);
    EXPECT_EQ(t.duration(), 300);
    EXPECT_EQ(t.from(), 0);
    EXPECT_EQ(t.to(), 750);
    // The report itself moves nothing yet: the glide does.
    EXPECT_EQ(bar(), 0);

    struct Shown {
        int bar;
        std::string percent;
    };
    std::vector<Shown> seen = tick_to_end<Shown>(t, [&] { return Shown{bar(), percent()}; });
    ASSERT_EQ(seen.size(), 30u) << "300 ms in 10 ms steps";
    int between = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(seen[i].bar, seen[i - 1].bar) << "step " << i;
        }
        if (seen[i].bar > 0 && seen[i].bar < 750) ++between;
    }
    EXPECT_GE(between, 20);
    EXPECT_EQ(seen.back().bar, 750);
    EXPECT_EQ(seen.back().percent, "75%");
    EXPECT_NE(seen.front().percent, "75%");
    EXPECT_EQ(online::download_display().progress_value, 750);

    // A new report: toward 950; ten steps on, another one toward 1000 goes
    // on from where the bar then stands, for a whole glide.
    online::record_download_progress(1000, 900, 1, 1536000);
    online::update_download_monitor();
    ASSERT_NE(t.interval(), 0);
    EXPECT_EQ(t.from(), 750);
    EXPECT_EQ(t.to(), 950);
    for (int i = 0; i < 10; ++i) t.tick();
    const int mid = bar();
    ASSERT_GT(mid, 750);
    ASSERT_LT(mid, 950);
    online::record_download_progress(1000, 1000, 1, 1536000);
    online::update_download_monitor();
    ASSERT_NE(t.interval(), 0);
    EXPECT_EQ(t.from(), mid);
    EXPECT_EQ(t.to(), 1000);
    EXPECT_EQ(t.progress(), 0.0);
    EXPECT_EQ(bar(), mid) << "the new report jumped the bar";
    std::vector<int> again = tick_to_end<int>(t, [&] { return bar(); });
    ASSERT_EQ(again.size(), 30u);
    EXPECT_GE(again.front(), mid);
    for (size_t i = 1; i < again.size(); ++i) EXPECT_GE(again[i], again[i - 1]) << "step " << i;
    EXPECT_EQ(again.back(), 1000);
    EXPECT_EQ(percent(), "100%");

    // The speed: the monitor's fifth report since the last figure glides it
    // from the last figure (0) to 2500 KiB/s over a second.
    kit::ValueTween& s = speed_tween();
    for (int i = 0; i < 5 && s.interval() == 0; ++i) online::update_download_monitor();
    ASSERT_NE(s.interval(), 0) << "five reports started no glide on tween 202";
    EXPECT_EQ(s.curve(), kit::EASE_CUBIC_OUT);
    EXPECT_EQ(s.duration(), 1000);
    EXPECT_EQ(s.from(), 0);
    EXPECT_EQ(s.to(), 2500);
    std::vector<std::string> figures = tick_to_end<std::string>(s, [&] { return speed(); });
    ASSERT_EQ(figures.size(), 100u) << "1000 ms in 10 ms steps";
    int figures_between = 0;
    for (size_t i = 0; i < figures.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(speed_of(figures[i]), speed_of(figures[i - 1])) << figures[i];
        }
        if (speed_of(figures[i]) > 0 && speed_of(figures[i]) < 2500) ++figures_between;
    }
    EXPECT_GE(figures_between, 50);
    EXPECT_EQ(figures.back(), "2500 kb/s");
}

// On its own 10 ms timer the glide ends exactly on the report; the bar goes
// back when the mean falls, the percent stays at its highest.
TEST_F(DownloadGlide, OnItsOwnTimerTheGlideEndsExactly) {
    leave_records(2);
    ASSERT_TRUE(wait_for("the batch's last glides to rest",
                         [] { return bar_tween().interval() == 0 && speed_tween().interval() == 0; }));
    online::record_download_progress(1000, 1000, 1, 0);
    online::record_download_progress(1000, 1000, 2, 0);
    online::update_download_monitor();
    ASSERT_TRUE(wait_for("the glide to 1000 to end", [] { return bar_tween().interval() == 0; }));
    EXPECT_EQ(bar(), 1000);
    EXPECT_EQ(percent(), "100%");

    online::record_download_progress(1000, 373, 2, 0);
    online::update_download_monitor();
    ASSERT_NE(bar_tween().interval(), 0);
    std::vector<int> samples;
    ASSERT_TRUE(wait_for("the glide back to 686 to end", [&] {
        samples.push_back(bar());
        return bar_tween().interval() == 0;
    }));
    for (size_t i = 1; i < samples.size(); ++i) EXPECT_LE(samples[i], samples[i - 1]);
    EXPECT_EQ(bar(), 686);
    EXPECT_EQ(online::download_display().progress_value, 686);
    EXPECT_EQ(percent(), "100%");
}

// Without a timer for the glide the report shows at once.
TEST_F(DownloadGlide, NoTimerShowsTheReportAtOnce) {
    leave_records(1);
    ASSERT_TRUE(wait_for("the batch's last glides to rest", [] { return bar_tween().interval() == 0; }));
    online::record_download_progress(1000, 420, 1, 0);
    kit::refuse_timers_for_test(true);
    online::update_download_monitor();
    kit::refuse_timers_for_test(false);
    EXPECT_EQ(bar_tween().interval(), 0);
    EXPECT_EQ(bar(), 420);
    EXPECT_EQ(percent(), "42%");
}

// A real download: half the file comes, then the server pauses; the bar is
// caught mid-glide toward it for the screenshot.
TEST_F(DownloadGlide, ScreenshotMidGlide) {
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    point_hosts_at_mirror();
    go_to(ui::PAGE_DOWNLOAD);
    window->download_page().load_version_catalog();
    const std::string folder = testenv::temp_folder("glide-shot");
    online::DownloadTask task;
    task.path = folder + "\\client.bin";
    task.url = mock::http_url("/bytes/400000?pause=200000:3&t=" + mock::token());
    task.name = "client";
    bool shot = false;
    int shot_bar = -1, shot_to = -1, tab_at_shot = 0;
    std::uintptr_t watch = kit::set_thread_timer(5, [&] {
        kit::ValueTween& t = bar_tween();
        // Most of the first half has come: a glide with a long way to go.
        if (shot || t.interval() == 0 || t.to() < 250 || t.to() > 500 || t.to() - t.from() < 150) return;
        if (!get<kit::GroupBox>(kPanel).visible()) return;
        shot = true;
        // Eight of the thirty steps: well on the way, not there.
        for (int i = 0; i < 8 && t.interval() != 0; ++i) t.tick();
        shot_bar = bar();
        shot_to = t.to();
        tab_at_shot = get<kit::TabControl>("选择夹_底部控制栏").page();
        uitest::save_form_png(form(), "pages-download-glide");
    });
    ASSERT_NE(watch, 0u);
    EXPECT_EQ(online::run_download_batch({task}, "正在下载tavro-tiny", 2), 1);
    kit::kill_timer(nullptr, watch);
    ASSERT_TRUE(shot) << "the bar never glided toward the first half while the server paused";
    EXPECT_GT(shot_bar, 0);
    EXPECT_LT(shot_bar, shot_to);
    // The see-through panel shows over the bar's second page, not the logo.
    EXPECT_EQ(tab_at_shot, 2);
    EXPECT_TRUE(wait_for("the progress panel to hide", [&] { return !get<kit::GroupBox>(kPanel).visible(); }));
    EXPECT_EQ(get<kit::TabControl>("选择夹_底部控制栏").page(), 1);
}

// The window closes during a download, early in a glide: the glide stops
// where it stood and the monitor, a timer of the window, is gone with it.
// The download gives up at its next wait for the server (a file that has
// all come by then is still kept). Run in a process of its own
// (ctest runs each test so): it makes and closes its window.
TEST(DownloadGlideClose, NothingRunsOnceTheWindowIsGone) {
    if (uitest::shared().window != nullptr) GTEST_SKIP() << "the window was made by an earlier test in this process";
    ASSERT_TRUE(mock::available());
    ui::MainWindow* w = uitest::main_window();
    ASSERT_NE(w, nullptr);
    kit::Form& form = w->form();

    const std::string folder = testenv::temp_folder("glide-close");
    online::DownloadTask task;
    task.path = folder + "\\a.bin";
    task.url = mock::http_url("/bytes/400000?pause=200000:3&t=" + mock::token());
    bool closed = false;
    std::string title_at_close;
    int value_at_close = -1, target_at_close = -1, period_at_close = 0;
    std::uintptr_t watch = kit::set_thread_timer(5, [&] {
        const kit::ValueTween& t = bar_tween();
        if (closed || t.interval() == 0 || t.to() - online::download_display().progress_value < 100) return;
        closed = true;
        title_at_close = online::download_display().title_label;
        value_at_close = online::download_display().progress_value;
        target_at_close = t.to();
        period_at_close = std::max(t.interval(), speed_tween().interval());
        form.destroy();
    });
    ASSERT_NE(watch, 0u);
    const int arrived = online::run_download_batch({task}, "close", 1);
    EXPECT_EQ(util::file_exists(task.path), arrived == 1) << "a stopped download left its file";
    EXPECT_TRUE(testenv::files_in(folder).size() == static_cast<size_t>(arrived)) << "a temporary file was left";
    kit::kill_timer(nullptr, watch);
    ASSERT_TRUE(closed) << "no glide began while the server paused";
    EXPECT_FALSE(form.exists());
    // The close posted the quit: the batch's waits dispatch nothing more,
    // so the glide's next steps come now, and must stop it.
    ASSERT_TRUE(waits::behind_timers(static_cast<unsigned>(std::max(period_at_close, 1))));
    EXPECT_EQ(bar_tween().interval(), 0) << "tween 201 still runs";
    EXPECT_EQ(speed_tween().interval(), 0) << "tween 202 still runs";
    EXPECT_EQ(online::download_display().progress_value, value_at_close) << "the glide to " << target_at_close
                                                                          << " went on";
    EXPECT_EQ(online::download_display().title_label, title_at_close);
    EXPECT_EQ(title_at_close, "close(0/1)");
    util::forget_quit();
}
