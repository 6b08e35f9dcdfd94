#include "core/util/threads.h"

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/out_of_memory.h"

namespace util {

namespace {

// Stop requests of the workers that are still known, by thread id. A
// worker reads its own flag through a plain thread-local pointer to the
// flag its start record holds: no thread-local here has a destructor, since
// this runtime frees a thread's thread-local storage before it runs those
// destructors (a fault in the thread's exit, swallowed by Wine, can leave
// the runtime's key lock held so that the program's exit waits for ever).
struct WorkerControl {
    std::atomic<bool> stop{false};
};

std::mutex g_workers_mutex;
std::map<DWORD, std::shared_ptr<WorkerControl>> g_workers;
thread_local WorkerControl* t_control = nullptr;

std::shared_ptr<WorkerControl> register_worker(DWORD id) {
    auto c = std::make_shared<WorkerControl>();
    std::lock_guard<std::mutex> g(g_workers_mutex);
    g_workers[id] = c;
    return c;
}

void forget_worker(DWORD id) {
    std::lock_guard<std::mutex> g(g_workers_mutex);
    g_workers.erase(id);
}

struct PlainStart {
    WorkerRoutine routine;
    void* parameter;
    std::shared_ptr<WorkerControl> control;
};

struct ArgsStart {
    ArgsRoutine routine;
    int32_t number;
    std::string t1, t2, t3, t4;
    std::shared_ptr<WorkerControl> control;
};

// The flag lives in the start record, which lives on the worker's stack
// until its routine has returned.
// Each entry is its worker's door: a routine that runs out of memory ends
// there, the player is told on the window thread, and the program goes on.
DWORD WINAPI plain_entry(void* p) {
    std::unique_ptr<PlainStart> s(static_cast<PlainStart*>(p));
    t_control = s->control.get();
    const DWORD r = platform::at_thread_door([&] { return s->routine(s->parameter); },
                                             static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    t_control = nullptr;
    forget_worker(GetCurrentThreadId());
    return r;
}

DWORD WINAPI args_entry(void* p) {
    std::unique_ptr<ArgsStart> s(static_cast<ArgsStart*>(p));
    t_control = s->control.get();
    if (s->routine) platform::at_thread_door([&] { s->routine(s->number, s->t1, s->t2, s->t3, s->t4); });
    t_control = nullptr;
    forget_worker(GetCurrentThreadId());
    return 0;
}

HANDLE make_suspended_thread(WorkerRoutine routine, void* parameter, DWORD* id) {
    return CreateThread(nullptr, 0, routine, parameter, CREATE_SUSPENDED, id);
}

std::atomic<ThreadMaker> g_thread_maker{make_suspended_thread};

// Starts a suspended thread, registers its stop flag under its id, then
// lets it run, so the flag exists before the worker can look for it.
template <typename Start>
HANDLE launch(LPTHREAD_START_ROUTINE entry, std::unique_ptr<Start> start) {
    DWORD id = 0;
    Start* raw = start.get();
    HANDLE h = g_thread_maker.load()(entry, raw, &id);
    if (!h) return nullptr;
    raw->control = register_worker(id);
    start.release();
    ResumeThread(h);
    return h;
}

void replace_handle(ThreadHandle& var, HANDLE h) {
    // The variable holds the previous worker's handle until this start.
    // closed here, once the new one is in place.
    platform::Handle previous(var != h ? var : nullptr);
    var = h;
}

// The quit this thread's pumping waits have met (see threads.h).
struct QuitState {
    bool seen = false;
    int code = 0;
};
thread_local QuitState t_quit;
static_assert(std::is_trivially_destructible_v<QuitState>);

// What wakes a pumping wait: any input until the thread is quitting, then
// only messages sent from other threads (the posted quit would wake every
// wait at once, for nothing).
DWORD wake_mask() { return t_quit.seen ? QS_SENDMESSAGE : (QS_ALLINPUT & 0xFF); }

// How one pass of the pump ended.
enum PassEnd {
    PASS_EMPTY,  // nothing more was waiting
    PASS_QUIT,   // it met the quit
    PASS_DUE,    // the wait's own timer fired meanwhile
    PASS_LONG,   // it ran its length with messages still coming
};

// The longest pass: a window that repaints or ticks faster than it draws
// keeps its queue from ever emptying, and a wait must still come round to
// its own timer and its caller's check.
constexpr ULONGLONG kPassMs = 50;

// Dispatches what is waiting, for one pass. Once the thread is quitting,
// only sent messages are answered and posted ones, the quit among them, are
// left in the queue. `due` is the wait's timer (an auto-reset one: a pass
// that sees it fire says so, since the wait will not see it again).
PassEnd dispatch_waiting(HANDLE due = nullptr) {
    MSG msg;
    if (t_quit.seen) {
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        return PASS_EMPTY;
    }
    const ULONGLONG start = GetTickCount64();
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            repost_quit(static_cast<int>(msg.wParam));
            return PASS_QUIT;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (due != nullptr && WaitForSingleObject(due, 0) == WAIT_OBJECT_0) return PASS_DUE;
        if (GetTickCount64() - start >= kPassMs) return PASS_LONG;
    }
    return PASS_EMPTY;
}

// Waits for `count` handles or a message. Messages a pass left behind
// count too (MWMO_INPUTAVAILABLE), so they are not kept waiting for the
// next new one.
DWORD wait_for_handles_or_messages(DWORD count, const HANDLE* handles, DWORD ms) {
    return MsgWaitForMultipleObjectsEx(count, handles, ms, wake_mask(), MWMO_INPUTAVAILABLE);
}

void ask_to_stop(HANDLE thread) {
    DWORD id = GetThreadId(thread);
    std::lock_guard<std::mutex> g(g_workers_mutex);
    auto it = g_workers.find(id);
    if (it != g_workers.end()) it->second->stop.store(true);
}

}  // namespace

void pump_messages() { dispatch_waiting(); }

bool quit_seen() { return t_quit.seen; }

void repost_quit(int code) {
    t_quit.seen = true;
    t_quit.code = code;
    PostQuitMessage(code);
}

void forget_quit() {
    t_quit = QuitState{};
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

int wait_pumping_messages(int32_t amount, int64_t unit) {
    int64_t mult;
    switch (unit) {
        case DELAY_MILLISECONDS: mult = 1; break;
        case DELAY_SECONDS: mult = 1000; break;
        case DELAY_MINUTES: mult = 60000; break;
        case DELAY_HOURS: mult = 3600000; break;
        default: mult = unit; break;
    }
    LARGE_INTEGER due;
    due.QuadPart = static_cast<LONGLONG>(static_cast<double>(amount) * static_cast<double>(mult) * -10000.0);
    platform::Handle timer(CreateWaitableTimerW(nullptr, FALSE, nullptr));
    if (timer && !SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) timer.reset();
    if (!timer) {
        // Returning at once would make every job loop spin: wait all the same.
        return wait_pumping_messages_plain(due.QuadPart < 0 ? -due.QuadPart / 10000 : 0);
    }
    const HANDLE waited = timer.get();
    bool passed = false;
    for (;;) {
        DWORD r = wait_for_handles_or_messages(1, &waited, INFINITE);
        if (r == WAIT_OBJECT_0) {
            // A thread that comes to its wait late (a busy machine) finds the
            // time already out: it still dispatches what waits, once, so a
            // loop of waits always moves the window on.
            if (!passed) dispatch_waiting();
            break;
        }
        if (r == WAIT_FAILED) {
            // Never spin on a broken wait: sleep out the timer instead.
            WaitForSingleObject(waited, INFINITE);
            break;
        }
        passed = true;
        const PassEnd end = dispatch_waiting(waited);
        if (end == PASS_QUIT || end == PASS_DUE) break;
    }
    return t_quit.seen ? 0 : 1;
}

int wait_pumping_messages_plain(int64_t ms) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end) break;
        const ULONGLONG left = end - now;
        const DWORD step = left > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<DWORD>(left);
        if (wait_for_handles_or_messages(0, nullptr, step) == WAIT_FAILED) Sleep(step);
        if (dispatch_waiting() == PASS_QUIT) break;
    }
    return t_quit.seen ? 0 : 1;
}

