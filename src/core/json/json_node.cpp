#include "core/json/json_node.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace json {

// ---------------------------------------------------------------- arena

namespace {
constexpr int64_t kArenaBias = int64_t(1) << 60;
constexpr size_t kMinChunk = 4096;
constexpr size_t kMaxChunk = size_t(8) << 20;
}  // namespace

JsonArena* JsonArena::create(size_t text_length) {
    auto* raw = std::malloc(sizeof(JsonArena));
    if (!raw) return nullptr;
    auto* a = new (raw) JsonArena();
    a->live_.store(kArenaBias, std::memory_order_relaxed);
    // A parsed tree needs roughly four bytes per character of text.
    size_t first = text_length * 4;
    if (first < kMinChunk) first = kMinChunk;
    if (first > kMaxChunk) first = kMaxChunk;
    a->next_chunk_ = first;
    return a;
}

JsonArena::~JsonArena() {
    while (chunks_) {
        Chunk* prev = chunks_->prev;
        std::free(chunks_);
        chunks_ = prev;
    }
}

bool JsonArena::grow(size_t bytes) {
    size_t size = next_chunk_;
    if (size < bytes + sizeof(Chunk) + 16) size = bytes + sizeof(Chunk) + 16;
    auto* c = static_cast<Chunk*>(std::malloc(size));
    if (!c) return false;
    c->prev = chunks_;
    c->size = size;
    chunks_ = c;
    reserved_ += size;
    cur_ = reinterpret_cast<char*>(c) + ((sizeof(Chunk) + 15) & ~size_t(15));
    end_ = reinterpret_cast<char*>(c) + size;
    if (next_chunk_ < kMaxChunk) next_chunk_ *= 2;
    return true;
}

void* JsonArena::alloc(size_t bytes) {
    bytes = (bytes + 7) & ~size_t(7);
    if (static_cast<size_t>(end_ - cur_) < bytes) {
        if (!grow(bytes)) return nullptr;
    }
    void* p = cur_;
    cur_ += bytes;
    return p;
}

void JsonArena::release_node() {
    if (live_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        this->~JsonArena();
        std::free(this);
    }
}

void JsonArena::seal() {
    int64_t add = pending_ - kArenaBias;
    pending_ = 0;
    if (live_.fetch_add(add, std::memory_order_acq_rel) + add == 0) {
        this->~JsonArena();
        std::free(this);
    }
}

// ---------------------------------------------------------------- texts

namespace {

const char16_t kNullText[] = u"null";
const char16_t kTrueText[] = u"true";
const char16_t kFalseText[] = u"false";

JsonText static_text(const char16_t* s, uint32_t n) { return JsonText{const_cast<char16_t*>(s), n, TEXT_STATIC}; }

void* raw_alloc(JsonArena* arena, size_t bytes, bool& in_arena) {
    in_arena = arena != nullptr;
    return arena ? arena->alloc(bytes) : std::malloc(bytes);
}

void* raw_alloc_zeroed(JsonArena* arena, size_t bytes, bool& in_arena) {
    if (!arena) {
        in_arena = false;
        return std::calloc(1, bytes);
    }
    void* p = raw_alloc(arena, bytes, in_arena);
    if (p) std::memset(p, 0, bytes);
    return p;
}

}  // namespace

bool make_text(JsonText& out, JsonArena* arena, std::u16string_view text) {
    out = JsonText{nullptr, 0, TEXT_HEAP};
    if (text.size() >= 0x7fffffff) return false;
    bool in_arena = false;
    auto* p = static_cast<char16_t*>(raw_alloc(arena, (text.size() + 1) * sizeof(char16_t), in_arena));
    if (!p) return false;
    if (!text.empty()) std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
    p[text.size()] = 0;
    out = JsonText{p, static_cast<uint32_t>(text.size()), in_arena ? uint8_t(TEXT_ARENA) : uint8_t(TEXT_HEAP)};
    return true;
}

void free_text(JsonText& text) {
    if (text.data && text.origin == TEXT_HEAP) std::free(text.data);
    text = JsonText{nullptr, 0, TEXT_HEAP};
}

std::u16string_view text_view(const JsonText& text) { return text.view(); }

