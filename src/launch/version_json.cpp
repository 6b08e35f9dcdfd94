/*
 * Parses code page 936 description text into a tree of DescValue and writes values out as text the
 * way the script engine would. DescParser makes one pass over the text with a stack of open
 * containers: read_string and read_scalar decode tokens, and place() decides where each value
 * lands. Every lookup on DescValue returns a reference, and for anything missing it returns the
 * shared none() value, so lookups can be chained without checks. text() and join_into render
 * values, and parse_description hands over a tree only when the whole text parsed.
 */
#include "launch/detail/version_json.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "platform/script_host.h"
#include "platform/text.h"

namespace launch {

// One default-made value, returned by reference for every missing member, out-of-range index or
// wrong kind; being static it lives for the whole program.
const DescValue& DescValue::none() {
    static const DescValue nothing;
    return nothing;
}

// A linear search in member order. The parser keeps one slot per key, so the first match is the
// only one.
const DescValue& DescValue::operator[](std::string_view key) const {
    if (kind_ != OBJECT) return none();
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) return items_[i];
    }
    return none();
}

// An object answers an index through the member named by its decimal digits: at(2) reads member
// "2".
const DescValue& DescValue::at(size_t index) const {
    if (kind_ == ARRAY) return index < items_.size() ? items_[index] : none();
    if (kind_ == OBJECT) return (*this)[std::to_string(index)];
    return none();
}

// Only a STRING gives its text; every other kind gives a shared empty string, unlike text(), which
// renders numbers and booleans too.
const std::string& DescValue::string() const {
    static const std::string empty;
    return kind_ == STRING ? text_ : empty;
}

namespace {

// Used by text() for every number, and by join_into only when the variant conversion fails. A lone
// number and a number inside an array can therefore be written differently.
std::string number_text(double value) {
    const std::u16string t = platform::number_text(value);
    return std::string(t.begin(), t.end());  // digits, sign, '.', 'e', letters: all ASCII
}

}  // namespace

// The engine's ToString of an element inside an array's join.
void DescValue::join_into(std::string& out) const {
    // NONE and NUL add nothing, so [1,null,2] joins as "1,,2".
    switch (kind_) {
    case NONE:
    case NUL:
        return;
    case BOOL:
        out += flag_ ? "true" : "false";
        return;
    case NUMBER: {
        // The engine hands an array over as one text, its numbers written
        // the way a variant turns a double into text ("1E+21", "1.5E-07").
        VARIANT v;
        // The conversion works in place. A VT_R8 holds nothing to free, so only the successful
        // case needs VariantClear to release the BSTR it made.
        VariantInit(&v);
        V_VT(&v) = VT_R8;
        V_R8(&v) = number_;
        if (SUCCEEDED(VariantChangeType(&v, &v, 0, VT_BSTR))) {
            // The length comes from SysStringLen rather than from a terminating zero.
            out += platform::from_wide(std::wstring_view(V_BSTR(&v), SysStringLen(V_BSTR(&v))));
            VariantClear(&v);
        } else {
            out += number_text(number_);
        }
        return;
    }
    case STRING:
        out += text_;
        return;
    case OBJECT:
        out += "[object Object]";
        return;
    case ARRAY:
        // Nested arrays flatten: [[1,2],3] joins as "1,2,3", because the inner join writes "1,2"
        // and the outer join then adds ",3".
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i) out += ',';
            items_[i].join_into(out);
        }
        return;
    }
}

std::string DescValue::text() const {
    switch (kind_) {
    case BOOL:
        // The engine hands a boolean over as a variant, read as text "-1"/"0".
        return flag_ ? "-1" : "0";
    case NUMBER:
        return number_text(number_);
    case NONE:
    case NUL:
        return {};
    // A string gives its text, an array its comma join, and an object "[object Object]".
    default: {
        std::string out;
        join_into(out);
        return out;
    }
    }
}

// One pass with an explicit stack, following the prelude's JSON.parse state
// by state: 0 a value; 1 a value or ']'; 2 a key or '}'; 3 a key; 4 ':';
// 5 ',' or the close; 6 the end.
class DescParser {
public:
    // Only a view is kept, so the text must outlive the parser, as it does inside
    // parse_description.
    explicit DescParser(std::string_view text) : t_(text) {}

