#include "core/json/detail/json_node.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/json/detail/json_reader.h"
#include "core/json/detail/json_scan.h"

#if defined(TAVRO_JSON_SSE2)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace json {

// ---------------------------------------------------------------- arena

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

// ---------------------------------------------------------------- texts

namespace {

const char16_t kNullText[] = u"null";
const char16_t kTrueText[] = u"true";
const char16_t kFalseText[] = u"false";

void* raw_alloc(JsonArena* arena, size_t bytes, bool& in_arena) {
    in_arena = arena != nullptr;
    return arena ? arena->alloc(bytes) : std::malloc(bytes);
}

void drop_text(char16_t*& data, uint32_t& length, uint8_t& origin) {
    if (data && origin == TEXT_HEAP) std::free(data);
    data = nullptr;
    length = 0;
    origin = TEXT_HEAP;
}

inline void drop_key(JsonNode* n) {
    if (n->key && n->key_origin == TEXT_HEAP) std::free(const_cast<KeyHeader*>(n->key_header()));
    n->key = nullptr;
    n->key_origin = TEXT_HEAP;
}
inline void drop_node_text(JsonNode* n) { drop_text(n->text, n->text_length, n->text_origin); }

void set_static_text(JsonNode* n, const char16_t* s, uint32_t len) {
    n->text = const_cast<char16_t*>(s);
    n->text_length = len;
    n->text_origin = TEXT_STATIC;
}

// Out of memory leaves no text rather than a broken node.
bool set_node_text(JsonNode* n, JsonArena* arena, std::u16string_view t) {
    n->text = copy_text(arena, t, n->text_origin);
    n->text_length = n->text ? static_cast<uint32_t>(t.size()) : 0;
    return n->text != nullptr;
}

// `shared`: a copy_key of the same key (and hash) in `arena`.
bool set_node_key(JsonNode* n, JsonArena* arena, std::u16string_view k, uint32_t hash, char16_t* shared) {
    if (shared) {
        n->key = shared;
        n->key_origin = TEXT_ARENA;
    } else {
        n->key = copy_key(arena, k, hash, n->key_origin);
        if (!n->key) return false;
    }
    return true;
}

}  // namespace

char16_t* copy_key(JsonArena* arena, std::u16string_view text, uint32_t hash, uint8_t& origin) {
    origin = TEXT_HEAP;
    if (text.size() >= 0x7fffffff) return nullptr;
    bool in_arena = false;
    void* block = raw_alloc(arena, sizeof(KeyHeader) + (text.size() + 1) * sizeof(char16_t), in_arena);
    if (!block) return nullptr;
    auto* header = new (block) KeyHeader{hash, static_cast<uint32_t>(text.size())};
    auto* p = reinterpret_cast<char16_t*>(header + 1);
    for (size_t i = 0; i < text.size(); ++i) p[i] = text[i];
    p[text.size()] = 0;
    origin = in_arena ? uint8_t(TEXT_ARENA) : uint8_t(TEXT_HEAP);
    return p;
}

char16_t* copy_text(JsonArena* arena, std::u16string_view text, uint8_t& origin) {
    origin = TEXT_HEAP;
    if (text.size() >= 0x7fffffff) return nullptr;
    bool in_arena = false;
    auto* p = static_cast<char16_t*>(raw_alloc(arena, (text.size() + 1) * sizeof(char16_t), in_arena));
    if (!p) return nullptr;
    // Most texts (numbers, short names) are a few units: a library call
    // would cost more than the copy.
    const size_t n = text.size();
    const char16_t* from = text.data();
    if (n >= 8 && n <= 16) {
        // Two overlapping copies of fixed size, which the compiler does in line.
        std::memcpy(p, from, 16);
        std::memcpy(p + n - 8, from + n - 8, 16);
    } else if (n >= 4 && n < 8) {
        std::memcpy(p, from, 8);
        std::memcpy(p + n - 4, from + n - 4, 8);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) p[i] = from[i];
    } else {
        std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
    }
    p[text.size()] = 0;
    origin = in_arena ? uint8_t(TEXT_ARENA) : uint8_t(TEXT_HEAP);
    return p;
}

size_t format_float_literal(double value, char16_t* out) {
    if (!std::isfinite(value)) {
        std::memcpy(out, kNullText, sizeof(kNullText));
        return 4;
    }
    char buf[40];
    int n = std::snprintf(buf, sizeof(buf), "%.13g", value);
    if (n <= 0 || n >= static_cast<int>(sizeof(buf)) - 4) n = 0;
    size_t len = static_cast<size_t>(n);
    // Exponents always carry at least three digits, whatever this C
    // library prints by itself.
    if (char* e = static_cast<char*>(std::memchr(buf, 'e', len))) {
        char* digits = e + 1;
        if (*digits == '+' || *digits == '-') ++digits;
        size_t have = len - static_cast<size_t>(digits - buf);
        if (have < 3) {
            size_t pad = 3 - have;
            std::memmove(digits + pad, digits, have + 1);
            std::memset(digits, '0', pad);
            len += pad;
        }
    }
    for (size_t i = 0; i < len; ++i) out[i] = static_cast<char16_t>(static_cast<unsigned char>(buf[i]));
    out[len] = 0;
    return len;
}

size_t format_integer_literal(int64_t value, char16_t* out) {
    char16_t tmp[24];
    size_t n = 0;
    uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        tmp[n++] = static_cast<char16_t>(u'0' + mag % 10);
        mag /= 10;
    } while (mag);
    size_t len = 0;
    if (value < 0) out[len++] = u'-';
    while (n) out[len++] = tmp[--n];
    out[len] = 0;
    return len;
}

