// libFuzzer target over the JSON engine: the reader (both text forms, both
// reading modes), the writer, copies, merges, path operations and
// releases, with the tree's invariants checked after every change; and
// write-then-read round trips: whatever the writer writes with escaping on
// reads back (with \u decoding, as the launcher's files are read) as the
// same tree, control characters in keys and strings included.
//
// Input: byte 0 holds flags, the rest is a JSON text, optionally followed
// by "\x00\x01" and a second text used as a path and as a merge text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/json/json_document.h"
#include "core/json/detail/json_node.h"
#include "core/json/json_path.h"
#include "core/json/detail/json_reader.h"
#include "core/json/json_text.h"
#include "core/json/json_writer.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "tree invariant broken: %s\n", what);
    std::abort();
}

// Parents, keys, the map's count, buckets and lookups agree, at any depth.
void check_tree(const json::JsonNode* root) {
    using namespace json;
    if (!root) return;
    std::vector<const JsonNode*> stack{root};
    while (!stack.empty()) {
        const JsonNode* n = stack.back();
        stack.pop_back();
        if (n->refs.load() < 1) fail("a reachable node has no reference");
        if (n->type == JSON_OBJECT && n->value.map) {
            const JsonMap* m = n->value.map;
            if (m->entry_count != m->entries.count) fail("entry count");
            if (m->entries.count > m->entries.capacity) fail("entries capacity");
            for (uint32_t i = 0; i < m->entries.count; ++i) {
                const JsonNode* c = m->entries.items[i];
                if (c->parent != n) fail("member parent");
                if (!c->has_key()) fail("member without a key");
                if (c->hash() != key_hash(c->key_view())) fail("key hash");
                if (map_find(m, c->key_view()) != c) fail("member not found by its key");
                stack.push_back(c);
            }
        } else if (n->type == JSON_ARRAY && n->value.vec) {
            const JsonVector* v = n->value.vec;
            if (v->count > v->capacity) fail("items capacity");
            for (uint32_t i = 0; i < v->count; ++i) {
                const JsonNode* c = v->items[i];
                if (c->parent != n) fail("item parent");
                if (c->has_key()) fail("item with a key");
                stack.push_back(c);
            }
        } else if (n->type == JSON_STRING) {
            std::u16string_view s = n->string_view();
            if (s.find(u'\0') != std::u16string_view::npos) fail("NUL inside a string");
        }
    }
}

// Both trees hold the same values: types, literals, texts, keys and order.
bool same_tree(const json::JsonNode* a, const json::JsonNode* b) {
    using namespace json;
    std::vector<std::pair<const JsonNode*, const JsonNode*>> stack{{a, b}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (!x || !y) return x == y;
        if (x->type != y->type) return false;
        switch (x->type) {
            case JSON_STRING:
                if (x->string_view() != y->string_view()) return false;
                break;
            case JSON_BOOL:
                if ((x->value.b != 0) != (y->value.b != 0)) return false;
                break;
            case JSON_NULL: break;
            case JSON_ARRAY:
            case JSON_OBJECT: {
                uint32_t n = child_count(x);
                if (n != child_count(y)) return false;
                for (uint32_t i = 0; i < n; ++i) {
                    const JsonNode* cx = child_at(x, i);
                    const JsonNode* cy = child_at(y, i);
                    if (x->type == JSON_OBJECT && cx->key_view() != cy->key_view()) return false;
                    stack.push_back({cx, cy});
                }
                break;
            }
            default: {
                char16_t bx[kLiteralUnits], by[kLiteralUnits];
                if (x->literal_view(bx) != y->literal_view(by)) return false;
                break;
            }
        }
    }
    return true;
}

// The reader trims blanks around keys, also inside quotes, and the writer
// has no escape for a space without \u: such a key cannot come back as it
// was, by the reader's rules rather than the writer's.
bool keys_survive_trimming(const json::JsonNode* root) {
    using namespace json;
    std::vector<const JsonNode*> stack{root};
    while (!stack.empty()) {
        const JsonNode* n = stack.back();
        stack.pop_back();
        if (n->has_key()) {
            std::u16string_view k = n->key_view();
            if (!k.empty() && (k.front() == u' ' || k.back() == u' ')) return false;
        }
        for (uint32_t i = 0; i < child_count(n); ++i) stack.push_back(child_at(n, i));
    }
    return true;
}

// A raw literal of nothing but blanks and control characters (the reader
// keeps one from "[\b]", as it trims only CR, LF, TAB and space) is written
// as it stands and then reads, after a comma, as a trailing comma. Raw
// literals are unknown text kept as it was, not JSON the writer makes.
bool has_blank_raw(const json::JsonNode* root) {
    using namespace json;
    std::vector<const JsonNode*> stack{root};
    while (!stack.empty()) {
        const JsonNode* n = stack.back();
        stack.pop_back();
        if (n->type == JSON_RAW && n != root) {
            bool blank = true;
            for (char16_t c : n->literal_view(nullptr)) blank = blank && c <= 32;
            if (blank) return true;
        }
        for (uint32_t i = 0; i < child_count(n); ++i) stack.push_back(child_at(n, i));
    }
    return false;
}

void round_trip_fail(const char* what, const std::u16string& written) {
    std::fprintf(stderr, "round trip broken: %s (%zu units written)\n", what, written.size());
    std::abort();
}

