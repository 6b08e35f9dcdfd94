// Characters of UTF-16 text: a surrogate pair is one character, and only
// a high half followed by a low half is a pair. A half alone (text from a
// file, a server or the clipboard can hold one) is a character of its own,
// one unit long; it never takes the unit after it with it.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

constexpr bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// UTF-16 units the character at text[i] takes: 2 for a surrogate pair.
constexpr std::size_t units_at(std::wstring_view text, std::size_t i) {
    return i + 1 < text.size() && is_high_surrogate(text[i]) && is_low_surrogate(text[i + 1]) ? 2 : 1;
}

// The code point at text[i] (a surrogate pair is one; a half alone is its
// own unit's value).
constexpr char32_t code_point_at(std::wstring_view text, std::size_t i) {
    if (units_at(text, i) == 2)
        return 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
    return text[i];
}

// UTF-16 units a code point takes.
constexpr std::size_t units_of(char32_t c) { return c >= 0x10000 ? 2 : 1; }

}  // namespace platform