namespace {

#if defined(TAVRO_JSON_SSE2)
// 961^i for the positions of a 64-character stretch, split into 16-bit
// halves: SSE2 multiplies 16-bit lanes only.
struct PowerTable {
    alignas(16) uint16_t lo[64];
    alignas(16) uint16_t hi[64];
    uint32_t full[64];
    uint32_t p64;
    constexpr PowerTable() : lo(), hi(), full(), p64(1) {
        uint32_t p = 1;
        for (int i = 0; i < 64; ++i) {
            full[i] = p;
            lo[i] = static_cast<uint16_t>(p);
            hi[i] = static_cast<uint16_t>(p >> 16);
            p *= 961u;
        }
        p64 = p;
    }
};
constexpr PowerTable kPowers;

// The sum of c(i) * 961^i over the key, eight characters a step: each
// product is put together from the 16-bit halves of the power
// (c * lo is lo16(c * lo) plus hi16(c * lo) << 16; c * hi only counts in
// its low 16 bits), the two halves of a lane then interleaved into a
// 32-bit term. Answers whether any character is U+0100 or above.
uint32_t char_power_sum(const char16_t* k, size_t n, bool& any_high) {
    uint32_t h = 0, scale = 1;
    __m128i seen = _mm_setzero_si128();
    uint32_t tail_seen = 0;
    for (size_t base = 0; base < n; base += 64, scale *= kPowers.p64) {
        const size_t end = n - base < 64 ? n - base : 64;
        const char16_t* s = k + base;
        __m128i acc = _mm_setzero_si128();
        size_t i = 0;
        for (; i + 8 <= end; i += 8) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(kPowers.lo + i));
            const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(kPowers.hi + i));
            const __m128i low_half = _mm_mullo_epi16(c, lo);
            const __m128i high_half = _mm_add_epi16(_mm_mulhi_epu16(c, lo), _mm_mullo_epi16(c, hi));
            acc = _mm_add_epi32(acc, _mm_unpacklo_epi16(low_half, high_half));
            acc = _mm_add_epi32(acc, _mm_unpackhi_epi16(low_half, high_half));
            seen = _mm_or_si128(seen, c);
        }
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
        uint32_t part = static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
        for (; i < end; ++i) {
            part += s[i] * kPowers.full[i];
            tail_seen |= s[i];
        }
        h += part * scale;
    }
    // A high byte anywhere: the odd bytes of the lanes.
    const __m128i high_bytes = _mm_and_si128(seen, _mm_set1_epi16(static_cast<short>(0xff00)));
    any_high = _mm_movemask_epi8(_mm_cmpeq_epi8(high_bytes, _mm_setzero_si128())) != 0xffff || tail_seen >= 0x100;
    return h;
}
#endif

}  // namespace

uint32_t key_hash(std::u16string_view key) {
    // The bytes of the little-endian text from the last to the first, each
    // step h = h * 31 + byte; per character h = h * 961 + v with
    // v = high * 31 + low = c - 225 * high, so h is the sum of v(i) * 961^i
    // (i counting from the first character). That is the sum of c(i) * 961^i
    // less 225 times the sum of high(i) * 961^i, the second sum being 0 for
    // text below U+0100 (keys mostly are). Four characters at a time with
    // the powers of 961 keep the chain of multiplications a quarter as long.
    // All arithmetic wraps at 32 bits, as the byte step does.
    constexpr uint32_t p1 = 961u, p2 = p1 * p1, p3 = p2 * p1, p4 = p3 * p1;
    const char16_t* k = key.data();
    const size_t n = key.size();
    uint32_t h = 0, high = 0, any_high = 0;
    size_t i = n;
#if defined(TAVRO_JSON_SSE2)
    // Long keys (paths, most of an asset index's text) eight at a time.
    if (n >= 16) {
        bool wide_high = false;
        h = char_power_sum(k, n, wide_high);
        any_high = wide_high ? 0x100 : 0;
        i = 0;
    }
#endif
    while (i >= 4) {
        i -= 4;
        const uint32_t c0 = k[i], c1 = k[i + 1], c2 = k[i + 2], c3 = k[i + 3];
        h = h * p4 + c3 * p3 + c2 * p2 + c1 * p1 + c0;
        any_high |= c0 | c1 | c2 | c3;
    }
    while (i-- > 0) {
        h = h * p1 + k[i];
        any_high |= k[i];
    }
    if (any_high >= 0x100) {
        for (i = n; i-- > 0;) high = high * p1 + (static_cast<uint32_t>(k[i]) >> 8);
        h -= 225u * high;
    }
    return h;
}

// ---------------------------------------------------------------- vector

namespace {

bool vector_init(JsonVector& v, JsonArena* arena) {
    bool items_arena = false;
    auto* items = static_cast<JsonNode**>(raw_alloc(arena, 8 * sizeof(JsonNode*), items_arena));
    if (!items) return false;
    v = JsonVector{items, 0, 8, items_arena, false};
    return true;
}

void vector_free_items(JsonVector& v) {
    if (v.items && !v.items_in_arena) std::free(v.items);
    v.items = nullptr;
    v.count = v.capacity = 0;
}

bool vector_reserve_one(JsonVector* v, JsonArena* arena) {
    if (v->count < v->capacity) return true;
    if (v->capacity >= 0x3fffffff) return false;
    // A vector the reader left without slots (an empty array) starts as
    // every vector does.
    uint32_t cap = v->capacity ? v->capacity * 2 + 1 : 8;
    bool in_arena = false;
    auto* items = static_cast<JsonNode**>(raw_alloc(arena, size_t(cap) * sizeof(JsonNode*), in_arena));
    if (!items) return false;
    if (v->count) std::memcpy(items, v->items, v->count * sizeof(JsonNode*));
    if (v->items && !v->items_in_arena) std::free(v->items);
    v->items = items;
    v->capacity = cap;
    v->items_in_arena = in_arena;
    return true;
}

}  // namespace

JsonVector* vector_create(JsonArena* arena) {
    bool self_arena = false;
    auto* v = static_cast<JsonVector*>(raw_alloc(arena, sizeof(JsonVector), self_arena));
    if (!v) return nullptr;
    if (!vector_init(*v, arena)) {
        if (!self_arena) std::free(v);
        return nullptr;
    }
    v->self_in_arena = self_arena;
    return v;
}

