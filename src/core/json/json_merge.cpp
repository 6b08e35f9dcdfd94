/*
 * Sorts the members of an object in a document and merges other JSON values into it. compare_keys
 * orders keys in up to three passes: by weight with hyphens and apostrophes skipped, then by
 * letter case, then by raw code units. quicksort_entries uses that order to sort an object's entry
 * array in place. merge_values walks the source objects with an explicit stack, goes down into
 * members that are objects on both sides, and copies every other member into place. The
 * JsonDocument methods resolve or create the target path, then sort it, parse text into a
 * temporary object and merge that, or copy members or items from another document.
 */
#include "core/json/json_merge.h"

#include <new>
#include <utility>
#include <vector>

#include "core/json/json_document.h"
#include "core/json/json_path.h"
#include "core/json/detail/json_reader.h"
#include "core/json/json_text.h"

namespace json {

namespace {

// Primary weight of a character, or -1 for those only counted last.
int32_t primary_weight(char16_t c) {
    // A symbol's weight is 0x20 plus its index in this string, so a space gets 0x20 and '!' gets
    // 0x21; all of these sit below the digits at 0x100.
    static constexpr char kSymbols[] = " !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>";
    if (c == u'-' || c == u'\'') return -1;
    // Control characters keep their own code, so they sort before every symbol.
    if (c < 0x20) return c;
    if (c >= u'0' && c <= u'9') return 0x100 + (c - u'0');
    if (c >= u'a' && c <= u'z') return 0x200 + (c - u'a');
    // Both cases share one weight, so "b" (0x201) comes before "C" (0x202); the second pass
    // settles "a" against "A".
    if (c >= u'A' && c <= u'Z') return 0x200 + (c - u'A');
    if (c < 0x80) {
        for (int i = 0; kSymbols[i]; ++i) {
            if (static_cast<char16_t>(kSymbols[i]) == c) return 0x20 + i;
        }
        // ASCII characters not in the list get 0x80 to 0xFF, which places them after the listed
        // symbols and before the digits.
        return 0x80 + c;
    }
    // Non-ASCII characters sort after all letters, ordered by code unit.
    return 0x10000 + c;
}

int sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

int compare_keys(std::u16string_view a, std::u16string_view b) {
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && primary_weight(a[i]) < 0) ++i;
        while (j < b.size() && primary_weight(b[j]) < 0) ++j;
        // When one side runs out of weighted characters, the one with more left sorts later, so
        // compare_keys("ab", "a") is 1.
        if (i == a.size() || j == b.size()) {
            if (i != a.size()) return 1;
            if (j != b.size()) return -1;
            break;
        }
        int32_t wa = primary_weight(a[i]), wb = primary_weight(b[j]);
        if (wa != wb) return sign(int64_t(wa) - wb);
        ++i;
        ++j;
    }
    // Same letters: the first difference in case decides, lower case first.
    i = j = 0;
    for (;;) {
        while (i < a.size() && primary_weight(a[i]) < 0) ++i;
        while (j < b.size() && primary_weight(b[j]) < 0) ++j;
        if (i == a.size() || j == b.size()) break;
        // Here a difference can only be letter case, because every other weight belongs to one
        // character, so "Ab" against "ab" gives 1.
        if (a[i] != b[j]) {
            bool upper_a = a[i] >= u'A' && a[i] <= u'Z';
            return upper_a ? 1 : -1;
        }
        ++i;
        ++j;
    }
    // Keys that differ only in skipped characters are settled by code units, so "a-b" sorts before
    // "ab" because '-' is below 'b'.
    return sign(a.compare(b));
}

void quicksort_entries(JsonNode** e, int64_t low, int64_t high, bool descending) {
    auto cmp = [descending](const JsonNode* x, const JsonNode* y) {
        return descending ? compare_keys(y->key_view(), x->key_view()) : compare_keys(x->key_view(), y->key_view());
    };
    while (low < high) {
        int64_t mid = low + (high - low) / 2;
        // These three swaps leave the median of low, mid and high at e[low], and that value
        // becomes the pivot.
        if (cmp(e[low], e[high]) > 0) std::swap(e[low], e[high]);
        if (cmp(e[mid], e[high]) > 0) std::swap(e[mid], e[high]);
        if (cmp(e[mid], e[low]) > 0) std::swap(e[mid], e[low]);
        JsonNode* pivot = e[low];
        int64_t i = low, j = high;
        // The pivot's slot acts as a hole that moves between the two ends; keys equal to the pivot
        // may end up on either side.
        while (i < j) {
            while (i < j && cmp(e[j], pivot) >= 0) --j;
            if (i < j) e[i++] = e[j];
            while (i < j && cmp(e[i], pivot) <= 0) ++i;
            if (i < j) e[j--] = e[i];
        }
        e[i] = pivot;
        // The two sides are independent; recursing into the smaller one
        // only keeps the stack logarithmic whatever the keys.
        if (i - low < high - i) {
            quicksort_entries(e, low, i - 1, descending);
            low = i + 1;
        } else {
            quicksort_entries(e, i + 1, high, descending);
            high = i - 1;
        }
    }
}

namespace {

bool both_objects(const JsonNode* a, const JsonNode* b) {
    return a->type == JSON_OBJECT && a->value.map && b->type == JSON_OBJECT && b->value.map;
}

// A value that is not merged member by member takes the target's place
// when the target is an object member; otherwise it is discarded.
bool replace_member(JsonNode* target, JsonNode* source) {
    JsonNode* parent = target->parent;
    if (parent && parent->type == JSON_OBJECT && target->has_key()) {
        if (set_member_node_hashed(parent, target->key_view(), target->hash(), source, nullptr)) return true;
    }
    release(source);
    return false;
}

}  // namespace

