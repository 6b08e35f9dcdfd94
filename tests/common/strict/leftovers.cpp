#include "common/strict/leftovers.h"

#include "common/strict/imports.h"
#include "common/strict/last_error.h"

#include <gtest/gtest-spi.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace strict {
namespace {

// Where a timer or hook was set: the callers above the system call.
struct Frames {
    void* at[6] = {};
    USHORT depth = 0;
};

struct Timer {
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
    void* handle;
    Frames set_at;
};

// Everything the program set through the system's timer and hook calls.
struct Registry {
    std::mutex lock;
    std::uint64_t serial = 0;
    std::vector<Timer> timers;
    std::vector<Hook> hooks;
    std::vector<HWND> kept;
    std::vector<HWND (*)()> kept_by;
    std::vector<void (*)()> end_actions;
    std::vector<std::string (*)()> program_end_actions;
    std::vector<std::pair<const char*, std::string (*)()>> values;
    std::vector<std::pair<std::string (*)(), void (*)(const std::string&)>> restored;
};
Registry& registry() {
    static Registry* r = new Registry;  // lives until the process ends, past every static
    return *r;
}

Frames caller_frames() {
    Frames f;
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

SetTimerFn real_set_timer;
SetCoalescableTimerFn real_set_coalescable_timer;
KillTimerFn real_kill_timer;
SetHookWFn real_set_hook_w;
SetHookAFn real_set_hook_a;
UnhookFn real_unhook;
SetEventHookFn real_set_event_hook;
UnhookEventFn real_unhook_event;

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
    r.timers.push_back({++r.serial, thread, window, id, period, at});
}

UINT_PTR WINAPI set_timer(HWND window, UINT_PTR id, UINT period, TIMERPROC routine) {
    const UINT_PTR got = real_set_timer(window, id, period, routine);
    if (got) note_timer(window, window ? id : got, period, caller_frames());
    return got;
}

UINT_PTR WINAPI set_coalescable_timer(HWND window, UINT_PTR id, UINT period, TIMERPROC routine, ULONG delay) {
    const UINT_PTR got = real_set_coalescable_timer(window, id, period, routine, delay);
    if (got) note_timer(window, window ? id : got, period, caller_frames());
    return got;
}

BOOL WINAPI kill_timer(HWND window, UINT_PTR id) {
    const BOOL killed = real_kill_timer(window, id);
    const KeptLastError keep;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const DWORD thread = thread_of(window);
    std::erase_if(r.timers, [&](const Timer& t) { return t.window == window && t.id == id && t.thread == thread; });
    return killed;
}

void note_hook(int kind, void* handle) {
    if (!handle) return;
    const KeptLastError keep;
    Registry& r = registry();
    const Frames at = caller_frames();
    std::lock_guard<std::mutex> hold(r.lock);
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
    if (done) forget_hook(h);
    return done;
}

HWINEVENTHOOK WINAPI set_event_hook(DWORD first, DWORD last, HMODULE module, WINEVENTPROC routine, DWORD process,
                                    DWORD thread, DWORD flags) {
    HWINEVENTHOOK h = real_set_event_hook(first, last, module, routine, process, thread, flags);
    note_hook(-1, h);
    return h;
}

BOOL WINAPI unhook_event(HWINEVENTHOOK h) {
    const BOOL done = real_unhook_event(h);
    if (done) forget_hook(h);
    return done;
}

// ---------------------------------------------------------------------------
// What there is at one moment.

struct ThreadKey {
    DWORD id;
    std::uint64_t created;
    bool operator<(const ThreadKey& o) const { return std::tie(id, created) < std::tie(o.id, o.created); }
};

struct Snapshot {
    std::set<ThreadKey> threads;
    std::set<HWND> windows;
    std::uint64_t serial = 0;  // timers and hooks set after this are new
};

std::string place_of(void* address) {
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = L"";
    std::ostringstream out;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(address), &module) &&
        GetModuleFileNameW(module, path, MAX_PATH) > 0) {
        const wchar_t* name = path;
        for (const wchar_t* c = path; *c; ++c)
            if (*c == L'\\' || *c == L'/') name = c + 1;
        char narrow[MAX_PATH] = "";
        WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow, MAX_PATH, nullptr, nullptr);
        out << narrow << "+0x" << std::hex << (static_cast<char*>(address) - reinterpret_cast<char*>(module));
    } else {
        out << address;
    }
    return out.str();
}

