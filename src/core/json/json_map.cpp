// The ordered hash map of an object: members in key order in a vector,
// chained into buckets once the map first grows.
#include <cstdlib>
#include <cstring>

#include "core/json/detail/json_node.h"
#include "core/json/detail/json_node_parts.h"
#include "core/json/detail/json_scan.h"

#if defined(TAVRO_JSON_SSE2)
#include <xmmintrin.h>
#endif

namespace json {

// Builds the map through make_map; `bucket_count` is the starting point for growth, since every
// rehash turns a count c into 2c+1.
JsonMap* map_create(JsonArena* arena, int32_t bucket_count, float load_factor) {
    return make_map(arena, bucket_count, load_factor);
}

namespace {

// The sign bit is masked off before the modulo, so 0x80000005 and 5 both land in bucket 5 of 7.
inline uint32_t bucket_of(uint32_t hash, uint32_t count) { return (hash & 0x7fffffffu) % count; }

// The stored hash and length are compared before any text. A node without a key never matches.
// Identical pointers, or an empty key, match without the byte comparison.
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
    // A map without buckets is searched in entries order. `prev_out` then stays nullptr, since
    // there are no chains to splice.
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
    // This is only a cache hint on the head of the key's chain. It has no effect without SSE2 or
    // on a map that has no buckets yet.
    if (!map || !map->buckets) return;
    if (const JsonNode* head = map->buckets[bucket_of(hash, map->bucket_count)])
        _mm_prefetch(reinterpret_cast<const char*>(head), _MM_HINT_T0);
#else
    (void)map;
    (void)hash;
#endif
}

// A null map finds nothing. Callers that already hold the key's hash pass it in so it is not
// computed again.
JsonNode* map_find_hashed(const JsonMap* map, std::u16string_view key, uint32_t hash) {
    return map ? map_lookup(map, key, hash, nullptr) : nullptr;
}

JsonNode* map_find(const JsonMap* map, std::u16string_view key) { return map_find_hashed(map, key, key_hash(key)); }

bool map_rehash(JsonMap* map, JsonArena* arena) {
    // Growth stops here so that 2c+1 stays below 2^31: 0x3fffffff gives 0x7fffffff.
    if (!map || map->bucket_count >= 0x3fffffff) return false;
    // For example, 7 buckets become 15.
    uint32_t count = map->bucket_count * 2 + 1;
    bool in_arena = false;
    // raw_alloc reports whether the array came from the arena. Only arrays that did not are later
    // given to std::free.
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
        // On the first rehash there are no chains yet, so every entry is linked from the vector.
        for (uint32_t i = 0; i < map->entries.count; ++i) push(map->entries.items[i]);
    }
    map->buckets = buckets;
    map->buckets_in_arena = in_arena;
    map->bucket_count = count;
    // The threshold is taken from the new count; with a load factor of 0.75, 15 buckets give 11
    // (11.25 truncated).
    map->threshold = static_cast<uint32_t>(static_cast<float>(count) * map->load_factor);
    return true;
}

// Answers 1 when a member of that key was replaced, 0 when the member was added, and -1 on a null
// map or allocation failure. `new_key` lets a caller that knows the key is absent skip the lookup.
int map_put(JsonMap* map, std::u16string_view key, uint32_t hash, JsonNode* node, JsonArena* arena,
            JsonNode** replaced, JsonArena* key_arena, char16_t* shared_key, bool new_key) {
    if (replaced) *replaced = nullptr;
    if (!map) return -1;
    // Key text goes into `key_arena` only when the node lives in that same arena. Otherwise
    // neither the arena nor `shared_key` is used.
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
        // The old member is cut loose with its key dropped, and handed to the caller through
        // `replaced` without being released here. `entry_count` does not change.
        old->next = nullptr;
        old->parent = nullptr;
        drop_key(old);
        if (replaced) *replaced = old;
        return 1;
    }
    // Growth is checked before adding. A failed rehash is ignored: the map keeps its current
    // buckets, or stays unbucketed, and only the chains get longer.
    if (map->entry_count >= map->threshold) map_rehash(map, arena);
    // Both this step and the key step fail with -1 before the node is linked, so the map's
    // membership stays as it was.
    if (!vector_reserve_one(&map->entries, arena)) return -1;
    if (!set_node_key(node, text_arena, key, hash, shared_key)) return -1;
    if (map->buckets) {
        uint32_t b = bucket_of(hash, map->bucket_count);
        node->next = map->buckets[b];
        map->buckets[b] = node;
    }
    // New members go to the end of `entries`, so key order is insertion order.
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