size_t format_float_literal(double value, char16_t* out) {
    if (!std::isfinite(value)) {
        std::memcpy(out, kNullText, sizeof(kNullText));
        return 4;
    }
    char buf[40];
    int n = std::snprintf(buf, sizeof(buf), "%.13g", value);
    if (n <= 0 || n >= static_cast<int>(sizeof(buf))) n = 0;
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

uint32_t key_hash(std::u16string_view key) {
    // The bytes of the little-endian text from the last to the first.
    uint32_t h = 0;
    for (size_t i = key.size(); i-- > 0;) {
        uint32_t c = key[i];
        h = h * 31 + (c >> 8);
        h = h * 31 + (c & 0xff);
    }
    return h;
}

// ---------------------------------------------------------------- vector

JsonVector* vector_create(JsonArena* arena) {
    bool self_arena = false;
    auto* v = static_cast<JsonVector*>(raw_alloc(arena, sizeof(JsonVector), self_arena));
    if (!v) return nullptr;
    bool items_arena = false;
    auto* items = static_cast<JsonNode**>(raw_alloc_zeroed(arena, 8 * sizeof(JsonNode*), items_arena));
    if (!items) {
        if (!self_arena) std::free(v);
        return nullptr;
    }
    *v = JsonVector{items, 0, 8, items_arena, self_arena};
    return v;
}

namespace {

bool vector_init_inline(JsonVector& v, JsonArena* arena) {
    bool items_arena = false;
    auto* items = static_cast<JsonNode**>(raw_alloc_zeroed(arena, 8 * sizeof(JsonNode*), items_arena));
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
    uint32_t cap = v->capacity * 2 + 1;
    bool in_arena = false;
    auto* items = static_cast<JsonNode**>(raw_alloc(arena, size_t(cap) * sizeof(JsonNode*), in_arena));
    if (!items) return false;
    if (v->count) std::memcpy(items, v->items, v->count * sizeof(JsonNode*));
    std::memset(items + v->count, 0, (cap - v->count) * sizeof(JsonNode*));
    if (v->items && !v->items_in_arena) std::free(v->items);
    v->items = items;
    v->capacity = cap;
    v->items_in_arena = in_arena;
    return true;
}

}  // namespace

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
    if (!vec) return;
    if (vec->items) std::memset(vec->items, 0, vec->capacity * sizeof(JsonNode*));
    vec->count = 0;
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
    bool buckets_arena = false;
    auto* buckets =
        static_cast<JsonNode**>(raw_alloc_zeroed(arena, size_t(bucket_count) * sizeof(JsonNode*), buckets_arena));
    if (!buckets) {
        if (!self_arena) std::free(m);
        return nullptr;
    }
    m->buckets = buckets;
    m->bucket_count = static_cast<uint32_t>(bucket_count);
    m->entry_count = 0;
    m->threshold = static_cast<uint32_t>(static_cast<float>(bucket_count) * load_factor);
    m->load_factor = load_factor;
    m->buckets_in_arena = buckets_arena;
    m->self_in_arena = self_arena;
    if (!vector_init_inline(m->entries, arena)) {
        if (!buckets_arena) std::free(buckets);
        if (!self_arena) std::free(m);
        return nullptr;
    }
    return m;
}

namespace {
inline uint32_t bucket_of(uint32_t hash, uint32_t count) { return (hash & 0x7fffffffu) % count; }
inline bool same_key(const JsonNode* n, std::u16string_view key, uint32_t hash) {
    return n->key_hash == hash && n->key.length == key.size() &&
           (key.empty() || std::memcmp(n->key.data, key.data(), key.size() * sizeof(char16_t)) == 0);
}
}  // namespace

JsonNode* map_find_hashed(const JsonMap* map, std::u16string_view key, uint32_t hash) {
    if (!map) return nullptr;
    for (JsonNode* n = map->buckets[bucket_of(hash, map->bucket_count)]; n; n = n->next) {
        if (same_key(n, key, hash)) return n;
    }
    return nullptr;
}

JsonNode* map_find(const JsonMap* map, std::u16string_view key) { return map_find_hashed(map, key, key_hash(key)); }

bool map_rehash(JsonMap* map, JsonArena* arena) {
    if (!map || map->bucket_count >= 0x3fffffff) return false;
    uint32_t count = map->bucket_count * 2 + 1;
    bool in_arena = false;
    auto* buckets = static_cast<JsonNode**>(raw_alloc_zeroed(arena, size_t(count) * sizeof(JsonNode*), in_arena));
    if (!buckets) return false;
    for (uint32_t b = 0; b < map->bucket_count; ++b) {
        JsonNode* n = map->buckets[b];
        while (n) {
            JsonNode* next = n->next;
            uint32_t nb = bucket_of(n->key_hash, count);
            n->next = buckets[nb];
            buckets[nb] = n;
            n = next;
        }
    }
    if (!map->buckets_in_arena) std::free(map->buckets);
    map->buckets = buckets;
    map->buckets_in_arena = in_arena;
    map->bucket_count = count;
    map->threshold = static_cast<uint32_t>(static_cast<float>(count) * map->load_factor);
    return true;
}

