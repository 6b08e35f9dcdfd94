// The texts of the value tree: copies of keys and of strings and
// literals, the literals made for numbers set by value, and the hash of a
// key.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/json/detail/json_node.h"
#include "core/json/detail/json_node_parts.h"
#include "core/json/detail/json_scan.h"

#if defined(TAVRO_JSON_SSE2)
#include <emmintrin.h>
#endif

namespace json {

char16_t* copy_key(JsonArena* arena, std::u16string_view text, uint32_t hash, uint8_t& origin) {
    origin = TEXT_HEAP;
    if (text.size() >= 0x7fffffff) return nullptr;
    bool in_arena = false;
    void* block = raw_alloc(arena, sizeof(KeyHeader) + (text.size() + 1) * sizeof(char16_t), in_arena);
    if (!block) return nullptr;
    auto* header = new (block) KeyHeader{hash, static_cast<uint32_t>(text.size())};
    auto* p = reinterpret_cast<char16_t*>(header + 1);
    for (size_t i = 0; i < text.size(); ++i) p[i] = text[i];
    p[text.size()] = 0;
    origin = in_arena ? uint8_t(TEXT_ARENA) : uint8_t(TEXT_HEAP);
    return p;
}

char16_t* copy_text(JsonArena* arena, std::u16string_view text, uint8_t& origin) {
    origin = TEXT_HEAP;
    if (text.size() >= 0x7fffffff) return nullptr;
    bool in_arena = false;
    auto* p = static_cast<char16_t*>(raw_alloc(arena, (text.size() + 1) * sizeof(char16_t), in_arena));
    if (!p) return nullptr;
    // Most texts (numbers, short names) are a few units: a library call
    // would cost more than the copy.
    const size_t n = text.size();
    const char16_t* from = text.data();
    if (n >= 8 && n <= 16) {
        // Two overlapping copies of fixed size, which the compiler does in line.
        std::memcpy(p, from, 16);
        std::memcpy(p + n - 8, from + n - 8, 16);
    } else if (n >= 4 && n < 8) {
        std::memcpy(p, from, 8);
        std::memcpy(p + n - 4, from + n - 4, 8);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) p[i] = from[i];
    } else {
        std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
    }
    p[text.size()] = 0;
    origin = in_arena ? uint8_t(TEXT_ARENA) : uint8_t(TEXT_HEAP);
    return p;
}

size_t format_float_literal(double value, char16_t* out) {
    if (!std::isfinite(value)) {
        std::memcpy(out, kNullText, sizeof(kNullText));
        return 4;
    }
    char buf[40];
    int n = std::snprintf(buf, sizeof(buf), "%.13g", value);
    if (n <= 0 || n >= static_cast<int>(sizeof(buf)) - 4) n = 0;
    size_t len = static_cast<size_t>(n);
    // Exponents always carry at least three digits, whatever this C
    // library prints by itself.
    if (char* e = static_cast<char*>(std::memchr(buf, 'e', len))) {
        char* digits = e + 1;
        if (*digits == '+' || *digits == '-') ++digits;
        size_t have = len - static_cast<size_t>(digits - buf);
        if (have < 3) {
            size_t pad = 3 - have;
            std::memmove(digits + pad, digits, have + 1);
            std::memset(digits, '0', pad);
            len += pad;
        }
    }
    for (size_t i = 0; i < len; ++i) out[i] = static_cast<char16_t>(static_cast<unsigned char>(buf[i]));
    out[len] = 0;
    return len;
}

size_t format_integer_literal(int64_t value, char16_t* out) {
    char16_t tmp[24];
    size_t n = 0;
    uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        tmp[n++] = static_cast<char16_t>(u'0' + mag % 10);
        mag /= 10;
    } while (mag);
    size_t len = 0;
    if (value < 0) out[len++] = u'-';
    while (n) out[len++] = tmp[--n];
    out[len] = 0;
    return len;
}