// Appends without a duplicate check, without chaining and without counting, so entries past
// `entry_count` are pending. Bucketed lookups miss them until map_index_pending runs.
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
    // For example, with 7 buckets at load 0.75 (threshold 5) and 12 members, 12 > 5 gives 15
    // buckets (threshold 11). Then 12 > 11 gives 31 buckets (threshold 23), so the answer is 31.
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
    // Only the first `members` entries are chained; later ones are left for the caller to link.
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

// Chains the pending entries and removes repeated keys, keeping the last value of each key in the
// first one's position. False only when buckets cannot be allocated.
bool map_index_pending(JsonMap* map, JsonArena* arena) {
    if (!map) return true;
    const uint32_t total = map->entries.count;
    const uint32_t first = map->entry_count;
    // Nothing is pending, so there is nothing to do.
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
        // Unlike map_put, the displaced member is released here, because no caller receives it.
        release(old);
    };
    // `old` is always found, because it was reached through a chain that holds only `items[0,
    // kept)`.
    auto index_of = [&](const JsonNode* old) {
        uint32_t i = 0;
        while (items[i] != old) ++i;
        return i;
    };
    // An unbucketed map whose final size stays within its threshold is deduplicated by pairwise
    // comparison, so no buckets are made.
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
        // set_buckets chains only the indexed prefix. Existing buckets of the right count are
        // reused as they are.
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
            // A repeated key: `n` takes the old member's link in the chain and its slot in key
            // order.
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
            // The map had no buckets, and after dropping repeats it fits the old threshold. It
            // goes back to being unbucketed, with stale `next` links cleared and count and
            // threshold restored.
            if (!had_buckets && kept <= first_threshold) {
                if (!map->buckets_in_arena) std::free(map->buckets);
                map->buckets = nullptr;
                map->buckets_in_arena = false;
                for (uint32_t i = 0; i < kept; ++i) items[i]->next = nullptr;
                map->bucket_count = first_count;
                map->threshold = first_threshold;
            } else {
                // The original count and threshold are restored just long enough to compute the
                // size that `kept` members would grow to, and then are set back to match the
                // current buckets.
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
    // Pending slots that held repeats are dropped, and every remaining entry now counts as
    // indexed.
    map->entries.count = kept;
    map->entry_count = kept;
    return true;
}

namespace {
// Every entry, pending ones included, loses its key and its links to the map. The nodes themselves
// are not released here.
void map_release_keys(JsonMap* map) {
    for (uint32_t i = 0; i < map->entries.count; ++i) {
        JsonNode* n = map->entries.items[i];
        drop_key(n);
        n->parent = nullptr;
        n->next = nullptr;
    }
}
}  // namespace

// Keeps the entries storage and the bucket array, with the buckets zeroed, so the map can be
// refilled without reallocating.
void map_clear(JsonMap* map) {
    if (!map) return;
    map_release_keys(map);
    map->entries.count = 0;
    if (map->buckets) std::memset(map->buckets, 0, map->bucket_count * sizeof(JsonNode*));
    map->entry_count = 0;
}

// Each block is freed with std::free only when it did not come from an arena.
void map_free(JsonMap* map) {
    if (!map) return;
    map_release_keys(map);
    vector_free_items(map->entries);
    if (map->buckets && !map->buckets_in_arena) std::free(map->buckets);
    if (!map->self_in_arena) std::free(map);
}

}  // namespace json
