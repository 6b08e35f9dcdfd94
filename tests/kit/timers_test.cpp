// The timer table at a thread's end. An object made before the thread first
// used a timer can be destroyed after the thread's own table: at the
// program's exit, every object made before main (the kit's tween and
// spinner tables, a global window) goes after the main thread's
// thread-locals. Its timers must still stop without reading a table that
// is gone. (A worker thread's own thread-local object cannot stand in for
// it: this runtime may free a worker's thread-local storage before it runs
// the destructors of the objects in it; the program keeps none.)
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/strict/leftovers.h"
#include "common/test_env.h"
#include "kit/timers.h"

namespace {

// What a freed table left behind is handed out again and written over, as
// the heap does with the next small blocks a program asks for.
void write_over_freed_small_blocks() {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int size : {64, 72, 80, 96}) {
        for (int i = 0; i < 256; ++i) {
            blocks.emplace_back(new char[size]);
            std::memset(blocks.back().get(), 0x3F, size);
        }
    }
}

// Made before main, so destroyed after the main thread's thread-locals.
// Armed only in the child process of the test below: it then holds timers
// of the main thread when the program ends, and writes down that it
// stopped them.
struct AtExit {
    HWND window = nullptr;
    kit::DemandTimer timer;
    std::string done_file;
    ~AtExit() {
        if (!window) return;
        write_over_freed_small_blocks();
        timer.stop();
        const bool stopped = !timer.running();
        const bool found = kit::kill_timer(window, 7);
        if (FILE* f = std::fopen(done_file.c_str(), "wb")) {
            std::fprintf(f, "%s %s", stopped ? "stopped" : "running", found ? "found" : "gone");
            std::fclose(f);
        }
    }
} g_at_exit;

LONG WINAPI end_on_a_fault(EXCEPTION_POINTERS* e) {
    // A fault at the exit ends the child with its code, rather than
    // waiting for a debugger.
    ExitProcess(e->ExceptionRecord->ExceptionCode);
}

}  // namespace

// The child's part: timers of the main thread left for the program's end.
TEST(TimerTableAtExit, ChildLeavesTimersForTheEnd) {
    const char* done = std::getenv("TAVRO_TIMER_EXIT_DONE");
    if (!done) GTEST_SKIP() << "runs inside TimerTable.ObjectsMadeBeforeMainStopTheirTimersAtTheExit";
    SetUnhandledExceptionFilter(end_on_a_fault);
    g_at_exit.done_file = done;
    g_at_exit.window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(g_at_exit.window, nullptr);
    // Left, with its timers, for the program's end on purpose.
    strict::keep_window(g_at_exit.window);
    g_at_exit.timer.bind(g_at_exit.window, 20, [] { return true; });
    g_at_exit.timer.wake();
    ASSERT_TRUE(g_at_exit.timer.running());
    ASSERT_TRUE(kit::set_window_timer(g_at_exit.window, 7, 50, [] {}));
    // More entries than the two, so the table's tree has depth.
    for (std::uintptr_t id = 100; id < 140; ++id) ASSERT_TRUE(kit::set_window_timer(g_at_exit.window, id, 1000, [] {}));
}

TEST(TimerTable, ObjectsMadeBeforeMainStopTheirTimersAtTheExit) {
    const std::string done = testenv::temp_folder("timer-exit") + "\\done.txt";
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=TimerTableAtExit.ChildLeavesTimersForTheEnd";
    ASSERT_TRUE(SetEnvironmentVariableA("TAVRO_TIMER_EXIT_DONE", done.c_str()));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA("TAVRO_TIMER_EXIT_DONE", nullptr);
    ASSERT_TRUE(started);
    const DWORD waited = WaitForSingleObject(pi.hProcess, 120000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the child never ended";
    EXPECT_EQ(code, 0u) << "the child ended with code 0x" << std::hex << code;
    // The main thread's table lives until the process ends: the object
    // still finds its timer there and stops it.
    EXPECT_EQ(testenv::read_file(done), "stopped found") << "what the object made before main saw at the exit";
}

// A worker's table goes with the worker: the routines of the timers it left
// running are destroyed by its end (their captures let go), and a new
// thread starts with none of them.
TEST(TimerTable, AThreadThatComesBackToTimersGetsAFreshTable) {
    for (int round = 0; round < 3; ++round) {
        std::size_t seen = 99;
        auto token = std::make_shared<int>(round);
        std::weak_ptr<int> held = token;
        std::thread([&, token = std::move(token)]() mutable {
            HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
            ASSERT_NE(window, nullptr);
            seen = kit::running_timer_count();
            ASSERT_TRUE(kit::set_window_timer(window, 1, 50, [] {}));
            EXPECT_TRUE(kit::timer_running(window, 1));
            EXPECT_TRUE(kit::kill_timer(window, 1));
            EXPECT_FALSE(kit::timer_running(window, 1));
            // Left for the thread's end, its routine the token's last holder.
            ASSERT_TRUE(kit::set_window_timer(window, 2, 50, [token = std::move(token)] {}));
            DestroyWindow(window);
        }).join();
        EXPECT_EQ(seen, 0u) << "a new thread started with another thread's timers";
        EXPECT_TRUE(held.expired()) << "the ended thread's table was never freed: its timers' routines live on";
    }
}
