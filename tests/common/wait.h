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

// The same, `step` run between looks instead of a pump: a wait of the
// code under test, say, when how that wait dispatches is what the test
// looks at.
template <class F, class Step>
::testing::AssertionResult until_stepping(const std::string& what, Step step, F done, int ms = kPatienceMs) {
    return detail::poll(what, done, ms, step);
}

namespace detail {
inline bool g_marker_seen = false;
inline LRESULT CALLBACK marker_window(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP + 7) g_marker_seen = true;
    return DefWindowProcW(h, m, w, l);
}
}  // namespace detail

// Whatever was posted to this thread's windows before this call has been
// dispatched: a thread's posted messages come in the order they were
// posted, so once a marker posted now has come, so has all that was posted
// before it (a report a worker posted before it ended, say). Messages
// dispatched meanwhile.
inline ::testing::AssertionResult posted_dispatched() {
    // The class is this call's alone: registered here, gone again below.
    WNDCLASSW wc{};
    wc.lpfnWndProc = detail::marker_window;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TavroTestPostedMarker";
    if (RegisterClassW(&wc) == 0) return ::testing::AssertionFailure() << "no window class for the marker";
    HWND w = CreateWindowW(L"TavroTestPostedMarker", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    if (w == nullptr) {
        UnregisterClassW(wc.lpszClassName, wc.hInstance);
        return ::testing::AssertionFailure() << "no window for the marker";
    }
    detail::g_marker_seen = false;
    PostMessageW(w, WM_APP + 7, 0, 0);
    ::testing::AssertionResult seen =
        until("a message posted behind the others", [] { return detail::g_marker_seen; });
    DestroyWindow(w);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
    return seen;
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
