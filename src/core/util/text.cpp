/*
 * Byte-string helpers: 1-based search, extraction and replacement, splitting, joining and
 * trimming, ASCII case changes that step over two-byte characters, code page conversions through
 * the platform helpers, hashing, hex and percent encoding, a timestamp-seeded random number, and
 * calendar-to-seconds arithmetic. The search functions share find_from, equal_at and start_index.
 * A start of 0 or below therefore means the beginning, positions returned are 1-based with -1 for
 * no match, and ignoring case folds only ASCII letters.
 */
#include "core/util/text.h"

#include <windows.h>
#include <intrin.h>

#include <algorithm>
#include <ctime>

#include "platform/text.h"

namespace util {

namespace {

// Only A-Z change; every other byte, including the bytes of two-byte characters, passes through as
// it is.
inline unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// In the ignore-case path, callers keep pos plus the needle's size within text, since text[pos +
// i] is read unchecked.
bool equal_at(std::string_view text, size_t pos, std::string_view needle, bool ignore_case) {
    if (!ignore_case) return text.compare(pos, needle.size(), needle) == 0;
    for (size_t i = 0; i < needle.size(); ++i)
        if (lower(static_cast<unsigned char>(text[pos + i])) != lower(static_cast<unsigned char>(needle[i])))
            return false;
    return true;
}

// 0-based index of the first match at or after `from`; npos when none.
size_t find_from(std::string_view text, std::string_view needle, size_t from, bool ignore_case) {
    // An empty needle never matches here, whereas std::string_view::find would report it at
    // `from`.
    if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
    if (!ignore_case) return text.find(needle, from);
    for (size_t i = from; i + needle.size() <= text.size(); ++i)
        if (equal_at(text, i, needle, true)) return i;
    return std::string_view::npos;
}

// Turns a 1-based start into a 0-based index: start 3 gives index 2, and 0 or any negative start
// gives 0.
size_t start_index(int64_t start) { return start <= 0 ? 0 : static_cast<size_t>(start - 1); }

}  // namespace

// Each occurrence of quote_word becomes one double-quote character; all other bytes are copied
// unchanged.
std::string expand_quote_marker(std::string_view marker) {
    static const std::string_view quote_word = "#引号";
    std::string out;
    size_t i = 0;
    while (i < marker.size()) {
        if (marker.compare(i, quote_word.size(), quote_word) == 0) {
            out.push_back('"');
            i += quote_word.size();
        } else {
            out.push_back(marker[i++]);
        }
    }
    return out;
}

// Example: "abcabc", needle "c", start 4 gives from 3, a match at index 5, and a result of 6. A
// start past the end plus one gives -1.
int64_t find_text(std::string_view text, std::string_view needle, int64_t start, bool ignore_case) {
    size_t from = start_index(start);
    if (from > text.size()) return -1;
    size_t at = find_from(text, needle, from, ignore_case);
    return at == std::string_view::npos ? -1 : static_cast<int64_t>(at) + 1;
}

// The latest match may begin at the last index where the needle still fits, or at start-1 if that
// is smaller. For "abcabc" and "bc", start 0 gives 5, while start 3 limits the scan to index 2 and
// gives 2.
int64_t find_text_reverse(std::string_view text, std::string_view needle, int64_t start, bool ignore_case) {
    if (needle.empty() || needle.size() > text.size()) return -1;
    size_t last = text.size() - needle.size();
    if (start > 0 && static_cast<size_t>(start - 1) < last) last = static_cast<size_t>(start - 1);
    // Counting i down with i-- > 0 reaches index 0 without wrapping the unsigned counter.
    for (size_t i = last + 1; i-- > 0;)
        if (equal_at(text, i, needle, ignore_case)) return static_cast<int64_t>(i) + 1;
    return -1;
}

// Both markers are expanded first. The right marker is searched only after the end of the left
// match, so "x[ab]y" with "[" and "]" gives "ab". A missing marker, or an empty one, gives "".
std::string text_between(std::string_view text, std::string_view left, std::string_view right, int64_t start,
                         bool ignore_case) {
    std::string l = expand_quote_marker(left);
    std::string r = expand_quote_marker(right);
    size_t from = start_index(start);
    if (from > text.size()) return {};
    size_t a = find_from(text, l, from, ignore_case);
    if (a == std::string_view::npos) return {};
    size_t body = a + l.size();
    size_t b = find_from(text, r, body, ignore_case);
    if (b == std::string_view::npos) return {};
    return std::string(text.substr(body, b - body));
}

// The result always begins at the text's first byte; start only moves where the separator search
// begins.
std::string text_before(std::string_view text, std::string_view separator, int64_t start, bool ignore_case) {
    size_t from = start_index(start);
    if (from > text.size()) return {};
    size_t a = find_from(text, separator, from, ignore_case);
    if (a == std::string_view::npos) return {};
    return std::string(text.substr(0, a));
}

// Example: "a.b.c" with "." finds the last dot at position 4 and returns "c".
std::string text_after_last(std::string_view text, std::string_view separator, int64_t start, bool ignore_case) {
    int64_t at = find_text_reverse(text, separator, start, ignore_case);
    if (at < 0) return {};
    return std::string(text.substr(static_cast<size_t>(at - 1) + separator.size()));
}

// A negative count replaces every match and 0 replaces none. Bytes before start are copied
// unchanged. Matches never overlap because the scan resumes after each one, so "aaa" with "aa"
// replaced by "b" gives "ba".
std::string replace_text(std::string_view text, std::string_view find, std::string_view replace, int64_t count,
                         int64_t start, bool case_sensitive) {
    if (find.empty()) return std::string(text);
    size_t from = start_index(start);
    if (from > text.size()) return std::string(text);
    std::string out(text.substr(0, from));
    int64_t done = 0;
    size_t pos = from;
    while (count < 0 || done < count) {
        size_t at = find_from(text, find, pos, !case_sensitive);
        if (at == std::string_view::npos) break;
        out.append(text.substr(pos, at - pos));
        out.append(replace);
        pos = at + find.size();
        ++done;
    }
    out.append(text.substr(pos));
    return out;
}

// Pairs run in order, each on the previous result, so a later pair can match text that an earlier
// replacement produced.
std::string replace_text_pairs(std::string_view text, int64_t count, int64_t start, bool case_sensitive,
                               const std::vector<TextPair>& pairs) {
    std::string out(text);
    for (const TextPair& p : pairs) {
        if (p.find.empty()) continue;
        out = replace_text(out, p.find, p.replace, count, start, case_sensitive);
    }
    return out;
}

// Exact byte comparison; the 1-based index of the first equal item.
int64_t find_text_item(const std::vector<std::string>& items, std::string_view text) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return static_cast<int64_t>(i) + 1;
    return -1;
}

