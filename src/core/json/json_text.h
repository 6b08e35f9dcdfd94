// Text at the engine's edge: code page 936 in and out, and the rule that
// every text ends at its first NUL.
#pragma once

#include <string>
#include <string_view>

#include "core/json/detail/json_scan.h"

namespace json {

// Code page 936 to UTF-16, up to the first NUL. ASCII runs are widened
// directly; everything else goes through the platform's conversion.
std::u16string json_text_to_utf16(std::string_view text);
// UTF-16 to code page 936; characters the code page lacks become its
// default character.
std::string json_text_from_utf16(std::u16string_view text);

inline std::u16string_view until_nul(std::u16string_view text) {
    return text.substr(0, find_unit(text.data(), 0, text.size(), 0));
}
inline std::string_view until_nul(std::string_view text) {
    size_t n = text.find('\0');
    return n == std::string_view::npos ? text : text.substr(0, n);
}

}  // namespace json
