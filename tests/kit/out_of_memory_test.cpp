// Every door through which the window thread runs the program's code (a
// form's window procedure, the kit's timers, a worker's hand-back, the
// window runtime's windows, timers and subclassed controls) stops an
// action that runs out of memory there, tells the player once, and the
// thread goes on with its next message. The seam: an allocation far
// larger than any memory, which fails as a real one does.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/failing_allocation.h"
#include "core/util/threads.h"
#include "kit/controls.h"
#include "kit/detail/ids.h"
#include "kit/detail/painter.h"
#include "kit/detail/text_measure.h"
#include "kit/detail/text_style.h"
#include "kit/form.h"
#include "kit/ripple.h"
#include "kit/testing/testing.h"
#include "kit/timers.h"
#include "kit/tween.h"
#include "kit_test_form.h"
#include "platform/out_of_memory.h"
#include "platform/window.h"

namespace {

int told = 0;
void tell() { ++told; }

// Restores the program's notice (none, here) whatever the test does.
struct CountedNotice {
    platform::OutOfMemoryNotice before;
    CountedNotice() : before(platform::set_out_of_memory_notice(tell)) { told = 0; }
    ~CountedNotice() { platform::set_out_of_memory_notice(before); }
};

// Kept where the compiler cannot see it unused, so that the allocation is
// really asked for.
char* volatile kept_block = nullptr;
volatile char step_sink = 0;

void run_out_of_memory() {
    volatile std::size_t huge = std::size_t{1} << 62;
    kept_block = new char[huge];
    delete[] kept_block;
    kept_block = nullptr;
}

TEST(OutOfMemory, EveryDoorOfTheWindowThreadFailsItsActionAndTheThreadGoesOn) {
    CountedNotice notice;
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "short of memory"));
    auto& button = form.add<kit::Button>("button", {10, 10, 120, 30});
    bool starve = false;
    int clicks = 0;
    button.on(0, [&] {
        if (starve) run_out_of_memory();
        ++clicks;
    });

    platform::Form runtime;
    platform::FormOptions options;
    options.title = "runtime";
    options.place = {20, 340, 300, 200};
    ASSERT_TRUE(runtime.create(options));
    constexpr UINT kStarve = WM_APP + 77;
    runtime.on_message = [](UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != kStarve) return false;
        run_out_of_memory();
        result = 1;
        return true;
    };
    platform::Label label;
    ASSERT_TRUE(label.create(runtime, {10, 10, 100, 20}, "label"));
    label.on_left_button_up = [](int, int) { run_out_of_memory(); };

    util::WorkerJob job;
    std::uintptr_t kit_timer = 0;
    platform::Timer runtime_timer;
    const struct {
        const char* door;
        std::function<void()> provoke;
    } doors[] = {
        {"a click handler of a form", [&] {
             starve = true;
             ASSERT_TRUE(kit::testing::click(form, "button"));
         }},
        {"a timer of the kit", [&] {
             kit_timer = kit::set_thread_timer(10, [&] {
                 kit::kill_timer(nullptr, kit_timer);
                 run_out_of_memory();
             });
             ASSERT_NE(kit_timer, 0u);
         }},
        {"a worker's hand-back", [&] {
             ASSERT_TRUE(job.start([] { return 7; }, [](int) { run_out_of_memory(); }));
         }},
        {"a window of the runtime", [&] { ASSERT_TRUE(PostMessageW(runtime.handle(), kStarve, 0, 0)); }},
        {"a timer of the runtime", [&] {
             ASSERT_TRUE(runtime_timer.start(runtime, 10, [&] {
                 runtime_timer.stop();
                 run_out_of_memory();
             }));
         }},
        {"a subclassed control of the runtime", [&] {
             ASSERT_TRUE(PostMessageW(label.handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5)));
         }},
    };
    int expected = 0;
    for (const auto& d : doors) {
        SCOPED_TRACE(d.door);
        d.provoke();
        ++expected;
        EXPECT_TRUE(kittest::pump_until([&] { return told == expected; })) << "told " << told << " times";
        // The thread goes on: the form answers the next click whole.
        starve = false;
        const int before = clicks;
        ASSERT_TRUE(kit::testing::click(form, "button"));
        EXPECT_TRUE(kittest::pump_until([&] { return clicks == before + 1; }));
    }
    EXPECT_FALSE(job.busy());
    EXPECT_FALSE(runtime_timer.running());
}

