// Timers that reach a C++ routine: the window system calls one static
// routine, which finds the routine by (window, timer id). No generated code.
//
// Timers tick on the thread that set them, inside whatever message loop
// that thread runs (modal boxes and message-pumping waits included).
#pragma once

#include <cstdint>
#include <functional>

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
// Timers known on this thread (running ones).
std::size_t running_timer_count();

// Tests: while true, every new timer is refused as the system would refuse it.
void refuse_timers_for_test(bool refuse);

}  // namespace kit
