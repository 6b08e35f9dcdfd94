#include "imaging/stack_blur.h"

#include <array>
#include <cstddef>
#include <vector>

#include "imaging/detail/stack_blur_paths.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TAVRO_BLUR_X86 1
#include <immintrin.h>
#endif

namespace imaging {

namespace {

// The algorithm's published tables follow one rule, computed here instead
// of being typed out: shift = floor(log2((r + 1)^2)) + 9 and multiplier =
// ceil(2^shift / (r + 1)^2). Together they keep 255 x (r + 1)^2 x
// multiplier below 2^32, so unsigned 32-bit sums never overflow.
struct Tables {
    std::array<std::uint32_t, kStackBlurMaxRadius + 1> mul{};
    std::array<std::uint32_t, kStackBlurMaxRadius + 1> shr{};
};

constexpr Tables make_tables() {
    Tables t;
    for (std::uint32_t r = 0; r <= kStackBlurMaxRadius; ++r) {
        std::uint64_t area = static_cast<std::uint64_t>(r + 1) * (r + 1);
        std::uint32_t log = 0;
        while ((std::uint64_t{2} << log) <= area) ++log;
        std::uint32_t shift = log + 9;
        std::uint64_t power = std::uint64_t{1} << shift;
        t.shr[r] = shift;
        t.mul[r] = static_cast<std::uint32_t>((power + area - 1) / area);
    }
    return t;
}

constexpr Tables kTables = make_tables();
static_assert(kTables.mul[0] == 512 && kTables.mul[1] == 512 && kTables.mul[2] == 456 && kTables.mul[3] == 512 &&
              kTables.mul[4] == 328 && kTables.mul[254] == 259);
static_assert(kTables.shr[0] == 9 && kTables.shr[1] == 11 && kTables.shr[2] == 12 && kTables.shr[3] == 13 &&
              kTables.shr[4] == 13 && kTables.shr[254] == 24);

// ---------------------------------------------------------------------------
// Portable path: one line at a time, the stack kept as a ring of pixels.

// One line of `count` pixels `step` apart, blurred in place.
inline void blur_line(std::uint32_t* line, std::uint32_t count, std::size_t step, std::uint32_t r,
                      std::uint32_t* stack, std::uint32_t mul, std::uint32_t shr) {
    const std::uint32_t div = 2 * r + 1;
    const std::uint32_t last = count - 1;
    std::uint32_t sum[4] = {}, in[4] = {}, out[4] = {};
    auto add = [](std::uint32_t* s, std::uint32_t px, std::uint32_t weight) {
        s[0] += (px & 0xFF) * weight;
        s[1] += ((px >> 8) & 0xFF) * weight;
        s[2] += ((px >> 16) & 0xFF) * weight;
        s[3] += (px >> 24) * weight;
    };
    auto sub = [](std::uint32_t* s, std::uint32_t px) {
        s[0] -= px & 0xFF;
        s[1] -= (px >> 8) & 0xFF;
        s[2] -= (px >> 16) & 0xFF;
        s[3] -= px >> 24;
    };
    const std::uint32_t first = line[0];
    for (std::uint32_t i = 0; i <= r; ++i) {
        stack[i] = first;
        add(sum, first, i + 1);
        add(out, first, 1);
    }
    for (std::uint32_t i = 1; i <= r; ++i) {
        std::uint32_t px = line[(i < last ? i : last) * step];
        stack[r + i] = px;
        add(sum, px, r + 1 - i);
        add(in, px, 1);
    }
    std::uint32_t sp = r;
    std::uint32_t next = r < last ? r : last;  // the pixel last taken into the stack
    std::uint32_t* p = line;
    for (std::uint32_t x = 0; x < count; ++x, p += step) {
        *p = ((sum[0] * mul) >> shr) | (((sum[1] * mul) >> shr) << 8) | (((sum[2] * mul) >> shr) << 16) |
             (((sum[3] * mul) >> shr) << 24);
        sum[0] -= out[0];
        sum[1] -= out[1];
        sum[2] -= out[2];
        sum[3] -= out[3];
        std::uint32_t oldest = sp + div - r;
        if (oldest >= div) oldest -= div;
        sub(out, stack[oldest]);
        if (next < last) ++next;
        std::uint32_t px = line[next * step];
        stack[oldest] = px;
        add(in, px, 1);
        sum[0] += in[0];
        sum[1] += in[1];
        sum[2] += in[2];
        sum[3] += in[3];
        if (++sp >= div) sp = 0;
        std::uint32_t centre = stack[sp];
        add(out, centre, 1);
        sub(in, centre);
    }
}

void blur_portable(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t radius) {
    std::uint32_t stack[2 * kStackBlurMaxRadius + 1];
    const std::uint32_t mul = kTables.mul[radius], shr = kTables.shr[radius];
    for (std::uint32_t y = 0; y < height; ++y)
        blur_line(pixels + static_cast<std::size_t>(y) * width, width, 1, radius, stack, mul, shr);
    for (std::uint32_t x = 0; x < width; ++x) blur_line(pixels + x, height, width, radius, stack, mul, shr);
}

#if TAVRO_BLUR_X86
// ---------------------------------------------------------------------------
// Vector paths. Four (SSE2) or eight (AVX2) lines are blurred side by side:
// an "item" holds one pixel of each line, so one vector step moves every
// line on by a pixel. Rows are gathered into items by transposing 4 x 4
// blocks, columns are already side by side in memory. A line's pixels are
// first copied into a buffer padded with r copies of its first pixel in
// front and r + 1 of its last behind, so the stack needs no ring: the pixel
// leaving it, the one crossing its centre and the one entering it are items
// x, x + r + 1 and x + 2r + 1 of the buffer, and the blurred item x can go
// back into slot x once it has been read.
//
// Sums: each byte's weighted sum needs 32 bits; the two running halves of
// the stack (at most 255 x 255) fit in 16, which halves their work. The
// multiply and shift are done in 64-bit lanes; the product stays below
// 2^32 (see the tables), so the result equals the 32-bit one.

#define TAVRO_SSE2 __attribute__((target("sse2")))

// Rows of 4 pixels at a, b, c, d become items 0-3 at `items` (and back:
// the exchange is its own inverse).
TAVRO_SSE2 inline void transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i ab_lo = _mm_unpacklo_epi32(a, b), cd_lo = _mm_unpacklo_epi32(c, d);
    const __m128i ab_hi = _mm_unpackhi_epi32(a, b), cd_hi = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab_lo, cd_lo);
    b = _mm_unpackhi_epi64(ab_lo, cd_lo);
    c = _mm_unpacklo_epi64(ab_hi, cd_hi);
    d = _mm_unpackhi_epi64(ab_hi, cd_hi);
}

