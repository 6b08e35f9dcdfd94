// The click ripple, the loading spinner and the custom components they are
// drawn on: frame tables, timers, element events.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <vector>

#include "common/wait.h"
#include "kit/component.h"
#include "kit/controls.h"
#include "kit/detail/painter.h"
#include "kit/form.h"
#include "kit/kit_globals.h"
#include "kit/ripple.h"
#include "kit/spinner.h"
#include "kit/testing/testing.h"
#include "kit_test_form.h"

namespace {

namespace kt = kit::testing;

TEST(Ripple, TwentySevenFramesFadingByThree) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "ripple"));
    // The ripple is drawn over a button of 181 by 80; the start point (40, 30) lies inside it.
    auto& button = form.add<kit::SuperButton>("button", {10, 10, 181, 80});
    kit::RippleEffect ripple;
    // Here 12 is the radius step per tick and 80 the start opacity; a return of 0 would mean the
    // attach failed.
    ASSERT_NE(ripple.attach_to_control(button, kit::rgb(255, 255, 255), 12, 80), 0);
    ripple.start_ripple_at(40, 30);
    std::vector<int> alphas;
    std::vector<double> radii;
    while (ripple.running() && alphas.size() < 100) {
        ripple.tick();
        alphas.push_back(ripple.opacity());
        radii.push_back(ripple.radius());
    }
    ASSERT_EQ(alphas.size(), 27u);
    // Each tick takes 3 off the start opacity of 80, so tick i shows 80 - 3 * (i + 1) = 77 - 3i,
    // down to 2 at i = 25. The 27th tick would give -1; it shows 0 and ends the ripple.
    for (int i = 0; i < 26; ++i) EXPECT_EQ(alphas[i], 77 - 3 * i);
    EXPECT_EQ(alphas[25], 2);
    EXPECT_EQ(alphas[26], 0);
    EXPECT_EQ(radii.front(), 12);
    // The radius starts at 0 and grows by 12 per tick: 12 after the first tick, 27 * 12 = 324
    // after the last.
    EXPECT_EQ(radii.back(), 324);
    EXPECT_EQ(ripple.click_x(), 40.0f);
    // Idle ticks change nothing.
    ripple.tick();
    EXPECT_EQ(ripple.radius(), 324);
}

TEST(Ripple, SmallStartOpacityAndRestart) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "ripple2"));
    auto& button = form.add<kit::SuperButton>("button", {10, 10, 52, 80});
    kit::RippleEffect ripple;
    ripple.attach_to_control(button, kit::rgb(96, 96, 96), 6, 3);
    ripple.start_ripple_at(5, 5);
    ripple.tick();
    // 3 - 3 = 0 on the first tick, so the ripple ends at once.
    EXPECT_FALSE(ripple.running()) << "a start opacity of 3 gives one frame";
    EXPECT_EQ(ripple.opacity(), 0);
    kit::RippleEffect again;
    again.attach_to_control(button, kit::rgb(255, 255, 255), 6, 80);
    again.start_ripple_at(5, 5);
    for (int i = 0; i < 5; ++i) again.tick();
    // A step of 6 over 5 ticks: 30.
    EXPECT_EQ(again.radius(), 30);
    again.start_ripple_at(20, 40);  // a second click starts over
    // A new start puts the radius back to 0 and the opacity back to the start value of 80, at the
    // new point.
    EXPECT_EQ(again.radius(), 0);
    EXPECT_EQ(again.opacity(), 80);
    again.tick();
    EXPECT_EQ(again.radius(), 6);
    EXPECT_EQ(again.click_y(), 40.0f);
}

