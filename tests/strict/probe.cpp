// Probes of the strict checks every test program runs under (tests/test_main.cpp,
// tests/common/strict/, scripts/winerun): each test here does one thing a
// program may do, and check_probe.py runs it alone, as CTest runs a test,
// and reads how the program ended and what it said. Most of them fail on
// purpose; CTest never lists them as tests of their own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/strict/leftovers.h"

namespace {

volatile char* const kNowhere = reinterpret_cast<char*>(0x10);

// Handled on purpose: Windows lets the program go on.

TEST(Probe, HandledBadRead) {
    EXPECT_TRUE(IsBadReadPtr(const_cast<char*>(kNowhere), 4));
    EXPECT_TRUE(IsBadWritePtr(const_cast<char*>(kNowhere), 4));
}

TEST(Probe, HandledLengthOfNowhere) { EXPECT_EQ(lstrlenA(const_cast<char*>(kNowhere)), 0); }

// A handler of the program's own that mends the page and goes on.
char* g_guarded = nullptr;
LONG CALLBACK mend_page(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    const auto at = reinterpret_cast<char*>(r->NumberParameters >= 2 ? r->ExceptionInformation[1] : 0);
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || at < g_guarded || at >= g_guarded + 4096)
        return EXCEPTION_CONTINUE_SEARCH;
    DWORD was = 0;
    VirtualProtect(g_guarded, 4096, PAGE_READWRITE, &was);
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(Probe, HandlerMendsAPageAndGoesOn) {
    g_guarded = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(g_guarded, nullptr);
    void* handler = AddVectoredExceptionHandler(0, mend_page);
    g_guarded[100] = 'x';
    EXPECT_EQ(g_guarded[100], 'x');
    RemoveVectoredExceptionHandler(handler);
    VirtualFree(g_guarded, 0, MEM_RELEASE);
}

// A request no memory could meet: null, and the program goes on.
TEST(Probe, AHugeAllocationFails) {
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, std::size_t{1} << 62), nullptr);
    EXPECT_EQ(std::malloc(std::size_t{1} << 62), nullptr);
}

// What 64-bit Windows' heap ends the program for (0xC0000374).

// The probes below free what they freed on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

template <class T>
T* launder(T* p) {
    asm volatile("" : "+r"(p));  // the compiler must not see through it
    return p;
}

TEST(Probe, DoubleFree) {
    char* p = launder(static_cast<char*>(std::malloc(40)));
    std::free(p);
    std::free(launder(p));
}

TEST(Probe, DoubleHeapFree) {
    void* p = HeapAlloc(GetProcessHeap(), 0, 40);
    HeapFree(GetProcessHeap(), 0, p);
    HeapFree(GetProcessHeap(), 0, launder(p));
}

TEST(Probe, FreeOfAStackAddress) {
    char local[64] = "on the stack";
    std::free(launder(local));
}

TEST(Probe, WritePastABlockThenFree) {
    char* p = launder(static_cast<char*>(std::malloc(24)));
    std::memset(launder(p), 'x', 40);
    std::free(p);
}

// Faults nothing handles.

struct FaultsAtItsEnd {
    int touched = 0;
    ~FaultsAtItsEnd() { *launder(reinterpret_cast<volatile int*>(0x10)) = touched; }
};
thread_local FaultsAtItsEnd t_faults_at_its_end;

DWORD WINAPI touch_and_end(void*) {
    t_faults_at_its_end.touched = 1;
    return 0;
}

// Wine swallows a fault in a thread's exit; Windows does not.
TEST(Probe, FaultInTheExitOfAThread) {
    HANDLE t = CreateThread(nullptr, 0, touch_and_end, nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 60000), WAIT_OBJECT_0);
    CloseHandle(t);
}

TEST(Probe, FaultInTheExitOfAStdThread) { std::thread([] { touch_and_end(nullptr); }).join(); }

DWORD WINAPI fault_now(void*) {
    *launder(reinterpret_cast<volatile int*>(0x10)) = 1;
    return 0;
}