// (sum x mul) >> shr in each 32-bit lane.
TAVRO_SSE2 inline __m128i scale_sse2(__m128i sum, __m128i mul, __m128i shr) {
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(sum, mul), shr);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(sum, 32), mul), shr);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

// buf: n + 2r + 1 padded items; on return items 0 .. n-1 are blurred.
TAVRO_SSE2 void blur_items_sse2(__m128i* buf, std::uint32_t n, std::uint32_t r, std::uint32_t mul_value,
                                std::uint32_t shr_value) {
    const __m128i z = _mm_setzero_si128();
    __m128i s0 = z, s1 = z, s2 = z, s3 = z;              // 32-bit sums, pixels 0..3 of the item
    __m128i in_lo = z, in_hi = z, out_lo = z, out_hi = z;  // 16-bit halves, pixels 0-1 and 2-3
    for (std::uint32_t i = 0; i <= 2 * r; ++i) {
        const __m128i v = _mm_loadu_si128(buf + i);
        const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
        const __m128i w = _mm_set1_epi32(static_cast<int>(i <= r ? i + 1 : 2 * r + 1 - i));
        s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(lo, z), w));
        s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(lo, z), w));
        s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi16(hi, z), w));
        s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi16(hi, z), w));
        if (i <= r) {
            out_lo = _mm_add_epi16(out_lo, lo);
            out_hi = _mm_add_epi16(out_hi, hi);
        } else {
            in_lo = _mm_add_epi16(in_lo, lo);
            in_hi = _mm_add_epi16(in_hi, hi);
        }
    }
    const __m128i mul = _mm_set1_epi32(static_cast<int>(mul_value));
    const __m128i shr = _mm_cvtsi32_si128(static_cast<int>(shr_value));
    const __m128i* leave = buf;
    const __m128i* centre = buf + r + 1;
    const __m128i* enter = buf + 2 * r + 1;
    for (std::uint32_t x = 0; x < n; ++x) {
        const __m128i result = _mm_packus_epi16(_mm_packs_epi32(scale_sse2(s0, mul, shr), scale_sse2(s1, mul, shr)),
                                                _mm_packs_epi32(scale_sse2(s2, mul, shr), scale_sse2(s3, mul, shr)));
        const __m128i l = _mm_loadu_si128(leave++), c = _mm_loadu_si128(centre++), e = _mm_loadu_si128(enter++);
        s0 = _mm_sub_epi32(s0, _mm_unpacklo_epi16(out_lo, z));
        s1 = _mm_sub_epi32(s1, _mm_unpackhi_epi16(out_lo, z));
        s2 = _mm_sub_epi32(s2, _mm_unpacklo_epi16(out_hi, z));
        s3 = _mm_sub_epi32(s3, _mm_unpackhi_epi16(out_hi, z));
        in_lo = _mm_add_epi16(in_lo, _mm_unpacklo_epi8(e, z));
        in_hi = _mm_add_epi16(in_hi, _mm_unpackhi_epi8(e, z));
        s0 = _mm_add_epi32(s0, _mm_unpacklo_epi16(in_lo, z));
        s1 = _mm_add_epi32(s1, _mm_unpackhi_epi16(in_lo, z));
        s2 = _mm_add_epi32(s2, _mm_unpacklo_epi16(in_hi, z));
        s3 = _mm_add_epi32(s3, _mm_unpackhi_epi16(in_hi, z));
        const __m128i c_lo = _mm_unpacklo_epi8(c, z), c_hi = _mm_unpackhi_epi8(c, z);
        out_lo = _mm_add_epi16(out_lo, _mm_sub_epi16(c_lo, _mm_unpacklo_epi8(l, z)));
        out_hi = _mm_add_epi16(out_hi, _mm_sub_epi16(c_hi, _mm_unpackhi_epi8(l, z)));
        in_lo = _mm_sub_epi16(in_lo, c_lo);
        in_hi = _mm_sub_epi16(in_hi, c_hi);
        _mm_storeu_si128(buf + x, result);
    }
}

