#include "core/json/detail/json_reader.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/json/detail/json_scan.h"

namespace json {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

inline bool is_trim_char(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
inline bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
// trim_json_text, without the call for the usual text that has nothing to trim.
inline std::u16string_view trim_blanks(std::u16string_view v) {
    if (v.empty() || (!is_trim_char(v.front()) && !is_trim_char(v.back()))) return v;
    return trim_json_text(v);
}
// After a backslash these three are skipped together with it, in strings or not.
inline bool is_escaped_by_backslash(char16_t c) { return c == u'"' || c == u'\'' || c == u'\\'; }

// Characters that have a rule outside strings.
struct SpecialTable {
    bool v[128] = {};
    constexpr SpecialTable() {
        for (char c : {'{', '[', '"', '\'', ',', ':', '\\', ']', '}'}) v[static_cast<unsigned char>(c)] = true;
    }
};
constexpr SpecialTable kSpecial;
inline bool is_special(char16_t c) { return c < 128 && kSpecial.v[c]; }

// Short texts compared in line: a library call costs more than the
// comparison of a key such as "name".
inline bool same_units(const char16_t* a, std::u16string_view b) {
    for (size_t i = 0; i < b.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

inline bool contains_backslash(std::u16string_view v) { return find_unit(v.data(), 0, v.size(), u'\\') < v.size(); }

// Where a closed quoted text lay and whether it held a backslash, so the
// common text without escapes is never scanned twice.
struct StringRecord {
    const char16_t* start = nullptr;
    size_t length = 0;
    bool backslash = false;
};

class Reader {
public:
    Reader(JsonNode* target, std::u16string_view text, bool decode_u, bool merge)
        : target_(target), t_(text.data()), len_(text.size()), decode_(decode_u), merge_(merge) {}

    int run() {
        try {
            stack_.reserve(16);
            bases_.reserve(16);
            items_.reserve(256);
        } catch (const std::bad_alloc&) {
            return JSON_PARSE_NO_MEMORY;
        }
        arena_ = JsonArena::create(len_);
        if (!arena_) return JSON_PARSE_NO_MEMORY;
        empty_content(target_);
        int err = JSON_PARSE_OK;
        try {
            err = scan();
        } catch (const std::bad_alloc&) {
            err = JSON_PARSE_NO_MEMORY;
        }
        if (err == JSON_PARSE_OK && !stack_.empty()) err = JSON_PARSE_NO_CONTAINER;
        if (err != JSON_PARSE_OK) {
            release_waiting_items();
            empty_content(target_);
        }
        arena_->seal();
        return err;
    }

private:
    int scan() {
        size_t pos = 0;
        const char16_t* t = t_;
        for (;;) {
            if (quote_) {
                size_t p = find_string_end(t, pos, len_, quote_, str_backslash_);
                if (p >= len_) break;
                bool stop = false;
                int e = on_quote(p, t[p], stop);
                if (e || stop) return e;
                pos = p + 1;
                continue;
            }
            while (pos < len_ && !is_special(t[pos])) ++pos;
            if (pos >= len_) break;
            int e = JSON_PARSE_OK;
            switch (t[pos]) {
                case u'{':
                    e = open_object(pos);
                    if (!e) e = plain_members(pos);
                    break;
                case u'[':
                    e = open_array(pos);
                    if (!e) e = plain_items(pos);
                    break;
                case u'"':
                case u'\'': {
                    bool stop = false;
                    e = on_quote(pos, t[pos], stop);
                    if (!e && stop) return JSON_PARSE_OK;
                    break;
                }
                case u',':
                    e = comma(pos);
                    if (!e) e = plain_members(pos);
                    if (!e) e = plain_items(pos);
                    break;
                case u':': e = colon(pos); break;
                case u'\\':
                    if (pos + 1 < len_ && is_escaped_by_backslash(t[pos + 1])) {
                        pos += 2;
                        continue;
                    }
                    break;
                case u']': e = close_array(pos); break;
                case u'}': e = close_object(pos); break;
                default: break;
            }
            if (e) return e;
            ++pos;
        }
        end_of_text();
        return JSON_PARSE_OK;
    }

    // Members of the plain form ("key": value, then ',' or '}'), where the
    // value is a quoted text or holds no character with a rule, are read
    // here with the very state changes the loop above makes for them, but
    // without its dispatch on every quote, colon and comma. `pos` is the
    // '{' or ',' of an object just handled; it moves to the last character
    // handled here. Whatever else comes is left to the loop, in the state
    // the loop would be in.
    int plain_members(size_t& pos) {
        if (merge_ || quote_ || colon_ || pending_string_) return JSON_PARSE_OK;
        const JsonNode* top = stack_.empty() ? nullptr : stack_.back();
        if (!top || top->type != JSON_OBJECT) return JSON_PARSE_OK;
        const char16_t* t = t_;
        for (;;) {
            size_t p = pos + 1;
            while (p < len_ && is_trim_char(t[p])) ++p;
            if (p >= len_ || t[p] != u'"') return JSON_PARSE_OK;
            bool key_backslash = false;
            const size_t q = find_string_end(t, p + 1, len_, u'"', key_backslash);
            if (q >= len_) return JSON_PARSE_OK;
            size_t r = q + 1;
            while (r < len_ && is_trim_char(t[r])) ++r;
            if (r >= len_ || t[r] != u':') return JSON_PARSE_OK;
            // The key and its colon, as the opening and closing quote and
            // the colon would have left them.
            key_start_ = p + 1;
            key_len_ = q - key_start_;
            str_len_ = 0;
            str_backslash_ = key_backslash;
            key_record_ = StringRecord{t + key_start_, key_len_, key_backslash};
            colon_ = true;
            value_start_ = r + 1;
            last_none_ = false;
            pos = r;
            size_t v = r + 1;
            while (v < len_ && is_trim_char(t[v])) ++v;
            if (v >= len_) return JSON_PARSE_OK;
            size_t x;
            if (t[v] == u'"') {
                bool value_backslash = false;
                const size_t w = find_string_end(t, v + 1, len_, u'"', value_backslash);
                if (w >= len_) return JSON_PARSE_OK;
                x = w + 1;
                while (x < len_ && is_trim_char(t[x])) ++x;
                if (x >= len_ || (t[x] != u',' && t[x] != u'}')) return JSON_PARSE_OK;
                pending_string_ = true;
                value_start_ = v + 1;
                str_len_ = w - value_start_;
                str_backslash_ = value_backslash;
                value_record_ = StringRecord{t + value_start_, str_len_, value_backslash};
            } else {
                x = v;
                while (x < len_ && !is_special(t[x])) ++x;
                if (x >= len_ || (t[x] != u',' && t[x] != u'}')) return JSON_PARSE_OK;
            }
            if (t[x] == u'}') {
                pos = x - 1;  // the loop closes the object
                return JSON_PARSE_OK;
            }
            if (int e = comma(x)) return e;
            pos = x;
        }
    }

    // Items of an array that hold no character with a rule and end at a
    // ',' (numbers above all) are stored here with the state changes the
    // loop's comma makes, without its dispatch and its general store.
    // `pos` is the '[' or ',' of the array just handled; it moves to the
    // last ',' handled here. The last item and anything else is left to
    // the loop, in the state it expects.
    int plain_items(size_t& pos) {
        if (merge_ || quote_ || pending_string_ || colon_ || value_start_ != pos + 1) return JSON_PARSE_OK;
        JsonNode* top = stack_.empty() ? nullptr : stack_.back();
        if (!top || top->type != JSON_ARRAY || !top->value.vec) return JSON_PARSE_OK;
        const char16_t* t = t_;
        for (;;) {
            size_t x = pos + 1;
            while (x < len_ && !is_special(t[x])) ++x;
            if (x >= len_ || t[x] != u',') return JSON_PARSE_OK;
            const std::u16string_view value = trim_blanks(std::u16string_view(t + pos + 1, x - pos - 1));
            // An empty item stores nothing: the loop's comma handles it.
            if (value.empty()) return JSON_PARSE_OK;
            JsonNode* node = make_value(value);
            if (!node) return JSON_PARSE_NO_MEMORY;
            if (!add_item(top, node)) {
                release(node);
                return JSON_PARSE_NOT_ADDED;
            }
            // As comma() leaves them after storing an item.
            last_none_ = false;
            colon_ = false;
            value_start_ = x + 1;
            key_start_ = x + 1;
            key_len_ = kNone;
            pos = x;
        }
    }

    // Every look at the stack remembers what it found.
    JsonNode* look() {
        JsonNode* top = stack_.empty() ? nullptr : stack_.back();
        last_none_ = top == nullptr;
        return top;
    }
    // A closed object's members are indexed now that all of them are known.
    int pop() {
        if (stack_.empty()) {
            last_none_ = true;
            return JSON_PARSE_OK;
        }
        JsonNode* n = stack_.back();
        const bool moved = move_waiting_items();
        stack_.pop_back();
        bases_.pop_back();
        last_none_ = false;
        if (!moved) return JSON_PARSE_NO_MEMORY;
        if (n->type == JSON_OBJECT && !map_index_pending(n->value.map, own_arena(n))) return JSON_PARSE_NO_MEMORY;
        return JSON_PARSE_OK;
    }
    // Moves the waiting items of the top container into its vector; false
    // when out of memory (they then still wait, and go with the failure).
    bool move_waiting_items() {
        JsonNode* n = stack_.back();
        const size_t base = bases_.back();
        if (items_.size() <= base) return true;
        if (n->type != JSON_ARRAY ||
            !vector_fill(n->value.vec, items_.data() + base, static_cast<uint32_t>(items_.size() - base), own_arena(n)))
            return false;
        items_.resize(base);
        return true;
    }
    void push(JsonNode* n) {
        stack_.push_back(n);
        bases_.push_back(items_.size());
    }
    // An open array's items wait in `items_` until it closes, and then move
    // to its vector in one step, of the size it would have grown to: no
    // vector is grown and copied item by item while the text is read.
    bool add_item(JsonNode* array, JsonNode* child) {
        if (array->type != JSON_ARRAY) {
            // A value stored as an item of an object (a ']' closing it)
            // turns the object into an array, as appending always does.
            if (!append_child(array, child, arena_)) return false;
        } else {
            if (!array->value.vec) return false;
            child->parent = array;
            items_.push_back(child);
        }
        if (array == target_) child->flags |= NODE_ARENA_ROOT;
        return true;
    }
    // After a failure: the items of arrays left open belong to no vector
    // yet. Their parents may go first, so each is cut loose before any
    // is released.
    void release_waiting_items() {
        for (JsonNode* n : items_) n->parent = nullptr;
        for (JsonNode* n : items_) release(n);
        items_.clear();
    }
    JsonArena* own_arena(const JsonNode* n) const { return n->arena == arena_ ? arena_ : nullptr; }

    // Adds a new container below `top`, as its next item or as the member
    // named by the pending key, and enters it. The key is settled before
    // the container is made, so the member's place in a large map is on
    // its way into the cache while the container is allocated.
    template <class Make>
    int enter_new(JsonNode* top, Make make) {
        MemberKey key;
        if (top->type != JSON_ARRAY) key = member_key(top, key_text(!merge_));
        JsonNode* node = make();
        if (!node) return JSON_PARSE_NO_MEMORY;
        bool added = top->type == JSON_ARRAY ? add_item(top, node) : add_member(top, key, node);
        if (!added) {
            release(node);
            return JSON_PARSE_NOT_ADDED;
        }
        push(node);
        return JSON_PARSE_OK;
    }

    int open_object(size_t pos) {
        if (stack_.size() >= kMaxJsonDepth) return JSON_PARSE_TOO_DEEP;
        JsonNode* top = look();
        if (!top) {
            to_object(target_);
            push(target_);
            if (merge_) {
                colon_ = false;
                key_start_ = kNone;
                return JSON_PARSE_OK;
            }
        } else if (top->type == JSON_ARRAY) {
            if (int r = enter_new(top, [this] { return new_object_node(arena_); })) return r;
        } else {
            if (key_start_ == kNone || (!merge_ && key_len_ == kNone)) return JSON_PARSE_NO_KEY;
            if (int r = enter_new(top, [this] { return new_object_node(arena_); })) return r;
        }
        colon_ = false;
        key_len_ = kNone;
        value_start_ = kNone;
        key_start_ = merge_ ? kNone : pos + 1;
        str_len_ = 0;
        pending_string_ = false;
        return JSON_PARSE_OK;
    }

    int open_array(size_t pos) {
        if (stack_.size() >= kMaxJsonDepth) return JSON_PARSE_TOO_DEEP;
        JsonNode* top = look();
        if (!top) {
            to_array(target_);
            push(target_);
        } else if (top->type == JSON_ARRAY) {
            if (int r = enter_new(top, [this] { return new_unfilled_array_node(arena_); })) return r;
        } else {
            if (key_start_ == kNone) return JSON_PARSE_NO_KEY;
            if (int r = enter_new(top, [this] { return new_unfilled_array_node(arena_); })) return r;
        }
        colon_ = false;
        key_len_ = kNone;
        str_len_ = 0;
        value_start_ = pos + 1;
        key_start_ = kNone;
        pending_string_ = false;
        return JSON_PARSE_OK;
    }

    int on_quote(size_t pos, char16_t c, bool& stop) {
        JsonNode* top = look();
        if (!top) {
            if (merge_) return JSON_PARSE_NO_CONTAINER;
            if (!quote_) {
                quote_ = c;
                key_start_ = pos + 1;
                key_len_ = kNone;
                value_start_ = kNone;
                str_len_ = 0;
                str_backslash_ = false;
            } else if (c == quote_) {
                // A top-level string is the whole value; the rest is not read.
                std::u16string_view s(t_ + key_start_, pos - key_start_);
                set_string_value(target_, unescape_view(s, str_backslash_, value_scratch_));
                stop = true;
            }
            return JSON_PARSE_OK;
        }
        if (top->type == JSON_OBJECT && !colon_) {
            if (!quote_) {
                quote_ = c;
                key_start_ = pos + 1;
                if (!merge_) {
                    key_len_ = kNone;
                    value_start_ = kNone;
                    str_len_ = 0;
                }
                str_backslash_ = false;
            } else if (c == quote_) {
                key_len_ = pos - key_start_;
                quote_ = 0;
                key_record_ = StringRecord{t_ + key_start_, key_len_, str_backslash_};
            }
            return JSON_PARSE_OK;
        }
        pending_string_ = true;
        if (!quote_) {
            quote_ = c;
            value_start_ = pos + 1;
            str_backslash_ = false;
        } else if (c == quote_) {
            str_len_ = pos - value_start_;
            quote_ = 0;
            value_record_ = StringRecord{t_ + value_start_, str_len_, str_backslash_};
        }
        return JSON_PARSE_OK;
    }

    int comma(size_t pos) {
        JsonNode* top = look();
        if (!top) return JSON_PARSE_NO_CONTAINER;
        if (value_start_ == kNone) {
            value_start_ = pos + 1;
            if (!merge_) {
                key_start_ = top->type == JSON_OBJECT ? pos + 1 : kNone;
                key_len_ = kNone;
            }
            return JSON_PARSE_OK;
        }
        int e = store_pending(pos, top->type == JSON_ARRAY);
        if (e) return e;
        pending_string_ = false;
        colon_ = false;
        value_start_ = pos + 1;
        key_start_ = merge_ ? kNone : pos + 1;
        key_len_ = kNone;
        return JSON_PARSE_OK;
    }

    int colon(size_t pos) {
        if (!merge_ && key_start_ == kNone) return JSON_PARSE_NO_KEY;
        JsonNode* top = look();
        if (!top) return JSON_PARSE_NO_CONTAINER;
        if (top->type == JSON_ARRAY) return JSON_PARSE_COLON_IN_ARRAY;
        if (!merge_ && key_len_ == kNone) key_len_ = pos - key_start_;
        colon_ = true;
        value_start_ = pos + 1;
        return JSON_PARSE_OK;
    }

    int close_array(size_t pos) {
        if (value_start_ == kNone) return pop();
        if (!pending_string_) {
            bool blank = true;
            for (size_t i = value_start_; i < pos; ++i) {
                if (t_[i] > 32) {
                    blank = false;
                    break;
                }
            }
            if (blank && t_[value_start_ - 1] != u'[') return JSON_PARSE_TRAILING_COMMA;
        }
        int e = store_pending(pos, true);
        if (e) return e;
        pending_string_ = false;
        colon_ = false;
        key_start_ = kNone;
        key_len_ = kNone;
        value_start_ = kNone;
        str_len_ = 0;
        return pop();
    }

    int close_object(size_t pos) {
        if (value_start_ == kNone) return pop();
        int e = store_pending(pos, false);
        if (e) return e;
        pending_string_ = false;
        colon_ = false;
        key_start_ = kNone;
        value_start_ = kNone;
        return pop();
    }

    void end_of_text() {
        if (merge_ || !last_none_) return;
        std::u16string_view whole = trim_json_text(std::u16string_view(t_, len_));
        switch (classify_scalar(whole)) {
            case JSON_NULL: set_null_value(target_); break;
            case JSON_FLOAT: set_float_value(target_, read_float_text(whole)); break;
            case JSON_INTEGER: set_integer_value(target_, read_integer_text(whole)); break;
            case JSON_BOOL: set_bool_value(target_, whole == u"true"); break;
            default: set_raw_value(target_, whole); break;
        }
    }

    // The text of [start, start + length) with escapes resolved: the text
    // itself when it holds no backslash, else a rewritten copy in `scratch`.
    std::u16string_view unescape_view(std::u16string_view v, bool backslash, std::u16string& scratch) {
        if (!backslash) return v;
        scratch.assign(v);
        size_t n = unescape_json_string(scratch.data(), scratch.size(), decode_);
        return std::u16string_view(scratch.data(), n);
    }
    bool has_backslash(std::u16string_view v, const StringRecord& r) const {
        if (v.data() == r.start && v.size() == r.length) return r.backslash;
        return contains_backslash(v);
    }

    std::u16string_view key_text(bool trim) {
        size_t n = key_len_ == kNone ? 0 : key_len_;
        if (key_start_ > len_) return {};
        if (n > len_ - key_start_) n = len_ - key_start_;
        std::u16string_view k(t_ + key_start_, n);
        if (trim) k = trim_blanks(k);
        return unescape_view(k, has_backslash(k, key_record_), key_scratch_);
    }

    int store_pending(size_t pos, bool as_item) {
        std::u16string_view value;
        if (pending_string_) {
            size_t n = str_len_;
            if (n > len_ - value_start_) n = len_ - value_start_;
            value = std::u16string_view(t_ + value_start_, n);
        } else {
            value = trim_blanks(std::u16string_view(t_ + value_start_, pos - value_start_));
        }
        std::u16string_view key;
        if (!as_item) {
            if (key_start_ == kNone) return JSON_PARSE_NO_KEY;
            key = key_text(true);
        }
        if (!pending_string_ && value.empty()) return JSON_PARSE_OK;
        JsonNode* top = look();
        if (!top) return JSON_PARSE_NO_CONTAINER;
        MemberKey member;
        if (!as_item) member = member_key(top, key);
        JsonNode* node = make_value(value);
        if (!node) return JSON_PARSE_NO_MEMORY;
        bool added;
        if (as_item) {
            added = add_item(top, node);
        } else {
            added = add_member(top, member, node);
        }
        if (!added) {
            release(node);
            return JSON_PARSE_NOT_ADDED;
        }
        return JSON_PARSE_OK;
    }

    // Keys repeat through a document ("name", "url", "sha1"...): each
    // distinct short key is kept once in the arena and shared by its
    // members. Long keys are names of their own (an asset index's thousands
    // of paths): looking them up in the shared table would only cost a
    // probe and a slot each, so they are copied straight to the arena.
    struct MemberKey {
        std::u16string_view text;
        uint32_t hash = 0;
        char16_t* shared = nullptr;
    };
    MemberKey member_key(const JsonNode*, std::u16string_view key) {
        MemberKey k{key, key_hash(key), nullptr};
        if (key.size() <= kInternedKeyLength) k.shared = intern(key, k.hash);
        return k;
    }
    // Members are appended unlooked-for; their object indexes them, and
    // settles repeated keys, when it is closed (see pop).
    bool add_member(JsonNode* container, const MemberKey& key, JsonNode* child) {
        JsonMap* m = container->type == JSON_OBJECT ? container->value.map : nullptr;
        // An object without its map (out of memory when it was made), or an
        // array given a member by a '}', is made an object as before; the
        // array's waiting items first take their places, to go with it.
        if (!m) {
            if (!move_waiting_items() ||
                !set_member_node_hashed(container, key.text, key.hash, child, arena_, key.shared))
                return false;
        } else if (!map_append_pending(m, key.text, key.hash, child, own_arena(container), arena_, key.shared)) {
            return false;
        }
        child->parent = container;
        if (container == target_) child->flags |= NODE_ARENA_ROOT;
        return true;
    }
    static constexpr size_t kInternedKeyLength = 24;

    char16_t* intern(std::u16string_view key, uint32_t hash) {
        if (interned_.empty()) interned_.resize(64);
        size_t mask = interned_.size() - 1;
        size_t i = ((hash ^ (hash >> 15)) * 0x2c1b3c6du) & mask;
        for (;; i = (i + 1) & mask) {
            InternSlot& slot = interned_[i];
            if (!slot.text) break;
            if (slot.hash == hash && slot.length == key.size() && same_units(slot.text, key)) return slot.text;
        }
        uint8_t origin = 0;
        char16_t* text = copy_key(arena_, key, hash, origin);
        if (!text) return nullptr;
        interned_[i] = InternSlot{hash, static_cast<uint32_t>(key.size()), text};
        if (++interned_count_ * 2 > interned_.size()) {
            std::vector<InternSlot> old(interned_.size() * 2);
            old.swap(interned_);
            mask = interned_.size() - 1;
            for (const InternSlot& o : old) {
                if (!o.text) continue;
                size_t j = ((o.hash ^ (o.hash >> 15)) * 0x2c1b3c6du) & mask;
                while (interned_[j].text) j = (j + 1) & mask;
                interned_[j] = o;
            }
        }
        return text;
    }

    // Numbers in their usual form, an optional '-', digits, an optional
    // fraction and an optional exponent, classified and read in one pass.
    // By the general rules such a text is an integer without a '.' or an
    // exponent and a float with one, and with at most 15 digits before the
    // exponent every step of read_integer_text and read_float_text is
    // exact, so the values are the ones those give: the digits as an
    // integer, over a power of ten that is exact too, then scaled by an
    // exact power of ten. Without an exponent the text is given back from
    // the value (TEXT_SHAPED), so it is not copied.
    // nullptr: not of that form (or out of memory, which the general path
    // meets again), for the general rules to decide.
    JsonNode* make_plain_number(std::u16string_view value) {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const char16_t* s = value.data();
        const size_t n = value.size();
        if (n == 0 || n > 22) return nullptr;
        size_t i = s[0] == u'-' ? 1 : 0;
        const size_t int_start = i;
        int64_t m = 0;
        for (; i < n && i - int_start < 16 && is_digit(s[i]); ++i) m = m * 10 + (s[i] - u'0');
        const size_t int_digits = i - int_start;
        if (int_digits == 0 || int_digits > 15) return nullptr;
        const bool negative = int_start == 1;
        if (i == n) return new_plain_integer_node(negative ? -m : m, plain_number_shape(int_digits, 0, negative), arena_);
        size_t frac_digits = 0;
        if (s[i] == u'.') {
            const size_t frac_start = ++i;
            // Never past 15 digits in all, so `m` cannot overflow.
            for (; i < n && int_digits + (i - frac_start) < 15 && is_digit(s[i]); ++i) m = m * 10 + (s[i] - u'0');
            frac_digits = i - frac_start;
            if (frac_digits == 0 || (i < n && is_digit(s[i]))) return nullptr;
        }
        double f = static_cast<double>(m) / kPow10[frac_digits];
        if (negative) f = -f;
        if (i == n) return new_plain_float_node(f, plain_number_shape(int_digits, frac_digits, negative), arena_);
        if (s[i] != u'e' && s[i] != u'E') return nullptr;
        ++i;
        bool exp_negative = false;
        if (i < n && (s[i] == u'-' || s[i] == u'+')) exp_negative = s[i++] == u'-';
        const size_t exp_start = i;
        int e = 0;
        for (; i < n && i - exp_start < 3 && is_digit(s[i]); ++i) e = e * 10 + (s[i] - u'0');
        if (i == exp_start || i != n || e > 22) return nullptr;
        if (f != 0.0) f = exp_negative ? f / kPow10[e] : f * kPow10[e];
        return new_float_node_literal(f, value, arena_);
    }

    JsonNode* make_value(std::u16string_view value) {
        if (pending_string_) {
            if (has_backslash(value, value_record_)) return new_string_node_escaped(value, decode_, arena_);
            return new_string_node(value, arena_);
        }
        if (JsonNode* n = make_plain_number(value)) return n;
        switch (classify_scalar(value)) {
            case JSON_NULL: return new_null_node(arena_);
            case JSON_FLOAT: return new_float_node_literal(read_float_text(value), value, arena_);
            case JSON_INTEGER: return new_integer_node_literal(read_integer_text(value), value, arena_);
            case JSON_BOOL: return new_bool_node(value == u"true", arena_);
            default: return new_raw_node(value, arena_);
        }
    }

    JsonNode* target_;
    const char16_t* t_;
    size_t len_;
    bool decode_;
    bool merge_;
    JsonArena* arena_ = nullptr;
    std::vector<JsonNode*> stack_;  // the top is the back
    std::vector<size_t> bases_;     // per open container: where its items start in items_
    std::vector<JsonNode*> items_;  // items of open arrays, in order

    char16_t quote_ = 0;
    size_t key_start_ = kNone;
    size_t key_len_ = kNone;
    size_t value_start_ = kNone;
    size_t str_len_ = 0;
    bool colon_ = false;
    bool pending_string_ = false;
    bool last_none_ = true;
    bool str_backslash_ = false;
    StringRecord key_record_;
    StringRecord value_record_;
    std::u16string key_scratch_;
    std::u16string value_scratch_;
    struct InternSlot {
        uint32_t hash;
        uint32_t length;
        char16_t* text;
    };
    std::vector<InternSlot> interned_;
    size_t interned_count_ = 0;
};

int parse_text(JsonNode* target, std::u16string_view text, bool decode_u, bool merge) {
    if (!target || !text.data()) return JSON_PARSE_NO_TARGET;
    text = text.substr(0, find_unit(text.data(), 0, text.size(), 0));
    if (text.empty()) return JSON_PARSE_OK;
    Reader reader(target, text, decode_u, merge);
    return reader.run();
}

int hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

int parse_json_text(JsonNode* target, std::u16string_view text, bool decode_u) {
    return parse_text(target, text, decode_u, false);
}

int parse_merge_text(JsonNode* target, std::u16string_view text, bool decode_u) {
    return parse_text(target, text, decode_u, true);
}

std::u16string_view trim_json_text(std::u16string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && is_trim_char(text[b])) ++b;
    while (e > b && is_trim_char(text[e - 1])) --e;
    return text.substr(b, e - b);
}

bool is_number_text(std::u16string_view text, bool* is_float) {
    if (is_float) *is_float = false;
    bool first = true, fl = false;
    int dots = 0, exps = 0, signs = 0;
    bool any = false;
    for (char16_t c : text) {
        if (c <= 32) continue;
        any = true;
        if (first) {
            if (!(c == u'+' || c == u'-' || c == u'.' || is_digit(c))) return false;
            if (c == u'.') {
                ++dots;
                fl = true;
            }
            first = false;
            continue;
        }
        if (is_digit(c)) continue;
        if (c == u'.') {
            ++dots;
        } else if (c == u'e' || c == u'E') {
            ++exps;
        } else if (c == u'+' || c == u'-') {
            ++signs;
        } else {
            return false;
        }
        fl = true;
    }
    if (!any || dots > 1 || exps > 1 || signs > 1) return false;
    if (is_float) *is_float = fl;
    return true;
}

JsonType classify_scalar(std::u16string_view t) {
    if (t == u"null") return JSON_NULL;
    if (t == u"true" || t == u"false") return JSON_BOOL;
    bool fl = false;
    if (is_number_text(t, &fl)) return fl ? JSON_FLOAT : JSON_INTEGER;
    return JSON_RAW;
}

int64_t read_integer_text(std::u16string_view text) {
    size_t i = 0, n = text.size();
    while (i < n && text[i] <= 32) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulated through doubles, as the stored documents were always
    // read; past 2^53 the last digits are lost, past 2^63 it saturates.
    // Up to 15 digits every step is exact in a double, so integers give
    // the same value without the conversions.
    int64_t value = 0;
    bool saturated = false;
    for (size_t exact = 0; i < n && exact < 15 && is_digit(text[i]); ++i, ++exact) value = value * 10 + (text[i] - u'0');
    for (; i < n && is_digit(text[i]); ++i) {
        double d = static_cast<double>(value) * 10.0 + static_cast<double>(text[i] - u'0');
        if (d >= 9223372036854775808.0) {
            saturated = true;
            value = INT64_MAX;
        } else {
            value = static_cast<int64_t>(d);
        }
    }
    if (saturated) return negative ? INT64_MIN : INT64_MAX;
    return negative ? -value : value;
}

double read_float_text(std::u16string_view text) {
    size_t i = 0, n = text.size();
    while (i < n && text[i] <= 32) ++i;
    double sign = 1.0;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-') sign = -1.0;
        ++i;
    }
    double value = 0.0, divisor = 1.0;
    for (; i < n && is_digit(text[i]); ++i) value = value * 10.0 + (text[i] - u'0');
    if (i < n && text[i] == u'.') {
        for (++i; i < n && is_digit(text[i]); ++i) {
            value = value * 10.0 + (text[i] - u'0');
            divisor *= 10.0;
        }
    }
    double result = sign * value / divisor;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negative = false;
        if (i < n && (text[i] == u'-' || text[i] == u'+')) {
            negative = text[i] == u'-';
            ++i;
        }
        int e = 0;
        for (; i < n && is_digit(text[i]); ++i) {
            if (e < 100000) e = e * 10 + (text[i] - u'0');
        }
        // Zero stays zero: 0e999 must not turn into 0 * infinity.
        if (result != 0.0) {
            double scale = std::pow(10.0, e);
            result = negative ? result / scale : result * scale;
        }
    }
    return result;
}

size_t unescape_json_copy(const char16_t* s, size_t n, char16_t* out, bool decode_u) {
    size_t r = 0, w = 0;
    for (;;) {
        size_t next = find_unit(s, r, n, u'\\');
        if (out + w != s + r) std::memmove(out + w, s + r, (next - r) * sizeof(char16_t));
        w += next - r;
        r = next;
        if (r >= n) return w;
        // s[r] is a backslash.
        char16_t e = r + 1 < n ? s[r + 1] : 0;
        char16_t unit = 0;
        size_t used = 2;
        switch (e) {
            case u'\\':
            case u'/':
            case u'"': unit = e; break;
            case u'b': unit = 0x08; break;
            case u't': unit = 0x09; break;
            case u'n': unit = 0x0A; break;
            case u'r': unit = 0x0D; break;
            case u'f': unit = 0x0C; break;
            case u'u':
                if (decode_u && r + 5 < n) {
                    int h0 = hex_digit(s[r + 2]), h1 = hex_digit(s[r + 3]), h2 = hex_digit(s[r + 4]),
                        h3 = hex_digit(s[r + 5]);
                    if (h0 >= 0 && h1 >= 0 && h2 >= 0 && h3 >= 0) {
                        unit = static_cast<char16_t>((h0 << 12) | (h1 << 8) | (h2 << 4) | h3);
                        if (unit == 0) return w;  // texts end at a NUL
                        used = 6;
                    }
                }
                break;
            default: break;
        }
        if (unit) {
            out[w++] = unit;
            r += used;
        } else {
            // Not an escape: the backslash stays and what follows is read normally.
            out[w++] = u'\\';
            ++r;
        }
    }
}

size_t unescape_json_string(char16_t* s, size_t n, bool decode_u) { return unescape_json_copy(s, n, s, decode_u); }

}  // namespace json
