// The item vector of an array (and the members of an object in key
// order): a slot array that grows by doubling.
#include <cstdlib>
#include <cstring>

#include "core/json/detail/json_node.h"
#include "core/json/detail/json_node_parts.h"

namespace json {

JsonVector* vector_create(JsonArena* arena) { return make_vector(arena); }

// Appends `count` items after the existing ones. Capacity starts from the current one (8 when
// there is none) and grows as c*2+1 until it holds them all: 8 items plus 20 more need 28, so
// 8→17→35. Above 0x3fffffff slots it fails with the vector unchanged, and the 64-bit sum keeps the
// count from wrapping first.
bool vector_fill(JsonVector* vec, JsonNode* const* items, uint32_t count, JsonArena* arena) {
    if (!vec) return false;
    const uint64_t need = uint64_t(vec->count) + count;
    uint64_t cap = vec->capacity ? vec->capacity : 8;
    while (cap < need) cap = cap * 2 + 1;
    if (cap > 0x3fffffff) return false;
    // A new slot array is taken only when there is none or its size changed. The items are copied
    // over, and the old array is released with std::free only when it is not marked as arena
    // memory.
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

JsonNode* vector_get(const JsonVector* vec, int64_t n) { return item_at(vec, n); }

int64_t vector_append(JsonVector* vec, JsonNode* node, JsonArena* arena) {
    if (!vec || !vector_reserve_one(vec, arena)) return -1;
    vec->items[vec->count] = node;
    // Gives the index the node took, which is the count before the increment.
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
    // The vacated last slot is nulled, and the storage is kept.
    vec->items[--vec->count] = nullptr;
    return true;
}

bool vector_remove_item(JsonVector* vec, JsonNode* node) {
    if (!vec) return false;
    for (uint32_t i = 0; i < vec->count; ++i) {
        // Only the first slot holding the node is removed.
        if (vec->items[i] == node) return vector_remove_at(vec, i);
    }
    return false;
}

void vector_clear(JsonVector* vec) {
    // Drops the items but keeps the slot array and its capacity for reuse.
    if (vec) vec->count = 0;
}

void vector_free(JsonVector* vec) {
    if (!vec) return;
    vector_free_items(*vec);
    if (!vec->self_in_arena) std::free(vec);
}

}  // namespace json
