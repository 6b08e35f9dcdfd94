/*
 * SSE2-assisted searches over UTF-16 text, each returning an index at or after `pos`, or `len`
 * when nothing is found. find_either finds the first of two units, and find_unit reuses it for a
 * single unit after a faster 32-unit skip. find_string_end finds a string's closing quote, steps
 * over backslash escapes and reports through `backslash` that it met one. Without SSE2 only the
 * plain loops at each function's end run.
 */
#include "core/json/detail/json_scan.h"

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
        // Each matching unit sets two adjacent mask bits, so the second block's bits start at 16
        // and halving countr_zero gives the unit offset: a match at unit 3 sets bits 6 and 7, and
        // 6 >> 1 = 3.
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(mx)) | (static_cast<unsigned>(_mm_movemask_epi8(my)) << 16);
        if (m) return pos + (static_cast<size_t>(std::countr_zero(m)) >> 1);
        pos += 16;
    }
    // One leftover 8-unit block is checked before the one-unit-at-a-time tail.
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

size_t find_unit(const char16_t* t, size_t pos, size_t len, char16_t c) {
#ifdef TAVRO_JSON_SSE2
    const __m128i vc = _mm_set1_epi16(static_cast<short>(c));
    while (pos + 32 <= len) {
        const __m128i* p = reinterpret_cast<const __m128i*>(t + pos);
        __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(p), vc);
        __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(p + 1), vc);
        __m128i d = _mm_cmpeq_epi16(_mm_loadu_si128(p + 2), vc);
        __m128i e = _mm_cmpeq_epi16(_mm_loadu_si128(p + 3), vc);
        // This only proves a match lies within these 32 units; leaving `pos` at the block start
        // lets find_either pin down its exact index.
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(d, e)))) break;
        pos += 32;
    }
#endif
    return find_either(t, pos, len, c, c);
}

// `backslash` is only ever set to true, so the caller must clear it first. A backslash skips two
// units only before `"`, `'` or `\`; otherwise only the backslash itself is skipped.
size_t find_string_end(const char16_t* t, size_t pos, size_t len, char16_t quote, bool& backslash) {
    auto escapable = [](char16_t c) { return c == u'"' || c == u'\'' || c == u'\\'; };
#ifdef TAVRO_JSON_SSE2
    // Escapes are handled inside the block they are met in: paths and
    // addresses hold one every few characters.
    const __m128i vq = _mm_set1_epi16(static_cast<short>(quote));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(u'\\'));
    while (pos + 8 <= len) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(x, vq), _mm_cmpeq_epi16(x, vb))));
        size_t next_block = pos + 8;
        size_t at = pos;
        while (m) {
            size_t i = pos + (static_cast<size_t>(std::countr_zero(m)) >> 1);
            // The unit was consumed as the second half of an escape, such as the quote in `\"`.
            if (i < at) {  // hidden by the escape before it
                m &= m - 1;
                m &= m - 1;
                continue;
            }
            if (t[i] == quote) return i;
            backslash = true;
            // A backslash at 5 followed by a quote gives at = 7, so the match at 6 is then
            // skipped.
            at = i + ((i + 1 < len && escapable(t[i + 1])) ? 2 : 1);
            m &= m - 1;  // the two mask bits of this unit
            m &= m - 1;
        }
        // An escape on a block's last unit can push `at` past the block, so the next block starts
        // after the escaped unit.
        pos = at > next_block ? at : next_block;
    }
#endif
    while (pos < len) {
        if (t[pos] == quote) return pos;
        if (t[pos] == u'\\') {
            backslash = true;
            pos += (pos + 1 < len && escapable(t[pos + 1])) ? 2 : 1;
        } else {
            ++pos;
        }
    }
    // An unterminated string answers `len`.
    return len;
}

}  // namespace json