std::string frames_text(const Frames& f) {
    std::string out;
    for (USHORT i = 0; i < f.depth; ++i) out += (i ? " < " : "") + place_of(f.at[i]);
    return out;
}

// Threads the program started (their first routine in the program or in
// the C runtime, which starts std::thread's): Wine's own threads come and
// go on its own time.
HMODULE program_module() { return GetModuleHandleW(nullptr); }

void* start_of(HANDLE thread) {
    using QueryFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query =
        reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"),
                                                                         "NtQueryInformationThread")));
    void* start = nullptr;
    if (query) query(thread, 9 /* ThreadQuerySetWin32StartAddress */, &start, sizeof start, nullptr);
    return start;
}

bool started_by_the_program(void* start) {
    HMODULE module = nullptr;
    if (!start || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                          GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                      static_cast<LPCWSTR>(start), &module))
        return false;
    if (module == program_module()) return true;
    static const HMODULE runtimes[] = {GetModuleHandleW(L"msvcrt.dll"), GetModuleHandleW(L"ucrtbase.dll")};
    return std::find(std::begin(runtimes), std::end(runtimes), module) != std::end(runtimes);
}

struct ThreadInfo {
    ThreadKey key;
    void* start;
};

// The process's live threads; with `all` false only those the program
// started. A snapshot notes them all: a thread made just before it may not
// have begun to run, and Wine answers its start address only once it has
// (GoogleTest's watcher of the main thread, made as the run starts, was
// then named as left behind on a loaded machine).
std::vector<ThreadInfo> program_threads(bool all = false) {
    std::vector<ThreadInfo> out;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return out;
    THREADENTRY32 e{};
    e.dwSize = sizeof e;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snap, &e); more; more = Thread32Next(snap, &e)) {
        if (e.th32OwnerProcessID != self) continue;
        HANDLE h = OpenThread(THREAD_QUERY_INFORMATION, FALSE, e.th32ThreadID);
        if (!h) continue;
        FILETIME created{}, exited{}, kernel{}, user{};
        DWORD code = 0;
        const bool alive = GetExitCodeThread(h, &code) && code == STILL_ACTIVE;
        GetThreadTimes(h, &created, &exited, &kernel, &user);
        void* start = start_of(h);
        CloseHandle(h);
        if (!alive || (!all && !started_by_the_program(start))) continue;
        out.push_back({{e.th32ThreadID, (std::uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime}, start});
    }
    CloseHandle(snap);
    return out;
}

BOOL CALLBACK collect_window(HWND w, LPARAM list) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
    return TRUE;
}

std::string class_of(HWND w) {
    wchar_t name[128] = L"";
    GetClassNameW(w, name, 128);
    char narrow[512] = "";
    WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

// The windows kept now: those named, and those their getters answer.
std::vector<HWND> kept_now() {
    std::vector<HWND> out;
    std::vector<HWND (*)()> getters;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        std::erase_if(r.kept, [](HWND w) { return !IsWindow(w); });
        out = r.kept;
        getters = r.kept_by;
    }
    for (auto current : getters)
        if (HWND w = current()) {
            out.push_back(w);
            if (HWND owner = GetWindow(w, GW_OWNER)) out.push_back(owner);
        }
    return out;
}

bool kept(const std::vector<HWND>& kept_windows, HWND w) {
    for (HWND at = w; at; at = GetWindow(at, GW_OWNER))
        if (std::find(kept_windows.begin(), kept_windows.end(), at) != kept_windows.end()) return true;
    return false;
}

// Top-level and message-only windows of the program's own (or of no
// module's) classes: the system's (an input method's, COM's) are its own
// business, and so is the input method's window that each thread with a
// window gets. A thread's hand-back window lives as long as its thread,
// and the out-of-memory notice's as long as the program's notice (set with
// the program's globals, which the window tests keep from suite to suite).
std::vector<HWND> program_windows() {
    std::vector<HWND> all;
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&all));
    for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr))
        collect_window(w, reinterpret_cast<LPARAM>(&all));
    const std::vector<HWND> kept_windows = kept_now();
    std::vector<HWND> out;
    for (HWND w : all) {
        const auto instance = reinterpret_cast<HMODULE>(GetWindowLongPtrW(w, GWLP_HINSTANCE));
        if (instance != nullptr && instance != program_module()) continue;
        const std::string name = class_of(w);
        if (name == "TavroWorkerHandBack" || name == "TavroOutOfMemoryNotice" || name == "IME" ||
            kept(kept_windows, w))
            continue;
        out.push_back(w);
    }
    return out;
}