bool vector_fill(JsonVector* vec, JsonNode* const* items, uint32_t count, JsonArena* arena) {
    if (!vec) return false;
    const uint64_t need = uint64_t(vec->count) + count;
    uint64_t cap = vec->capacity ? vec->capacity : 8;
    while (cap < need) cap = cap * 2 + 1;
    if (cap > 0x3fffffff) return false;
    if (!vec->items || cap != vec->capacity) {
        bool in_arena = false;
        auto* slots = static_cast<JsonNode**>(raw_alloc(arena, size_t(cap) * sizeof(JsonNode*), in_arena));
        if (!slots) return false;
        if (vec->count) std::memcpy(slots, vec->items, size_t(vec->count) * sizeof(JsonNode*));
        if (vec->items && !vec->items_in_arena) std::free(vec->items);
        vec->items = slots;
        vec->capacity = static_cast<uint32_t>(cap);
        vec->items_in_arena = in_arena;
    }
    std::memcpy(vec->items + vec->count, items, size_t(count) * sizeof(JsonNode*));
    vec->count = static_cast<uint32_t>(need);
    return true;
}

JsonNode* vector_get(const JsonVector* vec, int64_t n) {
    if (!vec || n < 0 || n >= vec->count) return nullptr;
    return vec->items[n];
}

int64_t vector_append(JsonVector* vec, JsonNode* node, JsonArena* arena) {
    if (!vec || !vector_reserve_one(vec, arena)) return -1;
    vec->items[vec->count] = node;
    return vec->count++;
}

int64_t vector_insert_at(JsonVector* vec, int64_t n, JsonNode* node, JsonArena* arena) {
    if (!vec || n < 0 || n > vec->count) return -1;
    if (!vector_reserve_one(vec, arena)) return -1;
    std::memmove(vec->items + n + 1, vec->items + n, (vec->count - n) * sizeof(JsonNode*));
    vec->items[n] = node;
    ++vec->count;
    return n;
}

bool vector_remove_at(JsonVector* vec, int64_t n) {
    if (!vec || n < 0 || n >= vec->count) return false;
    std::memmove(vec->items + n, vec->items + n + 1, (vec->count - n - 1) * sizeof(JsonNode*));
    vec->items[--vec->count] = nullptr;
    return true;
}

bool vector_remove_item(JsonVector* vec, JsonNode* node) {
    if (!vec) return false;
    for (uint32_t i = 0; i < vec->count; ++i) {
        if (vec->items[i] == node) return vector_remove_at(vec, i);
    }
    return false;
}

void vector_clear(JsonVector* vec) {
    if (vec) vec->count = 0;
}

void vector_free(JsonVector* vec) {
    if (!vec) return;
    vector_free_items(*vec);
    if (!vec->self_in_arena) std::free(vec);
}

// ---------------------------------------------------------------- map

JsonMap* map_create(JsonArena* arena, int32_t bucket_count, float load_factor) {
    if (bucket_count < 0 || !(load_factor > 0.0000001f)) return nullptr;
    if (bucket_count == 0) bucket_count = 1;
    bool self_arena = false;
    auto* m = static_cast<JsonMap*>(raw_alloc(arena, sizeof(JsonMap), self_arena));
    if (!m) return nullptr;
    m->buckets = nullptr;
    m->buckets_in_arena = false;
    m->bucket_count = static_cast<uint32_t>(bucket_count);
    m->entry_count = 0;
    m->threshold = static_cast<uint32_t>(static_cast<float>(bucket_count) * load_factor);
    m->load_factor = load_factor;
    m->self_in_arena = self_arena;
    if (!vector_init(m->entries, arena)) {
        if (!self_arena) std::free(m);
        return nullptr;
    }
    return m;
}

namespace {

inline uint32_t bucket_of(uint32_t hash, uint32_t count) { return (hash & 0x7fffffffu) % count; }

inline bool same_key(const JsonNode* n, std::u16string_view key, uint32_t hash) {
    if (!n->key) return false;
    const KeyHeader* h = n->key_header();
    return h->hash == hash && h->length == key.size() &&
           (n->key == key.data() || key.empty() ||
            std::memcmp(n->key, key.data(), key.size() * sizeof(char16_t)) == 0);
}

// The member with that key and, for a map with buckets, the node before it
// in its chain (nullptr when it heads the chain).
JsonNode* map_lookup(const JsonMap* map, std::u16string_view key, uint32_t hash, JsonNode** prev_out) {
    if (prev_out) *prev_out = nullptr;
    if (!map->buckets) {
        for (uint32_t i = 0; i < map->entries.count; ++i) {
            JsonNode* n = map->entries.items[i];
            if (same_key(n, key, hash)) return n;
        }
        return nullptr;
    }
    JsonNode* prev = nullptr;
    for (JsonNode* n = map->buckets[bucket_of(hash, map->bucket_count)]; n; prev = n, n = n->next) {
        if (same_key(n, key, hash)) {
            if (prev_out) *prev_out = prev;
            return n;
        }
    }
    return nullptr;
}

}  // namespace

void map_prefetch(const JsonMap* map, uint32_t hash) {
#if defined(TAVRO_JSON_SSE2)
    if (!map || !map->buckets) return;
    if (const JsonNode* head = map->buckets[bucket_of(hash, map->bucket_count)])
        _mm_prefetch(reinterpret_cast<const char*>(head), _MM_HINT_T0);
#else
    (void)map;
    (void)hash;
#endif
}

JsonNode* map_find_hashed(const JsonMap* map, std::u16string_view key, uint32_t hash) {
    return map ? map_lookup(map, key, hash, nullptr) : nullptr;
}

JsonNode* map_find(const JsonMap* map, std::u16string_view key) { return map_find_hashed(map, key, key_hash(key)); }

bool map_rehash(JsonMap* map, JsonArena* arena) {
    if (!map || map->bucket_count >= 0x3fffffff) return false;
    uint32_t count = map->bucket_count * 2 + 1;
    bool in_arena = false;
    auto* buckets = static_cast<JsonNode**>(raw_alloc(arena, size_t(count) * sizeof(JsonNode*), in_arena));
    if (!buckets) return false;
    std::memset(buckets, 0, size_t(count) * sizeof(JsonNode*));
    auto push = [&](JsonNode* n) {
        uint32_t b = bucket_of(n->hash(), count);
        n->next = buckets[b];
        buckets[b] = n;
    };
    if (map->buckets) {
        for (uint32_t b = 0; b < map->bucket_count; ++b) {
            for (JsonNode* n = map->buckets[b]; n;) {
                JsonNode* next = n->next;
                push(n);
                n = next;
            }
        }
        if (!map->buckets_in_arena) std::free(map->buckets);
    } else {
        for (uint32_t i = 0; i < map->entries.count; ++i) push(map->entries.items[i]);
    }
    map->buckets = buckets;
    map->buckets_in_arena = in_arena;
    map->bucket_count = count;
    map->threshold = static_cast<uint32_t>(static_cast<float>(count) * map->load_factor);
    return true;
}

