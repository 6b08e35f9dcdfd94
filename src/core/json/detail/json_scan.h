// Fast searches over UTF-16 text, eight units at a time where the
// processor has SSE2 (every x86-64 one does).
#pragma once

#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#define TAVRO_JSON_SSE2 1
#endif

namespace json {

// Index of the first unit equal to `a` or `b` at or after `pos`; `len` when
// none. Kept out of line: inlined into a large loop it loses its registers.
size_t find_either(const char16_t* t, size_t pos, size_t len, char16_t a, char16_t b);

// Index of the `quote` that closes a quoted text starting at `pos`, or
// `len`. A backslash followed by a quotation mark, an apostrophe or a
// backslash hides that character; `backslash` is set when any backslash
// was met.
size_t find_string_end(const char16_t* t, size_t pos, size_t len, char16_t quote, bool& backslash);

// Index of the first unit equal to `c` at or after `pos`; `len` when none.
// Every parse looks for a NUL through its whole text, so this one compares
// once per unit, 32 units a step.
size_t find_unit(const char16_t* t, size_t pos, size_t len, char16_t c);

}  // namespace json