TEST(Ripple, TimerRunsOnlyWhileARippleShows) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "ripple3", 300, 200, kit::rgb(0, 0, 0)));
    auto& button = form.add<kit::SuperButton>("button", {10, 10, 181, 80});
    button.set_ground(kit::rgb(0, 0, 0), 255, 0);
    kit::RippleEffect ripple;
    ripple.attach_to_control(button, kit::rgb(255, 255, 255), 12, 80);
    ripple.start_timer();
    // start_timer with no ripple showing leaves the timer off; only a start_ripple_at turns it on.
    EXPECT_FALSE(ripple.timer_running());
    // The button's own event starts the ripple where the pointer is.
    button.on(4, [&](kit::Control&, std::intptr_t p, std::intptr_t) {
        // The event's first parameter packs the point in the button: x in its low word, y in its
        // high word.
        ripple.start_ripple_at(kit::low_word(p), kit::high_word(p));
    });
    // Handled at once, and one frame drawn by hand: no pump between the
    // click and the checks, so a busy machine cannot have run the whole
    // ripple first.
    ASSERT_TRUE(kittest::send_click(form, "button", 60, 40));
    EXPECT_TRUE(ripple.timer_running());
    ripple.tick();
    form.paint_now();
    // Form pixel (70, 50) is the button's corner (10, 10) plus the click point (60, 40), the
    // disc's centre.
    auto lit = kittest::rgb_at(form, 10 + 60, 10 + 40);
    EXPECT_GT(lit.r, 20) << "the disc shows over the black button";
    EXPECT_TRUE(waits::until("the ripple's end", [&] { return !ripple.running(); }));
    EXPECT_FALSE(ripple.timer_running()) << "the timer stops with the ripple";
    // The pointer leaves the button first, so the last check sees the button with no pointer over
    // it.
    kt::leave(form);
    form.paint_now();
    EXPECT_EQ(kittest::rgb_at(form, 70, 50).r, 0) << "nothing left on the button";
}

TEST(Spinner, DotPlacesCoverTheCircleTwice) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "places"));
    auto& box = form.add<kit::PictureBox>("box", {10, 10, 80, 80});
    kit::LoadingSpinner spinner;
    // The tests read this call's arguments as the ring's radius 26, its start angle 90, a dot size
    // of 3.0, 5 dots, colour mode 0 and a colour.
    spinner.attach_to_control(box, 26, 90, 3.0, 5, 0, kit::rgb(255, 255, 255));
    const auto& p = spinner.points();
    // 720 places, one per degree over two turns, so a dot can run past place 360 without wrapping.
    ASSERT_EQ(p.size(), 720u);
    // The centre is half of the box's side less the dot size: (80 - 3) / 2 = 38.5.
    float cx = (80 - 3.0f) / 2, cy = (80 - 3.0f) / 2;
    // Place i is at start angle + i degrees, clockwise on the screen.
    EXPECT_NEAR(p[359].x, cx + 26 * std::cos(450 * 3.1415926535 / 180), 1e-3);
    // Index i holds place i + 1. Place 360 is at 90 + 360 = 450 degrees: the cosine is 0 and the
    // sine 1, and with y growing down that is straight below the centre.
    EXPECT_NEAR(p[359].y, cy + 26, 1e-3) << "place 360 is at the bottom";
    // Place 90 is at 180 degrees: 26 left of the centre.
    EXPECT_NEAR(p[89].x, cx - 26, 1e-3) << "place 90 is at the left";
    // Place 720 is one full turn after place 360, so it lands on the same point.
    EXPECT_NEAR(p[719].x, p[359].x, 1e-3);
}

