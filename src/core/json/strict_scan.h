// One pass over a JSON text by the standard's grammar (white space only
// space, tab, CR and LF), with an explicit stack of the open containers and
// nothing else: no tree is built, so the check costs the text's units and
// no more. The JSON engine is lenient (it stops at the end of the first
// document and takes unquoted words); what it would read past is what this
// check is for. Written once for UTF-8 bytes (char) and UTF-16 (char16_t).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace json {

struct StrictScanOptions {
    // The most containers open at once (the depth the engine refuses to pass).
    size_t max_depth = 1000;
    // Only an object or an array at the top: a lone string, number, truth
    // value or null is no document.
    bool container_only = false;
    // Fail on an object naming a key twice (its escapes undone, so "n" and
    // "\u006e" are one key; for UTF-8 text a character past ASCII and its
    // \u escape count as two keys).
    bool one_key_once = false;
    // Pass over a byte order mark at the start.
    bool skip_bom = false;
};

template <class Char>
class StrictScan {
public:
    using View = std::basic_string_view<Char>;

    StrictScan(View text, StrictScanOptions options) : t_(text), o_(options) {}

    bool run() {
        if (o_.skip_bom && !t_.empty() && unit(t_[0]) == bom_start()) {
            if constexpr (sizeof(Char) == 1) {
                if (t_.size() >= 3 && unit(t_[1]) == 0xBB && unit(t_[2]) == 0xBF) at_ = 3;
            } else {
                at_ = 1;
            }
        }
        if (o_.container_only) {
            skip_blanks();
            if (at_ >= t_.size() || (t_[at_] != '{' && t_[at_] != '[')) return false;
        }
        enum Want { VALUE, VALUE_OR_CLOSE, KEY, KEY_OR_CLOSE, COLON, NEXT_OR_CLOSE, END };
        Want want = VALUE;
        for (;;) {
            skip_blanks();
            if (at_ >= t_.size()) return want == END;
            const Char c = t_[at_];
            switch (want) {
            case END: return false;
            case COLON:
                if (c != ':') return false;
                ++at_;
                want = VALUE;
                continue;
            case NEXT_OR_CLOSE:
                if (c == ',') {
                    ++at_;
                    want = open_.back() == '{' ? KEY : VALUE;
                    continue;
                }
                if (c != (open_.back() == '{' ? '}' : ']')) return false;
                break;  // closed below
            case KEY_OR_CLOSE:
                if (c == '}') break;
                [[fallthrough]];
            case KEY: {
                const size_t from = at_;
                if (c != '"' || !string()) return false;
                // A key named twice: readers differ on which one counts (the
                // engine keeps the last), so the text says two things.
                if (o_.one_key_once && !keys_.back().insert(key_text(t_.substr(from + 1, at_ - from - 2))).second) {
                    key_twice_ = true;
                    return false;
                }
                want = COLON;
                continue;
            }
            case VALUE_OR_CLOSE:
                if (c == ']') break;
                [[fallthrough]];
            case VALUE:
                if (c == '{' || c == '[') {
                    if (open_.size() >= o_.max_depth) return false;
                    open_.push_back(static_cast<char>(c));
                    if (c == '{' && o_.one_key_once) keys_.emplace_back();
                    ++at_;
                    want = c == '{' ? KEY_OR_CLOSE : VALUE_OR_CLOSE;
                    continue;
                }
                if (!(c == '"' ? string() : scalar())) return false;
                want = open_.empty() ? END : NEXT_OR_CLOSE;
                continue;
            }
            // A container closes.
            ++at_;
            if (open_.back() == '{' && o_.one_key_once) keys_.pop_back();
            open_.pop_back();
            want = open_.empty() ? END : NEXT_OR_CLOSE;
        }
    }

