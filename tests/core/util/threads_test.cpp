#include "core/util/threads.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/deadline.h"
#include "common/wait.h"
#include "core/util/lock.h"
#include "core/util/process.h"

using namespace util;

namespace {

// A window whose messages from another thread are counted, and counted
// apart when they were handled while a wait was running.
std::atomic<bool> g_in_wait{false};
std::atomic<int> g_handled{0}, g_handled_in_wait{0};
LRESULT CALLBACK recorder(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP + 1) {
        ++g_handled;
        if (g_in_wait) ++g_handled_in_wait;
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

HWND make_window() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = recorder;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TavroWaitTest";
    RegisterClassW(&wc);
    return CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

double now_ms() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

// Sends `count` messages to the window one after the other: each send
// returns only once the window's thread has handled it, so the second can
// only be handled after the first was, in a later dispatch. Then it posts
// WM_QUIT to that thread, which ends a pumping wait where it stands.
struct Sender {
    HWND window;
    int count;
    DWORD quit_thread = 0;
};
DWORD WINAPI send_in_turn(void* p) {
    auto* s = static_cast<Sender*>(p);
    for (int i = 0; i < s->count; ++i) SendMessageW(s->window, WM_APP + 1, 0, 0);
    if (s->quit_thread != 0) PostThreadMessageW(s->quit_thread, WM_QUIT, 0, 0);
    return 0;
}
HANDLE start_sender(Sender& s) { return CreateThread(nullptr, 0, send_in_turn, &s, 0, nullptr); }

// Dispatches until the thread has ended (its sends need this thread).
bool join_pumping(HANDLE thread) {
    for (;;) {
        const DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, 60000, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return true;
        if (r != WAIT_OBJECT_0 + 1) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
}

// A wait that dispatches as messages come handles both sends within it,
// and then the quit the sender posts behind them ends it; one that
// dispatched only at its end would have handled the first alone (the
// second is sent after the first was handled), and that only once its
// whole minute had passed. Nothing here depends on how soon the sender
// runs. With nothing to dispatch, the wait lasts its full time.
template <class Wait>
void check_dispatches_during_the_wait(Wait wait, int full_ms) {
    HWND w = make_window();
    ASSERT_NE(w, nullptr);
    g_handled = 0;
    g_handled_in_wait = 0;
    Sender s{w, 2, GetCurrentThreadId()};
    HANDLE t = start_sender(s);
    ASSERT_NE(t, nullptr);
    g_in_wait = true;
    EXPECT_EQ(wait(waits::kPatienceMs), 0) << "the wait did not end at the quit posted behind the two sends";
    g_in_wait = false;
    EXPECT_TRUE(join_pumping(t)) << "the sending thread did not end";
    CloseHandle(t);
    forget_quit();
    EXPECT_EQ(g_handled.load(), 2);
    EXPECT_EQ(g_handled_in_wait.load(), 2) << "the wait dispatched only " << g_handled_in_wait.load()
                                           << " of two sends in turn";
    DestroyWindow(w);

    const double start = now_ms();
    EXPECT_EQ(wait(full_ms), 1);
    EXPECT_GE(now_ms() - start, full_ms - 1.0) << "the wait returned before its time";
}

}  // namespace

TEST(Wait, DispatchesDuringTheWaitAndWaitsTheFullTime) {
    check_dispatches_during_the_wait([](int ms) { return wait_pumping_messages(ms); }, 400);
}

// "At once": the three waits together end long before a one-second wait on
// the same machine does (a negative amount taken as a large unsigned one
// would wait for weeks).
TEST(Wait, ZeroAndNegativeAmountsReturnAtOnce) {
    const double start = now_ms();
    EXPECT_EQ(wait_pumping_messages(0), 1);
    EXPECT_EQ(wait_pumping_messages(-5), 1);
    EXPECT_EQ(wait_pumping_messages(1), 1);
    const double quick = now_ms() - start;
    const double second_start = now_ms();
    wait_pumping_messages(1000);
    const double second = now_ms() - second_start;
    EXPECT_LT(quick, second) << "waits of 0, -5 and 1 ms took " << quick << " ms, a wait of 1 s " << second << " ms";
}

TEST(Wait, UnitsMultiply) {
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    wait_pumping_messages(20, 5);  // any other unit is itself the multiplier: 100 ms
    QueryPerformanceCounter(&b);
    EXPECT_GE((b.QuadPart - a.QuadPart) * 1000.0 / f.QuadPart, 99.0);
}

namespace {
std::string g_args[4];
int32_t g_number = 0;
// Set by the starter once it has changed its variables.
HANDLE g_args_changed = nullptr;
void take_args(int32_t n, const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
    WaitForSingleObject(g_args_changed, waits::kPatienceMs);
    g_number = n;
    g_args[0] = a;
    g_args[1] = b;
    g_args[2] = c;
    g_args[3] = d;
}

// A job's busy flag, cleared by its worker once the test lets it go.
struct BusyFlag {
    std::atomic<long> busy{1};
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~BusyFlag() { CloseHandle(go); }
};
DWORD WINAPI flag_worker(void* p) {
    auto* flag = static_cast<BusyFlag*>(p);
    WaitForSingleObject(flag->go, waits::kPatienceMs);
    flag->busy.store(0);
    return 0;
}

DWORD WINAPI wait_for_release(void* event) {
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 0;
}

std::atomic<bool> g_stoppable_running{false};
DWORD WINAPI stoppable_worker(void*) {
    // A worker that only ends when asked: it checks between steps.
    g_stoppable_running = true;
    while (!stop_requested()) Sleep(5);
    return 7;
}
}  // namespace

TEST(Workers, ArgumentsAreCopiesTakenAtTheStart) {
    ThreadHandle var = nullptr;
    g_args_changed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(g_args_changed, nullptr);
    std::string t1 = "版本", t2 = "b", t3 = "", t4 = "d";
    ThreadHandle h = start_thread_with_args(take_args, -42, t1, t2, t3, t4, var);
    EXPECT_EQ(h, var);
    // The routine reads its texts only after these changes.
    t1 = "changed";
    t2.clear();
    SetEvent(g_args_changed);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(g_args_changed);
    g_args_changed = nullptr;
    EXPECT_EQ(g_number, -42);
    EXPECT_EQ(g_args[0], "版本");
    EXPECT_EQ(g_args[1], "b");
    EXPECT_EQ(g_args[3], "d");
    EXPECT_EQ(is_thread_running(var), 0);
    // A null routine starts a thread that calls nothing.
    ThreadHandle h2 = start_thread_with_args(nullptr, 1, "", "", "", "", var);
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(WaitForSingleObject(h2, 60000), WAIT_OBJECT_0) << "the thread of a null routine did not end";
    CloseHandle(var);
}

TEST(Workers, JobPatternWaitsOnTheBusyFlag) {
    ThreadHandle var = nullptr;
    EXPECT_EQ(is_thread_running(var), -1);  // never started: no terminate
    BusyFlag flag;
    start_worker_thread(flag_worker, var, &flag);
    EXPECT_EQ(is_thread_running(var), 1);
    SetEvent(flag.go);
    while (flag.busy.load()) wait_pumping_messages(100);
    WaitForSingleObject(var, INFINITE);
    EXPECT_EQ(is_thread_running(var), 0);
    CloseHandle(var);
}

TEST(Workers, TerminateAsksTheWorkerToStopAndWaitsForIt) {
    ThreadHandle var = nullptr;
    g_stoppable_running = false;
    start_worker_thread(stoppable_worker, var);
    // Asked once it is at its work, not before it began.
    ASSERT_TRUE(waits::until_unpumped("the worker to begin", [] { return g_stoppable_running.load(); }));
    EXPECT_EQ(is_thread_running(var), 1);
    EXPECT_NE(terminate_thread(var), 0);
    EXPECT_EQ(is_thread_running(var), 0);
    DWORD code = 0;
    GetExitCodeThread(var, &code);
    EXPECT_EQ(code, 7u);  // it returned by itself, nothing was killed
    CloseHandle(var);
}

TEST(Workers, TerminateOfAWorkerThatIgnoresTheRequestReportsFailure) {
    ThreadHandle var = nullptr;
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(release, nullptr);
    start_worker_thread(wait_for_release, var, release);  // never checks for a stop
    EXPECT_EQ(terminate_thread(var, 10), 0);
    EXPECT_EQ(is_thread_running(var), 1);
    SetEvent(release);
    EXPECT_NE(terminate_thread(var, 60000), 0) << "the released worker did not end";  // and ends once it is done
    CloseHandle(var);
    CloseHandle(release);
}

TEST(Wait, WithoutATimerStillWaitsTheFullTimeAndDispatches) {
    check_dispatches_during_the_wait([](int ms) { return wait_pumping_messages_plain(ms); }, 1500);
}

namespace {
// Lets a work go on: a timer of this thread, so it fires only inside a wait
// that dispatches this thread's messages.
HANDLE g_work_go = nullptr;
void CALLBACK let_the_work_go_on(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    SetEvent(g_work_go);
}
}  // namespace

TEST(WorkerJob, RunWaitsForTheWorkAndKeepsTheThreadVariable) {
    WorkerJob job;
    EXPECT_FALSE(job.busy());
    EXPECT_EQ(is_thread_running(job.thread()), -1);
    // The work ends only once this thread has dispatched its messages: a
    // run that returned at once finds it unfinished, however fast it runs.
    g_work_go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(g_work_go, nullptr);
    ASSERT_NE(SetTimer(nullptr, 0, 1, let_the_work_go_on), 0u);
    std::atomic<int> done{0};
    EXPECT_TRUE(job.run([&] { done = WaitForSingleObject(g_work_go, waits::kPatienceMs) == WAIT_OBJECT_0 ? 1 : -1; }));
    EXPECT_EQ(done.load(), 1) << "the run returned before its work ended, or waited without dispatching";
    CloseHandle(g_work_go);
    g_work_go = nullptr;
    EXPECT_FALSE(job.busy());
    ASSERT_NE(job.thread(), nullptr);
    EXPECT_EQ(WaitForSingleObject(job.thread(), 60000), WAIT_OBJECT_0) << "the job's thread did not end";
}

TEST(WorkerJob, ANewStartAsksTheRunningWorkerToStop) {
    WorkerJob job;
    std::atomic<int> stopped{0};
    ASSERT_TRUE(job.start([&] {
        while (!stop_requested()) Sleep(5);
        stopped = 1;
    }));
    EXPECT_TRUE(job.busy());
    std::atomic<int> second{0};
    EXPECT_TRUE(job.run([&] { second = 1; }));
    EXPECT_EQ(stopped.load(), 1);
    EXPECT_EQ(second.load(), 1);
    EXPECT_FALSE(job.busy());
}

// A worker that ignores the stop request outlives the start that replaced
// it; when it finally ends it must not clear the new run's busy flag.
TEST(WorkerJob, ALateOldWorkerNeverClearsTheNewRunsFlag) {
    WorkerJob job;
    HANDLE release_old = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release_new = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(job.start([&] { WaitForSingleObject(release_old, waits::kPatienceMs); }));
    HANDLE old_thread = nullptr;
    DuplicateHandle(GetCurrentProcess(), job.thread(), GetCurrentProcess(), &old_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    ASSERT_TRUE(job.start([&] { WaitForSingleObject(release_new, waits::kPatienceMs); }, 50));  // gives up on the old one
    SetEvent(release_old);
    ASSERT_EQ(WaitForSingleObject(old_thread, 60000), WAIT_OBJECT_0) << "the released old worker did not end";
    EXPECT_TRUE(job.busy()) << "the old worker cleared the new run's busy flag";
    SetEvent(release_new);
    job.wait();
    EXPECT_FALSE(job.busy());
    CloseHandle(old_thread);
    CloseHandle(release_old);
    CloseHandle(release_new);
}

TEST(Atomic, IncrementReturnsTheNewValue) {
    volatile long v = 41;
    EXPECT_EQ(atomic_increment(&v), 42);
}

namespace {
DWORD WINAPI try_lock_once(void* p) {
    auto* args = static_cast<std::pair<Lock*, bool*>*>(p);
    *args->second = args->first->try_enter();
    if (*args->second) args->first->leave();
    return 0;
}
}  // namespace

TEST(Lock, TryEnterFromAnotherThreadAndReentry) {
    Lock lock;
    lock.enter();
    lock.enter();
    auto try_other = [&] {
        bool got = false;
        std::pair<Lock*, bool*> args(&lock, &got);
        HANDLE t = CreateThread(nullptr, 0, try_lock_once, &args, 0, nullptr);
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
        return got;
    };
    EXPECT_FALSE(try_other());
    lock.leave();
    EXPECT_FALSE(try_other());  // still held once
    lock.leave();
    EXPECT_TRUE(try_other());
}

TEST(Processes, ExistsAndWindows) {
    EXPECT_EQ(process_exists(0), 0);
    EXPECT_EQ(process_exists(GetCurrentProcessId()), 1);
    EXPECT_EQ(process_exists(0xFFFFFFF0u), 0);
    EXPECT_EQ(is_64bit_windows(), 1);
    // A visible window of ours is found; one with a title part that does not
    // match is not, and the budget bounds the search.
    HWND w = CreateWindowW(L"STATIC", L"Tavro 窗口 test", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(window_title(w), "Tavro 窗口 test");
    EXPECT_EQ(window_class_name(w), "Static");
    EXPECT_EQ(window_process_id(w), GetCurrentProcessId());
    EXPECT_EQ(find_process_window(GetCurrentProcessId(), {}, {}, 2000), w);
    EXPECT_EQ(find_process_window(GetCurrentProcessId(), "窗口", {}, 2000), w);
    // The budget bounds the search: it ends within the budget and a few
    // looks at every window past it, a look timed just before and just
    // after (a budget of 0 is one look), with the room the machine's pace
    // needs now (common/deadline.h).
    const auto one_look = [] { EXPECT_EQ(find_process_window(GetCurrentProcessId(), "absent", {}, 0), nullptr); };
    const double look_before = deadline::time_ms(one_look);
    const double searched =
        deadline::time_ms([] { EXPECT_EQ(find_process_window(GetCurrentProcessId(), "absent", {}, 100), nullptr); });
    const double look_after = deadline::time_ms(one_look);
    const double look = std::max(look_before, look_after);
    EXPECT_LT(searched, 100 + 10 * look + deadline::margin_ms(look_before, look_after))
        << "one look took " << look << " ms";
    DestroyWindow(w);
}

// A short budget still looks at every window: a window that lies below many
// others is found however long the look takes.
TEST(ProcessWindows, AShortBudgetStillLooksAtEveryWindow) {
    // Shown without being activated: activation moves windows about the
    // list while the test runs.
    auto make = [](const wchar_t* title) {
        HWND h = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", title, WS_POPUP, 0, 0, 20, 20,
                                 nullptr, nullptr, nullptr, nullptr);
        if (h != nullptr) ShowWindow(h, SW_SHOWNA);
        return h;
    };
    HWND target = make(L"the target");
    ASSERT_NE(target, nullptr);
    std::vector<HWND> above;
    for (int i = 0; i < 300; ++i) above.push_back(make(L"above"));
    for (int64_t budget : {0, 1})
        EXPECT_EQ(util::find_process_window(GetCurrentProcessId(), "target", {}, budget), target) << budget;
    for (HWND h : above) DestroyWindow(h);
    DestroyWindow(target);
}

// The job type every worker of the program goes through ----------------------

namespace {

// A worker's gate: it passes once opened, or gives up when its stop is asked.
class Gate {
public:
    Gate() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Gate() { CloseHandle(event_); }
    void open() { SetEvent(event_); }
    bool pass() const {
        while (WaitForSingleObject(event_, 5) == WAIT_TIMEOUT)
            if (stop_requested()) return false;
        return true;
    }

private:
    HANDLE event_;
};

HANDLE make_no_thread(WorkerRoutine, void*, DWORD*) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// While it lives, the system "makes no thread".
class NoThreads {
public:
    NoThreads() : previous_(set_thread_maker(make_no_thread)) {}
    ~NoThreads() { set_thread_maker(previous_); }

private:
    ThreadMaker previous_;
};

// Dispatches this thread's messages (not through any job's wait) until
// `done` holds; false when it did not within a minute.
template <class F>
bool loop_until(F done) {
    for (const ULONGLONG give_up = GetTickCount64() + waits::kPatienceMs; !done() && GetTickCount64() < give_up;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        pump_messages();
    }
    return done();
}

}  // namespace

TEST(WorkerJob, ASecondStartWhileRunningIsRefusedAndTheFirstGoesOn) {
    WorkerJob job(WorkerJob::REFUSE_WHILE_RUNNING);
    Gate gate;
    std::atomic<int> first{0}, second{0};
    ASSERT_EQ(job.start([&] { first = gate.pass() ? 1 : -1; }).outcome, JOB_STARTED);
    const HANDLE running = job.thread();
    EXPECT_EQ(job.start([&] { second = 1; }).outcome, JOB_REFUSED);
    EXPECT_EQ(job.run([&] { second = 1; }).outcome, JOB_REFUSED);
    EXPECT_EQ(job.thread(), running) << "a refused start touched the thread variable";
    EXPECT_TRUE(job.busy());
    gate.open();
    job.wait();
    EXPECT_EQ(first.load(), 1) << "the refused start stopped the running worker";
    EXPECT_EQ(second.load(), 0);
    EXPECT_FALSE(job.busy());
    // Done, the job takes the next start.
    EXPECT_EQ(job.run([&] { second = 1; }).outcome, JOB_STARTED);
    EXPECT_EQ(second.load(), 1);
}

// A handler that runs inside the job's own wait (a click while the window
// waits) asks for the job again: refused at once, and the first run's
// result still arrives.
TEST(WorkerJob, ARunAskedForInsideItsOwnWaitIsRefusedAtOnce) {
    WorkerJob job(WorkerJob::REFUSE_WHILE_RUNNING);
    WorkerJob other;
    Gate gate;
    JobStart nested{JOB_STARTED};
    int result = 0;
    bool nested_worked = false;
    ASSERT_TRUE(job.start([&] { return gate.pass() ? 7 : -1; }, [&](int r) { result = r; }));
    ASSERT_TRUE(other.start([] {}, [&] {
        nested = job.run([&] { nested_worked = true; });
        gate.open();
    }));
    job.wait();
    EXPECT_EQ(nested.outcome, JOB_REFUSED);
    EXPECT_FALSE(nested_worked);
    EXPECT_EQ(result, 7);
    other.wait();
}

TEST(WorkerJob, AStartWithoutAThreadIsReportedAndNothingWaitsForIt) {
    WorkerJob job(WorkerJob::REFUSE_WHILE_RUNNING);
    bool worked = false, handed = false;
    {
        NoThreads none;
        // Before, such a start left its caller waiting on a busy flag that
        // no worker would ever clear; a hang here ends in the test's time-out.
        const JobStart started = job.run([&] { worked = true; return 1; }, [&](int) { handed = true; });
        EXPECT_EQ(started.outcome, JOB_NO_THREAD);
        EXPECT_FALSE(started);
        EXPECT_FALSE(job.busy());
        job.wait();
        EXPECT_EQ(job.thread(), nullptr);
        ThreadHandle var = nullptr;
        start_worker_thread([](void*) -> DWORD { return 0; }, var);
        EXPECT_EQ(var, nullptr);
    }
    EXPECT_FALSE(worked);
    EXPECT_FALSE(handed);
    // The failure is not kept: with threads again, the job runs.
    EXPECT_TRUE(job.run([&] { worked = true; }));
    EXPECT_TRUE(worked);
}

TEST(WorkerJob, StopAsksTheWorkerToReturnAndDropsItsHandBack) {
    WorkerJob job(WorkerJob::REFUSE_WHILE_RUNNING);
    std::atomic<int> saw_stop{0};
    bool handed = false;
    ASSERT_TRUE(job.start(
        [&] {
            while (!stop_requested()) Sleep(5);
            saw_stop = 1;
            return 5;
        },
        [&](int) { handed = true; }));
    EXPECT_TRUE(job.busy());
    EXPECT_TRUE(job.stop());
    EXPECT_EQ(saw_stop.load(), 1);
    EXPECT_FALSE(job.busy());
    ASSERT_EQ(WaitForSingleObject(job.thread(), waits::kPatienceMs), WAIT_OBJECT_0) << "the stopped worker's thread never ended";
    DWORD code = STILL_ACTIVE;
    GetExitCodeThread(job.thread(), &code);
    EXPECT_EQ(code, 0u);  // it returned by itself, nothing was killed
    // The worker posted its hand-back before it returned: dispatching it
    // now must not run the dropped result.
    pump_messages();
    EXPECT_FALSE(handed);
}

TEST(WorkerJob, TheResultIsHandedBackOnTheStartingThreadByItsMessageLoop) {
    WorkerJob job(WorkerJob::REFUSE_WHILE_RUNNING);
    const DWORD self = GetCurrentThreadId();
    std::atomic<DWORD> worker{0};
    DWORD handed_on = 0;
    std::string got;
    ASSERT_TRUE(job.start(
        [&] {
            worker = GetCurrentThreadId();
            return std::string("版本列表");
        },
        [&](std::string result) {
            handed_on = GetCurrentThreadId();
            got = std::move(result);
        }));
    ASSERT_EQ(WaitForSingleObject(job.thread(), waits::kPatienceMs), WAIT_OBJECT_0) << "the worker never ended";
    // The worker has returned, but nothing reaches this thread behind its back.
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(job.busy()) << "a run is done only once its result was handed back";
    // An ordinary message loop hands it back, not only the job's wait.
    ASSERT_TRUE(loop_until([&] { return !got.empty(); })) << "the hand-back never came";
    EXPECT_EQ(got, "版本列表");
    EXPECT_EQ(handed_on, self);
    EXPECT_NE(worker.load(), self);
    EXPECT_FALSE(job.busy());
    // A run that waits has its result before it returns.
    int value = 0;
    ASSERT_TRUE(job.run([] { return 42; }, [&](int v) { value = v; }));
    EXPECT_EQ(value, 42);
}

// A run replaced by a newer start (the default) never hands back: its
// results are older than the newer run's.
TEST(WorkerJob, AReplacedRunHandsNothingBack) {
    WorkerJob job;
    int first = 0, second = 0;
    ASSERT_TRUE(job.start(
        [] {
            while (!stop_requested()) Sleep(5);
            return 1;
        },
        [&](int v) { first = v; }));
    HANDLE replaced = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), job.thread(), GetCurrentProcess(), &replaced, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(job.run([] { return 2; }, [&](int v) { second = v; }));
    EXPECT_EQ(second, 2);
    // The replaced worker posted its hand-back before it ended: dispatch it.
    ASSERT_EQ(WaitForSingleObject(replaced, waits::kPatienceMs), WAIT_OBJECT_0) << "the replaced worker never ended";
    CloseHandle(replaced);
    pump_messages();
    EXPECT_EQ(first, 0);
}

namespace {

// A window that keeps its queue from ever emptying, as one that repaints
// faster than it draws does: each of its messages posts the next, until
// the storm is called off.
std::atomic<bool> g_storm{false};
std::atomic<long> g_storm_messages{0};
LRESULT CALLBACK storm(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP + 2) {
        ++g_storm_messages;
        if (g_storm) PostMessageW(h, WM_APP + 2, 0, 0);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// Starts a storm on a window of its own, and calls it off from another
// thread after `limit_ms` if the test has not by then: a wait that only
// ends once the queue is empty then returns late instead of never, and
// `ended_from_outside` says so.
class Storm {
public:
    explicit Storm(DWORD limit_ms) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = storm;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TavroStormTest";
        RegisterClassW(&wc);
        window_ = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_storm = true;
        g_storm_messages = 0;
        PostMessageW(window_, WM_APP + 2, 0, 0);
        watchdog_ = std::thread([this, limit_ms] {
            if (WaitForSingleObject(done_, limit_ms) == WAIT_TIMEOUT) {
                ended_from_outside = true;
                g_storm = false;
            }
        });
    }
    ~Storm() {
        g_storm = false;
        SetEvent(done_);
        watchdog_.join();
        MSG msg;
        while (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) {
        }
        DestroyWindow(window_);
        CloseHandle(done_);
    }
    std::atomic<bool> ended_from_outside{false};

private:
    HWND window_ = nullptr;
    HANDLE done_ = nullptr;
    std::thread watchdog_;
};

}  // namespace

// A pumping wait, a pass of the pump and a job's wait all end while the
// storm goes on: each comes back to its own timer or check instead of
// dispatching for as long as messages keep coming.
TEST(Wait, EndsWhileMessagesKeepComing) {
    Storm s(60000);
    EXPECT_EQ(wait_pumping_messages(100), 1);
    EXPECT_FALSE(s.ended_from_outside) << "the wait ended only when the storm was called off";
    EXPECT_EQ(wait_pumping_messages_plain(100), 1);
    EXPECT_FALSE(s.ended_from_outside) << "the plain wait ended only when the storm was called off";
    pump_messages();
    EXPECT_FALSE(s.ended_from_outside) << "the pass ended only when the storm was called off";
    WorkerJob job;
    bool handed_back = false;
    job.run([] { return 7; }, [&](int v) { handed_back = v == 7; });
    EXPECT_TRUE(handed_back);
    EXPECT_FALSE(s.ended_from_outside) << "the job's wait ended only when the storm was called off";
    EXPECT_GT(g_storm_messages.load(), 0) << "no storm";
}

// A wait whose time is out before it first looks (here: no time at all;
// on a busy machine: a thread that comes late) still dispatches what was
// waiting, so a loop of short waits always moves the window on.
TEST(Wait, AWaitWhoseTimeIsAlreadyOutStillDispatches) {
    HWND w = make_window();
    ASSERT_NE(w, nullptr);
    const int before = g_handled;
    PostMessageW(w, WM_APP + 1, 0, 0);
    EXPECT_EQ(wait_pumping_messages(0), 1);
    EXPECT_EQ(g_handled, before + 1);
    DestroyWindow(w);
}

// A work that runs out of memory (a reply far larger than it should be)
// fails its run: a started job hands back its empty result (a run() fails
// its waiter instead: out_of_memory_test.cpp), the program goes on, and
// the job takes the next start.
TEST(WorkerJob, AWorkThatRunsOutOfMemoryHandsBackTheEmptyResult) {
    WorkerJob job(WorkerJob::REFUSE_WHILE_RUNNING);
    std::vector<std::string> got{"stale"};
    bool handed = false;
    ASSERT_TRUE(job.start(
        []() -> std::vector<std::string> {
            throw std::bad_alloc();
        },
        [&](std::vector<std::string> result) {
            handed = true;
            got = std::move(result);
        }));
    job.wait();
    EXPECT_TRUE(handed) << "the failed run handed nothing back";
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(job.busy());

    // A job without a result ends too, and the next run works.
    bool void_done = false;
    ASSERT_TRUE(job.start([] { throw std::bad_alloc(); }, [&] { void_done = true; }));
    job.wait();
    EXPECT_TRUE(void_done);
    EXPECT_FALSE(job.busy());
    int value = 0;
    ASSERT_TRUE(job.run([] { return 7; }, [&](int v) { value = v; }));
    EXPECT_EQ(value, 7);
}