TEST(Spinner, FramesPhasesAndTheEmptyRing) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "spin"));
    auto& box = form.add<kit::PictureBox>("box", {10, 10, 80, 80});
    box.set_visible(false);
    kit::LoadingSpinner spinner;
    spinner.attach_to_control(box, 26, 90, 3.0, 5, 0, kit::rgb(255, 255, 255));
    spinner.start_spinning();
    // Starting shows the hidden box and draws the first frame at once, at phase 0.01.
    EXPECT_TRUE(box.visible());
    EXPECT_TRUE(spinner.spinning());
    EXPECT_NEAR(spinner.phase(), 0.01f, 1e-6);
    EXPECT_EQ(spinner.drawn_places(), (std::vector<int>{7})) << "only dot 0, at place 7";
    EXPECT_NEAR(kit::LoadingSpinner::dot_ease(0.01), 0.0197, 1e-4);
    int frames = 1;
    bool saw_empty = false, saw_five = false;
    float last = spinner.phase();
    while (frames < 1000) {
        spinner.tick();
        ++frames;
        float ph = spinner.phase();
        // The loop counts frames until the phase drops, which marks the start of a new cycle.
        if (ph < last) break;  // wrapped
        last = ph;
        if (spinner.drawn_places().size() == 5) saw_five = true;
        // Late in the cycle, past phase 2.41, no dot is drawn at all: the ring is empty until the
        // phase wraps.
        if (ph > 2.41f) {
            EXPECT_TRUE(spinner.drawn_places().empty()) << "phase " << ph;
            saw_empty = true;
        }
        for (int k : spinner.drawn_places()) {
            EXPECT_GE(k, 1);
            EXPECT_LE(k, 719);
        }
    }
    EXPECT_TRUE(saw_five);
    EXPECT_TRUE(saw_empty);
    EXPECT_NEAR(frames, 271, 2) << "about 270 frames make a cycle";
    spinner.stop_spinning();
    EXPECT_FALSE(box.visible());
    EXPECT_FALSE(spinner.spinning());
    EXPECT_FALSE(spinner.timer_running());
    // A second stop on a stopped spinner only hides the box again.
    spinner.stop_spinning();  // a second stop only hides again
    EXPECT_FALSE(box.visible());
}

TEST(Spinner, PauseAndResumeOnlyWhileSpinning) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "pause"));
    auto& box = form.add<kit::PictureBox>("box", {10, 10, 80, 80});
    kit::LoadingSpinner spinner;
    spinner.attach_to_control(box, 30, 90, 3.3, 6, 0, kit::rgb(255, 255, 255));
    spinner.pause_spinning();
    // Pause and resume before any start do nothing: no timer, no spin.
    spinner.resume_spinning();
    EXPECT_FALSE(spinner.timer_running());
    EXPECT_FALSE(spinner.spinning());
    spinner.start_spinning();
    EXPECT_TRUE(spinner.timer_running());
    EXPECT_TRUE(kittest::pump_until([&] { return spinner.phase() > 0.02f; })) << "the timer draws frames";
    spinner.pause_spinning();
    EXPECT_FALSE(spinner.timer_running());
    float frozen = spinner.phase();
    // Past the turns its timer (10 ms) would have had, had it kept running.
    ASSERT_TRUE(waits::behind_timers(10));
    EXPECT_EQ(spinner.phase(), frozen);
    spinner.resume_spinning();
    // Resume only restarts the timer; the frames come from the timer.
    EXPECT_EQ(spinner.phase(), frozen) << "resume neither resets nor draws";
    EXPECT_TRUE(spinner.timer_running());
    EXPECT_TRUE(kittest::pump_until([&] { return spinner.phase() > frozen; })) << "the resumed timer draws frames";
    spinner.stop_spinning();
    float stopped = spinner.phase();
    spinner.start_spinning();
    // After a stop, a new start draws its first frame at phase 0.01 again, not where the stop left
    // off.
    EXPECT_NEAR(spinner.phase(), 0.01f, 1e-6) << "a new start begins at 0 (was " << stopped << ")";
    spinner.stop_spinning();
}

