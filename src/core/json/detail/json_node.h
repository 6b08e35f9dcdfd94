// The JSON value tree behind JsonDocument: counted nodes, the ordered hash
// map of an object and the item vector of an array.
//
// Memory: a node, its texts and its containers come either from the
// process heap or from a JsonArena, the bump allocator a parse fills in one
// go. An arena lives as long as any node allocated in it; it is sealed when
// its parse ends, so later changes to arena nodes allocate from the heap
// again. Every text and array records where it came from, so each is freed
// the right way, and a text with arena origin always belongs to a node of
// that arena. Arena memory is recycled through a small process-wide cache
// of chunks, so parsing document after document does not keep asking the
// system for fresh pages.
//
// Nothing here recurses over the depth of a tree: releasing, emptying and
// copying walk explicit lists, so a hostile nesting depth cannot exhaust
// the stack.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json/json_types.h"

namespace json {

struct JsonNode;

class JsonArena {
public:
    // Sized for a text of `text_length` characters; nullptr when out of memory.
    static JsonArena* create(size_t text_length);
    // 8-byte aligned; nullptr when out of memory.
    void* alloc(size_t bytes) {
        bytes = (bytes + 7) & ~size_t(7);
        if (static_cast<size_t>(end_ - cur_) < bytes) return alloc_slow(bytes);
        void* p = cur_;
        cur_ += bytes;
        return p;
    }
    // A node block was allocated here (only while the parse owns the arena).
    void count_node() { ++pending_; }
    // `n` node blocks of this arena are gone; the last one frees the arena.
    void release_nodes(int64_t n);
    // The parse is done: from now on the arena only lives for its nodes.
    void seal();
    // A node of this arena was changed or got a second reference after the
    // parse (see whole()).
    void mark_changed() {
        if (!changed_.load(std::memory_order_relaxed)) changed_.store(true, std::memory_order_release);
    }
    // Sealed, and no node of it changed or shared since: then every node
    // still alive lies below the nodes the parse put into its target (the
    // arena's roots), owns nothing outside the arena and is held only by
    // its container. Whoever drops all the roots at once may then free the
    // arena whole instead of visiting each node (destroy_unvisited).
    bool whole() const { return sealed_ && !changed_.load(std::memory_order_acquire); }
    void destroy_unvisited() { destroy(); }
    size_t bytes_reserved() const { return reserved_; }

private:
    struct Chunk {
        Chunk* prev;
        size_t size;
    };
    JsonArena() = default;
    void* alloc_slow(size_t bytes);
    void destroy();

    // Biased while the parse runs so releases during the parse never reach 0.
    std::atomic<int64_t> live_{0};
    std::atomic<bool> changed_{false};
    bool sealed_ = false;
    int64_t pending_ = 0;
    Chunk* chunks_ = nullptr;  // the first one also holds this arena
    char* cur_ = nullptr;
    char* end_ = nullptr;
    size_t reserved_ = 0;
};

// TEXT_SHAPED: no text is kept at all. A number read in its plain form
// (an optional '-', digits, an optional '.' and digits; at most 15 digits)
// is given back exactly by its value and the shape of its text (the count
// of digits before and after the '.', the sign), which `text_length` then
// holds (plain_number_shape). Most numbers of a document are such, and a
// copy of each one's text was most of the memory a table of figures took.
enum TextOrigin : uint8_t { TEXT_HEAP = 0, TEXT_ARENA = 1, TEXT_STATIC = 2, TEXT_SHAPED = 3 };
// A node the parse of its arena put straight into the parse's target.
enum NodeFlags : uint8_t { NODE_ARENA_ROOT = 1 };

struct JsonVector {
    JsonNode** items;  // slots beyond count are never read
    uint32_t count;
    uint32_t capacity;
    bool items_in_arena;
    bool self_in_arena;
};

// The bucket array is made when the map first grows (at its ninth key);
// until then its at most eight members are found by comparing the hashes
// kept in the entries, which costs less than one bucket lookup.
//
// A parse appends members without looking at the buckets and indexes them
// once their object is closed (map_index_pending): a large object then
// never rehashes while it is read, and its members are hashed into
// buckets of their final size in one pass over memory laid out in their
// order. Only the entries below `entry_count` are indexed; outside a
// parse that is all of them.
struct JsonMap {
    JsonNode** buckets;  // nullptr while the map has never grown
    uint32_t bucket_count;
    uint32_t entry_count;  // indexed members, the first ones of `entries`
    uint32_t threshold;
    float load_factor;
    JsonVector entries;  // members in key order
    bool buckets_in_arena;
    bool self_in_arena;
};

// What a member's key text carries in front of its units: a key's hash and
// length belong to its text, which members of one parse share, so a node
// (most of them array items, with no key at all) does not carry them.
struct KeyHeader {
    uint32_t hash;
    uint32_t length;
};

struct JsonNode {
    std::atomic<int32_t> refs;
    JsonType type;
    uint32_t text_length;
    uint8_t key_origin;
    uint8_t text_origin;
    uint8_t flags;     // NODE_ARENA_ROOT
    JsonArena* arena;  // where this node's block lives; nullptr: the heap
    char16_t* key;     // member name behind a KeyHeader; nullptr for roots and array items
    // The literal of a null, boolean, number or raw value, or the text of a
    // string (which has no literal); nullptr: none.
    char16_t* text;
    union {
        double f;
        int64_t i;
        int32_t b;
        JsonVector* vec;
        JsonMap* map;
    } value;
    JsonNode* next;    // bucket chain of the parent's map
    JsonNode* parent;  // not counted