std::string copy_c_string(const char* s) { return s ? std::string(s) : std::string(); }

// Empty text gives no items and an empty separator gives the whole text as one item. A trailing
// separator yields an empty last item: "a,b," gives "a", "b", "".
std::vector<std::string> split_text(std::string_view text, std::string_view separator) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    if (separator.empty()) {
        out.emplace_back(text);
        return out;
    }
    size_t pos = 0;
    for (;;) {
        size_t at = text.find(separator, pos);
        if (at == std::string_view::npos) {
            out.emplace_back(text.substr(pos));
            break;
        }
        out.emplace_back(text.substr(pos, at - pos));
        pos = at + separator.size();
    }
    return out;
}

std::string join_text(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out.append(separator);
        out.append(items[i]);
    }
    return out;
}

// Only space, tab, CR and LF count as blanks.
std::string trim_text(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t a = 0, b = text.size();
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    return std::string(text.substr(a, b - a));
}

// Code page 936 lead bytes start two-byte characters whose second byte can
// look like an ASCII letter; case changes skip those pairs.
template <typename Change>
std::string change_ascii_case(std::string_view text, Change change) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // A byte of 0x81 or above is taken as a lead byte and its following byte is skipped. Such
        // a byte in the last position goes to `change`, which leaves it as it is.
        if (c >= 0x81 && i + 1 < out.size()) {
            ++i;
            continue;
        }
        out[i] = static_cast<char>(change(c));
    }
    return out;
}

std::string to_lower_ascii(std::string_view text) { return change_ascii_case(text, lower); }

std::string to_upper_ascii(std::string_view text) {
    return change_ascii_case(text, [](unsigned char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
    });
}

// Two zero bytes are appended after the UTF-16 code units as a terminating zero character.
Bytes to_utf16(std::string_view text, unsigned code_page) {
    std::u16string w = platform::to_utf16(text, code_page);
    Bytes out(reinterpret_cast<const char*>(w.data()), w.size() * 2);
    out.append(2, '\0');
    return out;
}

