// libFuzzer target over the JSON engine: the reader (both text forms, both
// reading modes), the writer, copies, merges, path operations and
// releases, with the tree's invariants checked after every change.
//
// Input: byte 0 holds flags, the rest is a JSON text, optionally followed
// by "\x00\x01" and a second text used as a path and as a merge text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/json/json_document.h"
#include "core/json/detail/json_node.h"
#include "core/json/json_path.h"
#include "core/json/detail/json_reader.h"
#include "core/json/json_text.h"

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
                if (c->key_hash != key_hash(c->key_view())) fail("key hash");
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

    std::string written = d.serialize("", pretty, escape);
    json::JsonDocument again;
    again.parse(written, decode_u);
    check_tree(again.native_node());

    json::JsonDocument copy = d.copy_at();
    check_tree(copy.native_node());
    copy.serialize("", pretty, escape);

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
