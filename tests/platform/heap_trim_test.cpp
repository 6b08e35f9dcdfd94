// The pages of the heaps' free blocks are handed back without harming the
// heaps: blocks in use keep their bytes, and freed space is used again.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/heap_trim.h"

namespace {

TEST(HeapTrim, FreeBlocksPagesAreHandedBackAndTheHeapStaysWhole) {
    // A heap of our own, with blocks below the size the heap gives its own
    // mapping, every other one freed: free blocks of many pages between
    // blocks in use.
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    constexpr size_t kBlock = 64 * 1024;
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 16; ++i) {
        auto* p = static_cast<unsigned char*>(HeapAlloc(heap, 0, kBlock));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x40 + i, kBlock);
        blocks.push_back(p);
    }
    for (size_t i = 0; i < blocks.size(); i += 2) {
        ASSERT_TRUE(HeapFree(heap, 0, blocks[i]));
        blocks[i] = nullptr;
    }

    EXPECT_GE(platform::release_free_heap_pages(), 8 * (kBlock - 2 * 4096)) << "the freed blocks' inner pages";

    EXPECT_TRUE(HeapValidate(heap, 0, nullptr));
    for (size_t i = 1; i < blocks.size(); i += 2)
        for (size_t at : {size_t{0}, kBlock / 2, kBlock - 1})
            ASSERT_EQ(blocks[i][at], 0x40 + i) << "block " << i << " at " << at;
    // The freed space is given out again and holds what is written to it.
    for (size_t i = 0; i < blocks.size(); i += 2) {
        auto* p = static_cast<unsigned char*>(HeapAlloc(heap, 0, kBlock));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x11, kBlock);
        EXPECT_EQ(p[kBlock - 1], 0x11);
        blocks[i] = p;
    }
    EXPECT_TRUE(HeapValidate(heap, 0, nullptr));
    // The process's own heap too: still whole, and it still gives and frees.
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
    std::vector<char> after(1 << 20, 'x');
    EXPECT_EQ(after.back(), 'x');
    EXPECT_TRUE(HeapDestroy(heap));
}

}  // namespace