int map_put(JsonMap* map, std::u16string_view key, uint32_t hash, JsonNode* node, JsonArena* arena,
            JsonNode** replaced, JsonArena* key_arena, char16_t* shared_key, bool new_key) {
    if (replaced) *replaced = nullptr;
    if (!map) return -1;
    JsonArena* text_arena = key_arena && node->arena == key_arena ? key_arena : nullptr;
    if (!text_arena) shared_key = nullptr;
    JsonNode* prev = nullptr;
    if (JsonNode* old = new_key ? nullptr : map_lookup(map, key, hash, &prev)) {
        // The new member takes the old one's place in its chain and in key
        // order; the old one leaves with its key.
        if (!set_node_key(node, text_arena, key, hash, shared_key)) return -1;
        if (map->buckets) {
            node->next = old->next;
            if (prev)
                prev->next = node;
            else
                map->buckets[bucket_of(hash, map->bucket_count)] = node;
        }
        for (uint32_t i = 0; i < map->entries.count; ++i) {
            if (map->entries.items[i] == old) {
                map->entries.items[i] = node;
                break;
            }
        }
        old->next = nullptr;
        old->parent = nullptr;
        drop_key(old);
        if (replaced) *replaced = old;
        return 1;
    }
    if (map->entry_count >= map->threshold) map_rehash(map, arena);
    if (!vector_reserve_one(&map->entries, arena)) return -1;
    if (!set_node_key(node, text_arena, key, hash, shared_key)) return -1;
    if (map->buckets) {
        uint32_t b = bucket_of(hash, map->bucket_count);
        node->next = map->buckets[b];
        map->buckets[b] = node;
    }
    map->entries.items[map->entries.count++] = node;
    ++map->entry_count;
    return 0;
}

bool map_remove_node(JsonMap* map, JsonNode* node) {
    if (!map || !node) return false;
    if (map->buckets) {
        // A member sits in the chain of its own hash, so only that one is searched.
        uint32_t b = bucket_of(node->hash(), map->bucket_count);
        JsonNode* prev = nullptr;
        JsonNode* n = map->buckets[b];
        for (; n && n != node; prev = n, n = n->next) {
        }
        if (!n) return false;
        if (prev)
            prev->next = n->next;
        else
            map->buckets[b] = n->next;
    } else if (!vector_remove_item(&map->entries, node)) {
        return false;
    } else {
        --map->entry_count;
        drop_key(node);
        return true;
    }
    node->next = nullptr;
    --map->entry_count;
    vector_remove_item(&map->entries, node);
    drop_key(node);
    return true;
}

bool map_append_pending(JsonMap* map, std::u16string_view key, uint32_t hash, JsonNode* node, JsonArena* arena,
                        JsonArena* key_arena, char16_t* shared_key) {
    if (!map) return false;
    JsonArena* text_arena = key_arena && node->arena == key_arena ? key_arena : nullptr;
    if (!text_arena) shared_key = nullptr;
    if (!vector_reserve_one(&map->entries, arena)) return false;
    if (!set_node_key(node, text_arena, key, hash, shared_key)) return false;
    map->entries.items[map->entries.count++] = node;
    return true;
}

namespace {

// The bucket count a map reaches when it grows one member at a time up to
// `members` members.
uint32_t grown_bucket_count(const JsonMap* map, uint32_t members) {
    uint32_t count = map->bucket_count;
    uint32_t threshold = map->threshold;
    while (members > threshold && count < 0x3fffffff) {
        count = count * 2 + 1;
        threshold = static_cast<uint32_t>(static_cast<float>(count) * map->load_factor);
    }
    return count;
}

// New buckets of `count` chains holding the first `members` entries.
bool set_buckets(JsonMap* map, JsonArena* arena, uint32_t count, uint32_t members) {
    bool in_arena = false;
    auto* buckets = static_cast<JsonNode**>(raw_alloc(arena, size_t(count) * sizeof(JsonNode*), in_arena));
    if (!buckets) return false;
    std::memset(buckets, 0, size_t(count) * sizeof(JsonNode*));
    for (uint32_t i = 0; i < members; ++i) {
        JsonNode* n = map->entries.items[i];
        uint32_t b = bucket_of(n->hash(), count);
        n->next = buckets[b];
        buckets[b] = n;
    }
    if (map->buckets && !map->buckets_in_arena) std::free(map->buckets);
    map->buckets = buckets;
    map->buckets_in_arena = in_arena;
    map->bucket_count = count;
    map->threshold = static_cast<uint32_t>(static_cast<float>(count) * map->load_factor);
    return true;
}

}  // namespace