// Items r .. r+n-1 are filled; copy the edge items into the padding.
TAVRO_SSE2 inline void pad_items_sse2(__m128i* buf, std::uint32_t n, std::uint32_t r) {
    const __m128i first = _mm_loadu_si128(buf + r), last = _mm_loadu_si128(buf + r + n - 1);
    for (std::uint32_t i = 0; i < r; ++i) _mm_storeu_si128(buf + i, first);
    for (std::uint32_t i = 0; i <= r; ++i) _mm_storeu_si128(buf + r + n + i, last);
}

TAVRO_SSE2 void blur_sse2(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t r) {
    const std::uint32_t mul = kTables.mul[r], shr = kTables.shr[r];
    const std::size_t w = width;
    std::vector<std::uint32_t> store(4 * (static_cast<std::size_t>(width > height ? width : height) + 2 * r + 1));
    __m128i* buf = reinterpret_cast<__m128i*>(store.data());
    __m128i* line = buf + r;

    // Rows, four at a time; a last band of fewer rows repeats its last row
    // in the spare lanes and writes only its own rows back.
    for (std::uint32_t y0 = 0; y0 < height; y0 += 4) {
        const std::uint32_t k = height - y0 < 4 ? height - y0 : 4;
        std::uint32_t* row[4];
        for (std::uint32_t j = 0; j < 4; ++j) row[j] = pixels + (y0 + (j < k ? j : k - 1)) * w;
        std::uint32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[0] + x));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[1] + x));
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[2] + x));
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[3] + x));
            transpose4(a, b, c, d);
            _mm_storeu_si128(line + x, a);
            _mm_storeu_si128(line + x + 1, b);
            _mm_storeu_si128(line + x + 2, c);
            _mm_storeu_si128(line + x + 3, d);
        }
        for (; x < width; ++x)
            _mm_storeu_si128(line + x, _mm_setr_epi32(static_cast<int>(row[0][x]), static_cast<int>(row[1][x]),
                                                      static_cast<int>(row[2][x]), static_cast<int>(row[3][x])));
        pad_items_sse2(buf, width, r);
        blur_items_sse2(buf, width, r, mul, shr);
        x = 0;
        for (; x + 4 <= width; x += 4) {
            __m128i a = _mm_loadu_si128(buf + x), b = _mm_loadu_si128(buf + x + 1);
            __m128i c = _mm_loadu_si128(buf + x + 2), d = _mm_loadu_si128(buf + x + 3);
            transpose4(a, b, c, d);
            const __m128i back[4] = {a, b, c, d};
            for (std::uint32_t j = 0; j < k; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(row[j] + x), back[j]);
        }
        for (; x < width; ++x) {
            std::uint32_t lanes[4];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), _mm_loadu_si128(buf + x));
            for (std::uint32_t j = 0; j < k; ++j) row[j][x] = lanes[j];
        }
    }

    // Columns, four side by side; a last strip of fewer columns repeats its
    // last column in the spare lanes.
    for (std::uint32_t x0 = 0; x0 < width; x0 += 4) {
        const std::uint32_t k = width - x0 < 4 ? width - x0 : 4;
        std::uint32_t* top = pixels + x0;
        if (k == 4) {
            for (std::uint32_t y = 0; y < height; ++y)
                _mm_storeu_si128(line + y, _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + y * w)));
        } else {
            for (std::uint32_t y = 0; y < height; ++y) {
                std::uint32_t lanes[4];
                for (std::uint32_t j = 0; j < 4; ++j) lanes[j] = top[y * w + (j < k ? j : k - 1)];
                _mm_storeu_si128(line + y, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)));
            }
        }
        pad_items_sse2(buf, height, r);
        blur_items_sse2(buf, height, r, mul, shr);
        if (k == 4) {
            for (std::uint32_t y = 0; y < height; ++y)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(top + y * w), _mm_loadu_si128(buf + y));
        } else {
            for (std::uint32_t y = 0; y < height; ++y) {
                std::uint32_t lanes[4];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), _mm_loadu_si128(buf + y));
                for (std::uint32_t j = 0; j < k; ++j) top[y * w + j] = lanes[j];
            }
        }
    }
}
#endif  // TAVRO_BLUR_X86

}  // namespace