    // Each token is chosen by its first character and refused unless the state allows it. Trace of
    // {"a":1}: '{' pushes an object (state 2), "a" becomes the key (4), ':' sets 0, 1 lands as
    // member a (5), '}' pops the object with the stack now empty (6), and the end of the text
    // succeeds.
    bool run(DescValue& out) {
        int state = 0;
        std::string key;
        DescValue top;
        for (;;) {
            skip_blanks();
            if (at_ >= t_.size()) break;
            const char c = t_[at_];
            if (c == '"') {
                std::string value;
                if (!read_string(value)) return false;
                if (state == 2 || state == 3) {
                    key = std::move(value);
                    state = 4;
                    continue;
                }
                // Only states 0 and 1 take a value.
                if (state > 1) return false;
                DescValue& slot = place(top, key);
                slot.kind_ = DescValue::STRING;
                slot.text_ = std::move(value);
                state = stack_.empty() ? 6 : 5;
                continue;
            }
            if (c == ',') {
                if (state != 5) return false;
                ++at_;
                // State 5 is set only while a container is open, so back() exists. After a comma,
                // state 3 or 0 refuses a closing bracket, so a trailing comma fails.
                state = stack_.back().value->kind_ == DescValue::ARRAY ? 0 : 3;
                continue;
            }
            if (c == ':') {
                if (state != 4) return false;
                ++at_;
                state = 0;
                continue;
            }
            if (c == '[' || c == '{') {
                // Nesting is capped at 1000 containers.
                if (state > 1 || stack_.size() >= kMaxDepth) return false;
                ++at_;
                DescValue& slot = place(top, key);
                slot.kind_ = c == '[' ? DescValue::ARRAY : DescValue::OBJECT;
                // The frame points into its parent's items_. The parent gains no element until
                // this container closes, so the pointer stays valid.
                stack_.push_back(Frame{&slot, {}});
                state = c == '[' ? 1 : 2;
                continue;
            }
            if (c == ']' || c == '}') {
                if (stack_.empty()) return false;
                const bool is_array = stack_.back().value->kind_ == DescValue::ARRAY;
                // A close must match the kind that was opened and must follow a value (state 5) or
                // come right after the open: "[]" and "{}" pass, while "[1,]" and "{"a":}" fail.
                if (is_array != (c == ']') || !(state == 5 || (is_array ? state == 1 : state == 2))) return false;
                ++at_;
                stack_.pop_back();
                state = stack_.empty() ? 6 : 5;
                continue;
            }
            // A scalar: true, false, null or a number.
            DescValue scalar;
            if (!read_scalar(scalar)) return false;
            if (state > 1) return false;
            place(top, key) = std::move(scalar);
            state = stack_.empty() ? 6 : 5;
        }
        // Any token after the top value is refused by the state checks. Empty text ends in state
        // 0, and a top-level null is refused as well.
        if (state != 6 || top.kind_ == DescValue::NUL) return false;
        out = std::move(top);
        return true;
    }

private:
    static constexpr size_t kMaxDepth = 1000;

    struct Frame {
        DescValue* value;
        // Key -> place, made once an object grows past a few members, so a
        // hostile object with many keys costs no quadratic search.
        std::unique_ptr<std::unordered_map<std::string, size_t>> index;
    };

    // Only the four JSON whitespace characters are skipped.
    void skip_blanks() {
        while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\r' || t_[at_] == '\n')) ++at_;
    }

    // Where the next value goes: the top, the next element, or the member
    // `key` (a repeated key keeps its first place and takes the new value).
    DescValue& place(DescValue& top, const std::string& key) {
        if (stack_.empty()) return top;
        Frame& f = stack_.back();
        DescValue& c = *f.value;
        if (c.kind_ == DescValue::ARRAY) {
            c.items_.emplace_back();
            return c.items_.back();
        }
        // Once an object holds 16 keys, the map is built with all of them and takes every later
        // lookup.
        constexpr size_t kIndexFrom = 16;
        if (!f.index && c.keys_.size() >= kIndexFrom) {
            f.index = std::make_unique<std::unordered_map<std::string, size_t>>();
            for (size_t i = 0; i < c.keys_.size(); ++i) f.index->emplace(c.keys_[i], i);
        }
        if (f.index) {
            auto [it, added] = f.index->emplace(key, c.keys_.size());
            // {"a":1,"a":2} yields one member a = 2, still in the first position.
            if (!added) return c.items_[it->second] = DescValue();
        } else {
            for (size_t i = 0; i < c.keys_.size(); ++i) {
                if (c.keys_[i] == key) return c.items_[i] = DescValue();
            }
        }
        c.keys_.push_back(key);
        c.items_.emplace_back();
        return c.items_.back();
    }

