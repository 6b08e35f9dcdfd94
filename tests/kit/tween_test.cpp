// Value and range tweens: starts and refusals, exact tick counts, the exact
// end value, retargeting a running tween, real timers inside nested loops,
// and a refused timer that must not leave a tween running for ever.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "common/wait.h"
#include "core/util/threads.h"
#include "kit/form.h"
#include "kit/testing/testing.h"
#include "kit/timers.h"
#include "kit/tween.h"

namespace {

// Each routine captures this, so a Recorder must outlive every tick of the tween it is handed to:
// values keeps every value in order, and finished counts calls of the finished routine.
struct Recorder {
    std::vector<double> values;
    int finished = 0;
    kit::TweenValueRoutine value() {
        return [this](double v) { values.push_back(v); };
    }
    kit::TweenFinishedRoutine done() {
        return [this] { ++finished; };
    }
};

// Ticks by hand until the tween stops; the number of ticks.
template <class T>
int run_out(T& tween, int limit = 100000) {
    int ticks = 0;
    // An interval of 0 is the stopped state: the last tick sets it, as the tick-count test checks.
    // The limit only ends a tween that never stops, so the count returned then is the limit.
    while (tween.interval() != 0 && ticks < limit) {
        tween.tick();
        ++ticks;
    }
    return ticks;
}

TEST(Tween, StartWithZeroIntervalIsRefusedAndChangesNothing) {
    kit::RangeTween tween;
    Recorder r;
    // The argument order, as the tests use it: from, to, curve, value routine, finished routine,
    // interval in ms, duration in ms. The one tick moves progress off its start, so the later
    // comparison shows the refused call kept it.
    ASSERT_TRUE(tween.start_tween(5, 9, kit::EASE_CUBIC_OUT, r.value(), {}, 10, 300));
    tween.tick();
    double progress = tween.progress();
    // This tween is still running, which is itself a refusal; the idle tween below shows that an
    // interval of 0 is refused on its own.
    EXPECT_FALSE(tween.start_tween(1, 2, kit::EASE_QUAD_IN, r.value(), {}, 0, 100));
    EXPECT_EQ(tween.from(), 5);
    EXPECT_EQ(tween.to(), 9);
    EXPECT_EQ(tween.duration(), 300);
    EXPECT_DOUBLE_EQ(tween.progress(), progress);
    kit::ValueTween idle;
    EXPECT_FALSE(idle.start_tween(1, r.value(), {}, 0));
    // A refused start leaves an idle tween stopped: its interval stays 0 and no timer is taken.
    EXPECT_EQ(idle.interval(), 0);
}

TEST(Tween, StartWhileRunningIsRefusedRestartIsNot) {
    kit::ValueTween tween;
    Recorder first, second;
    ASSERT_TRUE(tween.start_tween(kit::EASE_CUBIC_OUT, first.value(), {}, 10, 300));
    auto timer = tween.timer_handle();
    EXPECT_NE(timer, 0u);
    // Refused because the first start is still running: its duration of 300 stays.
    EXPECT_FALSE(tween.start_tween(kit::EASE_QUAD_IN, second.value(), {}, 10, 100));
    EXPECT_EQ(tween.duration(), 300);
    tween.set_to(50);
    tween.tick();
    EXPECT_EQ(first.values.size(), 1u);
    // restart_tween replaces the running tween's curve, routines and duration. The interval is
    // still 10, so the same timer handle carries on.
    EXPECT_TRUE(tween.restart_tween(kit::EASE_QUAD_IN, second.value(), {}, 10, 100));
    EXPECT_EQ(tween.timer_handle(), timer) << "same interval keeps the timer";
    EXPECT_EQ(tween.to(), 0) << "a start clears the ends";
    EXPECT_EQ(tween.duration(), 100);
    // Interval 0 stops the tween here, so its timer does not go on ticking after the test.
    tween.set_interval(0);
}

TEST(Tween, TickCountsAndTheExactEnd) {
    struct Case {
        int duration;
        int ticks;
    } cases[] = {{0, 1}, {5, 1}, {10, 1}, {11, 2}, {200, 20}, {300, 30}, {400, 40}, {1000, 100}, {-50, 1}};
    for (const auto& c : cases) {
        kit::RangeTween tween;
        Recorder r;
        ASSERT_TRUE(tween.start_tween(-7, 1234, kit::EASE_CUBIC_OUT, r.value(), r.done(), 10, c.duration));
        EXPECT_EQ(run_out(tween), c.ticks) << "duration " << c.duration;
        ASSERT_EQ(static_cast<int>(r.values.size()), c.ticks);
        // The last tick hands out the end exactly, with no rounding of the curve; the finished
        // routine runs once, and the timer handle goes back to 0.
        EXPECT_EQ(r.values.back(), 1234.0) << "the last value is the end exactly";
        EXPECT_EQ(r.finished, 1);
        EXPECT_EQ(tween.interval(), 0);
        EXPECT_EQ(tween.timer_handle(), 0u);
        EXPECT_EQ(tween.current_value(), 1234.0);
    }
}

TEST(Tween, TheStepIsTenWhateverTheInterval) {
    kit::RangeTween tween;
    Recorder r;
    // An interval of 37 ms still steps 10 ms of the duration per tick: 300 / 10 = 30 ticks.
    ASSERT_TRUE(tween.start_tween(0, 100, kit::EASE_QUAD_IN, r.value(), {}, 37, 300));
    EXPECT_EQ(tween.interval(), 37);
    EXPECT_EQ(run_out(tween), 30);
}

TEST(Tween, ElasticAmplitudeAndUnknownCurvesStillEndOnTo) {
    for (int curve : {static_cast<int>(kit::EASE_ELASTIC_AMPLITUDE), 0, 34, -3}) {
        kit::RangeTween tween;
        Recorder r;
        ASSERT_TRUE(tween.start_tween(0, 100, curve, r.value(), {}, 10, 50));
        EXPECT_EQ(run_out(tween), 5);
        EXPECT_EQ(r.values.back(), 100.0) << curve;
        if (curve != kit::EASE_ELASTIC_AMPLITUDE) {
            // Unknown curves (0, 34, -3) hand out 0 before the last tick, which jumps to the end.
            // The elastic amplitude curve is left out of this check because it moves.
            for (size_t i = 0; i + 1 < r.values.size(); ++i) EXPECT_EQ(r.values[i], 0.0) << curve;
        }
    }
}

TEST(Tween, ValuesFollowTheCurve) {
    kit::RangeTween tween;
    Recorder r;
    // 40 ms is 4 ticks, at progress 0.25, 0.5, 0.75 and 1. Quad-in gives from + (to - from) * p *
    // p: 12.5, 50, 112.5 and then 200 exactly.
    ASSERT_TRUE(tween.start_tween(0, 200, kit::EASE_QUAD_IN, r.value(), {}, 10, 40));
    run_out(tween);
    ASSERT_EQ(r.values.size(), 4u);
    EXPECT_NEAR(r.values[0], 200 * 0.25 * 0.25, 1e-9);
    EXPECT_NEAR(r.values[1], 200 * 0.5 * 0.5, 1e-9);
    EXPECT_NEAR(r.values[2], 200 * 0.75 * 0.75, 1e-9);
    // ease_value(curve, progress, from, to) works on its own, without a running tween: 200 * 0.5 *
    // 0.5 = 50.
    EXPECT_EQ(tween.ease_value(kit::EASE_QUAD_IN, 0.5, 0, 200), 50.0);
}

TEST(Tween, ValueTweenRetargetsWhileRunning) {
    kit::ValueTween tween;
    Recorder r;
    // The users' pattern: reset, start (refused while running), set the ends.
    tween.reset_progress();
    ASSERT_TRUE(tween.start_tween(kit::EASE_CUBIC_OUT, r.value(), r.done(), 10, 300));
    tween.set_from(0);
    tween.set_to(100);
    auto timer = tween.timer_handle();
    for (int i = 0; i < 10; ++i) tween.tick();
    double where = r.values.back();
    EXPECT_GT(where, 0);
    EXPECT_LT(where, 100);
    tween.reset_progress();
    // The refused start still leaves the tween running from the reset progress. The ends set after
    // it retarget the same timer, so the run takes all 300 ms again.
    EXPECT_FALSE(tween.start_tween(kit::EASE_CUBIC_OUT, r.value(), r.done(), 10, 300));
    tween.set_from(static_cast<int>(where));
    tween.set_to(-40);
    EXPECT_EQ(tween.timer_handle(), timer);
    r.values.clear();
    EXPECT_EQ(run_out(tween), 30) << "a full duration from the reset";
    EXPECT_EQ(r.values.back(), -40.0);
    EXPECT_EQ(r.finished, 1);
    EXPECT_EQ(tween.progress(), 0.0) << "a value tween ends with its progress back at 0";
    EXPECT_EQ(tween.current_value(), -40.0);
}

TEST(Tween, ValueTweenStartedRunsFromZeroToZero) {
    kit::ValueTween tween;
    Recorder r;
    // A value tween starts with both ends 0, so 20 ms gives two ticks that both hand out 0.
    ASSERT_TRUE(tween.start_tween(kit::EASE_QUAD_IN, r.value(), {}, 10, 20));
    run_out(tween);
    EXPECT_EQ(r.values, (std::vector<double>{0.0, 0.0}));
}

TEST(Tween, RefusedTimerJumpsToTheEndInsteadOfHanging) {
    kit::refuse_timers_for_test(true);
    kit::RangeTween fade;
    Recorder r;
    // With timers refused the start still reports success, but it jumps at once: one value, the
    // end 255, then one finished call, with the interval left at 0.
    bool started = fade.start_tween(0, 255, kit::EASE_CUBIC_OUT, r.value(), r.done(), 10, 200);
    kit::refuse_timers_for_test(false);
    EXPECT_TRUE(started);
    EXPECT_EQ(fade.interval(), 0) << "not left running without a timer";
    EXPECT_EQ(r.values, (std::vector<double>{255.0}));
    EXPECT_EQ(r.finished, 1);
    // And it can be started again afterwards.
    EXPECT_TRUE(fade.start_tween(255, 0, kit::EASE_CUBIC_OUT, r.value(), r.done(), 10, 200));
    fade.set_interval(0);
}

// A real 10 ms timer over 200 ms hands out 20 values. Afterwards no timer is counted as running,
// so the tween gave back its timer when it finished.
TEST(Tween, RealTimerTicksToTheEnd) {
    kit::RangeTween tween;
    Recorder r;
    ASSERT_TRUE(tween.start_tween(0, 255, kit::EASE_CUBIC_OUT, r.value(), r.done(), 10, 200));
    ASSERT_TRUE(waits::until("the tween's end", [&] { return r.finished != 0; }));
    ASSERT_EQ(r.finished, 1);
    EXPECT_EQ(r.values.size(), 20u);
    EXPECT_EQ(r.values.back(), 255.0);
    EXPECT_EQ(kit::running_timer_count(), 0u);
}

TEST(Tween, TicksInsideAPumpingWait) {
    kit::RangeTween tween;
    Recorder r;
    ASSERT_TRUE(tween.start_tween(0, 10, kit::EASE_QUAD_OUT, r.value(), r.done(), 10, 100));
    // Each step is a nested wait that pumps messages for 100 ms; the tween's timer must keep
    // ticking inside it, giving 10 values for 100 ms.
    ASSERT_TRUE(waits::until_stepping("the tween's end inside a pumping wait", [] { util::wait_pumping_messages(100); },
                                      [&] { return r.finished != 0; }));
    EXPECT_EQ(r.finished, 1);
    EXPECT_EQ(r.values.size(), 10u);
}

TEST(Tween, FadeOutEndsAModalLoop) {
    // The message box's close: a fade whose finished routine destroys the
    // window that a modal loop is waiting on.
    kit::Form box;
    ASSERT_TRUE(box.create({"fade", "fade", {50, 50, 200, 120}}));
    kit::RangeTween fade;
    std::vector<int> opacities;
    ASSERT_TRUE(fade.start_tween(
        255, 0, kit::EASE_CUBIC_OUT,
        [&](double v) {
            box.set_opacity(static_cast<int>(v));
            // Reading opacity back records what the window holds after each value, not the raw
            // double handed to the routine.
            opacities.push_back(box.opacity());
        },
        [&] { box.destroy(); }, 10, 200));
    // run_modal returns only once the finished routine destroys the box, so a fade that never
    // finished would hold the test here.
    EXPECT_TRUE(box.run_modal());
    EXPECT_FALSE(box.exists());
    ASSERT_EQ(opacities.size(), 20u);
    EXPECT_EQ(opacities.back(), 0);
}

}  // namespace