TEST(Probe, FaultOnAWorker) {
    HANDLE t = CreateThread(nullptr, 0, fault_now, nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    WaitForSingleObject(t, 60000);
    CloseHandle(t);
    ADD_FAILURE() << "the program went on after a fault nothing handles";
}

// What a test leaves for the next.

VOID CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {}
LRESULT CALLBACK pass_on(int code, WPARAM w, LPARAM l) { return CallNextHookEx(nullptr, code, w, l); }

HWND make_window() {
    return CreateWindowExW(0, L"STATIC", L"left", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST(Probe, LeavesATimer) { ASSERT_NE(SetTimer(nullptr, 0, 100, tick), 0u); }

TEST(Probe, LeavesAHook) {
    ASSERT_NE(SetWindowsHookExW(WH_GETMESSAGE, pass_on, nullptr, GetCurrentThreadId()), nullptr);
}

TEST(Probe, LeavesAWindow) { ASSERT_NE(make_window(), nullptr); }

HANDLE g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
DWORD WINAPI wait_for_release(void*) {
    WaitForSingleObject(g_release, INFINITE);
    return 0;
}

TEST(Probe, LeavesAThread) {
    HANDLE t = CreateThread(nullptr, 0, wait_for_release, nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    CloseHandle(t);
}

// The checks change nothing the program can see: a fault handled on
// purpose, and each call the checks watch, leaves the thread's last error
// as the system leaves it.
TEST(Probe, HandledFaultKeepsTheLastError) {
    SetLastError(4321);
    EXPECT_TRUE(IsBadReadPtr(const_cast<char*>(kNowhere), 4));
    EXPECT_EQ(GetLastError(), 4321u);
    // The program's own handler, which touches no last error.
    g_guarded = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(g_guarded, nullptr);
    void* handler = AddVectoredExceptionHandler(0, mend_page);
    SetLastError(4321);
    g_guarded[100] = 'x';
    EXPECT_EQ(GetLastError(), 4321u);
    RemoveVectoredExceptionHandler(handler);
    VirtualFree(g_guarded, 0, MEM_RELEASE);
}

VOID CALLBACK on_event(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {}

// The system's own routine, called past the program's import table (and
// so past the checks' watch).
template <class F>
F of_system(F, const char* name) {
    const DWORD error = GetLastError();  // the lookups of other modules set it
    void* found = nullptr;
    for (const wchar_t* module : {L"user32.dll", L"kernel32.dll", L"msvcrt.dll"})
        if (!found) found = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(module), name));
    if (!found) ADD_FAILURE() << "no system routine " << name;
    SetLastError(error);
    return reinterpret_cast<F>(found);
}

TEST(Probe, WatchedCallsLeaveTheLastErrorAsTheSystemDoes) {
    struct Call {
        const char* what;
        void (*through_program)(HWND window, HWND gone);
        void (*through_system)(HWND window, HWND gone);
    };
    const Call calls[] = {
        {"a timer set on a window and killed", [](HWND w, HWND) { SetTimer(w, 5, 100, tick), KillTimer(w, 5); },
         [](HWND w, HWND) { of_system(SetTimer, "SetTimer")(w, 5, 100, tick), of_system(KillTimer, "KillTimer")(w, 5); }},
        {"a timer of the thread set and killed", [](HWND, HWND) { KillTimer(nullptr, SetTimer(nullptr, 0, 100, tick)); },
         [](HWND, HWND) { of_system(KillTimer, "KillTimer")(nullptr, of_system(SetTimer, "SetTimer")(nullptr, 0, 100, tick)); }},
        {"a timer killed that was never set", [](HWND w, HWND) { KillTimer(w, 77); },
         [](HWND w, HWND) { of_system(KillTimer, "KillTimer")(w, 77); }},
        {"a timer killed on a window that is gone", [](HWND, HWND g) { KillTimer(g, 1); },
         [](HWND, HWND g) { of_system(KillTimer, "KillTimer")(g, 1); }},
        {"a timer set on a window that is gone", [](HWND, HWND g) { SetTimer(g, 1, 100, tick); },
         [](HWND, HWND g) { of_system(SetTimer, "SetTimer")(g, 1, 100, tick); }},
        {"a hook set and taken off",
         [](HWND, HWND) { UnhookWindowsHookEx(SetWindowsHookExW(WH_GETMESSAGE, pass_on, nullptr, GetCurrentThreadId())); },
         [](HWND, HWND) {
             of_system(UnhookWindowsHookEx, "UnhookWindowsHookEx")(of_system(SetWindowsHookExW, "SetWindowsHookExW")(
                 WH_GETMESSAGE, pass_on, nullptr, GetCurrentThreadId()));
         }},
        {"a hook taken off that was never set",
         [](HWND, HWND) { UnhookWindowsHookEx(reinterpret_cast<HHOOK>(0x1234)); },
         [](HWND, HWND) { of_system(UnhookWindowsHookEx, "UnhookWindowsHookEx")(reinterpret_cast<HHOOK>(0x1234)); }},
        {"an event hook set and taken off",
         [](HWND, HWND) {
             UnhookWinEvent(SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, on_event,
                                            GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT));
         },
         [](HWND, HWND) {
             of_system(UnhookWinEvent, "UnhookWinEvent")(of_system(SetWinEventHook, "SetWinEventHook")(
                 EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, on_event, GetCurrentProcessId(), 0,
                 WINEVENT_OUTOFCONTEXT));
         }},
        {"a block of the process heap freed",
         [](HWND, HWND) { HeapFree(GetProcessHeap(), 0, HeapAlloc(GetProcessHeap(), 0, 40)); },
         [](HWND, HWND) { of_system(HeapFree, "HeapFree")(GetProcessHeap(), 0, HeapAlloc(GetProcessHeap(), 0, 40)); }},
        {"a block of the C runtime freed", [](HWND, HWND) { std::free(std::malloc(40)); },
         [](HWND, HWND) { of_system(std::free, "free")(std::malloc(40)); }},
    };
    HWND window = make_window();
    HWND gone = make_window();
    ASSERT_TRUE(window && gone);
    DestroyWindow(gone);
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        SetLastError(4321);
        c.through_system(window, gone);
        const DWORD by_system = GetLastError();
        SetLastError(4321);
        c.through_program(window, gone);
        EXPECT_EQ(GetLastError(), by_system);
    }
    DestroyWindow(window);
}

// All of them, each taken back: nothing is left.
TEST(Probe, TakesBackWhatItMade) {
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, tick);
    HWND window = make_window();
    ASSERT_TRUE(SetTimer(window, 7, 50, tick));
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, pass_on, nullptr, GetCurrentThreadId());
    HANDLE thread = CreateThread(nullptr, 0, wait_for_release, nullptr, 0, nullptr);
    ASSERT_TRUE(timer && window && hook && thread);
    EXPECT_TRUE(KillTimer(nullptr, timer));
    EXPECT_TRUE(DestroyWindow(window));  // its timer goes with it
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    SetEvent(g_release);
    EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
    // A worker that ends on its own, a little after the test.
    std::thread([] { Sleep(500); }).detach();
}

// A window the program keeps from one test to the next, with what it owns
// and its timers.
TEST(Probe, KeepsAWindowForTheProgram) {
    HWND kept = make_window();
    ASSERT_NE(kept, nullptr);
    strict::keep_window(kept);
    ASSERT_TRUE(SetTimer(kept, 3, 100, tick));
    HWND owned = CreateWindowExW(0, L"STATIC", L"owned", WS_POPUP, 0, 0, 10, 10, kept, nullptr, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
}

// A suite's set-up that its tear-down does not take back.
class ProbeSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { window_ = make_window(); }
    static HWND window_;
};
HWND ProbeSuite::window_ = nullptr;

TEST_F(ProbeSuite, LeavesAWindowFromItsSetUp) { EXPECT_NE(window_, nullptr); }

}  // namespace