    // Whether a string holds the escape "\u0000" (as far as the scan went).
    bool escaped_nul() const { return escaped_nul_; }
    // Whether the scan failed on an object naming a key twice.
    bool key_twice() const { return key_twice_; }

private:
    static uint32_t unit(Char c) { return static_cast<std::make_unsigned_t<Char>>(c); }
    static constexpr uint32_t bom_start() { return sizeof(Char) == 1 ? 0xEF : 0xFEFF; }
    static bool is_blank(Char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool is_digit(Char c) { return c >= '0' && c <= '9'; }
    static bool is_hex(Char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    // The place of an escape's letter among `letters`, npos for none.
    static size_t escape_in(Char e, std::string_view letters) {
        return unit(e) < 0x80 ? letters.find(static_cast<char>(e)) : std::string_view::npos;
    }

    void skip_blanks() {
        while (at_ < t_.size() && is_blank(t_[at_])) ++at_;
    }

    // A key's text with its escapes undone (the scan has checked them).
    static std::u16string key_text(View raw) {
        std::u16string out;
        out.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                out += static_cast<char16_t>(unit(raw[i]));
                continue;
            }
            const Char e = raw[++i];
            if (e == 'u') {
                char16_t v = 0;
                for (size_t k = 1; k <= 4; ++k) {
                    const uint32_t h = unit(raw[i + k]);
                    v = static_cast<char16_t>(v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10));
                }
                out += v;
                i += 4;
            } else {
                const size_t named = escape_in(e, "bfnrt");
                out += named == std::string_view::npos ? static_cast<char16_t>(unit(e)) : u"\b\f\n\r\t"[named];
            }
        }
        return out;
    }

    // A string token from its opening quote; control characters (a NUL
    // above all) never stand in one unescaped.
    bool string() {
        for (size_t i = at_ + 1; i < t_.size(); ++i) {
            const Char c = t_[i];
            if (c == '"') {
                at_ = i + 1;
                return true;
            }
            if (unit(c) < 0x20) return false;
            if (c != '\\') continue;
            if (++i >= t_.size()) return false;
            const Char e = t_[i];
            if (e == 'u') {
                if (i + 4 >= t_.size()) return false;
                bool nul = true;
                for (size_t k = 1; k <= 4; ++k) {
                    if (!is_hex(t_[i + k])) return false;
                    nul = nul && t_[i + k] == '0';
                }
                if (nul) escaped_nul_ = true;
                i += 4;
            } else if (escape_in(e, "\"\\/bfnrt") == std::string_view::npos) {
                return false;
            }
        }
        return false;
    }

    bool word(std::string_view w) {
        if (t_.size() - at_ < w.size()) return false;
        for (size_t k = 0; k < w.size(); ++k)
            if (t_[at_ + k] != w[k]) return false;
        at_ += w.size();
        return true;
    }

    // true, false, null or a number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool scalar() {
        if (word("true") || word("false") || word("null")) return true;
        size_t i = at_;
        if (i < t_.size() && t_[i] == '-') ++i;
        if (i >= t_.size() || !is_digit(t_[i])) return false;
        if (t_[i] == '0') {
            ++i;
        } else {
            while (i < t_.size() && is_digit(t_[i])) ++i;
        }
        if (i < t_.size() && t_[i] == '.') {
            if (++i >= t_.size() || !is_digit(t_[i])) return false;
            while (i < t_.size() && is_digit(t_[i])) ++i;
        }
        if (i < t_.size() && (t_[i] == 'e' || t_[i] == 'E')) {
            ++i;
            if (i < t_.size() && (t_[i] == '+' || t_[i] == '-')) ++i;
            if (i >= t_.size() || !is_digit(t_[i])) return false;
            while (i < t_.size() && is_digit(t_[i])) ++i;
        }
        at_ = i;
        return true;
    }

    View t_;
    StrictScanOptions o_;
    size_t at_ = 0;
    std::vector<char> open_;
    std::vector<std::unordered_set<std::u16string>> keys_;  // one for each open object
    bool escaped_nul_ = false;
    bool key_twice_ = false;
};

}  // namespace json