void pump_if_input_waiting() {
    if (GetInputState()) pump_messages();
}

int32_t atomic_increment(volatile long* value) { return InterlockedIncrement(value); }

void start_worker_thread(WorkerRoutine routine, ThreadHandle& thread_var, void* parameter) {
    auto s = std::make_unique<PlainStart>();
    s->routine = routine;
    s->parameter = parameter;
    replace_handle(thread_var, launch(plain_entry, std::move(s)));
}

ThreadHandle start_thread_with_args(ArgsRoutine routine, int32_t number, const std::string& text1,
                                    const std::string& text2, const std::string& text3, const std::string& text4,
                                    ThreadHandle& thread_var) {
    auto s = std::make_unique<ArgsStart>();
    s->routine = routine;
    s->number = number;
    s->t1 = text1;
    s->t2 = text2;
    s->t3 = text3;
    s->t4 = text4;
    HANDLE h = launch(args_entry, std::move(s));
    replace_handle(thread_var, h);
    return h;
}

int is_thread_running(ThreadHandle thread) {
    if (!thread) return -1;
    DWORD r = WaitForSingleObject(thread, 0);
    if (r == WAIT_TIMEOUT) return 1;
    if (r == WAIT_OBJECT_0) return 0;
    if (r == WAIT_FAILED) return -1;
    return static_cast<int>(r);
}

