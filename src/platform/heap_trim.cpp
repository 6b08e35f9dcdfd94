#include "platform/heap_trim.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace platform {

namespace {

// A heap keeps its own links and sizes at the ends of a free block: the
// pages marked lie at least this far inside it.
constexpr std::uintptr_t kBookkeeping = 64;
constexpr std::uintptr_t kPage = 4096;

std::size_t release_in(HANDLE heap) {
    std::size_t released = 0;
    if (!HeapLock(heap)) return 0;
    PROCESS_HEAP_ENTRY entry{};
    entry.lpData = nullptr;
    while (HeapWalk(heap, &entry)) {
        // Busy blocks, regions and uncommitted ranges carry flags; a free
        // block has none.
        if (entry.wFlags != 0 || entry.cbData < 2 * kPage) continue;
        const auto start = reinterpret_cast<std::uintptr_t>(entry.lpData);
        const std::uintptr_t from = (start + kBookkeeping + kPage - 1) & ~(kPage - 1);
        const std::uintptr_t to = (start + entry.cbData - kBookkeeping) & ~(kPage - 1);
        if (to <= from) continue;
        if (VirtualAlloc(reinterpret_cast<void*>(from), to - from, MEM_RESET, PAGE_READWRITE) != nullptr)
            released += to - from;
    }
    HeapUnlock(heap);
    return released;
}

}  // namespace

std::size_t release_free_heap_pages() {
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count + 16);
        count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
        if (count > heaps.size()) count = static_cast<DWORD>(heaps.size());
    }
    std::size_t released = 0;
    for (DWORD i = 0; i < count; ++i) released += release_in(heaps[i]);
    return released;
}

}  // namespace platform