bool thread_alive(DWORD id) {
    HANDLE h = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!h) return false;
    DWORD code = 0;
    const bool alive = GetExitCodeThread(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return alive;
}

Snapshot take_snapshot() {
    Snapshot s;
    for (const ThreadInfo& t : program_threads(true)) s.threads.insert(t.key);
    for (HWND w : program_windows()) s.windows.insert(w);
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    s.serial = r.serial;
    return s;
}

// What there is now that was not there at `before`, described; empty when
// nothing.
std::vector<std::string> left_since(const Snapshot& before) {
    std::vector<std::string> found;
    for (const ThreadInfo& t : program_threads()) {
        if (before.threads.count(t.key)) continue;
        std::ostringstream line;
        line << "a thread still runs (id 0x" << std::hex << t.key.id << ", started at " << place_of(t.start) << ")";
        found.push_back(line.str());
    }
    for (HWND w : program_windows()) {
        if (before.windows.count(w)) continue;
        wchar_t title[128] = L"";
        GetWindowTextW(w, title, 128);
        char narrow[512] = "";
        WideCharToMultiByte(CP_UTF8, 0, title, -1, narrow, sizeof narrow, nullptr, nullptr);
        std::ostringstream line;
        line << "a window is still there (class " << class_of(w) << ", title \"" << narrow << "\", "
             << (IsWindowVisible(w) ? "shown" : "hidden") << ", thread 0x" << std::hex
             << GetWindowThreadProcessId(w, nullptr) << ")";
        found.push_back(line.str());
    }
    std::vector<Timer> timers;
    std::vector<Hook> hooks;
    const std::vector<HWND> kept_windows = kept_now();
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        // Those the system took away with their window or thread.
        std::erase_if(r.timers, [](const Timer& t) {
            return t.window ? !IsWindow(t.window) || GetWindowThreadProcessId(t.window, nullptr) != t.thread
                            : !thread_alive(t.thread);
        });
        std::erase_if(r.hooks, [](const Hook& h) { return !thread_alive(h.thread); });
        timers = r.timers;
        hooks = r.hooks;
    }
    for (const Timer& t : timers) {
        if (t.serial <= before.serial || (t.window && kept(kept_windows, t.window))) continue;
        std::ostringstream line;
        line << "a timer still runs (";
        if (t.window)
            line << "of a window of class " << class_of(t.window) << ", id " << t.id;
        else
            line << "of thread 0x" << std::hex << t.thread << std::dec << ", of no window";
        line << ", every " << std::dec << t.period << " ms; set at " << frames_text(t.set_at) << ")";
        found.push_back(line.str());
    }
    for (const Hook& h : hooks) {
        if (h.serial <= before.serial) continue;
        std::ostringstream line;
        line << "a hook is still set (" << (h.kind < 0 ? std::string("an event hook") : "kind " + std::to_string(h.kind))
             << ", by thread 0x" << std::hex << h.thread << "; set at " << frames_text(h.set_at) << ")";
        found.push_back(line.str());
    }
    return found;
}

// Dispatches this thread's messages for up to `ms`; a quit stays posted.
bool g_quit_seen = false;
void pump_for(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG m;
        while (!g_quit_seen && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                g_quit_seen = true;
                break;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return;
        if (g_quit_seen)
            Sleep(static_cast<DWORD>(end - now));
        else
            MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// What is only ending gets a minute: a machine under load ends a fade or
// a worker late, and what is really left stays for good. The checks' own
// tests (tests/strict/), which leave things on purpose, shorten it with
// TAVRO_LEFTOVER_WAIT_MS.
ULONGLONG ending_ms() {
    char text[16] = "";
    const DWORD n = GetEnvironmentVariableA("TAVRO_LEFTOVER_WAIT_MS", text, sizeof text);
    return n > 0 && n < sizeof text ? std::strtoull(text, nullptr, 10) : 60000;
}

void judge(const Snapshot& before, const std::string& who) {
    g_quit_seen = false;
    static const ULONGLONG wait_ms = ending_ms();
    const ULONGLONG give_up = GetTickCount64() + wait_ms;
    for (;;) {
        const std::vector<std::string> found = left_since(before);
        if (found.empty()) return;
        if (GetTickCount64() >= give_up) {
            std::string text = who + " left behind what the tests after it would meet:";
            for (const std::string& f : found) text += "\n  " + f;
            ADD_FAILURE() << text;
            return;
        }
        pump_for(50);
    }
}

// The watched values' texts now.
std::vector<std::string> read_values() {
    std::vector<std::pair<const char*, std::string (*)()>> values;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        values = r.values;
    }
    std::vector<std::string> out;
    for (const auto& v : values) out.push_back(v.second());
    return out;
}

// A test that leaves a watched value changed fails (no waiting: a value
// is set back by the test's own tear-down or not at all).
void judge_values(const std::vector<std::string>& before, const std::string& who) {
    const std::vector<std::string> now = read_values();
    std::vector<std::pair<const char*, std::string (*)()>> values;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        values = r.values;
    }
    std::string text;
    for (std::size_t i = 0; i < before.size() && i < now.size(); ++i)
        if (before[i] != now[i])
            text += std::string("\n  ") + values[i].first + " was \"" + before[i] + "\", is \"" + now[i] + "\"";
    if (!text.empty()) ADD_FAILURE() << who << " left the program's settings changed for the tests after it:" << text;
}