namespace {

#if defined(TAVRO_JSON_SSE2)
// 961^i for the positions of a 64-character stretch, split into 16-bit
// halves: SSE2 multiplies 16-bit lanes only.
struct PowerTable {
    alignas(16) uint16_t lo[64];
    alignas(16) uint16_t hi[64];
    uint32_t full[64];
    uint32_t p64;
    constexpr PowerTable() : lo(), hi(), full(), p64(1) {
        uint32_t p = 1;
        for (int i = 0; i < 64; ++i) {
            full[i] = p;
            lo[i] = static_cast<uint16_t>(p);
            hi[i] = static_cast<uint16_t>(p >> 16);
            p *= 961u;
        }
        p64 = p;
    }
};
constexpr PowerTable kPowers;

// The sum of c(i) * 961^i over the key, eight characters a step: each
// product is put together from the 16-bit halves of the power
// (c * lo is lo16(c * lo) plus hi16(c * lo) << 16; c * hi only counts in
// its low 16 bits), the two halves of a lane then interleaved into a
// 32-bit term. Answers whether any character is U+0100 or above.
uint32_t char_power_sum(const char16_t* k, size_t n, bool& any_high) {
    uint32_t h = 0, scale = 1;
    __m128i seen = _mm_setzero_si128();
    uint32_t tail_seen = 0;
    for (size_t base = 0; base < n; base += 64, scale *= kPowers.p64) {
        const size_t end = n - base < 64 ? n - base : 64;
        const char16_t* s = k + base;
        __m128i acc = _mm_setzero_si128();
        size_t i = 0;
        for (; i + 8 <= end; i += 8) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(kPowers.lo + i));
            const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(kPowers.hi + i));
            const __m128i low_half = _mm_mullo_epi16(c, lo);
            const __m128i high_half = _mm_add_epi16(_mm_mulhi_epu16(c, lo), _mm_mullo_epi16(c, hi));
            acc = _mm_add_epi32(acc, _mm_unpacklo_epi16(low_half, high_half));
            acc = _mm_add_epi32(acc, _mm_unpackhi_epi16(low_half, high_half));
            seen = _mm_or_si128(seen, c);
        }
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
        uint32_t part = static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
        for (; i < end; ++i) {
            part += s[i] * kPowers.full[i];
            tail_seen |= s[i];
        }
        h += part * scale;
    }
    // A high byte anywhere: the odd bytes of the lanes.
    const __m128i high_bytes = _mm_and_si128(seen, _mm_set1_epi16(static_cast<short>(0xff00)));
    any_high = _mm_movemask_epi8(_mm_cmpeq_epi8(high_bytes, _mm_setzero_si128())) != 0xffff || tail_seen >= 0x100;
    return h;
}
#endif

}  // namespace

uint32_t key_hash(std::u16string_view key) {
    // The bytes of the little-endian text from the last to the first, each
    // step h = h * 31 + byte; per character h = h * 961 + v with
    // v = high * 31 + low = c - 225 * high, so h is the sum of v(i) * 961^i
    // (i counting from the first character). That is the sum of c(i) * 961^i
    // less 225 times the sum of high(i) * 961^i, the second sum being 0 for
    // text below U+0100 (keys mostly are). Four characters at a time with
    // the powers of 961 keep the chain of multiplications a quarter as long.
    // All arithmetic wraps at 32 bits, as the byte step does.
    constexpr uint32_t p1 = 961u, p2 = p1 * p1, p3 = p2 * p1, p4 = p3 * p1;
    const char16_t* k = key.data();
    const size_t n = key.size();
    uint32_t h = 0, high = 0, any_high = 0;
    size_t i = n;
#if defined(TAVRO_JSON_SSE2)
    // Long keys (paths, most of an asset index's text) eight at a time.
    if (n >= 16) {
        bool wide_high = false;
        h = char_power_sum(k, n, wide_high);
        any_high = wide_high ? 0x100 : 0;
        i = 0;
    }
#endif
    while (i >= 4) {
        i -= 4;
        const uint32_t c0 = k[i], c1 = k[i + 1], c2 = k[i + 2], c3 = k[i + 3];
        h = h * p4 + c3 * p3 + c2 * p2 + c1 * p1 + c0;
        any_high |= c0 | c1 | c2 | c3;
    }
    while (i-- > 0) {
        h = h * p1 + k[i];
        any_high |= k[i];
    }
    if (any_high >= 0x100) {
        for (i = n; i-- > 0;) high = high * p1 + (static_cast<uint32_t>(k[i]) >> 8);
        h -= 225u * high;
    }
    return h;
}

}  // namespace json
