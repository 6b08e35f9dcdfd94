#include "ui/support/failing_allocation.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<DWORD> failing_thread{0};
}  // namespace

namespace uitest {

void fail_next_allocation_on_this_thread() { failing_thread.store(GetCurrentThreadId()); }

bool allocation_failure_armed() { return failing_thread.load() != 0; }

}  // namespace uitest

// The library's operator new[] and its no-throw forms call this one, and
// its operator delete frees with free().
void* operator new(std::size_t size) {
    const DWORD armed = failing_thread.load(std::memory_order_relaxed);
    if (armed != 0 && armed == GetCurrentThreadId()) {
        failing_thread.store(0);
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
