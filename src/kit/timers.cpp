#include "kit/timers.h"

#include <windows.h>

#include <map>
#include <memory>
#include <utility>

namespace kit {
namespace {

using Key = std::pair<HWND, UINT_PTR>;
// Timers belong to one thread; so does their table.
thread_local std::map<Key, std::shared_ptr<TimerRoutine>> t_timers;
bool g_refuse = false;

void CALLBACK timer_proc(HWND window, UINT, UINT_PTR id, DWORD) {
    auto it = t_timers.find({window, id});
    if (it == t_timers.end()) return;
    // Hold the routine: it may kill its own timer (and drop the table entry).
    std::shared_ptr<TimerRoutine> routine = it->second;
    if (*routine) (*routine)();
}

}  // namespace

std::uintptr_t set_thread_timer(unsigned period_ms, TimerRoutine routine) {
    if (g_refuse) return 0;
    UINT_PTR id = SetTimer(nullptr, 0, period_ms, timer_proc);
    if (id == 0) return 0;
    t_timers[{nullptr, id}] = std::make_shared<TimerRoutine>(std::move(routine));
    return id;
}

bool set_window_timer(WindowHandle window, std::uintptr_t id, unsigned period_ms, TimerRoutine routine) {
    if (g_refuse || window == nullptr) return false;
    HWND hwnd = static_cast<HWND>(window);
    if (SetTimer(hwnd, id, period_ms, timer_proc) == 0) return false;
    t_timers[{hwnd, id}] = std::make_shared<TimerRoutine>(std::move(routine));
    return true;
}

bool kill_timer(WindowHandle window, std::uintptr_t id) {
    HWND hwnd = static_cast<HWND>(window);
    auto it = t_timers.find({hwnd, id});
    if (it == t_timers.end()) return false;
    t_timers.erase(it);
    KillTimer(hwnd, id);
    return true;
}

void kill_window_timers(WindowHandle window) {
    HWND hwnd = static_cast<HWND>(window);
    for (auto it = t_timers.begin(); it != t_timers.end();) {
        if (it->first.first == hwnd && hwnd != nullptr) {
            KillTimer(hwnd, it->first.second);
            it = t_timers.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t running_timer_count() { return t_timers.size(); }

void refuse_timers_for_test(bool refuse) { g_refuse = refuse; }

}  // namespace kit