    // A lead byte followed by a valid trail byte is read as one character, so its trail byte is
    // never taken as a quote or a backslash.
    static bool is_lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
    static bool is_trail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }
    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A string token; the engine sees UTF-16, so a code page 936 pair is one
    // character (its trail byte may be a backslash) and escapes are decoded
    // there and converted back.
    bool read_string(std::string& out) {
        // The first pass only checks the string and finds its end; decoding runs only when an
        // escape was seen.
        size_t i = at_ + 1;
        bool escaped = false;
        for (;;) {
            if (i >= t_.size()) return false;
            const unsigned char c = static_cast<unsigned char>(t_[i]);
            if (c == '"') break;
            // Raw control bytes inside a string are refused.
            if (c < 0x20) return false;
            if (is_lead(c) && i + 1 < t_.size() && is_trail(static_cast<unsigned char>(t_[i + 1]))) {
                i += 2;
                continue;
            }
            if (c == '\\') {
                if (i + 1 >= t_.size()) return false;
                const char e = t_[i + 1];
                if (e == 'u') {
                    if (i + 5 >= t_.size()) return false;
                    for (int k = 2; k < 6; ++k)
                        if (hex(t_[i + k]) < 0) return false;
                    i += 6;
                } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
                           e == 't') {
                    i += 2;
                } else {
                    return false;
                }
                escaped = true;
                continue;
            }
            ++i;
        }
        const std::string_view body = t_.substr(at_ + 1, i - at_ - 1);
        at_ = i + 1;
        if (!escaped) {
            // With no escapes, the bytes are copied unchanged, with no round trip through UTF-16.
            out.assign(body);
            return true;
        }
        std::u16string wide;
        size_t from = 0;
        for (size_t k = 0; k < body.size();) {
            const unsigned char c = static_cast<unsigned char>(body[k]);
            if (is_lead(c) && k + 1 < body.size() && is_trail(static_cast<unsigned char>(body[k + 1]))) {
                k += 2;
                continue;
            }
            if (c != '\\') {
                ++k;
                continue;
            }
            // The plain text between escapes is converted one stretch at a time.
            wide += platform::gbk_to_u16(body.substr(from, k - from));
            const char e = body[k + 1];
            char16_t unit = 0;
            switch (e) {
            case 'u':
                for (int h = 2; h < 6; ++h) unit = static_cast<char16_t>(unit * 16 + hex(body[k + h]));
                k += 6;
                break;
            case 'b': unit = u'\b'; k += 2; break;
            case 'f': unit = u'\f'; k += 2; break;
            case 'n': unit = u'\n'; k += 2; break;
            case 'r': unit = u'\r'; k += 2; break;
            case 't': unit = u'\t'; k += 2; break;
            // The remaining escapes '"', '\\' and '/' stand for themselves.
            default: unit = static_cast<char16_t>(e); k += 2; break;
            }
            wide += unit;
            from = k;
        }
        wide += platform::gbk_to_u16(body.substr(from));
        out = platform::u16_to_gbk(wide);
        return true;
    }

    bool read_literal(std::string_view word) {
        // substr stops at the end of the text, so a short remainder simply fails the comparison.
        if (t_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool read_scalar(DescValue& v) {
        if (read_literal("true")) {
            v.kind_ = DescValue::BOOL;
            v.flag_ = true;
            return true;
        }
        if (read_literal("false")) {
            v.kind_ = DescValue::BOOL;
            return true;
        }
        if (read_literal("null")) {
            v.kind_ = DescValue::NUL;
            return true;
        }
        // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, each optional part
        // taken only when it is complete (what follows is the next token).
        size_t i = at_;
        // An incomplete part ends the number, and what is left fails as the next token: in "-01"
        // the 0 is taken, and "1" then fails the state check. "1." and "1e" leave '.' and 'e',
        // which read_scalar refuses.
        if (i < t_.size() && t_[i] == '-') ++i;
        if (i >= t_.size() || !digit(t_[i])) return false;
        if (t_[i] == '0') {
            ++i;
        } else {
            while (i < t_.size() && digit(t_[i])) ++i;
        }
        if (i + 1 < t_.size() && t_[i] == '.' && digit(t_[i + 1])) {
            i += 2;
            while (i < t_.size() && digit(t_[i])) ++i;
        }
        if (i < t_.size() && (t_[i] == 'e' || t_[i] == 'E')) {
            size_t j = i + 1;
            if (j < t_.size() && (t_[j] == '+' || t_[j] == '-')) ++j;
            if (j < t_.size() && digit(t_[j])) {
                while (j < t_.size() && digit(t_[j])) ++j;
                i = j;
            }
        }
        const std::string token(t_.substr(at_, i - at_));
        at_ = i;
        v.kind_ = DescValue::NUMBER;
        // The token has already been checked against the grammar above, so strtod reads all of it.
        v.number_ = std::strtod(token.c_str(), nullptr);
        return true;
    }

    std::string_view t_;
    size_t at_ = 0;
    std::vector<Frame> stack_;
};

bool parse_description(std::string_view text, DescValue& out) {
    // out is emptied first and filled only on success, so a failed parse leaves it empty.
    out = DescValue();
    DescValue value;
    if (!DescParser(text).run(value)) return false;
    out = std::move(value);
    return true;
}

}  // namespace launch
