#include "core/json/json_text.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/text.h"

#ifdef TAVRO_JSON_SSE2
#include <emmintrin.h>
#endif

namespace json {

namespace {

// Widens ASCII bytes from `in` into `out` until a byte of 0x80 or above;
// answers how many were widened.
size_t widen_ascii(const unsigned char* in, size_t n, char16_t* out) {
    size_t i = 0;
#ifdef TAVRO_JSON_SSE2
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(x) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(x, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(x, zero));
        i += 16;
    }
#endif
    while (i < n && in[i] < 0x80) {
        out[i] = in[i];
        ++i;
    }
    return i;
}

// A stretch of text the platform converts: [begin, end) of the input.
struct Run {
    size_t begin;
    size_t end;
};

// The stretches of units of 0x80 and above; with `take_next`, each also
// takes the ASCII unit that follows it.
template <typename Unit>
std::vector<Run> non_ascii_runs(const Unit* s, size_t n, bool take_next) {
    std::vector<Run> runs;
    for (size_t i = 0; i < n;) {
        if (static_cast<uint32_t>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < n && static_cast<uint32_t>(s[j]) >= 0x80) ++j;
        if (take_next && j < n) ++j;
        runs.push_back({i, j});
        i = j;
    }
    return runs;
}

}  // namespace

// ASCII is the same in code page 936 and UTF-16, so only the stretches
// that hold other characters go through the platform's conversion, all in
// one call, joined by NULs (which no text holds): one call per stretch
// costs far more. A stretch runs from a byte of 0x80 or above up to and
// including the next ASCII byte. An ASCII byte is a whole character, so the
// next byte starts a new one whatever the conversion made of the bytes
// before it (a lead byte followed by a byte that is no trail byte, say),
// and no joining NUL can be taken into a neighbouring character.
std::u16string json_text_to_utf16(std::string_view text) {
    std::u16string out;
    json_text_to_utf16(text, out);
    return out;
}

void json_text_to_utf16(std::string_view text, std::u16string& out) {
    text = until_nul(text);
    out.clear();
    if (text.empty()) return;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    std::vector<Run> runs = non_ascii_runs(s, n, true);
    out.resize(n);
    if (runs.empty()) {
        widen_ascii(s, n, out.data());
        return;
    }
    std::string joined;
    for (size_t r = 0; r < runs.size(); ++r) {
        if (r) joined.push_back('\0');
        joined.append(text.data() + runs[r].begin, runs[r].end - runs[r].begin);
    }
    std::u16string converted = platform::to_utf16(joined, platform::CP_GBK);
    size_t w = 0, at = 0, c = 0;
    for (const Run& r : runs) {
        w += widen_ascii(s + at, r.begin - at, out.data() + w);
        size_t e = converted.find(u'\0', c);
        if (e == std::u16string::npos) e = converted.size();
        if (w + (e - c) + (n - r.end) > out.size()) out.resize(w + (e - c) + (n - r.end));
        converted.copy(out.data() + w, e - c, c);
        w += e - c;
        c = e + 1;
        at = r.end;
    }
    w += widen_ascii(s + at, n - at, out.data() + w);
    out.resize(w);
}

namespace {

// The kept buffer: lent to one parse at a time; a second parse meanwhile
// makes its own. Never freed: it is reused until the process ends.
struct KeptScratch {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    char16_t* data = nullptr;
    size_t capacity = 0;
    bool lent = false;

    void lock() {
        while (busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { busy.clear(std::memory_order_release); }
    // Room for `units`, or nullptr (lent out, or out of memory).
    char16_t* borrow(size_t units) {
        lock();
        char16_t* p = nullptr;
        if (!lent) {
            if (capacity < units) {
                std::free(data);
                data = static_cast<char16_t*>(std::malloc(units * sizeof(char16_t)));
                capacity = data ? units : 0;
            }
            p = data;
            lent = p != nullptr;
        }
        unlock();
        return p;
    }
    void give_back() {
        lock();
        lent = false;
        unlock();
    }
};
KeptScratch g_kept_scratch;

// Below this a text's UTF-16 form comes from the heap's small blocks,
// which are reused without new pages.
constexpr size_t kScratchFrom = 32u << 10;

bool all_ascii(const unsigned char* s, size_t n) {
    size_t i = 0;
#ifdef TAVRO_JSON_SSE2
    __m128i any = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    if (_mm_movemask_epi8(any) != 0) return false;
#endif
    unsigned char tail = 0;
    for (; i < n; ++i) tail |= s[i];
    return tail < 0x80;
}

}  // namespace

Utf16Scratch::Utf16Scratch(std::string_view text) {
    text = until_nul(text);
    const size_t n = text.size();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    if (n >= kScratchFrom && n <= kKeptUnits && all_ascii(s, n)) {
        if (char16_t* p = g_kept_scratch.borrow(n)) {
            borrowed_ = true;
            widen_ascii(s, n, p);
            view_ = std::u16string_view(p, n);
            return;
        }
    }
    json_text_to_utf16(text, own_);
    view_ = own_;
}

Utf16Scratch::~Utf16Scratch() {
    if (borrowed_) g_kept_scratch.give_back();
}

std::string json_text_from_utf16(std::u16string_view text) {
    std::string out;
    if (text.empty()) return out;
    size_t n = text.size();
    std::vector<Run> runs = non_ascii_runs(text.data(), n, false);
    std::string converted;
    if (!runs.empty()) {
        std::u16string joined;
        for (size_t r = 0; r < runs.size(); ++r) {
            if (r) joined.push_back(u'\0');
            joined.append(text.substr(runs[r].begin, runs[r].end - runs[r].begin));
        }
        converted = platform::from_utf16(joined, platform::CP_GBK);
    }
    out.resize(n + converted.size());
    size_t w = 0, at = 0, c = 0;
    auto narrow = [&](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) out[w++] = static_cast<char>(text[k]);
    };
    for (const Run& r : runs) {
        narrow(at, r.begin);
        size_t e = converted.find('\0', c);
        if (e == std::string::npos) e = converted.size();
        converted.copy(out.data() + w, e - c, c);
        w += e - c;
        c = e + 1;
        at = r.end;
    }
    narrow(at, n);
    out.resize(w);
    return out;
}

}  // namespace json
