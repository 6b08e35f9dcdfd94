// The timers and hooks the program set through the system's calls, which
// the leftovers check counts (see leftovers.h): the program's own calls to
// SetTimer, SetCoalescableTimer, KillTimer, SetWindowsHookEx,
// UnhookWindowsHookEx, SetWinEventHook and UnhookWinEvent go through the
// notes taken here (watch_timers_and_hooks turns them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HWND__;

namespace strict {

// The number of the last timer or hook noted: those noted later are new.
std::uint64_t last_noted();
// The timers that still run and the hooks still set, noted after `serial`,
// described; a timer of a window `kept` answers true for is not counted.
std::vector<std::string> timers_and_hooks_since(std::uint64_t serial, bool (*kept)(HWND__* window));

}  // namespace strict