class Leftovers : public testing::EmptyTestEventListener {
public:
    void OnEnvironmentsSetUpStart(const testing::UnitTest&) override {
        // GoogleTest starts a thread that watches each thread which reports
        // a result, for as long as that thread lives: the main thread's
        // comes with the first failure. It is made here, before anything
        // is noted, by a reporter put in place and taken off again.
        testing::TestPartResultArray none;
        { testing::ScopedFakeTestPartResultReporter reporter(
              testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &none); }
        program_ = take_snapshot();
    }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest&) override { judge(program_, "the program's run"); }
    void OnTestSuiteStart(const testing::TestSuite&) override { suite_ = take_snapshot(); }
    void OnTestSuiteEnd(const testing::TestSuite& suite) override {
        judge(suite_, std::string("the suite ") + suite.name() + " (its set-up and tear-down)");
    }
    void OnTestStart(const testing::TestInfo&) override {
        test_ = take_snapshot();
        values_ = read_values();
        restored_.clear();
        for (const auto& r : restored_values()) restored_.push_back(r.first());
    }
    void OnTestEnd(const testing::TestInfo& info) override {
        std::vector<void (*)()> actions;
        {
            Registry& r = registry();
            std::lock_guard<std::mutex> hold(r.lock);
            actions = r.end_actions;
        }
        for (auto action : actions) action();
        const auto restored = restored_values();
        for (std::size_t i = 0; i < restored.size() && i < restored_.size(); ++i) restored[i].second(restored_[i]);
        // The half of a test that runs in a process of its own ends with it.
        if (std::string(info.name()).rfind("DISABLED_", 0) == 0 ||
            std::string(info.test_suite_name()).rfind("DISABLED_", 0) == 0)
            return;
        const std::string who = std::string("the test ") + info.test_suite_name() + "." + info.name();
        judge_values(values_, who);
        judge(test_, who);
    }

private:
    static std::vector<std::pair<std::string (*)(), void (*)(const std::string&)>> restored_values() {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        return r.restored;
    }
    Snapshot program_, suite_, test_;
    std::vector<std::string> values_, restored_;
};

}  // namespace

void watch_timers_and_hooks() {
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

testing::TestEventListener* leftovers_listener() { return new Leftovers; }

void keep_window(HWND__* window) {
    if (!window) return;
    // The window's owner with it: a window kept off the taskbar is owned by
    // a hidden one of the program's that lives as long as it does.
    HWND owner = GetWindow(window, GW_OWNER);
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (HWND w : {window, owner})
        if (w && std::find(r.kept.begin(), r.kept.end(), w) == r.kept.end()) r.kept.push_back(w);
}

void keep_window(HWND__* (*current)()) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.kept_by.push_back(current);
}

void watch_value(const char* name, std::string (*read)()) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.values.emplace_back(name, read);
}

void restore_value(std::string (*read)(), void (*write)(const std::string&)) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.restored.emplace_back(read, write);
}

void at_test_end(void (*action)()) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.end_actions.push_back(action);
}

void at_program_end(std::string (*action)()) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.program_end_actions.push_back(action);
}

bool program_end_passes() {
    std::vector<std::string (*)()> actions;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        actions.swap(r.program_end_actions);
    }
    bool ok = true;
    for (auto action : actions) {
        const std::string left = action();
        if (left.empty()) continue;
        std::fprintf(stderr, "\nLEFTOVER CHECK FAILED: the run left behind what the next run would meet:\n%s\n",
                     left.c_str());
        ok = false;
    }
    std::fflush(stderr);
    return ok;
}

}  // namespace strict
