// The JSON text writer: compact, or pretty with CR LF breaks and TAB
// indents (objects only; arrays stay on one line). Numbers and raw values
// are written from the literal they carry, so a number keeps the text it
// was read with.
#pragma once

#include <string>
#include <string_view>

#include "core/json/detail/json_node.h"

namespace json {

// Appends the text of `node` and everything under it to `out`. Walks an
// explicit stack, so any depth is written.
void write_json_value(const JsonNode* node, std::u16string& out, bool pretty = false, int depth = 0,
                      bool escape = true);

// Backslash, '/' and '"' get a backslash; BS, TAB, LF, CR and FF become
// \b \t \n \r \f; everything else, other controls and non-ASCII included,
// is kept as it is.
std::u16string escape_json_string(std::u16string_view text);
void append_escaped(std::u16string& out, std::u16string_view text);

}  // namespace json