TEST(Spinner, ColourCycleStages) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "colours"));
    auto& box = form.add<kit::PictureBox>("box", {10, 10, 80, 80});
    kit::LoadingSpinner spinner;
    // Colour mode 1 with a start colour of 0 walks through colour stages, one step per drawn
    // frame.
    spinner.attach_to_control(box, 26, 90, 3.0, 5, 1, 0);
    // The attach drew one frame (stage 0: R 2).
    EXPECT_EQ(spinner.colour_parts()[0], 2);
    // With the attach's frame, this makes 107 frames. The test expects R at 2 after the first
    // frame and 214 after 107, and the frame that reaches 214 runs stage 1 in the same frame: R
    // 215, G 40.
    for (int i = 1; i < 107; ++i) spinner.draw_frame();
    // Frame 107 reaches R 214 and runs stage 1 at once: R 215, G 40.
    EXPECT_EQ(spinner.colour_stage(), 1);
    EXPECT_EQ(spinner.colour_parts()[0], 215);
    EXPECT_EQ(spinner.colour_parts()[1], 40);
    for (int i = 0; i < 40; ++i) spinner.draw_frame();
    EXPECT_EQ(spinner.colour_stage(), 2);
    // 40 more frames take R from 215 to 255 and reach stage 2.
    EXPECT_EQ(spinner.colour_parts()[0], 255);
    spinner.draw_frame();
    EXPECT_EQ(spinner.colour_parts()[0], 255);
    EXPECT_EQ(spinner.colour_parts()[1], 0);
    // Stage 2's first frame keeps R at 255, puts G at 0 and starts B at 1.
    EXPECT_EQ(spinner.colour_parts()[2], 1);
    for (int i = 0; i < 254; ++i) spinner.draw_frame();
    EXPECT_EQ(spinner.colour_stage(), 3);
    spinner.draw_frame();
    // 255 frames after stage 2's first, stage 3's first frame gives R 0, G 1 and B 254.
    EXPECT_EQ(spinner.colour_parts()[0], 0);
    EXPECT_EQ(spinner.colour_parts()[1], 1);
    EXPECT_EQ(spinner.colour_parts()[2], 254);
}

// A widget that only records what reaches its routines.
class Probe : public kit::ElementWidget {
public:
    // attach returns the component's id, which is 0 if attaching failed.
    int attach(kit::Control& c) { return attach_common(c, 7); }
    // Counts frames instead of drawing, so the test can see when a frame is asked for.
    void draw_frame() override { ++frames; }
    int frames = 0;
};

TEST(Component, ElementEventsReachTheRoutines) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "component"));
    auto& host = form.add<kit::SuperButton>("host", {10, 10, 100, 60});
    Probe probe;
    int id = probe.attach(host);
    ASSERT_NE(id, 0);
    // Attaching delivers code 113, which draws one frame.
    EXPECT_EQ(probe.frames, 1) << "code 113 draws one frame";
    struct Call {
        int slot, component, a, b;
        bool operator==(const Call& o) const {
            return slot == o.slot && component == o.component && a == o.a && b == o.b;
        }
    };
    std::vector<Call> calls;
    std::array<kit::ElementWidget::EventRoutine, 10> routines;
    for (int s = 0; s < 10; ++s)
        if (s != 6) routines[s] = [&calls, s](int c, int a, int b) { calls.push_back({s, c, a, b}); };
    probe.set_event_routines(routines);
    struct Case {
        int code;
        std::intptr_t p1, p2;
        int slot, a, b, state;  // slot -1: no routine runs
    } cases[] = {
        {1, kit::pack_point(3, 4), kit::pack_point(9, 9), 0, 3, 4, 1},
        {2, kit::pack_point(9, 9), kit::pack_point(5, 6), 1, 5, 6, 2},  // the point of code 2 is p2
        {4, kit::pack_point(7, 8), 0, 3, 7, 8, 3},
        {5, kit::pack_point(1, 2), 0, 4, 1, 2, 2},
        {3, 0, 0, 2, 0, 0, 1},
        {6, kit::pack_point(2, 3), 0, 5, 2, 3, 1},
        {7, kit::pack_point(2, 3), 0, -1, 0, 0, 1},  // routine 7 not set: skipped
        {8, kit::pack_point(4, 5), 0, 7, 4, 5, 1},
        {9, kit::pack_point(6, 7), 0, 8, 6, 7, 1},
        {13, 2, 0, 9, 2, 0, 1},
        {50, 1, 1, -1, 0, 0, 1},  // unknown code: nothing
    };
    for (const auto& c : cases) {
        calls.clear();
        probe.handle_element_event(id, c.code, c.p1, c.p2);
        if (c.slot < 0) {
            EXPECT_TRUE(calls.empty()) << "code " << c.code;
        } else {
            EXPECT_EQ(calls, (std::vector<Call>{{c.slot, id, c.a, c.b}})) << "code " << c.code;
        }
        EXPECT_EQ(probe.state(), c.state) << "code " << c.code;
    }
    // Empty routines in a later call keep the ones set.
    probe.set_event_routines({});
    calls.clear();
    probe.handle_element_event(id, 1, kit::pack_point(1, 1), 0);
    EXPECT_EQ(calls.size(), 1u);
}

