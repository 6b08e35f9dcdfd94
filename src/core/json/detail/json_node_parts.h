// What the parts of the value tree share inside the engine: where a
// text, slot array or node block comes from (the parse's arena or the
// heap), how a node's key and text are set and given back, and how a
// vector makes room for one more item. The parse calls these for every
// member and value it reads, so they are defined here, in line, in each
// part that uses them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/json/detail/json_node.h"

namespace json {

inline constexpr char16_t kNullText[] = u"null";
inline constexpr char16_t kTrueText[] = u"true";
inline constexpr char16_t kFalseText[] = u"false";

inline void* raw_alloc(JsonArena* arena, size_t bytes, bool& in_arena) {
    in_arena = arena != nullptr;
    return arena ? arena->alloc(bytes) : std::malloc(bytes);
}

inline void drop_text(char16_t*& data, uint32_t& length, uint8_t& origin) {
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

inline void set_static_text(JsonNode* n, const char16_t* s, uint32_t len) {
    n->text = const_cast<char16_t*>(s);
    n->text_length = len;
    n->text_origin = TEXT_STATIC;
}

// Out of memory leaves no text rather than a broken node.
inline bool set_node_text(JsonNode* n, JsonArena* arena, std::u16string_view t) {
    n->text = copy_text(arena, t, n->text_origin);
    n->text_length = n->text ? static_cast<uint32_t>(t.size()) : 0;
    return n->text != nullptr;
}

// `shared`: a copy_key of the same key (and hash) in `arena`.
inline bool set_node_key(JsonNode* n, JsonArena* arena, std::u16string_view k, uint32_t hash, char16_t* shared) {
    if (shared) {
        n->key = shared;
        n->key_origin = TEXT_ARENA;
    } else {
        n->key = copy_key(arena, k, hash, n->key_origin);
        if (!n->key) return false;
    }
    return true;
}

inline bool vector_init(JsonVector& v, JsonArena* arena) {
    bool items_arena = false;
    auto* items = static_cast<JsonNode**>(raw_alloc(arena, 8 * sizeof(JsonNode*), items_arena));
    if (!items) return false;
    v = JsonVector{items, 0, 8, items_arena, false};
    return true;
}

inline void vector_free_items(JsonVector& v) {
    if (v.items && !v.items_in_arena) std::free(v.items);
    v.items = nullptr;
    v.count = v.capacity = 0;
}

// Makes room for one more item; false when out of memory.
inline bool vector_reserve_one(JsonVector* v, JsonArena* arena) {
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

// Item n; nullptr outside 0..count-1.
inline JsonNode* item_at(const JsonVector* vec, int64_t n) {
    if (!vec || n < 0 || n >= vec->count) return nullptr;
    return vec->items[n];
}

// The bodies of vector_create and map_create. The nodes make a container
// for every object and array a parse or a copy makes: in line there, with
// the defaults folded in, each costs a fraction of a call.
inline JsonVector* make_vector(JsonArena* arena) {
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

inline JsonMap* make_map(JsonArena* arena, int32_t bucket_count = 11, float load_factor = 0.75f) {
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

}  // namespace json
