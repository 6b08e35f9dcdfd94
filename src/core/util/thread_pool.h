// Worker threads on one I/O completion port, running short work items.
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>

namespace util {

enum PoolState : long { POOL_STOPPED = 0, POOL_RUNNING = 1, POOL_STARTING = 2, POOL_STOPPING = 3 };
enum PoolStopMode : int {
    POOL_STOP_DISCARD_WAIT = 0,
    POOL_STOP_DRAIN_WAIT = 1,
    POOL_STOP_DISCARD = 2,
    POOL_STOP_DRAIN = 3,
};

// A routine that runs out of memory (throws std::bad_alloc or
// std::length_error) ends its job alone, the player is told on the window
// thread, and the worker goes on. Anything else it throws ends the program.
using WorkRoutine = void (*)(uint32_t first, uint32_t second);

class ThreadPool {
public:
    ThreadPool() = default;
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // thread_count < 1 becomes 1; stack_size 0 means the system's default.
    bool start(int thread_count = 5, bool pump = false, uint32_t stack_size = 0);
    bool stop(int mode = POOL_STOP_DISCARD_WAIT, uint32_t timeout_ms = 0, bool pump = false);
    bool post(WorkRoutine routine, uint32_t first = 0, uint32_t second = 0);
    bool post_address(uintptr_t routine, uint32_t first = 0, uint32_t second = 0);

    long idle_count() const;
    long busy_count() const;
    long queued_count() const;
    long thread_count() const;
    bool is_idle() const;
    PoolState state() const;

    static int64_t elapsed_ms();
    // The stack reservation start() gives threads for a requested size.
    static uint32_t effective_stack_size(uint32_t requested);

private:
    static DWORD WINAPI thread_entry(void* self);
    DWORD worker_loop();

    volatile long binding_ = 0;
    HANDLE port_ = nullptr;
    volatile long state_ = POOL_STOPPED;
    volatile long accepting_ = 0;
    volatile long live_ = 0;
    volatile long busy_ = 0;
    volatile long queued_ = 0;
    HANDLE checkin_ = nullptr;
    // Threads the last start created (each one will check in eventually).
    volatile long started_ = 0;
    // Keeps the port open while a stop posts to it: the storage of a slim
    // reader/writer lock (pointer-sized; all zero is its unlocked state),
    // so that this header needs no <windows.h>.
    alignas(void*) unsigned char port_guard_[sizeof(void*)] = {};
};

}  // namespace util
