/*
 * Keeps a process-wide registry of the timers and hooks the program sets, by putting wrappers in
 * place of the program's imports of the user32 timer and hook calls. Each wrapper calls on to the
 * real function through a pointer that replace_imports fills in. It notes a successful set with a
 * rising serial and the calling frames, and drops the entry on a kill or unhook. The leftovers
 * check reads last_noted as a test starts, then asks timers_and_hooks_since for what is newer and
 * still alive.
 */
#include "common/strict/watched_calls.h"

#include "common/strict/imports.h"
#include "common/strict/last_error.h"
#include "common/strict/leftovers.h"
#include "common/strict/naming.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace strict {
namespace {

// Where a timer or hook was set: the callers above the system call.
struct Frames {
    // Up to six return addresses, innermost first; depth says how many were captured.
    void* at[6] = {};
    USHORT depth = 0;
};

struct Timer {
    // Order of noting; a serial above the one last_noted gave at a test's start marks the entry as
    // that test's.
    std::uint64_t serial;
    DWORD thread;  // whose queue gets its ticks
    HWND window;   // null: a timer of the thread
    UINT_PTR id;
    UINT period;
    Frames set_at;
};

struct Hook {
    std::uint64_t serial;
    DWORD thread;  // that set it: the hook goes with it
    int kind;      // WH_..., or -1 for an event hook
    // The HHOOK or HWINEVENTHOOK as a plain pointer, so both kinds share one list and forget_hook
    // matches either.
    void* handle;
    Frames set_at;
};

// Everything the program set through the system's timer and hook calls.
struct Registry {
    std::mutex lock;
    // Counts up with each note and is never reset, so every entry's serial is unique for the run.
    std::uint64_t serial = 0;
    std::vector<Timer> timers;
    std::vector<Hook> hooks;
};
Registry& registry() {
    static Registry* r = new Registry;  // lives until the process ends, past every static
    return *r;
}

Frames caller_frames() {
    Frames f;
    // Skips the two innermost frames, this function and its caller, and keeps at most six.
    f.depth = RtlCaptureStackBackTrace(2, 6, f.at, nullptr);
    return f;
}

using SetTimerFn = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC);
using SetCoalescableTimerFn = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC, ULONG);
using KillTimerFn = BOOL(WINAPI*)(HWND, UINT_PTR);
using SetHookWFn = HHOOK(WINAPI*)(int, HOOKPROC, HINSTANCE, DWORD);
using SetHookAFn = HHOOK(WINAPI*)(int, HOOKPROC, HINSTANCE, DWORD);
using UnhookFn = BOOL(WINAPI*)(HHOOK);
using SetEventHookFn = HWINEVENTHOOK(WINAPI*)(DWORD, DWORD, HMODULE, WINEVENTPROC, DWORD, DWORD, DWORD);
using UnhookEventFn = BOOL(WINAPI*)(HWINEVENTHOOK);

// Filled by replace_imports with the user32 entry each wrapper calls on to; null until
// watch_timers_and_hooks runs.
SetTimerFn real_set_timer;
SetCoalescableTimerFn real_set_coalescable_timer;
KillTimerFn real_kill_timer;
SetHookWFn real_set_hook_w;
SetHookAFn real_set_hook_a;
UnhookFn real_unhook;
SetEventHookFn real_set_event_hook;
UnhookEventFn real_unhook_event;

// A window timer's ticks go to the window's thread; a timer of no window goes to the thread that
// set it.
DWORD thread_of(HWND window) {
    return window ? GetWindowThreadProcessId(window, nullptr) : GetCurrentThreadId();
}

void note_timer(HWND window, UINT_PTR id, UINT period, const Frames& at) {
    const KeptLastError keep;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const DWORD thread = thread_of(window);
    // The same window (or thread) and id replaces the running timer.
    std::erase_if(r.timers, [&](const Timer& t) { return t.window == window && t.id == id && t.thread == thread; });
    // Setting window W's timer id 5 twice leaves one entry, holding the later serial and period.
    r.timers.push_back({++r.serial, thread, window, id, period, at});
}

UINT_PTR WINAPI set_timer(HWND window, UINT_PTR id, UINT period, TIMERPROC routine) {
    const UINT_PTR got = real_set_timer(window, id, period, routine);
    // For a timer of no window, the system picks the id and returns it, so that id is noted; for a
    // window timer, the return is only nonzero and the caller's id is the one kept.
    if (got) note_timer(window, window ? id : got, period, caller_frames());
    return got;
}

UINT_PTR WINAPI set_coalescable_timer(HWND window, UINT_PTR id, UINT period, TIMERPROC routine, ULONG delay) {
    const UINT_PTR got = real_set_coalescable_timer(window, id, period, routine, delay);
    if (got) note_timer(window, window ? id : got, period, caller_frames());
    return got;
}

BOOL WINAPI kill_timer(HWND window, UINT_PTR id) {
    // The entry is dropped whatever the real call answered; with a null window, thread_of matches
    // it to the calling thread.
    const BOOL killed = real_kill_timer(window, id);
    const KeptLastError keep;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const DWORD thread = thread_of(window);
    std::erase_if(r.timers, [&](const Timer& t) { return t.window == window && t.id == id && t.thread == thread; });
    return killed;
}

void note_hook(int kind, void* handle) {
    // A failed set returns null and leaves no note.
    if (!handle) return;
    const KeptLastError keep;
    Registry& r = registry();
    const Frames at = caller_frames();
    std::lock_guard<std::mutex> hold(r.lock);
    // The hook is tied to the thread that set it, so timers_and_hooks_since drops it once that
    // thread has ended.
    r.hooks.push_back({++r.serial, GetCurrentThreadId(), kind, handle, at});
}