int terminate_thread(ThreadHandle thread, int32_t wait_ms) {
    if (!thread) return 0;
    ask_to_stop(thread);
    // Wait for the worker to notice, keeping the window responsive.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD r = wait_for_handles_or_messages(1, &thread, 10);
        if (r == WAIT_OBJECT_0) return 1;
        if (r == WAIT_FAILED) return 0;
        if (r == WAIT_OBJECT_0 + 1) dispatch_waiting();
        if (wait_ms >= 0 && GetTickCount64() - start >= static_cast<ULONGLONG>(wait_ms)) return 0;
    }
}

void stop_thread(ThreadHandle thread) { terminate_thread(thread); }

bool stop_requested() { return t_control && t_control->stop.load(); }

ThreadMaker set_thread_maker(ThreadMaker maker) {
    return g_thread_maker.exchange(maker ? maker : make_suspended_thread);
}

// A run of a job. `worked` and, for a run without hand-back, `settled` are
// written by its worker; everything else happens on the starting thread.
struct WorkerJob::Run {
    std::function<void()> work;
    std::function<void()> done;
    // The starting thread's hand-back window (null without a hand-back).
    HWND hand_back_window = nullptr;
    std::atomic<int32_t> worked{0};   // the work has returned
    std::atomic<int32_t> settled{0};  // the run is done: handed back or dropped
    std::atomic<bool> dropped{false};
    std::atomic<bool> failed{false};  // the work ran out of memory
    // Started by run(): the caller waits for it, and fails in its place when
    // it runs out of memory. Fixed before the worker starts.
    bool waited = false;

    // On the starting thread, once the work has returned: the hand-back runs
    // (unless dropped) exactly once, whichever of the posted message and a
    // wait comes to it first. A run that ran out of memory hands back its
    // empty result and the player is told, unless its waiter fails for it.
    void settle() {
        if (worked.load(std::memory_order_acquire) == 0 || settled.load(std::memory_order_acquire) == 1) return;
        settled.store(1, std::memory_order_release);
        std::function<void()> hand_back = std::move(done);
        done = nullptr;
        const bool short_of_memory = failed.load();
        if (short_of_memory && waited && !dropped.load()) return;
        if (hand_back && !dropped.load()) hand_back();
        if (short_of_memory) platform::report_out_of_memory();
    }
};

namespace {

constexpr UINT kHandBackMessage = WM_APP + 0x3A7;

LRESULT CALLBACK hand_back_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kHandBackMessage) {
        std::unique_ptr<std::shared_ptr<WorkerJob::Run>> run(reinterpret_cast<std::shared_ptr<WorkerJob::Run>*>(lparam));
        // A hand-back that runs out of memory fails its job's results; the
        // run is settled all the same, so no wait for it hangs.
        platform::at_window_door([&] { (*run)->settle(); });
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// One message-only window per thread that starts jobs with a hand-back:
// workers post to it, and whatever loop the thread runs (its own, a modal
// box, a pumping wait, a system move loop) dispatches the hand-back. The
// system destroys it with its thread, so a plain handle is all it needs.
thread_local HWND t_hand_back_window = nullptr;

HWND hand_back_window() {
    if (t_hand_back_window && IsWindow(t_hand_back_window)) return t_hand_back_window;
    static const ATOM window_class = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = hand_back_procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TavroWorkerHandBack";
        return RegisterClassW(&wc);
    }();
    if (!window_class) return nullptr;
    t_hand_back_window = CreateWindowExW(0, L"TavroWorkerHandBack", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
    return t_hand_back_window;
}

}  // namespace

WorkerJob::~WorkerJob() {
    if (latest_) latest_->dropped.store(true);
}

