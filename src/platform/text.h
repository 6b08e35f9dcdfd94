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

// True when code page 936 holds every character of `text` (it comes back
// the same from the code page).
bool fits_code_page(std::wstring_view text);

// Paths from the player or from outside (a file chosen in a dialog, a
// folder's listing, a command's output) as the program's code page 936
// text: the path itself when the code page holds it, else its short (8.3)
// form, which names the same file or folder in every call. `held` false:
// neither fits (the file does not exist, or its volume keeps no short
// names), and the text is only for showing (see shown_in_code_page).
std::string path_in_code_page(std::wstring_view path, bool* held = nullptr);
// A name found in `folder` (its listing) as code page 936 text: itself, or
// the last part of its short form; `held` as above.
std::string name_in_code_page(std::wstring_view folder, std::wstring_view name, bool* held = nullptr);
// Text the code page may not hold, for a message: each character it lacks
// shown as "?".
std::string shown_in_code_page(std::wstring_view text);

// The short form of an existing path; empty when it has none. Volumes
// formatted since Windows 8 often keep no short names and Wine always
// makes them: tests put a finder here that finds none, and put the one
// before back. Workers read it while a test may swap it.
using ShortPathFinder = std::wstring (*)(std::wstring_view path);
// Puts `finder` in place (null: the system's) and returns the one before.
ShortPathFinder set_short_path_finder(ShortPathFinder finder);
// The finder in place; null while it is the system's.
ShortPathFinder short_path_finder();
#endif

}  // namespace platform
