// A seam for running out of memory: the next allocation through operator
// new on a chosen thread fails (std::bad_alloc), once. Every test program
// holds this file and so replaces operator new for all its code; every
// other allocation goes to malloc as the library's own would.
#pragma once

#include <windows.h>

namespace testenv {

void fail_next_allocation_on_this_thread();
// On the thread with this id (a worker the test knows by its handle).
void fail_next_allocation_on_thread(DWORD thread_id);
// On whichever thread other than the calling one allocates first (a
// worker the test cannot name: a pool's, a request's helper).
void fail_next_allocation_on_another_thread();
// On this thread, the allocation after `spared` more that succeed (0: the
// next one). Tried with 0, 1, 2, ... in turn, an action fails at each of
// its allocations once.
void fail_allocation_on_this_thread_after(unsigned spared);
// Whether the armed failure is still to come.
bool allocation_failure_armed();
// Disarms a failure still to come.
void disarm_allocation_failure();

}  // namespace testenv

// The names the window's tests know it by.
namespace uitest {
using testenv::allocation_failure_armed;
using testenv::fail_next_allocation_on_this_thread;
}  // namespace uitest
