// Text searching, cutting and code-page conversion.
//
// Texts are code page 936 bytes in std::string; positions are 1-based byte
// positions, -1 when nothing is found, and a start of 0 or below means 1.
// Byte sets are std::string too (util::Bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

using Bytes = std::string;

// Every occurrence of "#引号" in a marker stands for a double quote.
std::string expand_quote_marker(std::string_view marker);

// 1-based position of `needle` in `text` at or after `start`; -1 when absent.
// An empty needle is never found.
int64_t find_text(std::string_view text, std::string_view needle, int64_t start = 1, bool ignore_case = false);
// Position of the last occurrence that begins at or before `start` (-1 or
// past the end: the end of the text); -1 when absent.
int64_t find_text_reverse(std::string_view text, std::string_view needle, int64_t start = -1,
                          bool ignore_case = false);

std::string text_between(std::string_view text, std::string_view left, std::string_view right, int64_t start = 1,
                         bool ignore_case = false);
std::string text_before(std::string_view text, std::string_view separator, int64_t start = 1,
                        bool ignore_case = false);
std::string text_after_last(std::string_view text, std::string_view separator, int64_t start = -1,
                            bool ignore_case = false);

// One (find, replace) pair of replace_text_pairs.
struct TextPair {
    std::string find;
    std::string replace;
};
// Replaces `find` by `replace` in `text` from `start`, at most `count`
// times (-1: all); case-insensitive unless `case_sensitive`.
std::string replace_text(std::string_view text, std::string_view find, std::string_view replace, int64_t count = -1,
                         int64_t start = 1, bool case_sensitive = false);
// Applies the pairs one after another, each to the previous result.
std::string replace_text_pairs(std::string_view text, int64_t count, int64_t start, bool case_sensitive,
                               const std::vector<TextPair>& pairs);

// 1-based index of the first item equal to `text`; -1 when absent.
int64_t find_text_item(const std::vector<std::string>& items, std::string_view text);

std::string copy_c_string(const char* s);

// Splits at every occurrence of `separator` (an empty text gives no items).
std::vector<std::string> split_text(std::string_view text, std::string_view separator);
std::string join_text(const std::vector<std::string>& items, std::string_view separator);
// Spaces, tabs, CR and LF removed from both ends.
std::string trim_text(std::string_view text);
// ASCII letters only; other bytes (and code page 936 pairs) unchanged.
std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);

// Code-page conversions (explicit code pages; never the system's).
// to_utf16 gives the UTF-16 form as bytes, with the terminating zero.
Bytes to_utf16(std::string_view text, unsigned code_page = 65001);
std::string from_utf16(std::string_view utf16_bytes, unsigned code_page = 936);
std::string gbk_to_utf8(std::string_view text);
std::string utf8_to_gbk(std::string_view text);
// "" for no bytes; a zero byte inside ends the text.
std::string utf8_bytes_to_gbk(std::string_view bytes);

// FNV-1a over the bytes, 64 bits: a name or a lookup key, never a secret.
uint64_t fnv1a_64(std::string_view bytes);

// Two lower-case hex digits a byte, in order (digests, escapes, file names).
std::string lower_hex(const void* bytes, size_t count);
void append_lower_hex(std::string& out, const void* bytes, size_t count);

// The text (code page 936) as UTF-8 with every byte but A-Z a-z 0-9 and the
// bytes of `plain` written as %XX (upper-case hex), as an address wants it.
std::string percent_encode(std::string_view text, std::string_view plain);
// The same for bytes that are UTF-8 (or binary) already.
std::string percent_encode_utf8(std::string_view utf8, std::string_view plain);

// Random text and time.
uint32_t random_int(uint32_t low, uint32_t high = 0);
std::string random_text(int count);
// Whole seconds from 1970-01-01 08:00 local time to `local` (now when absent).
int64_t local_unix_seconds();
struct LocalTime {
    int year, month, day, hour, minute, second;
};
int64_t local_unix_seconds(const LocalTime& local);

}  // namespace util