int map_put(JsonMap* map, std::u16string_view key, uint32_t hash, JsonNode* node, JsonArena* arena,
            JsonNode** replaced) {
    if (replaced) *replaced = nullptr;
    if (!map) return -1;
    JsonArena* src = node->arena == arena ? arena : nullptr;
    uint32_t b = bucket_of(hash, map->bucket_count);
    JsonNode* prev = nullptr;
    for (JsonNode* n = map->buckets[b]; n; prev = n, n = n->next) {
        if (!same_key(n, key, hash)) continue;
        // The new member takes the old one's place in its chain and in key
        // order; the old one leaves with its key.
        JsonText k;
        if (!make_text(k, src, key)) return -1;
        node->key = k;
        node->key_hash = hash;
        node->next = n->next;
        if (prev)
            prev->next = node;
        else
            map->buckets[b] = node;
        for (uint32_t i = 0; i < map->entries.count; ++i) {
            if (map->entries.items[i] == n) {
                map->entries.items[i] = node;
                break;
            }
        }
        n->next = nullptr;
        n->parent = nullptr;
        free_text(n->key);
        if (replaced) *replaced = n;
        return 1;
    }
    if (map->entry_count >= map->threshold) {
        map_rehash(map, arena == nullptr ? nullptr : (map->buckets_in_arena ? arena : nullptr));
        b = bucket_of(hash, map->bucket_count);
    }
    if (!vector_reserve_one(&map->entries, map->entries.items_in_arena ? arena : nullptr)) return -1;
    JsonText k;
    if (!make_text(k, src, key)) return -1;
    node->key = k;
    node->key_hash = hash;
    node->next = map->buckets[b];
    map->buckets[b] = node;
    map->entries.items[map->entries.count++] = node;
    ++map->entry_count;
    return 0;
}

bool map_remove_node(JsonMap* map, JsonNode* node) {
    if (!map || !node) return false;
    // A member sits in the chain of its own hash, so only that one is searched.
    uint32_t b = bucket_of(node->key_hash, map->bucket_count);
    JsonNode* prev = nullptr;
    for (JsonNode* n = map->buckets[b]; n; prev = n, n = n->next) {
        if (n != node) continue;
        if (prev)
            prev->next = n->next;
        else
            map->buckets[b] = n->next;
        n->next = nullptr;
        --map->entry_count;
        vector_remove_item(&map->entries, n);
        free_text(n->key);
        return true;
    }
    return false;
}

void map_clear(JsonMap* map) {
    if (!map) return;
    for (uint32_t i = 0; i < map->entries.count; ++i) {
        JsonNode* n = map->entries.items[i];
        free_text(n->key);
        n->parent = nullptr;
        n->next = nullptr;
    }
    vector_clear(&map->entries);
    std::memset(map->buckets, 0, map->bucket_count * sizeof(JsonNode*));
    map->entry_count = 0;
}

void map_free(JsonMap* map) {
    if (!map) return;
    for (uint32_t i = 0; i < map->entries.count; ++i) {
        JsonNode* n = map->entries.items[i];
        free_text(n->key);
        n->parent = nullptr;
        n->next = nullptr;
    }
    vector_free_items(map->entries);
    if (!map->buckets_in_arena) std::free(map->buckets);
    if (!map->self_in_arena) std::free(map);
}

// ---------------------------------------------------------------- nodes

