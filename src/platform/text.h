// Code-page conversions every part of the launcher goes through.
//
// Text inside the program is code page 936 in std::string; UTF-16 is held
// as std::u16string (char16_t) so the portable core compiles anywhere.
// On Windows these wrap MultiByteToWideChar / WideCharToMultiByte (always
// with an explicit code page, never CP_ACP); elsewhere they use iconv so
// the portable core can be built and fuzzed natively.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr unsigned CP_GBK = 936;
constexpr unsigned CP_UTF8_ = 65001;

// Text in `code_page` to UTF-16. Invalid sequences become U+FFFD (Windows
// rule for 65001) or the code page's default mapping.
std::u16string to_utf16(std::string_view text, unsigned code_page);
// UTF-16 to text in `code_page`; characters the code page lacks become '?'.
std::string from_utf16(std::u16string_view text, unsigned code_page);

inline std::u16string gbk_to_u16(std::string_view t) { return to_utf16(t, CP_GBK); }
inline std::string u16_to_gbk(std::u16string_view t) { return from_utf16(t, CP_GBK); }
inline std::u16string utf8_to_u16(std::string_view t) { return to_utf16(t, CP_UTF8_); }
inline std::string u16_to_utf8(std::u16string_view t) { return from_utf16(t, CP_UTF8_); }

#ifdef _WIN32
// Windows-only views of the same conversions for the W entry points.
std::wstring to_wide(std::string_view text, unsigned code_page = CP_GBK);
std::string from_wide(std::wstring_view text, unsigned code_page = CP_GBK);
#endif

}  // namespace platform
