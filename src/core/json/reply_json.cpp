#include "core/json/reply_json.h"

#include <unordered_set>
#include <vector>

#include "platform/text.h"

namespace json {

namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_hex(char16_t c) { return is_digit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// One pass over the text with an explicit stack of open containers.
class StrictScan {
public:
    StrictScan(std::u16string_view text, size_t max_depth) : t_(text), max_depth_(max_depth) {}

    bool run() {
        enum Want { VALUE, VALUE_OR_CLOSE, KEY, KEY_OR_CLOSE, COLON, NEXT_OR_CLOSE, END };
        Want want = VALUE;
        for (;;) {
            while (at_ < t_.size() && is_blank(t_[at_])) ++at_;
            if (at_ >= t_.size()) return want == END;
            const char16_t c = t_[at_];
            switch (want) {
            case END: return false;
            case COLON:
                if (c != u':') return false;
                ++at_;
                want = VALUE;
                continue;
            case NEXT_OR_CLOSE:
                if (c == u',') {
                    ++at_;
                    want = open_.back() == u'{' ? KEY : VALUE;
                    continue;
                }
                if (c != (open_.back() == u'{' ? u'}' : u']')) return false;
                break;  // closed below
            case KEY_OR_CLOSE:
                if (c == u'}') break;
                [[fallthrough]];
            case KEY: {
                const size_t from = at_;
                if (c != u'"' || !string()) return false;
                // A key named twice: readers differ on which one counts (the
                // engine keeps the last), so the reply says two things.
                if (!keys_.back().insert(key_text(t_.substr(from + 1, at_ - from - 2))).second) {
                    key_twice_ = true;
                    return false;
                }
                want = COLON;
                continue;
            }
            case VALUE_OR_CLOSE:
                if (c == u']') break;
                [[fallthrough]];
            case VALUE:
                if (c == u'{' || c == u'[') {
                    if (open_.size() >= max_depth_) return false;
                    open_.push_back(c);
                    if (c == u'{') keys_.emplace_back();
                    ++at_;
                    want = c == u'{' ? KEY_OR_CLOSE : VALUE_OR_CLOSE;
                    continue;
                }
                if (!(c == u'"' ? string() : scalar())) return false;
                want = open_.empty() ? END : NEXT_OR_CLOSE;
                continue;
            }
            // A container closes.
            ++at_;
            if (open_.back() == u'{') keys_.pop_back();
            open_.pop_back();
            want = open_.empty() ? END : NEXT_OR_CLOSE;
        }
    }

    bool escaped_nul() const { return escaped_nul_; }
    bool key_twice() const { return key_twice_; }

private:
    // A key's text with its escapes undone (the scan has checked them), so
    // that "n" and "\u006e" are one key.
    static std::u16string key_text(std::u16string_view raw) {
        std::u16string out;
        out.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'\\') {
                out += raw[i];
                continue;
            }
            const char16_t e = raw[++i];
            if (e == u'u') {
                char16_t v = 0;
                for (size_t k = 1; k <= 4; ++k) {
                    const char16_t h = raw[i + k];
                    v = static_cast<char16_t>(v * 16 + (is_digit(h) ? h - u'0' : (h | 0x20) - u'a' + 10));
                }
                out += v;
                i += 4;
            } else {
                const size_t named = std::u16string_view(u"bfnrt").find(e);
                out += named == std::u16string_view::npos ? e : u"\b\f\n\r\t"[named];
            }
        }
        return out;
    }

    // A string token from its opening quote.
    bool string() {
        for (size_t i = at_ + 1; i < t_.size(); ++i) {
            const char16_t c = t_[i];
            if (c == u'"') {
                at_ = i + 1;
                return true;
            }
            if (c < 0x20) return false;
            if (c != u'\\') continue;
            if (++i >= t_.size()) return false;
            const char16_t e = t_[i];
            if (e == u'u') {
                if (i + 4 >= t_.size()) return false;
                for (size_t k = 1; k <= 4; ++k)
                    if (!is_hex(t_[i + k])) return false;
                if (t_.substr(i + 1, 4) == u"0000") escaped_nul_ = true;
                i += 4;
            } else if (std::u16string_view(u"\"\\/bfnrt").find(e) == std::u16string_view::npos) {
                return false;
            }
        }
        return false;
    }

