// A seam for running out of memory: the next allocation through operator
// new on the calling thread fails (std::bad_alloc), once. The test program
// that holds this file replaces operator new for all its code; every other
// allocation goes to malloc as the library's own would.
#pragma once

namespace uitest {

void fail_next_allocation_on_this_thread();
// Whether the armed failure is still to come.
bool allocation_failure_armed();

}  // namespace uitest
