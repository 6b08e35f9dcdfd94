// The arena a parse fills: chunks of memory handed out front to back,
// taken from and given back to a small process-wide cache of chunks.
#include <atomic>
#include <cstdlib>
#include <new>

#include "core/json/detail/json_node.h"

namespace json {

namespace {

constexpr int64_t kArenaBias = int64_t(1) << 60;
// Arenas are built from chunks of one size, which a process-wide cache
// hands back out once their arena is gone. Small documents start with a
// smaller first chunk of their own.
constexpr size_t kChunk = size_t(256) << 10;
constexpr size_t kMinChunk = 1024;
constexpr size_t kCachedChunks = 128;  // at most 32 MB kept for reuse

struct ChunkCache {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    void* chunks[kCachedChunks] = {};
    size_t count = 0;

    void lock() {
        while (busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { busy.clear(std::memory_order_release); }
};
// Constant-initialised and never destroyed, so arenas released by static
// destructors at exit still find it.
ChunkCache g_chunk_cache;

void* take_chunk(size_t size) {
    if (size == kChunk) {
        g_chunk_cache.lock();
        void* p = g_chunk_cache.count ? g_chunk_cache.chunks[--g_chunk_cache.count] : nullptr;
        g_chunk_cache.unlock();
        if (p) return p;
    }
    return std::malloc(size);
}

void give_chunk(void* p, size_t size) {
    if (size == kChunk) {
        g_chunk_cache.lock();
        bool kept = g_chunk_cache.count < kCachedChunks;
        if (kept) g_chunk_cache.chunks[g_chunk_cache.count++] = p;
        g_chunk_cache.unlock();
        if (kept) return;
    }
    std::free(p);
}

constexpr size_t round16(size_t n) { return (n + 15) & ~size_t(15); }

}  // namespace

JsonArena* JsonArena::create(size_t text_length) {
    // A parsed tree takes about eight bytes per character of its text.
    size_t size = text_length * 8 + round16(sizeof(Chunk)) + round16(sizeof(JsonArena));
    if (size < kMinChunk) size = kMinChunk;
    if (size > kChunk) size = kChunk;
    auto* c = static_cast<Chunk*>(take_chunk(size));
    if (!c) return nullptr;
    c->prev = nullptr;
    c->size = size;
    char* base = reinterpret_cast<char*>(c) + round16(sizeof(Chunk));
    auto* a = new (base) JsonArena();
    a->live_.store(kArenaBias, std::memory_order_relaxed);
    a->chunks_ = c;
    a->cur_ = base + round16(sizeof(JsonArena));
    a->end_ = reinterpret_cast<char*>(c) + size;
    a->reserved_ = size;
    return a;
}

void* JsonArena::alloc_slow(size_t bytes) {
    // Large blocks get a chunk of their own, put behind the current one so
    // the rest of the current chunk stays in use.
    size_t need = bytes + round16(sizeof(Chunk));
    size_t size = need > kChunk / 4 ? need : kChunk;
    auto* c = static_cast<Chunk*>(take_chunk(size));
    if (!c) return nullptr;
    c->size = size;
    reserved_ += size;
    char* start = reinterpret_cast<char*>(c) + round16(sizeof(Chunk));
    if (size != kChunk) {
        c->prev = chunks_->prev;
        chunks_->prev = c;
        return start;
    }
    c->prev = chunks_;
    chunks_ = c;
    cur_ = start + bytes;
    end_ = reinterpret_cast<char*>(c) + size;
    return start;
}

void JsonArena::destroy() {
    // The chunk holding this arena is the oldest one: free it last.
    Chunk* c = chunks_;
    while (c) {
        Chunk* prev = c->prev;
        if (reinterpret_cast<char*>(this) < reinterpret_cast<char*>(c) ||
            reinterpret_cast<char*>(this) >= reinterpret_cast<char*>(c) + c->size) {
            give_chunk(c, c->size);
        } else {
            chunks_ = c;
        }
        c = prev;
    }
    Chunk* own = chunks_;
    this->~JsonArena();
    give_chunk(own, own->size);
}

void JsonArena::release_nodes(int64_t n) {
    if (live_.fetch_sub(n, std::memory_order_acq_rel) == n) destroy();
}

void JsonArena::seal() {
    sealed_ = true;
    int64_t add = pending_ - kArenaBias;
    pending_ = 0;
    if (live_.fetch_add(add, std::memory_order_acq_rel) + add == 0) destroy();
}

}  // namespace json