DWORD WINAPI WorkerJob::entry(void* parameter) {
    std::shared_ptr<Run> run;
    {
        std::unique_ptr<std::shared_ptr<Run>> handed(static_cast<std::shared_ptr<Run>*>(parameter));
        run = std::move(*handed);
    }
    // Read before the work is marked done: from then on the starting thread
    // may take the hand-back.
    const bool hands_back = static_cast<bool>(run->done);
    const HWND window = run->hand_back_window;
    const bool waited = run->waited;
    // A worker that runs out of memory (a reply or a file far larger than
    // it should be) fails its run; it must not end the program. The
    // starting thread settles it (see Run::settle).
    if (run->work && !platform::runs_within_memory([&] { run->work(); })) run->failed.store(true);
    const bool failed = run->failed.load();
    run->worked.store(1, std::memory_order_release);
    if (!hands_back) {
        // The worker's last action on the run; the work's outputs are
        // written before it.
        run->settled.store(1, std::memory_order_release);
        // Nothing is handed back, so nothing settles it on the starting
        // thread: the worker has the player told there itself, unless
        // run() waits to fail in its place.
        if (failed && !waited) platform::report_out_of_memory();
        return 0;
    }
    if (window) {
        auto* message = new std::shared_ptr<Run>(run);
        if (!PostMessageW(window, kHandBackMessage, 0, reinterpret_cast<LPARAM>(message)))
            delete message;  // a wait on the starting thread hands it back
    }
    return 0;
}

JobStart WorkerJob::launch(std::function<void()> work, std::function<void()> done, int32_t stop_wait_ms,
                           bool waited) {
    // A run whose work has returned hands back now, before anything new
    // starts: its results are older than the new run's.
    if (latest_) latest_->settle();
    if (busy()) {
        if (when_busy_ == REFUSE_WHILE_RUNNING) return {JOB_REFUSED};
        stop(stop_wait_ms);
    }
    auto run = std::make_shared<Run>();
    run->work = std::move(work);
    run->done = std::move(done);
    run->waited = waited;
    if (run->done) run->hand_back_window = hand_back_window();
    latest_ = run;
    auto* parameter = new std::shared_ptr<Run>(run);
    // The job's variable, handed over as the plain thread variable that
    // start_worker_thread closes and refills.
    ThreadHandle var = thread_.release();
    start_worker_thread(entry, var, parameter);
    thread_.reset(var);
    if (!thread_) {
        delete parameter;
        // No worker will ever mark it: the run is over before it began.
        run->dropped.store(true);
        run->worked.store(1, std::memory_order_release);
        run->settle();
        return {JOB_NO_THREAD};
    }
    return {JOB_STARTED};
}

JobStart WorkerJob::start(std::function<void()> work, int32_t stop_wait_ms) {
    return launch(std::move(work), nullptr, stop_wait_ms, false);
}

void WorkerJob::wait(int32_t step_ms) {
    // The latest run, looked up again after every step: a handler inside
    // the wait may have started a new one.
    bool stop_asked = false;
    for (;;) {
        std::shared_ptr<Run> run = latest_;
        if (!run) return;
        run->settle();
        if (run->settled.load(std::memory_order_acquire) == 1) {
            if (run == latest_) return;
            continue;
        }
        if (t_quit.seen && !stop_asked && thread_) {
            ask_to_stop(thread_.get());
            stop_asked = true;
        }
        wait_pumping_messages(step_ms);
    }
}

JobStart WorkerJob::run(std::function<void()> work, int32_t stop_wait_ms) {
    return run_waited(std::move(work), nullptr, stop_wait_ms);
}

JobStart WorkerJob::run_waited(std::function<void()> work, std::function<void()> done, int32_t stop_wait_ms) {
    const JobStart started = launch(std::move(work), std::move(done), stop_wait_ms, true);
    if (!started) return started;
    const std::shared_ptr<Run> mine = latest_;
    wait();
    // The work ran out of memory: the waiter's action fails where it
    // stands, as if it had run short itself, and its own door tells the
    // player. A run replaced meanwhile was told when it settled.
    if (mine->failed.load() && !mine->dropped.load()) throw std::bad_alloc();
    return started;
}

bool WorkerJob::busy() const { return latest_ && latest_->settled.load(std::memory_order_acquire) == 0; }

bool WorkerJob::stop(int32_t wait_ms) {
    if (latest_) latest_->dropped.store(true);
    bool ended = is_thread_running(thread_.get()) != 1 || terminate_thread(thread_.get(), wait_ms) != 0;
    if (latest_) latest_->settle();
    return ended;
}

}  // namespace util
