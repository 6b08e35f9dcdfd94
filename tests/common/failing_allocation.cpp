#include "common/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// The thread whose next allocation fails, or (with `others`) the one that
// must not take it.
std::atomic<DWORD> armed_thread{0};
std::atomic<bool> others{false};
// Allocations the armed thread still makes before the failing one.
std::atomic<unsigned> spare{0};
}  // namespace

namespace testenv {

void fail_next_allocation_on_thread(DWORD thread_id) {
    others.store(false);
    spare.store(0);
    armed_thread.store(thread_id);
}

void fail_allocation_on_this_thread_after(unsigned spared) {
    others.store(false);
    spare.store(spared);
    armed_thread.store(GetCurrentThreadId());
}

void fail_next_allocation_on_this_thread() { fail_next_allocation_on_thread(GetCurrentThreadId()); }

void fail_next_allocation_on_another_thread() {
    others.store(true);
    spare.store(0);
    armed_thread.store(GetCurrentThreadId());
}

bool allocation_failure_armed() { return armed_thread.load() != 0; }

void disarm_allocation_failure() { armed_thread.store(0); }

}  // namespace testenv

// The library's operator new[] and its no-throw forms call this one, and
// its operator delete frees with free().
void* operator new(std::size_t size) {
    const DWORD armed = armed_thread.load(std::memory_order_relaxed);
    if (armed != 0) {
        const DWORD here = GetCurrentThreadId();
        const bool hit = others.load(std::memory_order_relaxed) ? armed != here : armed == here;
        // Spared: only the armed thread counts its allocations down.
        unsigned left = hit ? spare.load() : 0;
        while (left > 0 && !spare.compare_exchange_weak(left, left - 1)) {
        }
        // Only the one thread that takes it away fails.
        DWORD expected = armed;
        if (hit && left == 0 && armed_thread.compare_exchange_strong(expected, 0)) throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
