/*
 * Shared helpers for the two script-engine JSON classes: conversion between code page 936 and the
 * engine's UTF-16, a checker that admits only plain member-access paths before they are spliced
 * into script code, engine creation with a prelude, size-limited JSON parsing, and typed
 * evaluation wrappers that tolerate a missing engine. A caller turns a path into an expression
 * with path_expression(), then hands it to eval_text, eval_number or eval_bool. parse_into() and
 * json_parse_expression() pass JSON to the engine only as a quoted string inside a JSON.parse
 * call. decode_names() reads the length-prefixed name list that script code returns, and
 * index_value() reads an array index typed into a path.
 */
#include "core/script/detail/script_common.h"

#include "platform/text.h"

namespace json::detail {

using platform::ScriptResult;
using platform::ScriptWant;

std::u16string to_engine(std::string_view text) { return platform::gbk_to_u16(text); }
std::string from_engine(const std::u16string& text) { return platform::u16_to_gbk(text); }

namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Unicode spaces an engine may treat as white space between tokens.
bool is_unicode_space(char16_t c) {
    // These are left out of identifier characters below, so a space such as U+3000 ends an
    // identifier and the path is refused.
    return c == 0x00A0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool is_ident_start(char16_t c) {
    // Every unit from 0x80 up that is not one of those spaces counts as an identifier character,
    // so non-Latin member names pass without a full Unicode table.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$' ||
           (c >= 0x80 && !is_unicode_space(c));
}

bool is_ident_part(char16_t c) { return is_ident_start(c) || is_digit(c); }

// Reads one identifier at `i`; false when there is none.
bool read_ident(std::u16string_view p, size_t& i) {
    if (i >= p.size() || !is_ident_start(p[i])) return false;
    while (i < p.size() && is_ident_part(p[i])) ++i;
    return true;
}

// Reads "[" integer "]" or "[" quoted literal "]" at `i`.
bool read_bracket(std::u16string_view p, size_t& i) {
    // Spaces are allowed just inside the brackets, so "[ 3 ]" and "[ 'x' ]" pass; anything else
    // between the literal and "]" fails.
    if (i >= p.size() || p[i] != u'[') return false;
    ++i;
    while (i < p.size() && p[i] == u' ') ++i;
    if (i >= p.size()) return false;
    if (p[i] == u'\'' || p[i] == u'"') {
        char16_t q = p[i++];
        for (;;) {
            if (i >= p.size()) return false;
            char16_t c = p[i];
            if (c == q) {
                ++i;
                break;
            }
            // A raw line terminator cannot sit inside a script string literal, so it makes the
            // path invalid; NUL is refused as well.
            if (c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029 || c == 0) return false;
            // A backslash skips the next unit, so an escaped quote does not close the literal;
            // only an escaped line terminator or NUL is refused.
            if (c == u'\\') {
                ++i;
                if (i >= p.size()) return false;
                c = p[i];
                if (c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029 || c == 0) return false;
            }
            ++i;
        }
    } else {
        // An optional leading minus, then at least one digit: "[-1]" passes, while "[]" and "[+1]"
        // do not.
        if (p[i] == u'-') ++i;
        size_t start = i;
        while (i < p.size() && is_digit(p[i])) ++i;
        if (i == start) return false;
    }
    while (i < p.size() && p[i] == u' ') ++i;
    if (i >= p.size() || p[i] != u']') return false;
    ++i;
    return true;
}

}  // namespace

bool is_member_path(std::u16string_view p) {
    // An empty path passes and means the variable itself. The first step is a bracket or an
    // identifier, and each later step is "." plus an identifier or a bracket, with no spaces
    // between steps. "patches[0].arguments" reads identifier, bracket, dot-identifier and passes;
    // "a.b()" stops at "(" and fails.
    size_t i = 0;
    if (p.empty()) return true;
    if (!(p[0] == u'[' ? read_bracket(p, i) : read_ident(p, i))) return false;
    while (i < p.size()) {
        if (p[i] == u'.') {
            ++i;
            if (!read_ident(p, i)) return false;
        } else if (!read_bracket(p, i)) {
            return false;
        }
    }
    return true;
}

bool path_expression(const std::string& variable, std::string_view path, std::u16string& out) {
    // Example: variable "da" with "x.y" gives "da.x.y" and with "[3]" gives "da[3]"; a refused
    // path clears out and records the path in the error text.
    std::u16string p = to_engine(path);
    if (!is_member_path(p)) {
        platform::set_last_com_error(u"not a member path: " + p);
        out.clear();
        return false;
    }
    out = to_engine(variable);
    if (p.empty()) return true;
    if (p[0] != u'[') out += u'.';
    out += p;
    return true;
}

std::shared_ptr<platform::ScriptHost> make_engine(bool com_ok, const std::u16string& prelude,
                                                  const std::u16string& setup) {
    // A prelude that fails to load gives null, so no caller holds an engine without the JSON
    // helpers; the result of the setup statement is not checked.
    if (!com_ok) {
        platform::set_last_com_error(u"COM is not usable on this thread");
        return nullptr;
    }
    auto host = platform::ScriptHost::create(u"JScript");
    if (!host || !host->add_code(prelude)) return nullptr;
    host->eval(setup, ScriptWant::nothing);
    return host;
}

// The largest real inputs are the asset index (about 0.5 MB) and the
// version manifest (about 0.3 MB); version descriptions are tens of KB.
// JScript under Wine took about 440 MB of memory per MB of JSON text and
// crashed the process at 30 MB. 4 MiB is eight times the largest real
// input and still parses in a 32-bit process.
const size_t kMaxScriptJsonBytes = 4u << 20;

std::u16string json_parse_expression(std::string_view text) {
    // Above the limit the text is neither converted nor embedded; the statement parses an empty
    // string instead, which is not a JSON text.
    if (text.size() > kMaxScriptJsonBytes) return u"JSON.parse('')";
    return u"JSON.parse(" + platform::quote_script_string(to_engine(text)) + u")";
}

bool parse_into(const std::shared_ptr<platform::ScriptHost>& host, const std::string& variable, std::string_view text) {
    if (!host) return false;
    std::u16string v = to_engine(variable);
    // The variable is made null before parsing, so a parse statement that fails leaves null rather
    // than an older value, and the check at the end reports false.
    host->eval(u"var " + v + u" = null", ScriptWant::nothing);
    // Oversized text returns false with the variable already null, and the text never reaches the
    // engine.
    if (text.size() > kMaxScriptJsonBytes) return false;
    host->eval(v + u" = " + json_parse_expression(text), ScriptWant::nothing);
    // The JSON text "null" also gives false, because this check cannot tell it from a failed
    // parse.
    return eval_bool(host, v + u" != null");
}

ScriptResult eval(const std::shared_ptr<platform::ScriptHost>& host, const std::u16string& code, ScriptWant want) {
    // Every typed helper below goes through here, so a null host records "no script engine" and
    // gives a default result.
    if (!host) {
        platform::set_last_com_error(u"no script engine");
        return {};
    }
    return host->eval(code, want);
}

std::u16string eval_text(const std::shared_ptr<platform::ScriptHost>& host, const std::u16string& code) {
    return eval(host, code, ScriptWant::text).text;
}

double eval_number(const std::shared_ptr<platform::ScriptHost>& host, const std::u16string& code) {
    return eval(host, code, ScriptWant::number).number;
}

bool eval_bool(const std::shared_ptr<platform::ScriptHost>& host, const std::u16string& code) {
    return eval(host, code, ScriptWant::boolean).boolean;
}

std::vector<std::string> decode_names(const std::u16string& encoded) {
    // Reads entries of the form length, ":", name: "3:abc2:de" gives "abc" and "de". Lengths count
    // UTF-16 units, so names may hold ":" or digits. Decoding stops at the first malformed entry
    // or at a length that runs past the end, keeping the names read so far.
    std::vector<std::string> names;
    size_t i = 0;
    while (i < encoded.size()) {
        size_t length = 0;
        size_t start = i;
        while (i < encoded.size() && is_digit(encoded[i])) length = length * 10 + (encoded[i++] - u'0');
        if (i == start || i >= encoded.size() || encoded[i] != u':' || encoded.size() - i - 1 < length) break;
        ++i;
        names.push_back(from_engine(encoded.substr(i, length)));
        i += length;
    }
    return names;
}

std::u16string decimal(long long value) {
    // Digits and the minus sign are ASCII, so widening each char gives the same UTF-16 text.
    std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

int index_value(std::string_view text) {
    // Accepts a decimal index with spaces around it and one optional sign; anything else, an empty
    // text, or more than nine digits gives 0. Nine digits keep v below 10^9, inside int. Examples:
    // " 42 " gives 42, "-7" gives -7, "1e3" gives 0.
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return 0;
    size_t e = text.find_last_not_of(' ');
    text = text.substr(b, e - b + 1);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 9) return 0;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

}  // namespace json::detail
