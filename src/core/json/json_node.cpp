// The nodes of the value tree: making them, counting their references,
// taking trees apart without recursion, changing a node's value, linking
// children to containers, and copying a tree whole.
#include "core/json/detail/json_node.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/json/detail/json_node_parts.h"
#include "core/json/detail/json_reader.h"
#include "core/json/detail/json_scan.h"

#if defined(TAVRO_JSON_SSE2)
#include <xmmintrin.h>
#endif

namespace json {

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
    n->value.map = make_map(arena);
    if (!n->value.map) {
        release(n);
        return nullptr;
    }
    return n;
}

JsonNode* new_array_node(JsonArena* arena) {
    JsonNode* n = alloc_node(arena, JSON_ARRAY);
    if (!n) return nullptr;
    n->value.vec = make_vector(arena);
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
    if (node->type == JSON_OBJECT && node->value.map) return item_at(&node->value.map->entries, n);
    if (node->type == JSON_ARRAY) return item_at(node->value.vec, n);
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