    bool word(std::u16string_view w) {
        if (t_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    // true, false, null or a number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool scalar() {
        if (word(u"true") || word(u"false") || word(u"null")) return true;
        size_t i = at_;
        if (i < t_.size() && t_[i] == u'-') ++i;
        if (i >= t_.size() || !is_digit(t_[i])) return false;
        if (t_[i] == u'0') {
            ++i;
        } else {
            while (i < t_.size() && is_digit(t_[i])) ++i;
        }
        if (i < t_.size() && t_[i] == u'.') {
            if (++i >= t_.size() || !is_digit(t_[i])) return false;
            while (i < t_.size() && is_digit(t_[i])) ++i;
        }
        if (i < t_.size() && (t_[i] == u'e' || t_[i] == u'E')) {
            ++i;
            if (i < t_.size() && (t_[i] == u'+' || t_[i] == u'-')) ++i;
            if (i >= t_.size() || !is_digit(t_[i])) return false;
            while (i < t_.size() && is_digit(t_[i])) ++i;
        }
        at_ = i;
        return true;
    }

    std::u16string_view t_;
    size_t max_depth_;
    size_t at_ = 0;
    std::vector<char16_t> open_;
    std::vector<std::unordered_set<std::u16string>> keys_;  // one for each open object
    bool escaped_nul_ = false;
    bool key_twice_ = false;
};

bool is_control(char16_t c) { return c < 0x20 || c == 0x7F; }

// The launcher's paths are ASCII.
std::u16string ascii_path(std::string_view path) { return std::u16string(path.begin(), path.end()); }

// Whether code page 936 gives the text back unchanged.
bool held(std::u16string_view text) { return platform::gbk_to_u16(platform::u16_to_gbk(text)) == text; }

// The first character (a surrogate pair as one) the code page lacks.
char32_t first_unheld(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const bool pair = i + 1 < text.size() && text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 &&
                          text[i + 1] < 0xE000;
        const std::u16string_view one = text.substr(i, pair ? 2 : 1);
        if (!held(one))
            return pair ? 0x10000 + ((static_cast<char32_t>(one[0]) - 0xD800) << 10) + (one[1] - 0xDC00) : one[0];
        if (pair) ++i;
    }
    return 0;
}

}  // namespace

bool is_strict_json(std::u16string_view text, size_t max_depth, bool* escaped_nul, bool* key_twice) {
    StrictScan scan(text, max_depth);
    const bool ok = scan.run();
    if (escaped_nul) *escaped_nul = scan.escaped_nul();
    if (key_twice) *key_twice = scan.key_twice();
    return ok;
}

bool ReplyJson::parse_utf8(std::string_view bytes) {
    doc_.clear();
    parsed_ = false;
    escaped_nul_ = false;
    key_twice_ = false;
    const std::u16string text = platform::utf8_to_u16(bytes);
    size_t first = 0;
    while (first < text.size() && is_blank(text[first])) ++first;
    size_t last = text.size();
    while (last > first && is_blank(text[last - 1])) --last;
    const std::u16string_view value = std::u16string_view(text).substr(first, last - first);
    if (value == u"null" || !is_strict_json(value, kMaxDepth, &escaped_nul_, &key_twice_)) return false;
    if (!doc_.parse_w(value, true)) {
        doc_.clear();
        return false;
    }
    parsed_ = true;
    return true;
}

bool ReplyJson::reachable(std::string_view path) const {
    if (!parsed_) return false;
    for (size_t at = path.find('['); at != std::string_view::npos; at = path.find('[', at + 1))
        if (doc_.type_at(path.substr(0, at)) != JSON_ARRAY) return false;
    return true;
}

bool ReplyJson::has(std::string_view path) const {
    return reachable(path) && (path.empty() || doc_.has_path(path));
}

int32_t ReplyJson::type_at(std::string_view path) const { return has(path) ? doc_.type_at(path) : -1; }

int32_t ReplyJson::count_at(std::string_view path) const {
    return type_at(path) == JSON_ARRAY ? doc_.count_at(path) : 0;
}

ReplyJson ReplyJson::item_at(std::string_view path, int32_t index) const {
    ReplyJson item;
    if (index < 0 || index >= count_at(path)) return item;
    item.doc_ = doc_.item_at(path, index);
    item.parsed_ = true;
    item.escaped_nul_ = escaped_nul_;
    return item;
}

ReplyField ReplyJson::text_at(std::string_view path) const {
    ReplyField field;
    if (!has(path)) return field;
    const int32_t type = doc_.type_at(path);
    if (type == JSON_NULL) return field;
    // Anything but a string, a number too long for a number's kinds included.
    if (type != JSON_STRING) {
        field.state = ReplyText::not_text;
        return field;
    }
    const std::u16string text = doc_.get_string_w(ascii_path(path));
    if (escaped_nul_) {
        field.state = ReplyText::control;
        return field;
    }
    for (char16_t c : text)
        if (is_control(c)) {
            field.state = ReplyText::control;
            return field;
        }
    if (text.empty()) return field;
    if (!held(text)) {
        field.state = ReplyText::unheld;
        field.unheld = first_unheld(text);
        field.shown = platform::u16_to_gbk(text);
        return field;
    }
    field.state = ReplyText::ok;
    field.text = platform::u16_to_gbk(text);
    return field;
}

int64_t ReplyJson::size_at(std::string_view path) const {
    if (!has(path)) return kNoNumber;
    const int32_t type = doc_.type_at(path);
    if (type == JSON_NULL) return kNoNumber;
    if (type != JSON_INTEGER) return kNotANumber;
    const int64_t n = doc_.get_integer(path);
    return n >= 0 ? n : kNotANumber;
}

std::string ReplyJson::shown_at(std::string_view path) const {
    if (!has(path)) return {};
    switch (doc_.type_at(path)) {
    case JSON_NULL: return {};
    case JSON_STRING: return platform::u16_to_gbk(doc_.get_string_w(ascii_path(path)));
    case JSON_ARRAY:
    case JSON_OBJECT: return doc_.serialize(path);
    default: return doc_.literal_at(path);
    }
}

}  // namespace json
