#include "common/strict/live_state.h"

#include "common/strict/leftovers.h"
#include "common/strict/naming.h"
#include "common/strict/watched_calls.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace strict {
namespace {

// The windows the program keeps from one test to the next.
struct Kept {
    std::mutex lock;
    std::vector<HWND> windows;
    std::vector<HWND (*)()> getters;
};
Kept& kept_windows() {
    static Kept* k = new Kept;  // lives until the process ends, past every static
    return *k;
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

}  // namespace

int program_thread_count() { return static_cast<int>(program_threads().size()); }

namespace {

BOOL CALLBACK collect_window(HWND w, LPARAM list) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
    return TRUE;
}

// The windows kept now: those named, and those their getters answer.
std::vector<HWND> kept_now() {
    std::vector<HWND> out;
    std::vector<HWND (*)()> getters;
    {
        Kept& k = kept_windows();
        std::lock_guard<std::mutex> hold(k.lock);
        std::erase_if(k.windows, [](HWND w) { return !IsWindow(w); });
        out = k.windows;
        getters = k.getters;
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

// A window kept now, or one a kept window owns.
bool kept_now_or_owned(HWND w) { return kept(kept_now(), w); }

}  // namespace

Snapshot take_snapshot() {
    Snapshot s;
    for (const ThreadInfo& t : program_threads(true)) s.threads.insert(t.key);
    for (HWND w : program_windows()) s.windows.insert(w);
    s.serial = last_noted();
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
    for (std::string& line : timers_and_hooks_since(before.serial, kept_now_or_owned)) found.push_back(std::move(line));
    return found;
}

void keep_window(HWND__* window) {
    if (!window) return;
    // The window's owner with it: a window kept off the taskbar is owned by
    // a hidden one of the program's that lives as long as it does.
    HWND owner = GetWindow(window, GW_OWNER);
    Kept& k = kept_windows();
    std::lock_guard<std::mutex> hold(k.lock);
    for (HWND w : {window, owner})
        if (w && std::find(k.windows.begin(), k.windows.end(), w) == k.windows.end()) k.windows.push_back(w);
}

void keep_window(HWND__* (*current)()) {
    Kept& k = kept_windows();
    std::lock_guard<std::mutex> hold(k.lock);
    k.getters.push_back(current);
}

}  // namespace strict
