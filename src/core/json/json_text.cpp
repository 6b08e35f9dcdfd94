#include "core/json/json_text.h"

#include "platform/text.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAVRO_JSON_SSE2 1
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

}  // namespace

std::u16string json_text_to_utf16(std::string_view text) {
    text = until_nul(text);
    std::u16string out;
    if (text.empty()) return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    out.resize(n);  // never more units than bytes
    size_t w = 0, i = 0;
    while (i < n) {
        size_t a = widen_ascii(s + i, n - i, out.data() + w);
        i += a;
        w += a;
        if (i >= n) break;
        // A run of double-byte characters (and the single-byte 0x80 and
        // 0xFF), cut only where a new character starts with an ASCII byte,
        // so the platform converts every character in its own context.
        size_t j = i;
        while (j < n && s[j] >= 0x80) j += (s[j] >= 0x81 && s[j] <= 0xFE && j + 1 < n) ? 2 : 1;
        if (j > n) j = n;
        std::u16string part = platform::to_utf16(std::string_view(text.data() + i, j - i), platform::CP_GBK);
        if (w + part.size() > out.size()) out.resize(w + part.size() + (n - j));
        part.copy(out.data() + w, part.size());
        w += part.size();
        i = j;
    }
    out.resize(w);
    return out;
}

std::string json_text_from_utf16(std::u16string_view text) {
    std::string out;
    if (text.empty()) return out;
    out.reserve(text.size());
    size_t i = 0, n = text.size();
    while (i < n) {
        size_t a = i;
        while (a < n && text[a] < 0x80) ++a;
        size_t old = out.size();
        out.resize(old + (a - i));
        for (size_t k = i; k < a; ++k) out[old + (k - i)] = static_cast<char>(text[k]);
        if (a >= n) break;
        size_t b = a;
        while (b < n && text[b] >= 0x80) ++b;
        out += platform::from_utf16(text.substr(a, b - a), platform::CP_GBK);
        i = b;
    }
    return out;
}

}  // namespace json
