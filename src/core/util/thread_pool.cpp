#include "core/util/thread_pool.h"

#include <windows.h>

#include <new>

#include "core/util/threads.h"
#include "platform/handle.h"
#include "platform/out_of_memory.h"

namespace util {

namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && alignof(SRWLOCK) <= alignof(void*),
              "the port guard's storage holds one slim reader/writer lock");

SRWLOCK* port_guard(unsigned char* storage) { return std::launder(reinterpret_cast<SRWLOCK*>(storage)); }

constexpr ULONG_PTR kStopOverlapped = static_cast<ULONG_PTR>(-2);
volatile LONGLONG g_frequency = 0;

}  // namespace

int64_t ThreadPool::elapsed_ms() {
    if (g_frequency == 0) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        InterlockedExchange64(&g_frequency, f.QuadPart);
    }
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<int64_t>(static_cast<double>(c.QuadPart) / static_cast<double>(g_frequency) * 1000.0);
}

uint32_t ThreadPool::effective_stack_size(uint32_t requested) {
    if (requested == 0) return 0;
    if (requested < 8192) return 8192;
    return requested - requested % 4096;
}

ThreadPool::~ThreadPool() {
    // Every worker must have left before anything of the pool is freed.
    stop(POOL_STOP_DISCARD_WAIT, 0, false);
    // A stop that found the pool starting or stopping: wait it out.
    while (InterlockedCompareExchange(&state_, POOL_STOPPED, POOL_STOPPED) != POOL_STOPPED) Sleep(1);
    binding_ = 0;
}

DWORD WINAPI ThreadPool::thread_entry(void* self) { return static_cast<ThreadPool*>(self)->worker_loop(); }

bool ThreadPool::start(int thread_count, bool pump, uint32_t stack_size) {
    if (InterlockedCompareExchange(&state_, POOL_STARTING, POOL_STOPPED) != POOL_STOPPED) return false;
    if (thread_count < 1) thread_count = 1;
    const uint32_t stack = effective_stack_size(stack_size);
    const DWORD flags = stack ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0;

    // The binding is the pool's address handed to the thread entry; it
    // cannot fail and is kept across restarts.
    if (!binding_) binding_ = 1;

    checkin_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!checkin_) {
        InterlockedExchange(&state_, POOL_STOPPED);
        return false;
    }
    port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    if (!port_) {
        CloseHandle(checkin_);
        checkin_ = nullptr;
        InterlockedExchange(&state_, POOL_STOPPED);
        return false;
    }
    accepting_ = 1;
    live_ = 0;
    busy_ = 0;
    queued_ = 0;
    started_ = 0;

    int created = 0;
    int failures = 0;
    for (int i = 0; i < thread_count; ++i) {
        // The pool never waits on its workers' handles: they check in.
        const platform::Handle h(CreateThread(nullptr, stack, thread_entry, this, flags, nullptr));
        if (h) {
            ++created;
            started_ = created;
            failures = 0;
        } else if (++failures >= 5) {
            break;
        }
        if (pump) pump_messages();
    }

    if (created > 0) {
        const DWORD wait = 1000 + 2 * static_cast<DWORD>(created);
        while (live_ < created) {
            if (WaitForSingleObject(checkin_, wait) != WAIT_OBJECT_0) break;
            if (pump) pump_messages();
        }
    }
    CloseHandle(checkin_);
    checkin_ = nullptr;

    if (live_ == 0) {
        accepting_ = 0;
        HANDLE p = reinterpret_cast<HANDLE>(InterlockedExchangePointer(&port_, nullptr));
        if (p) CloseHandle(p);
        InterlockedExchange(&state_, POOL_STOPPED);
        return false;
    }
    InterlockedExchange(&state_, POOL_RUNNING);
    return true;
}

DWORD ThreadPool::worker_loop() {
    InterlockedIncrement(&live_);
    // During start the event exists; a worker that arrives after a failed
    // start finds no port and leaves at once below.
    HANDLE ev = checkin_;
    if (ev) SetEvent(ev);
    HANDLE port = port_;
    while (port) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* ov = nullptr;
        BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &ov, INFINITE);
        if (!ok || accepting_ != 1 || reinterpret_cast<ULONG_PTR>(ov) == kStopOverlapped) break;
        InterlockedIncrement(&busy_);
        InterlockedDecrement(&queued_);
        auto routine = reinterpret_cast<WorkRoutine>(reinterpret_cast<ULONG_PTR>(ov));
        // The worker's door for each job: a job that runs out of memory (a
        // reply or a file far larger than it should be) fails alone, the
        // player is told on the window thread, and the worker goes on to
        // the next job.
        platform::at_thread_door([&] { routine(static_cast<uint32_t>(bytes), static_cast<uint32_t>(key)); });
        InterlockedDecrement(&busy_);
    }
    if (InterlockedDecrement(&live_) > 0) return 0;

    // The last worker out closes the port and wakes a waiting stop.
    AcquireSRWLockExclusive(port_guard(port_guard_));
    HANDLE p = reinterpret_cast<HANDLE>(InterlockedExchangePointer(&port_, nullptr));
    ReleaseSRWLockExclusive(port_guard(port_guard_));
    if (p) CloseHandle(p);
    HANDLE e = reinterpret_cast<HANDLE>(InterlockedExchangePointer(&checkin_, nullptr));
    accepting_ = 0;
    live_ = 0;
    busy_ = 0;
    queued_ = 0;
    InterlockedExchange(&state_, POOL_STOPPED);
    // Wake the stop only now: a stop woken before the state changed would
    // look again, find the pool still stopping and wait for good.
    if (e) {
        SetEvent(e);
        CloseHandle(e);
    }
    return 0;
}

