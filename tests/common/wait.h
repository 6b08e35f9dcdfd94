// Waits for a state, never for a time. A test that pauses for a fixed time
// and then looks passes on a quiet machine and fails on a busy one, or
// passes there without having seen what it meant to see. These wait for
// the state the next check needs and give up only after a time no loaded
// machine reaches while the state is on its way, the same everywhere.
// Every caller checks the result, which names what was waited for:
//
//   ASSERT_TRUE(waits::until("the page fade to end", [&] { return !mask.visible(); }));
//
// To show that something does NOT happen, a test waits for a later event
// that must come after it (waits::behind_timers), never for a while.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/testing/testing.h"
#include "kit/timers.h"

namespace waits {

// How long any wait lets its state take to come: far past what a loaded
// machine needs, so that running out means the state never comes.
constexpr int kPatienceMs = 60000;

namespace detail {
template <class F, class Step>
::testing::AssertionResult poll(const std::string& what, F& done, int ms, Step step) {
    const ULONGLONG give_up = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
    for (;;) {
        if (done()) return ::testing::AssertionSuccess();
        if (GetTickCount64() >= give_up) break;
        step();
    }
    if (done()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << ms / 1000.0 << " s for " << what;
}
}  // namespace detail

// Dispatches this thread's messages (its timers, paints and posted work go
// on) until `done` holds.
template <class F>
::testing::AssertionResult until(const std::string& what, F done, int ms = kPatienceMs) {
    return detail::poll(what, done, ms, [] { kit::testing::pump(10); });
}

// The same without touching this thread's messages: for a quit posted to
// the thread, or a queue that is itself under test.
template <class F>
::testing::AssertionResult until_unpumped(const std::string& what, F done, int ms = kPatienceMs) {
    return detail::poll(what, done, ms, [] { Sleep(5); });
}

// The same for a state each look at costs another process work (a request
// to a server, a click posted to another program's window): it looks again
// every `every_ms`, not as fast as it can.
template <class F>
::testing::AssertionResult until_unpumped_every(unsigned every_ms, const std::string& what, F done,
                                                int ms = kPatienceMs) {
    return detail::poll(what, done, ms, [every_ms] { Sleep(every_ms); });
}

// A timer of `period_ms` set now has ticked `ticks` times, this thread's
// messages dispatched meanwhile. A timer set before this call, of that
// period or a shorter one, falls due before the new one does each time, and
// the system hands out the timer that fell due first: whatever such a timer
// would do has had its turns by the time this returns, however busy the
// machine. This is how a test shows that nothing more comes (an animation
// that should have stopped does not move again).
inline ::testing::AssertionResult behind_timers(unsigned period_ms, int ticks = 2) {
    int seen = 0;
    const std::uintptr_t timer = kit::set_thread_timer(period_ms, [&seen] { ++seen; });
    if (timer == 0) return ::testing::AssertionFailure() << "no timer of " << period_ms << " ms";
    ::testing::AssertionResult ok =
        until(std::to_string(ticks) + " ticks of a timer of " + std::to_string(period_ms) + " ms",
              [&] { return seen >= ticks; });
    kit::kill_timer(nullptr, timer);
    return ok;
}

// Every kit timer of this thread has stopped (no fade, glide, ripple or
// spinner is under way) and no message waits: what the window shows now is
// what it will go on showing. `kept` timers of the test's own may run on.
inline ::testing::AssertionResult quiet(std::size_t kept = 0) {
    return until("every animation of this thread to end (" + std::to_string(kept) + " timers kept)", [kept] {
        kit::testing::pump();
        return kit::running_timer_count() <= kept;
    });
}

// The same, the test's own thread timers of these ids running on (a timer
// that answers boxes as they open, say).
inline ::testing::AssertionResult quiet(const std::vector<std::uintptr_t>& kept) {
    return until("every animation of this thread to end (" + std::to_string(kept.size()) + " timers kept)", [&] {
        kit::testing::pump();
        for (const kit::RunningTimer& t : kit::running_timers())
            if (t.window != nullptr || std::find(kept.begin(), kept.end(), t.id) == kept.end()) return false;
        return true;
    });
}

}  // namespace waits
