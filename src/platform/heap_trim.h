// Handing the pages of the heaps' free blocks back to the system.
#pragma once

#include <cstddef>

namespace platform {

// Marks the whole pages inside every free block of the process's heaps as
// no longer needed (MEM_RESET): the system may drop them instead of
// keeping what a finished start-up freed resident. The blocks stay free
// and committed, so the heaps and every later allocation work as before.
// The bytes so marked.
std::size_t release_free_heap_pages();

}  // namespace platform