// The notice itself may run short: it is swallowed there, and the next
// action that runs short is told again.
TEST(OutOfMemory, ANoticeThatRunsShortIsNotToldAgainFromWithin) {
    static int calls = 0;
    calls = 0;
    const platform::OutOfMemoryNotice before = platform::set_out_of_memory_notice([] {
        ++calls;
        platform::report_out_of_memory();  // from inside: not told again
        run_out_of_memory();
    });
    platform::report_out_of_memory();
    platform::report_out_of_memory();
    platform::set_out_of_memory_notice(before);
    EXPECT_EQ(calls, 2);
}

// An action that runs out of memory half-way leaves nothing it began: no
// paint open, no device context held, no character marked as being
// measured, no press, no timer, no buffer without its surface; what the
// player sees afterwards is what a whole action would have left. Each
// action runs once for each allocation it makes, that one failing (the
// first, then the second, ...), until it runs whole.
struct Member {
    const char* what;
    std::function<void()> prepare;  // before each run, nothing failing
    std::function<void()> act;      // may fail anywhere
    std::function<void()> check;    // after each failed run
};

// From the first row with ink (alpha over a quarter) to the last.
int ink_height(const std::vector<std::uint32_t>& pixels, int width) {
    int first = -1, last = -1;
    for (std::size_t y = 0; y * width < pixels.size(); ++y) {
        bool ink = false;
        for (int x = 0; x < width && !ink; ++x) ink = (pixels[y * width + x] >> 24) > 64;
        if (!ink) continue;
        if (first < 0) first = static_cast<int>(y);
        last = static_cast<int>(y);
    }
    return first < 0 ? 0 : last - first + 1;
}

// `text` drawn wrapped into a surface of width x height.
std::vector<std::uint32_t> wrapped(const std::wstring& text, const kit::detail::TextStyle& style, int width,
                                   int height) {
    kit::detail::Surface surface;
    if (!surface.create(width, height)) return {};
    {
        kit::detail::Painter painter(surface);
        painter.draw_text(text, {0, 0, static_cast<float>(width), static_cast<float>(height)}, style, 0xFFFFFFFFu);
    }
    return {surface.pixels(), surface.pixels() + static_cast<std::size_t>(width) * height};
}

// Runs `act` and catches what a door would: whether it ran out of memory.
bool ran_short(const std::function<void()>& act) {
    return !platform::runs_within_memory(act);
}

// Whether a device context taken from the system's cache is still held:
// the system hands the context let go last to the next taker, and one that
// is given back belongs to no window.
HDC probe_context(HWND window) {
    HDC dc = GetDC(window);
    ReleaseDC(window, dc);
    return dc;
}

