// Fast searches over UTF-16 text, eight units at a time where the
// processor has SSE2 (every x86-64 one does).
#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAVRO_JSON_SSE2 1
#endif

namespace json {

// Index of the first unit equal to `a` or `b` at or after `pos`; `len` when none.
inline size_t find_either(const char16_t* t, size_t pos, size_t len, char16_t a, char16_t b) {
#ifdef TAVRO_JSON_SSE2
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    while (pos + 8 <= len) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(x, va), _mm_cmpeq_epi16(x, vb))));
        if (m) return pos + (static_cast<size_t>(std::countr_zero(m)) >> 1);
        pos += 8;
    }
#endif
    while (pos < len && t[pos] != a && t[pos] != b) ++pos;
    return pos;
}

inline size_t find_unit(const char16_t* t, size_t pos, size_t len, char16_t c) { return find_either(t, pos, len, c, c); }

}  // namespace json
