/*
 * Reads a server reply in two passes. First the UTF-8 text, decoded to UTF-16, gets a strict scan
 * that decides whether it is a reply at all; only then is it parsed into a JsonDocument. Every
 * accessor goes through has(), which needs a successful parse and needs each bracketed step of the
 * path to stand on an array, so a rejected reply answers as empty. text_at sorts a string field
 * into ok, missing, control, unheld or not_text, using round trips through code page 936 to find
 * characters the code page lacks.
 */
#include "core/json/reply_json.h"

#include "core/json/strict_scan.h"
#include "platform/text.h"

namespace json {

namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool is_control(char16_t c) { return c < 0x20 || c == 0x7F; }

// The launcher's paths are ASCII.
std::u16string ascii_path(std::string_view path) { return std::u16string(path.begin(), path.end()); }

// Whether code page 936 gives the text back unchanged.
bool held(std::u16string_view text) { return platform::gbk_to_u16(platform::u16_to_gbk(text)) == text; }

// The first character (a surrogate pair as one) the code page lacks.
char32_t first_unheld(std::u16string_view text) {
    // Each character is tested alone by a round trip, so the first one that changes is found; 0
    // when every one comes back unchanged.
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
    StrictScanOptions options;
    options.max_depth = max_depth;
    // Always on here, so a reply naming a key twice is no reply.
    options.one_key_once = true;
    StrictScan<char16_t> scan(text, options);
    const bool ok = scan.run();
    if (escaped_nul) *escaped_nul = scan.escaped_nul();
    if (key_twice) *key_twice = scan.key_twice();
    return ok;
}

bool ReplyJson::parse_utf8(std::string_view bytes) {
    // All state is reset first, so a failed parse leaves an empty, unparsed reply.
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
    // Trimming first lets a padded " null " match too, since the strict scan alone would take null
    // as a value.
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
    // Each prefix ending before a '[' must be an array: for "a.b[2].c[0]" both "a.b" and
    // "a.b[2].c" are checked.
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
    // The item comes from the same text, so the NUL flag carries over.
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
    // This is checked before the characters, so an escaped NUL anywhere in the reply makes every
    // string control, even one that reads clean.
    if (escaped_nul_) {
        field.state = ReplyText::control;
        return field;
    }
    for (char16_t c : text)
        if (is_control(c)) {
            field.state = ReplyText::control;
            return field;
        }
    // An empty string counts as missing, but only after the control checks.
    if (text.empty()) return field;
    std::string gbk = platform::u16_to_gbk(text);
    if (platform::gbk_to_u16(gbk) != text) {
        field.state = ReplyText::unheld;
        field.unheld = first_unheld(text);
        field.shown = std::move(gbk);
        return field;
    }
    field.state = ReplyText::ok;
    field.text = std::move(gbk);
    return field;
}

int64_t ReplyJson::size_at(std::string_view path) const {
    if (!has(path)) return kNoNumber;
    const int32_t type = doc_.type_at(path);
    if (type == JSON_NULL) return kNoNumber;
    if (type != JSON_INTEGER) return kNotANumber;
    const int64_t n = doc_.get_integer(path);
    // Only an integer node counts, and a negative one gives kNotANumber, so -1 and -2 never come
    // back as sizes.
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