TEST(OutOfMemory, AnActionThatRunsShortLeavesNothingItBegan) {
    CountedNotice notice;
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "left as found", 420, 320));
    auto& label = form.add<kit::Label>("label", {10, 10, 300, 30});
    label.set_text("\xD6\xD0\xCE\xC4 text");  // 中文 text
    auto& edit = form.add<kit::EditBox>("edit", {10, 60, 200, 36});
    edit.set_text("Steve");
    auto& button = form.add<kit::Button>("button", {10, 200, 120, 36});
    int clicks = 0;
    button.on(0, [&] { ++clicks; });
    // A press reaches the button's ripple after the button itself.
    kit::RippleEffect ripple;
    ASSERT_NE(ripple.attach_to_control(button, kit::rgb(255, 255, 255), 12, 80), 0);
    ASSERT_TRUE(waits::quiet());
    ASSERT_NE(edit.edit_handle(), nullptr);

    // What the form shows with the box at each of two places.
    const kit::Place places[] = {{10, 60, 200, 36}, {180, 120, 200, 36}};
    std::vector<std::uint32_t> seen_at[2];
    for (int i = 0; i < 2; ++i) {
        edit.move(places[i]);
        form.paint_now();
        int w = 0, h = 0;
        ASSERT_TRUE(form.picture(seen_at[i], w, h));
    }
    int place = 1;

    kit::detail::TextStyle style;
    style.size_pt = 12.5f;
    style.bold = true;
    style.wrap = true;
    // 中文 and 38 other characters: measured in two batches, the second of
    // which can run short after the first was kept.
    const std::wstring many = L"\x4E2D\x6587abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL";
    std::unique_ptr<kit::detail::LineMeasure> measure;
    std::vector<float> advances;
    {
        kit::detail::LineMeasure whole(style);
        for (std::size_t i = 0; i < many.size(); ++i) advances.push_back(whole.advance(many, i));
    }
    const float zhong = advances[0];
    ASSERT_GT(zhong, 10.0f);
    // Forty of one character, wrapped where eight fit: five lines. Each run
    // takes a character not measured before in this style (the ideographs
    // from U+4E00 on are all as wide as 中).
    const int wrap_width = static_cast<int>(zhong * 8.5f) + 8;
    wchar_t fresh = 0x4E00;
    auto forty = [&] { return std::wstring(40, fresh); };
    // Five lines stand about four line pitches taller than one: the ink's
    // height tells the lines whatever strokes the character has (一 has
    // one, 三 three).
    const int height_whole = ink_height(wrapped(std::wstring(40, L'\x4E2D'), style, wrap_width, 400), wrap_width);
    const int height_one = ink_height(wrapped(std::wstring(1, L'\x4E2D'), style, wrap_width, 400), wrap_width);
    const int pitch = (height_whole - height_one) / 4;
    ASSERT_GT(pitch, 10);

    HDC probe = nullptr;
    std::uintptr_t next_timer = 0;
    std::uintptr_t timer = 0;
    std::uintptr_t label_timer = 0;
    int clicks_before = 0;
    int size = 0;
    auto no_context_held = [&] {
        EXPECT_EQ(WindowFromDC(probe), nullptr) << "a device context is still held";
    };
    auto note_windows = [&] {
        int n = 0;
        for (HWND c = GetWindow(form.handle(), GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            wchar_t name[32] = L"";
            GetClassNameW(c, name, 32);
            if (std::wstring(name) == L"TavroEditNote") ++n;
        }
        return n;
    };

    // A tween that ends at once (no timer to be had): its end is heard even
    // when its last step runs short.
    struct TimersRefused {
        TimersRefused() { kit::refuse_timers_for_test(true); }
        ~TimersRefused() { kit::refuse_timers_for_test(false); }
    };
    kit::RangeTween tween;
    bool stepped = false, ended = false;

    const Member members[] = {
        {"a timer",
         [&] { next_timer = static_cast<std::uintptr_t>(kit::detail::next_id()) + 1; },
         [&] { timer = form.set_timer(1000, [] {}); },
         [&] {
             EXPECT_FALSE(kit::timer_running(form.handle(), next_timer));
             EXPECT_FALSE(KillTimer(form.handle(), next_timer)) << "a timer nothing can stop ticks";
         }},
        {"a control's timer",
         [&] { next_timer = static_cast<std::uintptr_t>(kit::detail::next_id()) + 1; },
         [&] { label_timer = label.set_timer(1000, [] {}); },
         [&] {
             EXPECT_FALSE(kit::timer_running(form.handle(), next_timer));
             EXPECT_FALSE(KillTimer(form.handle(), next_timer)) << "a timer nothing can stop ticks";
         }},
        {"a text measure",
         [&] { measure = std::make_unique<kit::detail::LineMeasure>(style); },
         [&] { measure->advance(many, 0); },
         [&] {
             for (std::size_t i = 0; i < many.size(); ++i)
                 EXPECT_NEAR(measure->advance(many, i), advances[i], 0.01f) << "character " << i;
         }},
        {"a wrapped text measured as it is drawn",
         [&] { ++fresh; },
         [&] { wrapped(forty(), style, wrap_width, 400); },
         [&] {
             EXPECT_NEAR(ink_height(wrapped(forty(), style, wrap_width, 400), wrap_width), height_whole, pitch / 2)
                 << "not the five lines a whole measure gives";
         }},
        {"a paint after the box moved",
         [&] {
             place = 1 - place;
             edit.move(places[place]);
             form.invalidate_all();
             probe = probe_context(form.handle());
         },
         [&] { form.paint_now(); },
         [&] {
             no_context_held();
             // The next paint draws the form whole, the box's own window
             // where the box now is.
             form.invalidate_all();
             form.paint_now();
             std::vector<std::uint32_t> now;
             int w = 0, h = 0;
             ASSERT_TRUE(form.picture(now, w, h));
             EXPECT_TRUE(now == seen_at[place]) << "the form does not show what a whole paint shows";
         }},
        {"a resize",
         [&] { size = 1 - size; },
         [&] { form.move({20, 20, 420 + 20 * size, 320 + 10 * size}); },
         [&] {
             const std::uint64_t paints = form.paint_count();
             form.invalidate_all();
             form.paint_now();
             EXPECT_GT(form.paint_count(), paints) << "the form no longer paints";
             const kit::Colour ground = form.background();
             EXPECT_EQ(form.pixel(400, 300) & 0xFFFFFFu,
                       static_cast<std::uint32_t>(GetRValue(ground)) << 16 |
                           static_cast<std::uint32_t>(GetGValue(ground)) << 8 | GetBValue(ground));
         }},
        {"a character refused in a box",
         [&] {
             if (HWND note = edit.refusal_note()) ShowWindow(note, SW_HIDE);
             probe = probe_context(form.handle());
         },
         [&] { SetWindowTextW(edit.edit_handle(), L"Steve\x0141"); },
         [&] {
             no_context_held();
             wchar_t shown[32] = L"";
             GetWindowTextW(edit.edit_handle(), shown, 32);
             EXPECT_STREQ(shown, L"Steve") << "the box shows a text it does not hold";
             EXPECT_EQ(edit.text(), "Steve");
             EXPECT_LE(note_windows(), 1) << "a note the box does not know";
         }},
        {"a press",
         [&] {
             clicks_before = clicks;
             const kit::Rect r = button.screen_rect();
             SendMessageW(form.handle(), WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 20, r.top + 10));
         },
         [&] {
             const kit::Rect r = button.screen_rect();
             SendMessageW(form.handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 20, r.top + 10));
         },
         [&] {
             EXPECT_EQ(form.pressed_control(), nullptr) << "a failed press is still down";
             EXPECT_NE(GetCapture(), form.handle()) << "a failed press holds the pointer";
             ASSERT_TRUE(kittest::send_release(form, "button", 20, 10));
             EXPECT_EQ(clicks, clicks_before) << "the release after a failed press clicked";
         }},
        {"a tween's last step",
         [&] { stepped = ended = false; },
         [&] {
             const TimersRefused refused;
             tween.start_tween(0, 100, kit::EASE_QUART_OUT,
                               [&](double) {
                                   stepped = true;
                                   const std::string drawn(64, 'x');  // what a step makes
                                   step_sink = drawn[5];
                               },
                               [&] { ended = true; }, 10, 200);
         },
         [&] { EXPECT_TRUE(ended || !stepped) << "the tween's end never came"; }},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.what);
        // One failed run is told per member: the first.
        const auto parts = [] {
            return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        };
        const int parts_before = parts();
        unsigned spared = 0;
        bool whole = false;
        for (;; ++spared) {
            ASSERT_LT(spared, 20000u) << "the action never ran whole";
            m.prepare();
            const int told_before = told;
            testenv::fail_allocation_on_this_thread_after(spared);
            const bool short_here = ran_short(m.act);
            const bool failed = !testenv::allocation_failure_armed();
            testenv::disarm_allocation_failure();
            if (!failed) {
                whole = true;
                break;
            }
            SCOPED_TRACE("failing allocation " + std::to_string(spared + 1));
            // Failed where the test called it, or at a door of the window,
            // which told the player once.
            EXPECT_EQ(told, told_before + (short_here ? 0 : 1)) << "ran short " << short_here;
            m.check();
            if (parts() != parts_before) break;
        }
        if (whole) EXPECT_GT(spared, 0u) << "the action made no allocation: the table tests nothing here";
    }
    // Whole again: the last runs did what they were asked.
    if (timer != 0) EXPECT_TRUE(form.kill_timer(timer));
    if (label_timer != 0) {
        EXPECT_TRUE(label.kill_timer(label_timer));
    }
    EXPECT_NE(edit.refusal_note(), nullptr) << "a whole refusal shows its note";
    ASSERT_TRUE(kittest::send_click(form, "button", 20, 10));
    EXPECT_EQ(clicks, clicks_before + 1);
}

}  // namespace
