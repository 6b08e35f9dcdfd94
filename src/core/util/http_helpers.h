// Header, cookie and URL helpers of the HTTP requests (code page 936 text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Header lines.
// Each line holding ":" keeps its value and gets its name capitalised
// (each "-"-separated part when the name holds "-"); lines without ":" are
// dropped; joined by CR LF without a trailing one.
std::string normalize_header_names(std::string_view headers);
std::string capitalize_first(std::string_view text);
// Trimmed text before / after the first ":"; "" without one.
std::string header_name(std::string_view line);
std::string header_value(std::string_view line);
// Standard Base64 with "=" padding.
std::string base64_encode(std::string_view bytes);
// The text before the first occurrence of `marker` found from `start` (0 or
// absent: 1; negative: searching backwards from that far before the end,
// -1 being the very end); "" when not found.
std::string text_before_marker(std::string_view text, std::string_view marker, int64_t start = 1,
                               bool ignore_case = false);

// Cookies: pairs name=value joined by "; ".
// The trimmed text before the first "=", the whole pair without one.
std::string cookie_name(std::string_view pair);
bool has_cookie_named(const std::vector<std::string>& pairs, std::string_view name);
// New pairs first, then the old pairs whose names the new ones lack; pairs
// set to "deleted" and repeats dropped. Stored into `old_cookies`, returned.
// merge_cookies trims and splits at "; "; merge_cookies_compact first removes
// every space from both texts (stored back) and splits at ";".
std::string merge_cookies(std::string& old_cookies, std::string& new_cookies);
std::string merge_cookies_compact(std::string& old_cookies, std::string& new_cookies);
// Keeps the first occurrence of each item; items split at `separator`, or
// into characters when `split_at_separator` is false; rejoined by it.
std::string remove_duplicate_items(std::string_view text, std::string_view separator,
                                   bool split_at_separator = true);
std::string remove_duplicate_parts(std::string_view text, std::string_view separator);
// Characters of code page 936 text; CR LF is one item.
std::vector<std::string> split_into_characters(std::string_view text);

// How a response header line is recognised as a cookie.
enum class SetCookieRule {
    contains,       // the line holds "Set-Cookie" (WinInet)
    exact_name,     // the text before the first ": " is exactly "Set-Cookie"
};
// The name=value of every Set-Cookie line of a CR LF header block, joined by
// "; "; attributes after the first ";" are dropped.
std::string received_cookies(std::string_view headers, SetCookieRule rule);

// URLs. Scheme and host compare without regard to case; the path keeps its
// case. A URL without a scheme is plain http.
std::string url_host(std::string_view url, bool keep_port = false);
int url_port(std::string_view url);
std::string url_path(std::string_view url);

}  // namespace util
