// Timers that reach a C++ routine: the window system calls one static
// routine, which finds the routine by (window, timer id). No generated code.
//
// Timers tick on the thread that set them, inside whatever message loop
// that thread runs (modal boxes and message-pumping waits included).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kit {

using TimerRoutine = std::function<void()>;
using WindowHandle = void*;  // an HWND, kept opaque here

// A timer of no window: its ticks are posted to the calling thread's queue.
// Returns the timer id the system gave, 0 when it refused.
std::uintptr_t set_thread_timer(unsigned period_ms, TimerRoutine routine);
// A timer of a window with the caller's id; a running timer of the same
// window and id is replaced. False when the system refused.
bool set_window_timer(WindowHandle window, std::uintptr_t id, unsigned period_ms, TimerRoutine routine);
// Kills a timer; false when there was none. Safe inside its own routine.
bool kill_timer(WindowHandle window, std::uintptr_t id);
// Kills every timer of a window (when the window goes away).
void kill_window_timers(WindowHandle window);

// Timers an owner (a form, a control) keeps a note of, to kill them all
// when it goes. A new one takes a fresh id; 0 when the system refused.
std::uintptr_t set_noted_timer(WindowHandle window, std::vector<std::uintptr_t>& noted, unsigned period_ms,
                               TimerRoutine routine);
// Kills a noted timer and drops its note; false when it was not running.
bool kill_noted_timer(WindowHandle window, std::vector<std::uintptr_t>& noted, std::uintptr_t id);
// Kills every noted timer and drops the notes.
void kill_noted_timers(WindowHandle window, std::vector<std::uintptr_t>& noted);
// Timers known on this thread (running ones).
std::size_t running_timer_count();
struct RunningTimer {
    WindowHandle window;  // null for a timer of no window
    std::uintptr_t id;
    unsigned period_ms;
};
// The running timers of this thread: what keeps waking it.
std::vector<RunningTimer> running_timers();

// True while the timer runs.
bool timer_running(WindowHandle window, std::uintptr_t id);

// A periodic timer of a window that runs only while something moves. Its
// step returns whether anything moved; the first tick at which nothing did
// stops it, and wake() starts it again when what the step reads changes.
// A step that moved nothing would move nothing at the next tick either, so
// the animation looks as it would under a timer that never stops, and an
// idle window is not woken 50 or 200 times a second. Window thread only.
class DemandTimer {
public:
    using Step = std::function<bool()>;
    DemandTimer() = default;
    ~DemandTimer();
    DemandTimer(const DemandTimer&) = delete;
    DemandTimer& operator=(const DemandTimer&) = delete;

    void bind(WindowHandle window, unsigned period_ms, Step step);
    // Starts the ticks unless they run. When the system refuses the timer,
    // the steps run here until nothing moves: the animation lands at once
    // rather than never.
    void wake();
    void stop();
    bool running() const;

private:
    std::uintptr_t id() const { return reinterpret_cast<std::uintptr_t>(this); }
    void tick();
    WindowHandle window_ = nullptr;
    unsigned period_ms_ = 0;
    Step step_;
};

// Tests: while true, every new timer is refused as the system would refuse it.
void refuse_timers_for_test(bool refuse);

}  // namespace kit
