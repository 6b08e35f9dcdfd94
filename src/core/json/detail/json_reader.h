// The lenient JSON text reader: one left-to-right scan with an explicit
// stack of open containers (never recursion), unquoted and apostrophe keys,
// scalars classified by their text and unknown ones kept as raw literals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json/detail/json_node.h"

namespace json {

// Answers of parse_json_text and parse_merge_text.
enum JsonParseError : int {
    JSON_PARSE_OK = 0,
    JSON_PARSE_NOT_ADDED = -1,       // a value could not be added to its container
    JSON_PARSE_NO_TARGET = -2,       // no target node
    JSON_PARSE_NO_MEMORY = -3,       // out of memory for the stack or a container
    JSON_PARSE_NO_KEY = -4,          // a value inside an object has no key
    JSON_PARSE_NO_CONTAINER = -5,    // ',' or ':' or a value outside any container; containers left open
    JSON_PARSE_TRAILING_COMMA = -7,  // ']' right after ','
    JSON_PARSE_COLON_IN_ARRAY = -8,  // ':' directly inside an array
    JSON_PARSE_TOO_DEEP = -9,        // more than kMaxJsonDepth containers open at once
};

// No real document nests anywhere near this deep (version descriptions, the
// deepest the launcher reads, stay below 10). Each open container costs a
// node and its map or vector, so without a bound a text of nothing but
// brackets from a server or a file would take memory in proportion to its
// size and the writers would indent it quadratically; past the bound the
// text is refused as one that does not parse.
inline constexpr size_t kMaxJsonDepth = 1000;

// Reads `text` (up to its length; a NUL ends it early) into `target`,
// replacing its content in place.
int parse_json_text(JsonNode* target, std::u16string_view text, bool decode_u = false);
// The variant merge_text reads with: only quoted keys, no top-level scalar
// (a text that opens no container leaves the target empty and answers 0).
int parse_merge_text(JsonNode* target, std::u16string_view text, bool decode_u = false);

JsonType classify_scalar(std::u16string_view trimmed);
bool is_number_text(std::u16string_view text, bool* is_float);
double read_float_text(std::u16string_view text);
int64_t read_integer_text(std::u16string_view text);
// In place; answers the new length (the text only shrinks). A \u escape
// that decodes to U+0000 ends the text there, as texts never hold a NUL.
size_t unescape_json_string(char16_t* text, size_t length, bool decode_u);
// The same, writing to `out` (room for `length` units; may be `text`).
size_t unescape_json_copy(const char16_t* text, size_t length, char16_t* out, bool decode_u);
std::u16string_view trim_json_text(std::u16string_view text);

}  // namespace json