std::uint32_t stack_blur_multiplier(std::uint32_t radius) {
    return kTables.mul[radius > kStackBlurMaxRadius ? kStackBlurMaxRadius : radius];
}
std::uint32_t stack_blur_shift(std::uint32_t radius) {
    return kTables.shr[radius > kStackBlurMaxRadius ? kStackBlurMaxRadius : radius];
}

namespace detail {

bool stack_blur_path_available(StackBlurPath path) {
    switch (path) {
    case StackBlurPath::Portable:
        return true;
#if TAVRO_BLUR_X86
    case StackBlurPath::Sse2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2");
    case StackBlurPath::Avx2:
        return false;
#endif
    default:
        return false;
    }
}

void stack_blur_pixels_on(StackBlurPath path, std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                          std::uint32_t radius) {
    if (!pixels || width == 0 || height == 0 || radius == 0) return;
    if (radius > kStackBlurMaxRadius) radius = kStackBlurMaxRadius;
    if (!stack_blur_path_available(path)) return;
    switch (path) {
#if TAVRO_BLUR_X86
    case StackBlurPath::Sse2:
        blur_sse2(pixels, width, height, radius);
        return;
#endif
    default:
        blur_portable(pixels, width, height, radius);
        return;
    }
}

}  // namespace detail

void stack_blur_pixels(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t radius) {
    using detail::StackBlurPath;
    static const StackBlurPath best = [] {
        for (StackBlurPath p : {StackBlurPath::Avx2, StackBlurPath::Sse2})
            if (detail::stack_blur_path_available(p)) return p;
        return StackBlurPath::Portable;
    }();
    detail::stack_blur_pixels_on(best, pixels, width, height, radius);
}

}  // namespace imaging