void forget_hook(void* handle) {
    const KeptLastError keep;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    std::erase_if(r.hooks, [&](const Hook& h) { return h.handle == handle; });
}

HHOOK WINAPI set_hook_w(int kind, HOOKPROC routine, HINSTANCE module, DWORD thread) {
    HHOOK h = real_set_hook_w(kind, routine, module, thread);
    note_hook(kind, h);
    return h;
}

HHOOK WINAPI set_hook_a(int kind, HOOKPROC routine, HINSTANCE module, DWORD thread) {
    HHOOK h = real_set_hook_a(kind, routine, module, thread);
    note_hook(kind, h);
    return h;
}

BOOL WINAPI unhook(HHOOK h) {
    const BOOL done = real_unhook(h);
    // Only a successful unhook forgets the note; after a failed one the hook stays counted.
    if (done) forget_hook(h);
    return done;
}

HWINEVENTHOOK WINAPI set_event_hook(DWORD first, DWORD last, HMODULE module, WINEVENTPROC routine, DWORD process,
                                    DWORD thread, DWORD flags) {
    HWINEVENTHOOK h = real_set_event_hook(first, last, module, routine, process, thread, flags);
    // Event hooks take kind -1, which the report prints as "an event hook".
    note_hook(-1, h);
    return h;
}

BOOL WINAPI unhook_event(HWINEVENTHOOK h) {
    const BOOL done = real_unhook_event(h);
    if (done) forget_hook(h);
    return done;
}

std::string frames_text(const Frames& f) {
    std::string out;
    // Two frames give, for example, "a.exe+0x10 < a.exe+0x40", the innermost first.
    for (USHORT i = 0; i < f.depth; ++i) out += (i ? " < " : "") + place_of(f.at[i]);
    return out;
}

}  // namespace

void watch_timers_and_hooks() {
    // Each entry names a user32 export, the wrapper put in its place, and where the real address
    // is kept.
    static const ImportReplacement list[] = {
        {"SetTimer", reinterpret_cast<void*>(set_timer), reinterpret_cast<void**>(&real_set_timer)},
        {"SetCoalescableTimer", reinterpret_cast<void*>(set_coalescable_timer),
         reinterpret_cast<void**>(&real_set_coalescable_timer)},
        {"KillTimer", reinterpret_cast<void*>(kill_timer), reinterpret_cast<void**>(&real_kill_timer)},
        {"SetWindowsHookExW", reinterpret_cast<void*>(set_hook_w), reinterpret_cast<void**>(&real_set_hook_w)},
        {"SetWindowsHookExA", reinterpret_cast<void*>(set_hook_a), reinterpret_cast<void**>(&real_set_hook_a)},
        {"UnhookWindowsHookEx", reinterpret_cast<void*>(unhook), reinterpret_cast<void**>(&real_unhook)},
        {"SetWinEventHook", reinterpret_cast<void*>(set_event_hook), reinterpret_cast<void**>(&real_set_event_hook)},
        {"UnhookWinEvent", reinterpret_cast<void*>(unhook_event), reinterpret_cast<void**>(&real_unhook_event)},
    };
    replace_imports("user32.dll", list, std::size(list));
}

std::uint64_t last_noted() {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // Read under the lock, since the wrappers may note from any thread.
    return r.serial;
}

std::vector<std::string> timers_and_hooks_since(std::uint64_t serial, bool (*kept)(HWND__* window)) {
    std::vector<std::string> found;
    std::vector<Timer> timers;
    std::vector<Hook> hooks;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        // Those the system took away with their window or thread.
        std::erase_if(r.timers, [](const Timer& t) {
            // A window timer goes when its window is gone or the handle now belongs to another
            // thread's window; a thread timer goes when its thread has ended.
            return t.window ? !IsWindow(t.window) || GetWindowThreadProcessId(t.window, nullptr) != t.thread
                            : !thread_alive(t.thread);
        });
        // Hooks go with the thread that set them.
        std::erase_if(r.hooks, [](const Hook& h) { return !thread_alive(h.thread); });
        // Copies are taken, so that describing them, which calls into user32, runs without holding
        // the lock.
        timers = r.timers;
        hooks = r.hooks;
    }
    for (const Timer& t : timers) {
        // Entries at or below the start serial came before the test: with a start serial of 7,
        // timer 9 is reported and timer 7 is not; a timer of a window kept answers true for is
        // also passed over.
        if (t.serial <= serial || (t.window && kept(t.window))) continue;
        std::ostringstream line;
        line << "a timer still runs (";
        if (t.window)
            line << "of a window of class " << class_of(t.window) << ", id " << t.id;
        else
            line << "of thread 0x" << std::hex << t.thread << std::dec << ", of no window";
        // std::dec undoes the hex set for the thread id, so the period prints in decimal.
        line << ", every " << std::dec << t.period << " ms; set at " << frames_text(t.set_at) << ")";
        found.push_back(line.str());
    }
    for (const Hook& h : hooks) {
        // Hooks have no kept exception, so any hook noted after serial that is still set is
        // reported.
        if (h.serial <= serial) continue;
        std::ostringstream line;
        line << "a hook is still set (" << (h.kind < 0 ? std::string("an event hook") : "kind " + std::to_string(h.kind))
             << ", by thread 0x" << std::hex << h.thread << "; set at " << frames_text(h.set_at) << ")";
        found.push_back(line.str());
    }
    return found;
}

}  // namespace strict