bool ThreadPool::post(WorkRoutine routine, uint32_t first, uint32_t second) {
    return post_address(reinterpret_cast<uintptr_t>(routine), first, second);
}

bool ThreadPool::post_address(uintptr_t routine, uint32_t first, uint32_t second) {
    if (state_ != POOL_RUNNING || routine == 0) return false;
    InterlockedIncrement(&queued_);
    BOOL ok = PostQueuedCompletionStatus(port_, first, second, reinterpret_cast<OVERLAPPED*>(routine));
    if (!ok) InterlockedDecrement(&queued_);
    return ok != FALSE;
}

bool ThreadPool::stop(int mode, uint32_t timeout_ms, bool pump) {
    long was = InterlockedCompareExchange(&state_, POOL_STOPPING, POOL_RUNNING);
    if (was == POOL_STOPPED) return true;
    if (was != POOL_RUNNING) return false;
    if (mode < 0 || mode > 3) mode = POOL_STOP_DISCARD_WAIT;
    const bool waiting = mode == POOL_STOP_DISCARD_WAIT || mode == POOL_STOP_DRAIN_WAIT;
    const bool discarding = mode == POOL_STOP_DISCARD_WAIT || mode == POOL_STOP_DISCARD;

    // Our own reference to the event: the last worker closes the pool's,
    // possibly while we still wait on it.
    HANDLE self = GetCurrentProcess();
    HANDLE ev = nullptr;
    if (waiting) {
        HANDLE shared = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!shared || !DuplicateHandle(self, shared, self, &ev, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            if (shared) CloseHandle(shared);
            InterlockedExchange(&state_, POOL_RUNNING);
            return false;
        }
        InterlockedExchangePointer(&checkin_, shared);
    }
    if (discarding) accepting_ = 0;

    // One stop item per worker. A worker that checked in after start gave
    // up waiting for it is not counted in live yet, so send one for every
    // thread start made; surplus items die with the port.
    // The port may not be closed by the last worker while we post to it.
    long count = live_ > started_ ? live_ : started_;
    AcquireSRWLockShared(port_guard(port_guard_));
    HANDLE port = port_;
    for (long i = 0; port && i < count; ++i) {
        if (!PostQueuedCompletionStatus(port, static_cast<DWORD>(-1), static_cast<ULONG_PTR>(-1),
                                        reinterpret_cast<OVERLAPPED*>(kStopOverlapped)))
            break;
        if (pump && (i + 1) % 100 == 0) pump_messages();
    }
    ReleaseSRWLockShared(port_guard(port_guard_));

    if (!waiting) return true;

    bool result = true;
    const int64_t begin = (pump && timeout_ms > 0) ? elapsed_ms() : 0;
    while (InterlockedCompareExchange(&state_, POOL_STOPPING, POOL_STOPPING) == POOL_STOPPING) {
        if (pump) {
            if (timeout_ms > 0 && elapsed_ms() - begin > static_cast<int64_t>(timeout_ms)) {
                result = false;
                break;
            }
            WaitForSingleObject(ev, 20);
            pump_messages();
        } else if (timeout_ms < 1) {
            WaitForSingleObject(ev, INFINITE);
        } else if (WaitForSingleObject(ev, timeout_ms) == WAIT_TIMEOUT &&
                   InterlockedCompareExchange(&state_, 0, 0) == POOL_STOPPING) {
            result = false;
            break;
        }
    }
    CloseHandle(ev);
    return result;
}

long ThreadPool::idle_count() const { return live_ - busy_; }
long ThreadPool::busy_count() const { return busy_; }
long ThreadPool::queued_count() const { return queued_; }
long ThreadPool::thread_count() const { return live_; }
bool ThreadPool::is_idle() const { return queued_ == 0 && busy_ == 0; }
PoolState ThreadPool::state() const { return static_cast<PoolState>(state_); }

}  // namespace util