bool map_index_pending(JsonMap* map, JsonArena* arena) {
    if (!map) return true;
    const uint32_t total = map->entries.count;
    const uint32_t first = map->entry_count;
    if (first >= total) return true;
    JsonNode** items = map->entries.items;
    uint32_t kept = first;  // items[0, kept) are indexed and distinct
    // `n` comes after the kept member `items[i]` of the same key: it takes
    // that place in key order, the earlier member leaves with its key.
    auto replace = [&](uint32_t i, JsonNode* n) {
        JsonNode* old = items[i];
        items[i] = n;
        old->next = nullptr;
        old->parent = nullptr;
        drop_key(old);
        release(old);
    };
    auto index_of = [&](const JsonNode* old) {
        uint32_t i = 0;
        while (items[i] != old) ++i;
        return i;
    };
    if (!map->buckets && total <= map->threshold) {
        // Small: the members are compared with the kept ones by hash first.
        for (uint32_t j = first; j < total; ++j) {
            JsonNode* n = items[j];
            uint32_t i = 0;
            while (i < kept && !same_key(items[i], n->key_view(), n->hash())) ++i;
            if (i < kept)
                replace(i, n);
            else
                items[kept++] = n;
        }
    } else {
        // Buckets for every pending member as if none repeated a key; the
        // rare object that does is given the buckets it would have grown
        // to one member at a time afterwards.
        const bool had_buckets = map->buckets != nullptr;
        const uint32_t first_count = map->bucket_count;
        const uint32_t first_threshold = map->threshold;
        uint32_t count = grown_bucket_count(map, total);
        if (!had_buckets || count != map->bucket_count) {
            if (!set_buckets(map, arena, count, first)) return false;
        }
        JsonNode** buckets = map->buckets;
        for (uint32_t j = first; j < total; ++j) {
            JsonNode* n = items[j];
            JsonNode** link = &buckets[bucket_of(n->hash(), count)];
            JsonNode* old = *link;
            while (old && !same_key(old, n->key_view(), n->hash())) {
                link = &old->next;
                old = old->next;
            }
            if (old) {
                n->next = old->next;
                *link = n;
                replace(index_of(old), n);
            } else {
                n->next = buckets[bucket_of(n->hash(), count)];
                buckets[bucket_of(n->hash(), count)] = n;
                items[kept++] = n;
            }
        }
        if (kept < total) {
            if (!had_buckets && kept <= first_threshold) {
                if (!map->buckets_in_arena) std::free(map->buckets);
                map->buckets = nullptr;
                map->buckets_in_arena = false;
                for (uint32_t i = 0; i < kept; ++i) items[i]->next = nullptr;
                map->bucket_count = first_count;
                map->threshold = first_threshold;
            } else {
                map->bucket_count = first_count;
                map->threshold = first_threshold;
                uint32_t fewer = grown_bucket_count(map, kept);
                map->bucket_count = count;
                map->threshold = static_cast<uint32_t>(static_cast<float>(count) * map->load_factor);
                // Out of memory keeps the larger buckets, which serve as well.
                if (fewer != count) set_buckets(map, arena, fewer, kept);
            }
        }
    }
    map->entries.count = kept;
    map->entry_count = kept;
    return true;
}

namespace {
void map_release_keys(JsonMap* map) {
    for (uint32_t i = 0; i < map->entries.count; ++i) {
        JsonNode* n = map->entries.items[i];
        drop_key(n);
        n->parent = nullptr;
        n->next = nullptr;
    }
}
}  // namespace

void map_clear(JsonMap* map) {
    if (!map) return;
    map_release_keys(map);
    map->entries.count = 0;
    if (map->buckets) std::memset(map->buckets, 0, map->bucket_count * sizeof(JsonNode*));
    map->entry_count = 0;
}

void map_free(JsonMap* map) {
    if (!map) return;
    map_release_keys(map);
    vector_free_items(map->entries);
    if (map->buckets && !map->buckets_in_arena) std::free(map->buckets);
    if (!map->self_in_arena) std::free(map);
}

// ---------------------------------------------------------------- nodes

// A parsed table of figures is mostly nodes: keep them at one cache line.
static_assert(sizeof(void*) != 8 || sizeof(JsonNode) == 64, "a JsonNode grew");