    bool has_key() const { return key != nullptr; }
    const KeyHeader* key_header() const { return reinterpret_cast<const KeyHeader*>(key) - 1; }
    // key_hash of the key; 0 without one.
    uint32_t hash() const { return key ? key_header()->hash : 0; }
    std::u16string_view key_view() const {
        return key ? std::u16string_view(key, key_header()->length) : std::u16string_view();
    }
    bool has_literal() const { return type != JSON_STRING && (text != nullptr || text_origin == TEXT_SHAPED); }
    // `buf` (kLiteralUnits units) holds a literal rebuilt from the value.
    std::u16string_view literal_view(char16_t* buf) const {
        if (type == JSON_STRING) return {};
        if (text) return std::u16string_view(text, text_length);
        return text_origin == TEXT_SHAPED ? shaped_literal(buf) : std::u16string_view();
    }
    std::u16string_view shaped_literal(char16_t* buf) const;
    std::u16string_view string_view() const {
        return type == JSON_STRING && text ? std::u16string_view(text, text_length) : std::u16string_view();
    }
};

inline constexpr size_t kLiteralUnits = 40;

// The shape of a plain number's text: `int_digits` digits (1 to 17) before
// the '.', `frac_digits` (0 to 15) after it, '-' in front when `negative`.
inline uint32_t plain_number_shape(uint32_t int_digits, uint32_t frac_digits, bool negative) {
    return int_digits | frac_digits << 5 | (negative ? 1u : 0u) << 10;
}

// "%.13g" with at least three exponent digits (1e+020); "null" for values
// that are not finite, so written documents stay JSON.
size_t format_float_literal(double value, char16_t* out);     // out: 40 units
size_t format_integer_literal(int64_t value, char16_t* out);  // out: 24 units

uint32_t key_hash(std::u16string_view key);

// Copies `text` (which must hold no NUL) from `arena`, or the heap when it
// is nullptr, behind a KeyHeader holding `hash` (its key_hash) and its
// length: the form of every member's key. nullptr when out of memory.
char16_t* copy_key(JsonArena* arena, std::u16string_view text, uint32_t hash, uint8_t& origin);

// Copies `text` (which must hold no NUL) from `arena`, or the heap when it
// is nullptr; nullptr when out of memory.
char16_t* copy_text(JsonArena* arena, std::u16string_view text, uint8_t& origin);

// ---- nodes ----
// Every routine that may allocate for a node takes the arena of the running
// parse (nullptr outside a parse); only nodes of that arena allocate from it.
int32_t add_ref(JsonNode* node);
int32_t release(JsonNode* node);

JsonNode* new_object_node(JsonArena* arena = nullptr);
JsonNode* new_array_node(JsonArena* arena = nullptr);
// An array whose vector has no slots yet, for the reader, which gives it
// all its items at once with vector_fill.
JsonNode* new_unfilled_array_node(JsonArena* arena);
JsonNode* new_null_node(JsonArena* arena = nullptr);
JsonNode* new_bool_node(bool flag, JsonArena* arena = nullptr);
JsonNode* new_string_node(std::u16string_view text, JsonArena* arena = nullptr);
JsonNode* new_float_node(double value, JsonArena* arena = nullptr);
JsonNode* new_integer_node(int64_t value, JsonArena* arena = nullptr);
JsonNode* new_raw_node(std::u16string_view text, JsonArena* arena = nullptr);
// Numbers as the reader makes them: the literal is the source text.
JsonNode* new_float_node_literal(double value, std::u16string_view literal, JsonArena* arena);
JsonNode* new_integer_node_literal(int64_t value, std::u16string_view literal, JsonArena* arena);
// Numbers read in their plain form, whose literal is rebuilt from the value
// and `shape` (plain_number_shape) when asked: at most 15 digits in all, the
// value being exactly what those digits say (the float: the digits as an
// integer over a power of ten).
JsonNode* new_plain_integer_node(int64_t value, uint32_t shape, JsonArena* arena);
JsonNode* new_plain_float_node(double value, uint32_t shape, JsonArena* arena);
// A string whose source text may hold escapes, resolved while copied.
JsonNode* new_string_node_escaped(std::u16string_view source, bool decode_u, JsonArena* arena);

bool set_null_value(JsonNode* node);
bool set_bool_value(JsonNode* node, bool flag);
bool set_string_value(JsonNode* node, std::u16string_view text, JsonArena* arena = nullptr);
bool set_float_value(JsonNode* node, double value, JsonArena* arena = nullptr);
bool set_integer_value(JsonNode* node, int64_t value, JsonArena* arena = nullptr);
bool set_raw_value(JsonNode* node, std::u16string_view text, JsonArena* arena = nullptr);
// Replaces the literal (a string has none; it is left alone).
bool set_literal(JsonNode* node, std::u16string_view text, JsonArena* arena = nullptr);

void destroy_content(JsonNode* node);
void empty_content(JsonNode* node);
bool to_array(JsonNode* node, JsonArena* arena = nullptr);
bool to_object(JsonNode* node, JsonArena* arena = nullptr);
bool append_child(JsonNode* container, JsonNode* child, JsonArena* arena = nullptr);
bool set_member_node(JsonNode* container, std::u16string_view key, JsonNode* child, JsonArena* arena = nullptr);
// Same, with the key's hash known; `shared_key`, when given, is a copy of
// the key in `arena` that the member may point to instead of its own copy.
// `new_key`: the caller knows the container holds no member of that key
// (the reader does when it has met no key of that hash before), so it is
// not looked for.
bool set_member_node_hashed(JsonNode* container, std::u16string_view key, uint32_t hash, JsonNode* child,
                            JsonArena* arena, char16_t* shared_key = nullptr, bool new_key = false);
void detach_from_parent(JsonNode* node);

// A new root holding a copy of the value and everything below it, on the
// heap; numbers keep the literals they have (1.20 stays 1.20, never 1.2: a
// copied version number names the same version). nullptr when the
// node's type is unknown or out of memory (a child that cannot be copied is
// left out).
JsonNode* deep_copy_node(const JsonNode* node);

// Number of members or items; 0 for other kinds.
uint32_t child_count(const JsonNode* node);
// Member or item n in key or item order; nullptr outside 0..count-1.
JsonNode* child_at(const JsonNode* node, int64_t n);

// ---- map ----
JsonMap* map_create(JsonArena* arena, int32_t bucket_count = 11, float load_factor = 0.75f);
JsonNode* map_find(const JsonMap* map, std::u16string_view key);
JsonNode* map_find_hashed(const JsonMap* map, std::u16string_view key, uint32_t hash);
// 0 new key, 1 replaced an existing member (which is detached and handed
// back through `replaced`, still counted), -1 no map or out of memory. The
// map's arrays grow in `arena`, the node's key is copied to `key_arena` (or
// is `shared_key`, a copy already there).
int map_put(JsonMap* map, std::u16string_view key, uint32_t hash, JsonNode* node, JsonArena* arena,
            JsonNode** replaced, JsonArena* key_arena = nullptr, char16_t* shared_key = nullptr,
            bool new_key = false);
bool map_remove_node(JsonMap* map, JsonNode* node);
// Appends a member without looking for its key, for the reader: `node`
// gets the key (copied to `key_arena`, or `shared_key`) and hash and waits,
// not yet found by lookups, for map_index_pending. False when out of memory.
bool map_append_pending(JsonMap* map, std::u16string_view key, uint32_t hash, JsonNode* node, JsonArena* arena,
                        JsonArena* key_arena, char16_t* shared_key);
// Indexes the pending members in their order, as map_put would have one by
// one: a later member of a key already there takes its place in key order
// and the earlier one is released. False when out of memory for the
// buckets (the pending members then stay unindexed).
bool map_index_pending(JsonMap* map, JsonArena* arena);
// Asks the processor to fetch where a key of that hash is looked up, ahead
// of a map_put or map_find that will need it (a hint: it changes nothing).
void map_prefetch(const JsonMap* map, uint32_t hash);
bool map_rehash(JsonMap* map, JsonArena* arena);
void map_clear(JsonMap* map);
void map_free(JsonMap* map);

// ---- vector ----
JsonVector* vector_create(JsonArena* arena);
JsonNode* vector_get(const JsonVector* vec, int64_t n);
int64_t vector_append(JsonVector* vec, JsonNode* node, JsonArena* arena);
int64_t vector_insert_at(JsonVector* vec, int64_t n, JsonNode* node, JsonArena* arena);
bool vector_remove_at(JsonVector* vec, int64_t n);
bool vector_remove_item(JsonVector* vec, JsonNode* node);
void vector_clear(JsonVector* vec);
void vector_free(JsonVector* vec);
// Appends `count` items in one step: the vector's slots become those
// appending one at a time would have grown it to (at least 8). False when
// out of memory (nothing changed).
bool vector_fill(JsonVector* vec, JsonNode* const* items, uint32_t count, JsonArena* arena);

}  // namespace json