// target and source must not be null, since both are dereferenced. A non-object pair becomes a
// replacement of the target.
bool merge_values(JsonNode* target, JsonNode* source, bool add_new) {
    if (!both_objects(target, source)) return replace_member(target, source);
    // Members of the source are copied where they are placed, never on the
    // way down: a copy per level would make deep merges quadratic, and a
    // copy of a copy is the same value.
    struct Frame {
        JsonNode* target;
        const JsonNode* source;
        // Index of the next source member to visit in this frame.
        uint32_t next;
        // Whether this frame placed at least one value.
        bool answer;
    };
    std::vector<Frame> stack;
    auto finish = [source](bool answer) {
        release(source);
        return answer;
    };
    try {
        stack.push_back({target, source, 0, false});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next >= child_count(f.source)) {
                bool answer = f.answer;
                stack.pop_back();
                if (stack.empty()) return finish(answer);
                // A nested frame that placed nothing ends the whole merge with false, and later
                // members are not visited.
                if (!answer) return finish(false);
                stack.back().answer = true;
                continue;
            }
            const JsonNode* v = child_at(f.source, f.next++);
            JsonNode* existing = map_find_hashed(f.target->value.map, v->key_view(), v->hash());
            // Without add_new, keys absent from the target are skipped.
            if (!existing && !add_new) continue;
            if (existing && both_objects(existing, v)) {
                stack.push_back({existing, v, 0, false});
                continue;
            }
            // A copy is made because the source's members go when the source is released at the
            // end.
            JsonNode* copy = deep_copy_node(v);
            if (!copy) return finish(false);
            if (!existing) {
                if (!set_member_node_hashed(f.target, v->key_view(), v->hash(), copy, nullptr)) {
                    release(copy);
                    return finish(false);
                }
            } else if (!replace_member(existing, copy)) {
                return finish(false);
            }
            f.answer = true;
        }
    } catch (const std::bad_alloc&) {
        return finish(false);
    }
    return finish(false);
}

// ---------------------------------------------------------------- document

bool JsonDocument::sort_keys_w(std::u16string_view path, bool descending) {
    JsonNode* n = resolve_path(node_, until_nul(path));
    if (!n || n->type != JSON_OBJECT || !n->value.map) return false;
    JsonVector& e = n->value.map->entries;
    // The count is widened before subtracting, so an empty object gives high = -1 and the loop
    // does nothing.
    quicksort_entries(e.items, 0, static_cast<int64_t>(e.count) - 1, descending);
    return true;
}
bool JsonDocument::sort_keys(std::string_view path, bool descending) {
    return sort_keys_w(json_text_to_utf16(path), descending);
}

bool JsonDocument::merge_text_w(std::u16string_view path, std::u16string_view text, bool decode_u, bool add_new) {
    JsonNode* t = create_path(node_, until_nul(path));
    if (!t) return false;
    // The text is parsed into a fresh object first, so a parse failure releases that object and
    // merges nothing.
    JsonNode* tmp = new_object_node();
    if (!tmp) return false;
    if (parse_merge_text(tmp, until_nul(text), decode_u) != JSON_PARSE_OK) {
        release(tmp);
        return false;
    }
    // merge_values takes tmp over, whatever the outcome.
    return merge_values(t, tmp, add_new);
}
bool JsonDocument::merge_text(std::string_view path, std::string_view text, bool decode_u, bool add_new) {
    // The UTF-16 conversions can throw bad_alloc, and that is turned into false here.
    try {
        return merge_text_w(json_text_to_utf16(path), json_text_to_utf16(text), decode_u, add_new);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool JsonDocument::assign_members(std::string_view path, const JsonDocument& source) {
    JsonNode* t = create_path(node_, json_text_to_utf16(path));
    JsonNode* src = source.node_;
    if (!t || !src || src->type != JSON_OBJECT || !src->value.map) return false;
    // An existing object keeps its members, and members with the same key are replaced; any other
    // value becomes an empty object. Copies placed before a failure stay.
    to_object(t);
    uint32_t count = child_count(src);
    for (uint32_t i = 0; i < count; ++i) {
        JsonNode* m = child_at(src, i);
        if (!m) return false;
        JsonNode* copy = deep_copy_node(m);
        if (!copy) return false;
        if (!set_member_node_hashed(t, m->key_view(), m->hash(), copy, nullptr)) {
            release(copy);
            return false;
        }
    }
    return true;
}

bool JsonDocument::append_items(std::string_view path, const JsonDocument& source) {
    JsonNode* t = create_path(node_, json_text_to_utf16(path));
    JsonNode* src = source.node_;
    if (!t || !src || src->type != JSON_ARRAY || !src->value.vec) return false;
    // An existing array keeps its items, and the copies are appended after them.
    to_array(t);
    uint32_t count = child_count(src);
    for (uint32_t i = 0; i < count; ++i) {
        JsonNode* item = child_at(src, i);
        if (!item) return false;
        JsonNode* copy = deep_copy_node(item);
        if (!copy) return false;
        if (!append_child(t, copy)) {
            release(copy);
            return false;
        }
    }
    return true;
}

}  // namespace json