namespace {

JsonNode* alloc_node(JsonArena* arena, JsonType type) {
    void* raw = arena ? arena->alloc(sizeof(JsonNode)) : std::malloc(sizeof(JsonNode));
    if (!raw) return nullptr;
    if (arena) arena->count_node();
    auto* n = new (raw) JsonNode;
    n->refs.store(1, std::memory_order_relaxed);
    n->type = type;
    n->text_length = 0;
    n->key_origin = TEXT_HEAP;
    n->text_origin = TEXT_HEAP;
    n->flags = 0;
    n->arena = arena;
    n->key = nullptr;
    n->text = nullptr;
    n->value.i = 0;
    n->next = nullptr;
    n->parent = nullptr;
    return n;
}

// Releases of arena nodes are counted up and handed to their arena in one
// step, so taking a tree apart costs one atomic operation per arena rather
// than one per node.
struct ArenaReleases {
    JsonArena* arena = nullptr;
    int64_t count = 0;
    void add(JsonArena* a) {
        if (a != arena) {
            flush();
            arena = a;
        }
        ++count;
    }
    void flush() {
        if (arena && count) arena->release_nodes(count);
        arena = nullptr;
        count = 0;
    }
};

void free_node_block(JsonNode* n, ArenaReleases& releases) {
    drop_key(n);
    drop_node_text(n);
    JsonArena* arena = n->arena;
    n->~JsonNode();
    if (arena)
        releases.add(arena);
    else
        std::free(n);
}

// Drops one reference; true when it was the last. A holder of the only
// reference cannot race with anyone, so that case needs no atomic update.
inline bool drop_reference(JsonNode* n) {
    if (n->refs.load(std::memory_order_acquire) == 1) {
        n->refs.store(0, std::memory_order_relaxed);
        return true;
    }
    return n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// A scalar of an arena that owns nothing on the heap: its block, its key
// and its text all go with the arena, so taking it apart is only counting
// it. Most nodes of a parsed tree are such.
inline bool is_plain_arena_scalar(const JsonNode* n) {
    return n->arena && n->type != JSON_ARRAY && n->type != JSON_OBJECT && (!n->text || n->text_origin != TEXT_HEAP) &&
           (!n->key || n->key_origin != TEXT_HEAP);
}

// Nodes whose last reference went while their container was taken apart;
// linked through `next`, which a detached node no longer uses.
struct DyingList {
    JsonNode* head = nullptr;
    ArenaReleases& releases;
    // Arenas freed whole once the walk is done: their roots were dropped
    // without visiting what lies below them.
    JsonArena* whole[4] = {};
    size_t whole_count = 0;
    explicit DyingList(ArenaReleases& r) : releases(r) {}
    // The child is a root of an arena that may go whole (JsonArena::whole):
    // answers true when it was left to that (the container then forgets it).
    bool leave_to_arena(JsonNode* child) {
        if (!(child->flags & NODE_ARENA_ROOT) || !child->arena->whole()) return false;
        JsonArena* a = child->arena;
        for (size_t i = 0; i < whole_count; ++i) {
            if (whole[i] == a) return true;
        }
        if (whole_count == sizeof(whole) / sizeof(whole[0])) return false;
        whole[whole_count++] = a;
        return true;
    }
    void free_whole_arenas() {
        for (size_t i = 0; i < whole_count; ++i) whole[i]->destroy_unvisited();
        whole_count = 0;
    }
    void drop(JsonNode* child) {
        if (drop_reference(child)) {
            if (is_plain_arena_scalar(child)) {
                releases.add(child->arena);
                return;
            }
            child->next = head;
            head = child;
        }
    }
    // A member leaving its object: one held only by it dies, its key going
    // with its block; one held elsewhere too is detached (key and parent
    // cleared) before the container's reference goes, as that holder may
    // drop its own at any moment.
    void drop_member(JsonNode* child) {
        if (child->refs.load(std::memory_order_acquire) == 1) {
            child->refs.store(0, std::memory_order_relaxed);
            if (is_plain_arena_scalar(child)) {
                releases.add(child->arena);
                return;
            }
            child->next = head;
            head = child;
            return;
        }
        drop_key(child);
        child->parent = nullptr;
        child->next = nullptr;
        drop(child);
    }
};

// Frees what the value owns. Children are detached (parent and key
// cleared) before their container's reference goes, so survivors live on
// as keyless roots. With `keep`, a container keeps its emptied map or
// vector and scalars become zero.
// Taking a large container apart waits on memory for each child: the
// children a few places on are asked for ahead.
constexpr uint32_t kDropAhead = 8;
inline void prefetch_node(const JsonNode* n) {
#if defined(TAVRO_JSON_SSE2)
    _mm_prefetch(reinterpret_cast<const char*>(n), _MM_HINT_T0);
#else
    (void)n;
#endif
}

void drop_content(JsonNode* n, DyingList& dying, bool keep) {
    switch (n->type) {
        case JSON_OBJECT:
            if (JsonMap* m = n->value.map) {
                // Last to first, so the list hands the children back in
                    // document order, which is the order a parse laid them
                    // out in memory.
                JsonNode** items = m->entries.items;
                for (uint32_t i = m->entries.count; i-- > 0;) {
                    if (i >= kDropAhead) prefetch_node(items[i - kDropAhead]);
                    if (dying.leave_to_arena(items[i])) continue;
                    dying.drop_member(items[i]);
                }
                m->entries.count = 0;
                if (keep) {
                    map_clear(m);
                } else {
                    map_free(m);
                    n->value.map = nullptr;
                }
            }
            break;
        case JSON_ARRAY:
            if (JsonVector* v = n->value.vec) {
                JsonNode** items = v->items;
                for (uint32_t i = v->count; i-- > 0;) {
                    if (i >= kDropAhead) prefetch_node(items[i - kDropAhead]);
                    JsonNode* c = items[i];
                    if (dying.leave_to_arena(c)) continue;
                    // A plain scalar that dies here is only counted: its
                    // block is not written to, nor its parent cleared.
                    if (c->refs.load(std::memory_order_acquire) == 1 && is_plain_arena_scalar(c)) {
                        dying.releases.add(c->arena);
                        continue;
                    }
                    c->parent = nullptr;
                    dying.drop(c);
                }
                v->count = 0;
                if (!keep) {
                    vector_free(v);
                    n->value.vec = nullptr;
                }
            }
            break;
        default:
            n->value.i = 0;
            break;
    }
    drop_node_text(n);
}

void drain(DyingList& dying, ArenaReleases& releases) {
    while (JsonNode* d = dying.head) {
        dying.head = d->next;
        d->next = nullptr;
        drop_content(d, dying, false);
        free_node_block(d, releases);
    }
}

}  // namespace

namespace {
inline void mark_changed(const JsonNode* n) {
    if (n && n->arena) n->arena->mark_changed();
}
}  // namespace

int32_t add_ref(JsonNode* node) {
    mark_changed(node);
    return node->refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t release(JsonNode* node) {
    int32_t left = node->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left != 0) return left;
    detach_from_parent(node);
    ArenaReleases releases;
    DyingList dying(releases);
    drop_content(node, dying, false);
    free_node_block(node, releases);
    drain(dying, releases);
    releases.flush();
    dying.free_whole_arenas();
    return 0;
}

void destroy_content(JsonNode* node) {
    if (!node) return;
    mark_changed(node);
    ArenaReleases releases;
    DyingList dying(releases);
    drop_content(node, dying, false);
    drain(dying, releases);
    releases.flush();
    dying.free_whole_arenas();
}

void empty_content(JsonNode* node) {
    if (!node) return;
    mark_changed(node);
    ArenaReleases releases;
    DyingList dying(releases);
    drop_content(node, dying, true);
    drain(dying, releases);
    releases.flush();
    dying.free_whole_arenas();
}

JsonNode* new_object_node(JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_OBJECT);
    if (!n) return nullptr;
    n->value.map = map_create(arena);
    if (!n->value.map) {
        release(n);
        return nullptr;
    }
    return n;
}

JsonNode* new_array_node(JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_ARRAY);
    if (!n) return nullptr;
    n->value.vec = vector_create(arena);
    if (!n->value.vec) {
        release(n);
        return nullptr;
    }
    return n;
}

JsonNode* new_unfilled_array_node(JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_ARRAY);
    if (!n) return nullptr;
    bool self_arena = false;
    auto* v = static_cast<JsonVector*>(raw_alloc(arena, sizeof(JsonVector), self_arena));
    if (!v) {
        release(n);
        return nullptr;
    }
    *v = JsonVector{nullptr, 0, 0, false, self_arena};
    n->value.vec = v;
    return n;
}

JsonNode* new_null_node(JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_NULL);
    if (n) set_static_text(n, kNullText, 4);
    return n;
}

JsonNode* new_bool_node(bool flag, JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_BOOL);
    if (!n) return nullptr;
    n->value.b = flag ? 1 : 0;
    if (flag)
        set_static_text(n, kTrueText, 4);
    else
        set_static_text(n, kFalseText, 5);
    return n;
}

