// Every door through which the window thread runs the program's code (a
// form's window procedure, the kit's timers, a worker's hand-back, the
// window runtime's windows, timers and subclassed controls) stops an
// action that runs out of memory there, tells the player once, and the
// thread goes on with its next message. The seam: an allocation far
// larger than any memory, which fails as a real one does.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "core/util/threads.h"
#include "kit/controls.h"
#include "kit/form.h"
#include "kit/testing/testing.h"
#include "kit/timers.h"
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

}  // namespace
