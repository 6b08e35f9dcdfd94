// Checks of calls whose deadline is itself the behaviour (a request returns
// within its time-out, a command is ended after its time limit). The time
// allowed past the deadline scales with the machine the test runs on: it is
// measured there, as the time a quick call of the same kind takes just
// before and just after the one under test, so a busy machine gets the
// room it needs and a quiet one stays strict.
#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>

namespace deadline {

// Milliseconds on a monotonic clock.
inline double now_ms() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

// How long `call` takes, in ms.
inline double time_ms(const std::function<void()>& call) {
    const double start = now_ms();
    call();
    return now_ms() - start;
}

// The room past a deadline: two seconds (a wait step of the routines under
// test and the scheduling of a quiet machine) and four times the slowest of
// the quick calls timed around the one under test (the routine's own work
// of setting up and tearing down, at this machine's pace now).
inline double margin_ms(double quick_before_ms, double quick_after_ms) {
    return 2000.0 + 4.0 * std::max(quick_before_ms, quick_after_ms);
}

}  // namespace deadline