TEST(Component, HostPointerEventsReachTheComponent) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "mirror"));
    auto& host = form.add<kit::SuperButton>("host", {10, 10, 100, 60});
    std::vector<std::pair<int, std::intptr_t>> seen;
    int id = kit::create_component(
        host,
        [&](int, int code, std::intptr_t p1, std::intptr_t p2) {
            if (code == kit::ELEMENT_SURFACE) {
                EXPECT_NE(p1, 0);
                // The surface event hands a graphics object in p1, and this routine frees it with
                // delete_graphics.
                kit::detail::delete_graphics(reinterpret_cast<void*>(p1));
            }
            // Code 2 carries its point in p2, as in the test above; every other code carries it in
            // p1.
            seen.push_back({code, code == 2 ? p2 : p1});
        },
        1);
    ASSERT_NE(id, 0);
    int host_clicks = 0;
    host.on(0, [&] { ++host_clicks; });
    kt::click(form, "host", 30, 20);
    // The host's own click routine still runs, so the component only watches the pointer and
    // leaves it to the host.
    EXPECT_EQ(host_clicks, 1) << "the component does not take the pointer from its host";
    std::vector<std::pair<int, std::intptr_t>> expected = {
        {113, seen.front().second}, {2, kit::pack_point(30, 20)}, {1, kit::pack_point(30, 20)},
        {4, kit::pack_point(30, 20)}, {5, kit::pack_point(30, 20)}};
    ASSERT_GE(seen.size(), expected.size());
    // More events may follow the click's; only the first five are compared: the attach's 113, then
    // 2, 1, 4 and 5 at the click point.
    seen.resize(expected.size());
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(kit::destroy_component(id));
    // After the destroy, the id is no longer known, so a redraw fails.
    EXPECT_FALSE(kit::redraw_component(id));
}

TEST(KitGlobals, OnlyTheNumbersInUseExist) {
    kit::init_kit_globals();
    // Only the listed numbers hold objects; the checks below show that neighbouring numbers give
    // nullptr.
    for (int n : {1, 2, 20, 101, 102, 103, 104, 201, 202}) EXPECT_NE(kit::value_tween(n), nullptr) << n;
    for (int n : {1, 20, 202}) EXPECT_NE(kit::range_tween(n), nullptr) << n;
    for (int n = 1; n <= 5; ++n) EXPECT_NE(kit::ripple_effect(n), nullptr) << n;
    for (int n = 1; n <= 3; ++n) EXPECT_NE(kit::loading_spinner(n), nullptr) << n;
    EXPECT_EQ(kit::value_tween(3), nullptr);
    EXPECT_EQ(kit::range_tween(2), nullptr);
    EXPECT_EQ(kit::ripple_effect(6), nullptr);
    EXPECT_EQ(kit::loading_spinner(0), nullptr);
    kit::release_kit_globals();
    // After the release, every number gives nullptr, including ones that held an object before.
    EXPECT_EQ(kit::value_tween(1), nullptr);
}

}  // namespace