std::string from_utf16(std::string_view utf16_bytes, unsigned code_page) {
    // An odd final byte is dropped by the halving.
    std::u16string w(utf16_bytes.size() / 2, u'\0');
    if (!w.empty()) memcpy(w.data(), utf16_bytes.data(), w.size() * 2);
    // A terminating zero character ends the text.
    size_t z = w.find(u'\0');
    if (z != std::u16string::npos) w.resize(z);
    return platform::from_utf16(w, code_page);
}

std::string gbk_to_utf8(std::string_view text) {
    return platform::u16_to_utf8(platform::gbk_to_u16(text));
}

std::string utf8_to_gbk(std::string_view text) {
    return platform::u16_to_gbk(platform::utf8_to_u16(text));
}

std::string utf8_bytes_to_gbk(std::string_view bytes) {
    if (bytes.empty()) return {};
    // Only the bytes before the first zero byte are converted.
    size_t z = bytes.find('\0');
    if (z != std::string_view::npos) bytes = bytes.substr(0, z);
    return utf8_to_gbk(bytes);
}

uint64_t fnv1a_64(std::string_view bytes) {
    // 64-bit FNV-1a with its standard offset basis and prime: each byte is XORed in, then the hash
    // is multiplied.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

void append_lower_hex(std::string& out, const void* bytes, size_t count) {
    static const char kHex[] = "0123456789abcdef";
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        out += kHex[p[i] >> 4];
        out += kHex[p[i] & 15];
    }
}

std::string lower_hex(const void* bytes, size_t count) {
    std::string out;
    out.reserve(count * 2);
    append_lower_hex(out, bytes, count);
    return out;
}

// The text is converted from code page 936 to UTF-8 before encoding, so one two-byte character
// becomes several %XX groups.
std::string percent_encode(std::string_view text, std::string_view plain) {
    return percent_encode_utf8(gbk_to_utf8(text), plain);
}

std::string percent_encode_utf8(std::string_view utf8, std::string_view plain) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (unsigned char c : utf8) {
        // ASCII letters and digits are always kept, and so are bytes listed in `plain`. A zero
        // byte is always encoded, even if plain holds one. Anything else becomes %XX in upper-case
        // hex, so a space becomes "%20".
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          (c != 0 && plain.find(static_cast<char>(c)) != std::string_view::npos);
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

uint32_t random_int(uint32_t low, uint32_t high) {
    // A high of 0 stands for 0x7FFFFFFF.
    if (high == 0) high = 0x7FFFFFFF;
    uint32_t t = static_cast<uint32_t>(__rdtsc());
    // One linear congruential step on the low 32 bits of the timestamp counter, keeping bits
    // 16-30, so r lies in 0..32767.
    uint32_t r = ((t * 214013u + 2531011u) >> 16) & 0x7FFF;
    // With low 0 and high 0xFFFFFFFF, the span wraps around to 0.
    uint32_t span = high - low + 1;
    // The whole 32-bit range leaves no divisor: any value is in range.
    if (span == 0) return low + r;
    return low + (r % span);
}

std::string random_text(int count) {
    static const uint32_t first[3] = {48, 65, 97};
    static const uint32_t last[3] = {57, 90, 122};
    std::string out;
    for (int i = 0; i < count; ++i) {
        // cls 0, 1 and 2 pick the digit, upper-case and lower-case ASCII ranges with equal weight.
        uint32_t cls = random_int(1, 3) - 1;
        out.push_back(static_cast<char>(random_int(first[cls], last[cls])));
    }
    return out;
}

int64_t local_unix_seconds(const LocalTime& t) {
    // Calendar arithmetic on the local fields, against 1970-01-01 08:00.
    auto days_from_civil = [](int64_t y, unsigned m, unsigned d) {
        // January and February count as months of the previous year, so each leap day falls at the
        // end of its computed year.
        y -= m <= 2;
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + static_cast<int64_t>(doe) - 719468;
    };
    int64_t days = days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
    // A fixed eight hours is subtracted whatever the system's zone: 1970-01-01 08:00:00 gives 0
    // days and 28800 - 28800 = 0.
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second - 8 * 3600;
}

int64_t local_unix_seconds() {
    SYSTEMTIME st;
    // Fields taken from the system's local clock.
    GetLocalTime(&st);
    return local_unix_seconds(LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond});
}

}  // namespace util
