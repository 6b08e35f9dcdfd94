#include "core/util/threads.h"

#include <map>
#include <memory>
#include <mutex>

namespace util {

namespace {

// Stop requests of the workers that are still known, by thread id. A
// worker reads its own flag through a thread-local pointer.
struct WorkerControl {
    std::atomic<bool> stop{false};
};

std::mutex g_workers_mutex;
std::map<DWORD, std::shared_ptr<WorkerControl>> g_workers;
thread_local std::shared_ptr<WorkerControl> t_control;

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

DWORD WINAPI plain_entry(void* p) {
    std::unique_ptr<PlainStart> s(static_cast<PlainStart*>(p));
    t_control = s->control;
    DWORD r = s->routine(s->parameter);
    forget_worker(GetCurrentThreadId());
    return r;
}

DWORD WINAPI args_entry(void* p) {
    std::unique_ptr<ArgsStart> s(static_cast<ArgsStart*>(p));
    t_control = s->control;
    if (s->routine) s->routine(s->number, s->t1, s->t2, s->t3, s->t4);
    forget_worker(GetCurrentThreadId());
    return 0;
}

// Starts a suspended thread, registers its stop flag under its id, then
// lets it run, so the flag exists before the worker can look for it.
template <typename Start>
HANDLE launch(LPTHREAD_START_ROUTINE entry, std::unique_ptr<Start> start) {
    DWORD id = 0;
    Start* raw = start.get();
    HANDLE h = CreateThread(nullptr, 0, entry, raw, CREATE_SUSPENDED, &id);
    if (!h) return nullptr;
    raw->control = register_worker(id);
    start.release();
    ResumeThread(h);
    return h;
}

void replace_handle(ThreadHandle& var, HANDLE h) {
    // The variable holds the previous worker's handle until this start.
    if (var && var != h) CloseHandle(var);
    var = h;
}

}  // namespace

void pump_messages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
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
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    if (!timer) return 1;
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, QS_ALLINPUT & 0xFF);
        if (r == WAIT_OBJECT_0) break;
        if (r == WAIT_FAILED) {
            // Never spin on a broken wait: sleep out the timer instead.
            WaitForSingleObject(timer, INFINITE);
            break;
        }
        pump_messages();
    }
    CloseHandle(timer);
    return 1;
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
    DWORD id = GetThreadId(thread);
    {
        std::lock_guard<std::mutex> g(g_workers_mutex);
        auto it = g_workers.find(id);
        if (it != g_workers.end()) it->second->stop.store(true);
    }
    // Wait for the worker to notice, keeping the window responsive.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, 10, QS_ALLINPUT & 0xFF);
        if (r == WAIT_OBJECT_0) return 1;
        if (r == WAIT_FAILED) return 0;
        if (r == WAIT_OBJECT_0 + 1) pump_messages();
        if (wait_ms >= 0 && GetTickCount64() - start >= static_cast<ULONGLONG>(wait_ms)) return 0;
    }
}

void stop_thread(ThreadHandle thread) { terminate_thread(thread); }

bool stop_requested() { return t_control && t_control->stop.load(); }

}  // namespace util