namespace {

JsonNode* alloc_node(JsonArena* arena, JsonType type) {
    void* raw = arena ? arena->alloc(sizeof(JsonNode)) : std::malloc(sizeof(JsonNode));
    if (!raw) return nullptr;
    if (arena) arena->count_node();
    auto* n = new (raw) JsonNode;
    n->refs.store(1, std::memory_order_relaxed);
    n->type = type;
    n->key_hash = 0;
    n->arena = arena;
    n->key = JsonText{nullptr, 0, TEXT_HEAP};
    n->value.i = 0;
    n->next = nullptr;
    n->parent = nullptr;
    n->literal = JsonText{nullptr, 0, TEXT_HEAP};
    return n;
}

void free_node_block(JsonNode* n) {
    free_text(n->key);
    free_text(n->literal);
    JsonArena* arena = n->arena;
    n->~JsonNode();
    if (arena)
        arena->release_node();
    else
        std::free(n);
}

// Nodes whose last reference went while their container was taken apart;
// linked through `next`, which a detached node no longer uses.
struct DyingList {
    JsonNode* head = nullptr;
    void drop_reference(JsonNode* child) {
        if (child->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            child->next = head;
            head = child;
        }
    }
};

// Frees what the value owns. Children are detached (parent and key
// cleared) before their container's reference goes, so survivors live on
// as keyless roots. With `keep`, a container keeps its emptied map or
// vector and scalars become zero.
void drop_content(JsonNode* n, DyingList& dying, bool keep) {
    switch (n->type) {
        case JSON_STRING:
            free_text(n->value.s);
            n->value.s = JsonText{nullptr, 0, TEXT_HEAP};
            break;
        case JSON_OBJECT:
            if (JsonMap* m = n->value.map) {
                for (uint32_t i = 0; i < m->entries.count; ++i) {
                    JsonNode* c = m->entries.items[i];
                    free_text(c->key);
                    c->parent = nullptr;
                    c->next = nullptr;
                    dying.drop_reference(c);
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
                for (uint32_t i = 0; i < v->count; ++i) {
                    JsonNode* c = v->items[i];
                    c->parent = nullptr;
                    dying.drop_reference(c);
                }
                v->count = 0;
                if (keep) {
                    vector_clear(v);
                } else {
                    vector_free(v);
                    n->value.vec = nullptr;
                }
            }
            break;
        default:
            n->value.i = 0;
            break;
    }
    free_text(n->literal);
}

void drain(DyingList& dying) {
    while (JsonNode* d = dying.head) {
        dying.head = d->next;
        d->next = nullptr;
        drop_content(d, dying, false);
        free_node_block(d);
    }
}

}  // namespace

int32_t add_ref(JsonNode* node) { return node->refs.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t release(JsonNode* node) {
    int32_t left = node->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left != 0) return left;
    detach_from_parent(node);
    DyingList dying;
    drop_content(node, dying, false);
    free_node_block(node);
    drain(dying);
    return 0;
}

void destroy_content(JsonNode* node) {
    if (!node) return;
    DyingList dying;
    drop_content(node, dying, false);
    drain(dying);
}

void empty_content(JsonNode* node) {
    if (!node) return;
    DyingList dying;
    drop_content(node, dying, true);
    drain(dying);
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

JsonNode* new_null_node(JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_NULL);
    if (n) n->literal = static_text(kNullText, 4);
    return n;
}

JsonNode* new_bool_node(bool flag, JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_BOOL);
    if (!n) return nullptr;
    n->value.b = flag ? 1 : 0;
    n->literal = flag ? static_text(kTrueText, 4) : static_text(kFalseText, 5);
    return n;
}

JsonNode* new_string_node(std::u16string_view text, JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_STRING);
    if (!n) return nullptr;
    if (!make_text(n->value.s, arena, text)) {
        release(n);
        return nullptr;
    }
    return n;
}

JsonNode* new_float_node(double value, JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_FLOAT);
    if (!n) return nullptr;
    n->value.f = value;
    char16_t buf[40];
    size_t len = format_float_literal(value, buf);
    if (!make_text(n->literal, arena, std::u16string_view(buf, len))) {
        release(n);
        return nullptr;
    }
    return n;
}

JsonNode* new_integer_node(int64_t value, JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_INTEGER);
    if (!n) return nullptr;
    n->value.i = value;
    char16_t buf[24];
    size_t len = format_integer_literal(value, buf);
    if (!make_text(n->literal, arena, std::u16string_view(buf, len))) {
        release(n);
        return nullptr;
    }
    return n;
}

JsonNode* new_raw_node(std::u16string_view text, JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_RAW);
    if (!n) return nullptr;
    if (!make_text(n->literal, arena, text)) {
        release(n);
        return nullptr;
    }
    return n;
}

JsonNode* new_float_node_literal(double value, std::u16string_view literal, JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_FLOAT);
    if (!n) return nullptr;
    n->value.f = value;
    if (!make_text(n->literal, arena, literal)) {
        release(n);
        return nullptr;
    }
    return n;
}