namespace {
JsonNode* node_with_text(JsonType type, std::u16string_view text, JsonArena* arena) {
    JsonNode* n = alloc_node(arena, type);
    if (n && !set_node_text(n, arena, text)) {
        release(n);
        return nullptr;
    }
    return n;
}
}  // namespace

JsonNode* new_string_node(std::u16string_view text, JsonArena* arena) {
    return node_with_text(JSON_STRING, text, arena);
}

JsonNode* new_string_node_escaped(std::u16string_view source, bool decode_u, JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_STRING);
    if (!n) return nullptr;
    bool in_arena = false;
    auto* text = static_cast<char16_t*>(raw_alloc(arena, (source.size() + 1) * sizeof(char16_t), in_arena));
    if (!text || source.size() >= 0x7fffffff) {
        if (text && !in_arena) std::free(text);
        release(n);
        return nullptr;
    }
    size_t len = unescape_json_copy(source.data(), source.size(), text, decode_u);
    text[len] = 0;
    n->text = text;
    n->text_length = static_cast<uint32_t>(len);
    n->text_origin = in_arena ? uint8_t(TEXT_ARENA) : uint8_t(TEXT_HEAP);
    return n;
}

JsonNode* new_float_node(double value, JsonArena* arena) {
    char16_t buf[40];
    size_t len = format_float_literal(value, buf);
    return new_float_node_literal(value, std::u16string_view(buf, len), arena);
}

JsonNode* new_integer_node(int64_t value, JsonArena* arena) {
    char16_t buf[24];
    size_t len = format_integer_literal(value, buf);
    return new_integer_node_literal(value, std::u16string_view(buf, len), arena);
}

JsonNode* new_float_node_literal(double value, std::u16string_view literal, JsonArena* arena) {
    JsonNode* n = node_with_text(JSON_FLOAT, literal, arena);
    if (n) n->value.f = value;
    return n;
}

JsonNode* new_integer_node_literal(int64_t value, std::u16string_view literal, JsonArena* arena) {
    JsonNode* n = node_with_text(JSON_INTEGER, literal, arena);
    if (n) n->value.i = value;
    return n;
}

JsonNode* new_plain_integer_node(int64_t value, uint32_t shape, JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_INTEGER);
    if (!n) return nullptr;
    n->value.i = value;
    n->text_origin = TEXT_SHAPED;
    n->text_length = shape;
    return n;
}

JsonNode* new_plain_float_node(double value, uint32_t shape, JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_FLOAT);
    if (!n) return nullptr;
    n->value.f = value;
    n->text_origin = TEXT_SHAPED;
    n->text_length = shape;
    return n;
}

std::u16string_view JsonNode::shaped_literal(char16_t* buf) const {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const uint32_t int_digits = text_length & 31, frac_digits = (text_length >> 5) & 31;
    const bool negative = (text_length >> 10) & 1;
    if (!buf || (type != JSON_INTEGER && type != JSON_FLOAT) || int_digits + frac_digits > 32 || frac_digits > 15)
        return {};
    // The digits as one integer: the float is that integer over 10^frac
    // (correctly rounded), and below 2^50 the product rounds back to it.
    uint64_t m;
    if (type == JSON_INTEGER) {
        m = value.i < 0 ? 0 - static_cast<uint64_t>(value.i) : static_cast<uint64_t>(value.i);
    } else {
        m = static_cast<uint64_t>(std::llround(std::fabs(value.f) * kPow10[frac_digits]));
    }
    size_t len = 0;
    if (negative) buf[len++] = u'-';
    char16_t digits[32];
    const uint32_t width = int_digits + frac_digits;
    for (uint32_t k = width; k-- > 0;) {
        digits[k] = static_cast<char16_t>(u'0' + m % 10);
        m /= 10;
    }
    for (uint32_t k = 0; k < int_digits; ++k) buf[len++] = digits[k];
    if (frac_digits) {
        buf[len++] = u'.';
        for (uint32_t k = int_digits; k < width; ++k) buf[len++] = digits[k];
    }
    return std::u16string_view(buf, len);
}

JsonNode* new_raw_node(std::u16string_view text, JsonArena* arena) { return node_with_text(JSON_RAW, text, arena); }

namespace {
JsonArena* own_arena(const JsonNode* node, JsonArena* arena) { return arena && node->arena == arena ? arena : nullptr; }
}  // namespace

bool set_null_value(JsonNode* node) {
    if (!node) return false;
    mark_changed(node);
    destroy_content(node);
    node->type = JSON_NULL;
    node->value.i = 0;
    set_static_text(node, kNullText, 4);
    return true;
}

bool set_bool_value(JsonNode* node, bool flag) {
    if (!node) return false;
    mark_changed(node);
    destroy_content(node);
    node->type = JSON_BOOL;
    node->value.i = 0;
    node->value.b = flag ? 1 : 0;
    if (flag)
        set_static_text(node, kTrueText, 4);
    else
        set_static_text(node, kFalseText, 5);
    return true;
}

bool set_string_value(JsonNode* node, std::u16string_view text, JsonArena* arena) {
    if (!node) return false;
    mark_changed(node);
    destroy_content(node);
    node->type = JSON_STRING;
    // Out of memory leaves an empty string rather than a broken node.
    set_node_text(node, own_arena(node, arena), text);
    return true;
}

bool set_float_value(JsonNode* node, double value, JsonArena* arena) {
    if (!node) return false;
    mark_changed(node);
    destroy_content(node);
    node->type = JSON_FLOAT;
    node->value.f = value;
    char16_t buf[40];
    size_t len = format_float_literal(value, buf);
    set_node_text(node, own_arena(node, arena), std::u16string_view(buf, len));
    return true;
}

bool set_integer_value(JsonNode* node, int64_t value, JsonArena* arena) {
    if (!node) return false;
    mark_changed(node);
    destroy_content(node);
    node->type = JSON_INTEGER;
    node->value.i = value;
    char16_t buf[24];
    size_t len = format_integer_literal(value, buf);
    set_node_text(node, own_arena(node, arena), std::u16string_view(buf, len));
    return true;
}