// Writes the tree with escaping on, compact and pretty, and reads it back.
void check_round_trip(const json::JsonDocument& d) {
    const json::JsonNode* root = d.native_node();
    if (!root) return;
    // A top-level blank raw literal writes nothing, and an empty text
    // parses as "no change".
    if (root->type == json::JSON_RAW && root->literal_view(nullptr).empty()) return;
    if (has_blank_raw(root)) return;
    // A top-level number takes the literal made from its value rather than
    // its text ("1.0" reads as 1, written "1", which reads back as an
    // integer; "--" as -0): only that it reads is checked.
    const bool number = root->type == json::JSON_FLOAT || root->type == json::JSON_INTEGER;
    const bool faithful = !number && keys_survive_trimming(root);
    for (bool pretty : {false, true}) {
        std::u16string written = d.serialize_w(u"", pretty, true);
        json::JsonDocument back;
        if (!back.parse_w(written, true)) round_trip_fail("written text does not parse", written);
        check_tree(back.native_node());
        if (faithful && !same_tree(root, back.native_node())) round_trip_fail("a different tree came back", written);
        // A key that ends in a blank only once its escapes are resolved
        // ("a\u0020") is written with the blank and trimmed when read back.
        if (faithful && back.serialize_w(u"", pretty, true) != written) round_trip_fail("writing again differs", written);
    }
}

// A tree made through the API from the input's code units: every one of
// them, control characters included, inside keys and strings.
void check_made_round_trip(std::u16string_view units) {
    json::JsonDocument d;
    d.reset();
    json::JsonDocument list = d.make_array();
    size_t n = 0;
    while (!units.empty() && n++ < 64) {
        size_t cut = units.find(u'\0');
        std::u16string_view piece = units.substr(0, cut);
        units = cut == std::u16string_view::npos ? std::u16string_view() : units.substr(cut + 1);
        // Each piece becomes a key (blanks at the ends go, see above) and a
        // string, both as a member and as an array item.
        std::u16string key(piece);
        while (!key.empty() && key.front() == u' ') key.erase(0, 1);
        while (!key.empty() && key.back() == u' ') key.pop_back();
        json::JsonDocument item = d.make_string_w(piece);
        list.append_copy_w(u"", item);
        d.set_member_w(u"", key, item);
        std::u16string escaped = json::escape_json_string(piece);
        for (char16_t c : escaped) {
            if (c < 0x20) round_trip_fail("a control character left unescaped", escaped);
        }
    }
    d.set_member_w(u"", u"list", list);
    check_tree(d.native_node());
    check_round_trip(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string extra;
    size_t cut = body.find(std::string("\x00\x01", 2));
    if (cut != std::string::npos) {
        extra = body.substr(cut + 2);
        body.resize(cut);
    }
    const bool decode_u = flags & 1;
    const bool utf16 = flags & 2;
    const bool pretty = flags & 4;
    const bool escape = flags & 8;

    json::JsonDocument d;
    if (utf16) {
        std::u16string text(body.size() / 2, u'\0');
        std::memcpy(text.data(), body.data(), text.size() * 2);
        d.parse_w(text, decode_u);
    } else {
        d.parse(body, decode_u);
    }
    check_tree(d.native_node());

    // The merge reader on its own.
    {
        json::JsonDocument m;
        m.reset();
        json::parse_merge_text(m.native_node(), std::u16string(body.begin(), body.end()), decode_u);
        check_tree(m.native_node());
    }

    check_round_trip(d);
    {
        std::u16string units((body.size() + extra.size()) / 2, u'\0');
        std::string all = body + extra;
        std::memcpy(units.data(), all.data(), units.size() * 2);
        check_made_round_trip(units);
    }

    std::string written = d.serialize("", pretty, escape);
    json::JsonDocument again;
    again.parse(written, decode_u);
    check_tree(again.native_node());

    json::JsonDocument copy = d.copy_at();
    check_tree(copy.native_node());
    // A copy keeps every literal: it writes as the original does.
    if (copy.serialize_w(u"", pretty, escape) != d.serialize_w(u"", pretty, escape))
        fail("a copy writes otherwise than its original");

    if (!extra.empty()) {
        // The second text as a path into both documents, then as a merge.
        std::u16string path = json::json_text_to_utf16(extra);
        // Making a path pads arrays up to its indexes; keep them small
        // enough that a run is about the engine, not about memory.
        for (const json::PathStep& step : json::parse_json_path(path)) {
            if (step.kind == json::PATH_INDEX && step.index > 4096) return 0;
        }
        json::JsonDocument held = d.member_at_w(path, u"k");
        d.type_at_w(path);
        d.get_string_w(path);
        d.has_path_w(path);
        d.serialize_w(path, pretty, escape);
        switch ((flags >> 4) & 7) {
            case 0: d.set_string_w(path, u"v"); break;
            case 1: d.remove_key_w(path, u"k"); break;
            case 2: d.append_copy_w(path, copy); break;
            case 3: d.set_item_w(path, 3, copy); break;
            case 4: d.merge_text_w(u"", path, decode_u, flags & 0x80); break;
            case 5: d.sort_keys_w(path, flags & 0x80); break;
            case 6: d.get_or_create_w(path).detach(); break;
            default: d.empty_at_w(path); break;
        }
        check_tree(d.native_node());
        check_tree(held.native_node());
        d.serialize("", pretty, escape);
        held.serialize();
    }
    return 0;
}