JsonNode* new_integer_node_literal(int64_t value, std::u16string_view literal, JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_INTEGER);
    if (!n) return nullptr;
    n->value.i = value;
    if (!make_text(n->literal, arena, literal)) {
        release(n);
        return nullptr;
    }
    return n;
}

namespace {
JsonArena* own_arena(const JsonNode* node, JsonArena* arena) { return arena && node->arena == arena ? arena : nullptr; }
}  // namespace

bool set_null_value(JsonNode* node) {
    if (!node) return false;
    destroy_content(node);
    node->type = JSON_NULL;
    node->value.i = 0;
    node->literal = static_text(kNullText, 4);
    return true;
}

bool set_bool_value(JsonNode* node, bool flag) {
    if (!node) return false;
    destroy_content(node);
    node->type = JSON_BOOL;
    node->value.i = 0;
    node->value.b = flag ? 1 : 0;
    node->literal = flag ? static_text(kTrueText, 4) : static_text(kFalseText, 5);
    return true;
}

bool set_string_value(JsonNode* node, std::u16string_view text, JsonArena* arena) {
    if (!node) return false;
    destroy_content(node);
    node->type = JSON_STRING;
    // Out of memory leaves an empty string rather than a broken node.
    make_text(node->value.s, own_arena(node, arena), text);
    return true;
}

bool set_float_value(JsonNode* node, double value, JsonArena* arena) {
    if (!node) return false;
    destroy_content(node);
    node->type = JSON_FLOAT;
    node->value.f = value;
    char16_t buf[40];
    size_t len = format_float_literal(value, buf);
    make_text(node->literal, own_arena(node, arena), std::u16string_view(buf, len));
    return true;
}

bool set_integer_value(JsonNode* node, int64_t value, JsonArena* arena) {
    if (!node) return false;
    destroy_content(node);
    node->type = JSON_INTEGER;
    node->value.i = value;
    char16_t buf[24];
    size_t len = format_integer_literal(value, buf);
    make_text(node->literal, own_arena(node, arena), std::u16string_view(buf, len));
    return true;
}

bool set_raw_value(JsonNode* node, std::u16string_view text, JsonArena* arena) {
    if (!node) return false;
    destroy_content(node);
    node->type = JSON_RAW;
    node->value.i = 0;
    make_text(node->literal, own_arena(node, arena), text);
    return true;
}

bool set_literal(JsonNode* node, std::u16string_view text, JsonArena* arena) {
    if (!node) return false;
    free_text(node->literal);
    make_text(node->literal, own_arena(node, arena), text);
    return true;
}

bool to_array(JsonNode* node, JsonArena* arena) {
    if (!node) return false;
    if (node->type == JSON_ARRAY && node->value.vec) return true;
    destroy_content(node);
    node->type = JSON_ARRAY;
    node->value.vec = vector_create(own_arena(node, arena));
    return true;
}

bool to_object(JsonNode* node, JsonArena* arena) {
    if (!node) return false;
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
    JsonVector* v = container->value.vec;
    return vector_append(v, child, own_arena(container, arena) && v->items_in_arena ? arena : nullptr) >= 0;
}

bool set_member_node_hashed(JsonNode* container, std::u16string_view key, uint32_t hash, JsonNode* child,
                            JsonArena* arena) {
    if (!container || !child) return false;
    to_object(container, arena);
    JsonMap* m = container->value.map;
    if (!m) return false;
    child->parent = container;
    JsonNode* replaced = nullptr;
    int r = map_put(m, key, hash, child, own_arena(container, arena) ? arena : nullptr, &replaced);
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
    free_text(node->key);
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

// A copy of the node alone: scalars whole, containers empty.
JsonNode* copy_shallow(const JsonNode* n) {
    switch (n->type) {
        case JSON_NULL: return new_null_node();
        case JSON_FLOAT: return new_float_node(n->value.f);
        case JSON_INTEGER: return new_integer_node(n->value.i);
        case JSON_BOOL: return new_bool_node(n->value.b != 0);
        case JSON_STRING: return new_string_node(n->value.s.view());
        case JSON_ARRAY: return new_array_node();
        case JSON_OBJECT: return new_object_node();
        case JSON_RAW: return new_raw_node(n->literal.view());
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
            bool stored = f.from->type == JSON_OBJECT ? set_member_node_hashed(to, c->key.view(), c->key_hash, copy, nullptr)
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