bool set_raw_value(JsonNode* node, std::u16string_view text, JsonArena* arena) {
    if (!node) return false;
    mark_changed(node);
    destroy_content(node);
    node->type = JSON_RAW;
    node->value.i = 0;
    set_node_text(node, own_arena(node, arena), text);
    return true;
}

bool set_literal(JsonNode* node, std::u16string_view text, JsonArena* arena) {
    if (!node) return false;
    mark_changed(node);
    if (node->type == JSON_STRING) return true;
    drop_node_text(node);
    set_node_text(node, own_arena(node, arena), text);
    return true;
}

bool to_array(JsonNode* node, JsonArena* arena) {
    if (!node) return false;
    mark_changed(node);
    if (node->type == JSON_ARRAY && node->value.vec) return true;
    destroy_content(node);
    node->type = JSON_ARRAY;
    node->value.vec = vector_create(own_arena(node, arena));
    return true;
}

bool to_object(JsonNode* node, JsonArena* arena) {
    if (!node) return false;
    mark_changed(node);
    if (node->type == JSON_OBJECT && node->value.map) return true;
    destroy_content(node);
    node->type = JSON_OBJECT;
    node->value.map = map_create(own_arena(node, arena));
    return true;
}

bool append_child(JsonNode* container, JsonNode* child, JsonArena* arena) {
    if (!container || !child) return false;
    to_array(container, arena);
    if (!container->value.vec) return false;
    child->parent = container;
    return vector_append(container->value.vec, child, own_arena(container, arena)) >= 0;
}

bool set_member_node_hashed(JsonNode* container, std::u16string_view key, uint32_t hash, JsonNode* child,
                            JsonArena* arena, char16_t* shared_key, bool new_key) {
    if (!container || !child) return false;
    to_object(container, arena);
    JsonMap* m = container->value.map;
    if (!m) return false;
    child->parent = container;
    JsonNode* replaced = nullptr;
    // The map grows in the container's arena, the key goes to the member's.
    int r = map_put(m, key, hash, child, own_arena(container, arena), &replaced, own_arena(child, arena), shared_key,
                    new_key);
    if (r < 0) return false;
    if (replaced) release(replaced);
    return true;
}

bool set_member_node(JsonNode* container, std::u16string_view key, JsonNode* child, JsonArena* arena) {
    return set_member_node_hashed(container, key, key_hash(key), child, arena);
}

void detach_from_parent(JsonNode* node) {
    if (!node || !node->parent) return;
    JsonNode* p = node->parent;
    if (p->type == JSON_ARRAY)
        vector_remove_item(p->value.vec, node);
    else if (p->type == JSON_OBJECT)
        map_remove_node(p->value.map, node);
    drop_key(node);
    node->next = nullptr;
    node->parent = nullptr;
}

uint32_t child_count(const JsonNode* node) {
    if (!node) return 0;
    if (node->type == JSON_OBJECT && node->value.map) return node->value.map->entries.count;
    if (node->type == JSON_ARRAY && node->value.vec) return node->value.vec->count;
    return 0;
}

JsonNode* child_at(const JsonNode* node, int64_t n) {
    if (!node) return nullptr;
    if (node->type == JSON_OBJECT && node->value.map) return vector_get(&node->value.map->entries, n);
    if (node->type == JSON_ARRAY) return vector_get(node->value.vec, n);
    return nullptr;
}

// ---------------------------------------------------------------- deep copy

namespace {

// A number with the literal it has: the text it was read as (1.20 stays
// 1.20, 1e2 stays 1e2), or the shape that rebuilds it. Only a number whose
// literal was dropped (emptied) gets one made from its value.
JsonNode* copy_number(const JsonNode* n) {
    if (n->text_origin == TEXT_SHAPED && !n->text)
        return n->type == JSON_FLOAT ? new_plain_float_node(n->value.f, n->text_length, nullptr)
                                     : new_plain_integer_node(n->value.i, n->text_length, nullptr);
    if (n->text) {
        const std::u16string_view literal(n->text, n->text_length);
        return n->type == JSON_FLOAT ? new_float_node_literal(n->value.f, literal, nullptr)
                                     : new_integer_node_literal(n->value.i, literal, nullptr);
    }
    return n->type == JSON_FLOAT ? new_float_node(n->value.f) : new_integer_node(n->value.i);
}

// A copy of the node alone: scalars whole, containers empty.
JsonNode* copy_shallow(const JsonNode* n) {
    switch (n->type) {
        case JSON_NULL: return new_null_node();
        case JSON_FLOAT:
        case JSON_INTEGER: return copy_number(n);
        case JSON_BOOL: return new_bool_node(n->value.b != 0);
        case JSON_STRING: return new_string_node(n->string_view());
        case JSON_ARRAY: return new_array_node();
        case JSON_OBJECT: return new_object_node();
        // A raw value whose literal was dropped stays without one (the
        // writer prints such a value as null).
        case JSON_RAW: return n->text ? new_raw_node(n->literal_view(nullptr)) : alloc_node(nullptr, JSON_RAW);
        default: return nullptr;
    }
}

}  // namespace

JsonNode* deep_copy_node(const JsonNode* node) {
    if (!node) return nullptr;
    JsonNode* root = copy_shallow(node);
    if (!root) return nullptr;
    struct Frame {
        const JsonNode* from;
        JsonNode* to;
        uint32_t next;
    };
    try {
        std::vector<Frame> stack;
        if (child_count(node)) stack.push_back({node, root, 0});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next >= child_count(f.from)) {
                stack.pop_back();
                continue;
            }
            const JsonNode* c = child_at(f.from, f.next++);
            JsonNode* copy = copy_shallow(c);
            if (!copy) continue;
            JsonNode* to = f.to;
            bool stored = f.from->type == JSON_OBJECT ? set_member_node_hashed(to, c->key_view(), c->hash(), copy, nullptr)
                                                       : append_child(to, copy);
            if (!stored) {
                release(copy);
                continue;
            }
            if (child_count(c)) stack.push_back({c, copy, 0});
        }
    } catch (const std::bad_alloc&) {
        release(root);
        return nullptr;
    }
    return root;
}

}  // namespace json
