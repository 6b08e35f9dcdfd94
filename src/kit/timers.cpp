#include "kit/timers.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "kit/detail/ids.h"

#include "platform/out_of_memory.h"
#include "platform/thread_owned.h"

namespace kit {
namespace {

using Key = std::pair<HWND, UINT_PTR>;
struct Entry {
    std::shared_ptr<TimerRoutine> routine;
    unsigned period_ms = 0;
};
using Table = std::map<Key, Entry>;
// Timers belong to one thread; so does their table, made at the thread's
// first timer and deleted as the thread ends (platform::ThreadOwned: no
// C++ thread-local, whose storage this runtime frees before destroying
// what it holds). The main thread's lives until the process ends, so an
// object made before main that stops its timers at the exit still finds
// it; a worker's goes with the worker, and a timer stopped while it goes
// finds no table rather than a freed one.
using Tables = platform::ThreadOwned<Table>;

// The thread's table, made at its first timer.
Table& timers() { return Tables::get(); }

bool g_refuse = false;

void CALLBACK timer_proc(HWND window, UINT, UINT_PTR id, DWORD) {
    Table* table = Tables::find();
    if (table == nullptr) return;
    auto it = table->find({window, id});
    if (it == table->end()) return;
    // Hold the routine: it may kill its own timer (and drop the table entry).
    std::shared_ptr<TimerRoutine> routine = it->second.routine;
    // A tick that runs out of memory is lost; the next one comes.
    if (*routine) platform::at_window_door([&] { (*routine)(); });
}

}  // namespace

std::uintptr_t set_thread_timer(unsigned period_ms, TimerRoutine routine) {
    if (g_refuse) return 0;
    // What a timer needs is made before the system's timer is: a timer
    // whose entry could not be made would tick for nothing, unstoppable.
    Entry entry{std::make_shared<TimerRoutine>(std::move(routine)), period_ms};
    Table& table = timers();
    UINT_PTR id = SetTimer(nullptr, 0, period_ms, timer_proc);
    if (id == 0) return 0;
    platform::UndoOnFailure undo([id] { KillTimer(nullptr, id); });
    table[{nullptr, id}] = std::move(entry);
    return id;
}

bool set_window_timer(WindowHandle window, std::uintptr_t id, unsigned period_ms, TimerRoutine routine) {
    if (g_refuse || window == nullptr) return false;
    HWND hwnd = static_cast<HWND>(window);
    Entry entry{std::make_shared<TimerRoutine>(std::move(routine)), period_ms};
    Table& table = timers();
    if (SetTimer(hwnd, id, period_ms, timer_proc) == 0) return false;
    platform::UndoOnFailure undo([&] {
        // A timer set again under its id keeps its routine; a new one goes.
        if (table.count({hwnd, id}) == 0) KillTimer(hwnd, id);
    });
    table[{hwnd, id}] = std::move(entry);
    return true;
}

bool kill_timer(WindowHandle window, std::uintptr_t id) {
    HWND hwnd = static_cast<HWND>(window);
    Table* table = Tables::find();
    if (table == nullptr) {
        // No timer of this thread (or its table has gone with its end): the
        // timer cannot reach a routine; the system's own is stopped all the
        // same.
        KillTimer(hwnd, id);
        return false;
    }
    auto it = table->find({hwnd, id});
    if (it == table->end()) return false;
    table->erase(it);
    KillTimer(hwnd, id);
    return true;
}

void kill_window_timers(WindowHandle window) {
    HWND hwnd = static_cast<HWND>(window);
    Table* table = Tables::find();
    if (table == nullptr || hwnd == nullptr) return;
    for (auto it = table->begin(); it != table->end();) {
        if (it->first.first == hwnd) {
            KillTimer(hwnd, it->first.second);
            it = table->erase(it);
        } else {
            ++it;
        }
    }
}

std::uintptr_t set_noted_timer(WindowHandle window, std::vector<std::uintptr_t>& noted, unsigned period_ms,
                               TimerRoutine routine) {
    if (window == nullptr) return 0;
    const auto id = static_cast<std::uintptr_t>(detail::next_id());
    // Room for the note first: a timer its owner could not note would
    // outlive everything that could stop it.
    noted.reserve(noted.size() + 1);
    if (!set_window_timer(window, id, period_ms, std::move(routine))) return 0;
    noted.push_back(id);
    return id;
}

bool kill_noted_timer(WindowHandle window, std::vector<std::uintptr_t>& noted, std::uintptr_t id) {
    noted.erase(std::remove(noted.begin(), noted.end(), id), noted.end());
    return kill_timer(window, id);
}

void kill_noted_timers(WindowHandle window, std::vector<std::uintptr_t>& noted) {
    for (std::uintptr_t id : noted) kill_timer(window, id);
    noted.clear();
}

std::size_t running_timer_count() {
    const Table* table = Tables::find();
    return table ? table->size() : 0;
}

std::vector<RunningTimer> running_timers() {
    std::vector<RunningTimer> out;
    const Table* table = Tables::find();
    if (table == nullptr) return out;
    out.reserve(table->size());
    for (const auto& [key, entry] : *table) out.push_back({key.first, key.second, entry.period_ms});
    return out;
}

bool timer_running(WindowHandle window, std::uintptr_t id) {
    const Table* table = Tables::find();
    return table != nullptr && table->count({static_cast<HWND>(window), id}) != 0;
}

DemandTimer::~DemandTimer() { stop(); }

void DemandTimer::bind(WindowHandle window, unsigned period_ms, Step step) {
    stop();
    window_ = window;
    period_ms_ = period_ms;
    step_ = std::move(step);
}

void DemandTimer::wake() {
    if (window_ == nullptr || !step_ || running()) return;
    // The id is this object's address: unique among the window's timers
    // for as long as the object lives, and never one of the kit's counted ids.
    if (set_window_timer(window_, id(), period_ms_, [this] { tick(); })) return;
    for (int i = 0; i < 10000 && step_(); ++i) {
    }
}

void DemandTimer::tick() {
    // The step may stop this timer itself, or wake it: both are safe here.
    if (!step_ || !step_()) stop();
}

void DemandTimer::stop() {
    if (window_ != nullptr) kill_timer(window_, id());
}

bool DemandTimer::running() const { return window_ != nullptr && timer_running(window_, id()); }

void refuse_timers_for_test(bool refuse) { g_refuse = refuse; }

}  // namespace kit
