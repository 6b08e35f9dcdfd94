// A server's JSON reply, read for what the launcher keeps of it.
//
// Every flow that takes fields from a server's reply (the logins and their
// renewals, the skin lookups) reads it here, by one rule: the reply is a
// reply only when it is strict JSON (what the script engine's reader
// takes), and a field the launcher keeps is taken only as a string it can
// hold as the server sent it. A number, an object or an array where a
// name, an id, a token or an address belongs is no such text, however the
// engine would have turned it into one ("3", "[object Object]"); nor is a
// text with a control character in it, or with a character code page 936
// lacks (it would be kept with "?" in its place).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/json_document.h"

namespace json {

// What stands at a field's place, worst first among the failures.
enum class ReplyText : int32_t {
    ok,        // a string the launcher holds exactly
    not_text,  // a number, a boolean, an object or an array
    control,   // a string with a control character (below U+0020, U+007F)
    missing,   // nothing there, null, or the empty string
    unheld,    // a string with a character code page 936 lacks
};

struct ReplyField {
    ReplyText state = ReplyText::missing;
    std::string text;        // code page 936: the string when ok, else ""
    char32_t unheld = 0;     // unheld: the first character the code page lacks
    std::string shown;       // unheld: the string with "?" for each such character
};

class ReplyJson {
public:
    // Reads the reply's bytes as UTF-8. False, holding nothing, when they
    // are no strict JSON text (white space only space, tab, CR and LF; at
    // most kMaxDepth nested containers; no object naming a key twice) or
    // the value null.
    bool parse_utf8(std::string_view bytes);
    bool parsed() const { return parsed_; }

    // Whether the path names a value (null included).
    bool has(std::string_view path) const;
    // JsonType of the value at the path; -1 when there is none. Paths as
    // JsonDocument's ("availableProfiles[2].name"); an index counts only
    // on an array.
    int32_t type_at(std::string_view path = {}) const;
    // Items of an array; 0 for anything else.
    int32_t count_at(std::string_view path = {}) const;
    // Item `index` of the array at the path, read by the same rule (paths
    // from the item on); an empty reply when there is none.
    ReplyJson item_at(std::string_view path, int32_t index) const;
    // The field at the path by the rule above. A reply that holds the
    // escape of a NUL anywhere gives `control` for every string: the reader
    // ends a text at its NUL, so no text of it is known to be whole.
    ReplyField text_at(std::string_view path) const;
    // A size or a count at the path: the number when it is written as a
    // whole number from 0 up (and fits); kNoNumber for nothing or null;
    // kNotANumber for anything else (a text, a fraction, a negative number).
    int64_t size_at(std::string_view path) const;
    static constexpr int64_t kNoNumber = -1;
    static constexpr int64_t kNotANumber = -2;
    // A value for a message: a string as far as the code page shows it, a
    // number or a truth value as written, an object or an array as its
    // JSON text; "" for none and for null.
    std::string shown_at(std::string_view path) const;
    // Whether the text holds "\u0000" anywhere.
    bool holds_escaped_nul() const { return escaped_nul_; }
    // Whether the last parse failed on an object naming a key twice.
    bool named_a_key_twice() const { return key_twice_; }

    static constexpr size_t kMaxDepth = 1000;

private:
    // Every index step of the path stands on an array.
    bool reachable(std::string_view path) const;

    JsonDocument doc_;
    bool parsed_ = false;
    bool escaped_nul_ = false;
    bool key_twice_ = false;
};

// Whether `text` is one strict JSON value (RFC 8259; white space only
// space, tab, CR and LF; at most `max_depth` nested containers; no object
// names a key twice, escapes undone: readers differ on which one counts);
// `escaped_nul` (when given) tells whether a string holds "\u0000",
// `key_twice` whether the text failed on a key named twice.
bool is_strict_json(std::u16string_view text, size_t max_depth, bool* escaped_nul = nullptr,
                    bool* key_twice = nullptr);

}  // namespace json
