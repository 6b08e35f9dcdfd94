/*
 * Converts text between a code page and UTF-16: on Windows through MultiByteToWideChar and
 * WideCharToMultiByte, elsewhere through iconv. The Windows side also turns paths and folder
 * entries into code page 936 text. It tries the text itself, then its short form, and last a form
 * for showing with "?" for each missing character. Short forms come from a finder held in an
 * atomic pointer, where null means GetShortPathNameW.
 */
#include "platform/text.h"
#include "platform/utf16.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <stdexcept>
#else
#include <iconv.h>
#include <cerrno>
#include <vector>
#endif

namespace platform {

#ifdef _WIN32

namespace {

// The system's conversions count in int. A longer text used to come back
// empty, which passed for a conversion; like std::string at its own limit,
// refuse it loudly instead.
void check_length(size_t length, const char* what) {
    if (length > static_cast<size_t>(INT_MAX)) throw std::length_error(what);
}

}  // namespace

std::wstring to_wide(std::string_view text, unsigned code_page) {
    if (text.empty()) return {};
    check_length(text.size(), "to_wide: text of 2 GiB or more");
    // The first call only measures, and the second fills a buffer of that size; a count of zero or
    // less (failure) gives an empty result.
    int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string from_wide(std::wstring_view text, unsigned code_page) {
    if (text.empty()) return {};
    check_length(text.size(), "from_wide: text of 2 Gi characters or more");
    int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // A result of up to 4 bytes a character may pass the limit the input kept.
    if (n <= 0 && text.size() > static_cast<size_t>(INT_MAX / 4)) {
        throw std::length_error("from_wide: result of 2 GiB or more");
    }
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Characters the code page lacks come back changed after the round trip, so only text it holds
// whole compares equal.
bool fits_code_page(std::wstring_view text) { return to_wide(from_wide(text)) == text; }

namespace {

std::wstring system_short_path(std::wstring_view path) {
    const std::wstring whole(path);
    std::wstring shorter(std::max<size_t>(whole.size() + 1, MAX_PATH), L'\0');
    DWORD n = GetShortPathNameW(whole.c_str(), shorter.data(), static_cast<DWORD>(shorter.size()));
    // When the buffer is too small, the call returns the size needed including the terminator, so
    // one resize and retry is made. If the second call still reports too little room, the result
    // is empty.
    if (n >= shorter.size()) {
        shorter.resize(n);
        n = GetShortPathNameW(whole.c_str(), shorter.data(), static_cast<DWORD>(shorter.size()));
    }
    if (n == 0 || n >= shorter.size()) return {};
    // Trims the terminator and the unused tail; n then counts characters only.
    shorter.resize(n);
    return shorter;
}

// Atomic because short_path loads it on any thread while set_short_path_finder may exchange it.
std::atomic<ShortPathFinder> finder{nullptr};

std::wstring short_path(std::wstring_view path) {
    // Loaded once, so the null test and the call use the same finder.
    const ShortPathFinder f = finder.load();
    return f ? f(path) : system_short_path(path);
}

}  // namespace

ShortPathFinder set_short_path_finder(ShortPathFinder f) { return finder.exchange(f); }

ShortPathFinder short_path_finder() { return finder.load(); }

std::string path_in_code_page(std::wstring_view path, bool* held) {
    std::string text = from_wide(path);
    bool fits = to_wide(text) == path;
    if (!fits) {
        // A short form is used only where the code page holds it whole: a
        // volume may make short names of characters outside ASCII (from the
        // system's OEM code page), and a name whose short form a volume does
        // not keep stays long in it.
        const std::wstring shorter = short_path(path);
        if (!shorter.empty() && fits_code_page(shorter)) {
            text = from_wide(shorter);
            fits = true;
        }
    }
    if (held) *held = fits;
    return fits ? text : shown_in_code_page(path);
}

std::string name_in_code_page(std::wstring_view folder, std::wstring_view name, bool* held) {
    if (fits_code_page(name)) {
        if (held) *held = true;
        return from_wide(name);
    }
    std::wstring whole(folder);
    // Joins folder and name with one backslash; an empty folder leaves the name alone.
    if (!whole.empty() && whole.back() != L'\\') whole += L'\\';
    whole += name;
    const std::wstring shorter = short_path(whole);
    // With no backslash, find_last_of gives npos and npos + 1 wraps to 0, so the whole short form
    // is taken; an empty short form gives an empty part, which counts as not fitting.
    const std::wstring last = shorter.substr(shorter.find_last_of(L'\\') + 1);
    const bool fits = !last.empty() && fits_code_page(last);
    if (held) *held = fits;
    return fits ? from_wide(last) : shown_in_code_page(name);
}

std::string shown_in_code_page(std::wstring_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Takes units_at's count of units as one character, so a character missing from the code
        // page adds a single "?".
        const size_t n = units_at(text, i);
        const std::wstring_view one = text.substr(i, n);
        out += fits_code_page(one) ? from_wide(one) : std::string("?");
        i += n - 1;
    }
    return out;
}

std::u16string to_utf16(std::string_view text, unsigned code_page) {
    std::wstring w = to_wide(text, code_page);
    // wchar_t is 16 bits on Windows, so the units are reinterpreted as they are.
    return std::u16string(reinterpret_cast<const char16_t*>(w.data()), w.size());
}

std::string from_utf16(std::u16string_view text, unsigned code_page) {
    return from_wide(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()), code_page);
}

#else

namespace {

const char* iconv_name(unsigned cp) {
    switch (cp) {
        case 936: return "CP936";
        case 65001: return "UTF-8";
        case 1252: return "CP1252";
        // Code pages without a case here are converted as 936.
        default: return "CP936";
    }
}

// Converts with iconv, replacing what cannot be converted: `bad` is the
// replacement in the target encoding, `skip` the number of input bytes an
// invalid sequence consumes.
std::string convert(const char* from, const char* to, const char* in, size_t len, std::string_view bad,
                    size_t skip) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    // Up to 4 output bytes per input byte plus slack. If the buffer still fills, E2BIG keeps the
    // part written and the loop goes on with an empty buffer.
    std::vector<char> buf(len * 4 + 16);
    char* src = const_cast<char*>(in);
    size_t left = len;
    while (left > 0) {
        char* dst = buf.data();
        size_t room = buf.size();
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf.data(), static_cast<size_t>(dst - buf.data()));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: replace and skip.
            out.append(bad);
            // Skips at most what is left, so left never wraps below zero.
            size_t s = skip < left ? skip : left;
            src += s;
            left -= s;
            // Resets the converter's shift state after a skip, so the next sequence starts clean.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::u16string to_utf16(std::string_view text, unsigned code_page) {
    if (text.empty()) return {};
    static const char repl[2] = {'\xFD', '\xFF'};  // U+FFFD little-endian
    std::string raw = convert(iconv_name(code_page), "UTF-16LE", text.data(), text.size(),
                              std::string_view(repl, 2), 1);
    // Bytes are paired low then high into units; an odd last byte is dropped.
    std::u16string out(raw.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                       (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    return out;
}

std::string from_utf16(std::u16string_view text, unsigned code_page) {
    if (text.empty()) return {};
    std::string raw(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        // Each unit is split low byte first, as UTF-16LE wants. The skip of 2 in convert then
        // drops one whole unit on a bad sequence, which becomes "?".
        raw[2 * i] = static_cast<char>(text[i] & 0xFF);
        raw[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return convert("UTF-16LE", iconv_name(code_page), raw.data(), raw.size(), "?", 2);
}

#endif

}  // namespace platform
