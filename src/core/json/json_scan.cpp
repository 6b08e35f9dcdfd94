#include "core/json/json_scan.h"

#include <bit>

#ifdef TAVRO_JSON_SSE2
#include <emmintrin.h>
#endif

namespace json {

size_t find_either(const char16_t* t, size_t pos, size_t len, char16_t a, char16_t b) {
#ifdef TAVRO_JSON_SSE2
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    while (pos + 16 <= len) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos + 8));
        __m128i mx = _mm_or_si128(_mm_cmpeq_epi16(x, va), _mm_cmpeq_epi16(x, vb));
        __m128i my = _mm_or_si128(_mm_cmpeq_epi16(y, va), _mm_cmpeq_epi16(y, vb));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(mx)) | (static_cast<unsigned>(_mm_movemask_epi8(my)) << 16);
        if (m) return pos + (static_cast<size_t>(std::countr_zero(m)) >> 1);
        pos += 16;
    }
    if (pos + 8 <= len) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(x, va), _mm_cmpeq_epi16(x, vb))));
        if (m) return pos + (static_cast<size_t>(std::countr_zero(m)) >> 1);
        pos += 8;
    }
#endif
    while (pos < len && t[pos] != a && t[pos] != b) ++pos;
    return pos;
}

size_t find_string_end(const char16_t* t, size_t pos, size_t len, char16_t quote, bool& backslash) {
    for (;;) {
        pos = find_either(t, pos, len, quote, u'\\');
        if (pos >= len || t[pos] == quote) return pos;
        backslash = true;
        char16_t next = pos + 1 < len ? t[pos + 1] : 0;
        pos += (next == u'"' || next == u'\'' || next == u'\\') ? 2 : 1;
    }
}

}  // namespace json
