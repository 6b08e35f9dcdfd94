/*
 * Blurs packed 32-bit pixels in place with Stack Blur, first along every row and then along every
 * column, through one of three interchangeable paths. Tables built at compile time give a
 * multiplier and shift per radius that replace dividing by (r + 1)^2. The portable path walks each
 * line with a ring of pixels and running sums per byte. The SSE2 and AVX2 namespaces define the
 * same set of vector primitives and line transposes for one shared included body, which blurs
 * several lines at once. Dispatch checks the input, clamps the radius to 254, and uses the
 * portable path when a vector blur returns false.
 */
#include "imaging/stack_blur.h"

#include <array>
#include <cstddef>
#include <memory>
#include <new>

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
    // Indexed by radius 0 to 254; the blur itself never uses entry 0, because a zero radius
    // returns before any work.
    std::array<std::uint32_t, kStackBlurMaxRadius + 1> mul{};
    std::array<std::uint32_t, kStackBlurMaxRadius + 1> shr{};
};

constexpr Tables make_tables() {
    Tables t;
    for (std::uint32_t r = 0; r <= kStackBlurMaxRadius; ++r) {
        std::uint64_t area = static_cast<std::uint64_t>(r + 1) * (r + 1);
        // log ends as floor(log2(area)). For r = 2 the area is 9 and the loop stops at log 3
        // because 16 > 9, so shift is 12 and the multiplier is ceil(4096 / 9) = 456, as asserted
        // below.
        std::uint32_t log = 0;
        while ((std::uint64_t{2} << log) <= area) ++log;
        std::uint32_t shift = log + 9;
        std::uint64_t power = std::uint64_t{1} << shift;
        t.shr[r] = shift;
        t.mul[r] = static_cast<std::uint32_t>((power + area - 1) / area);
    }
    return t;
}

// The static_asserts pin sample entries, so any change to make_tables that alters them fails to
// build.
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
    // The ring holds 2r + 1 pixels: r + 1 on the outgoing side, centre included, and r on the
    // incoming side. sum is their triangle-weighted total, and out and in are the plain totals of
    // each side, all kept per byte.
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
    // Left of the start the edge pixel repeats, so the outgoing side is r + 1 copies of line[0],
    // weighted 1 to r + 1.
    for (std::uint32_t i = 0; i <= r; ++i) {
        stack[i] = first;
        add(sum, first, i + 1);
        add(out, first, 1);
    }
    for (std::uint32_t i = 1; i <= r; ++i) {
        // Indices past the end clamp to the last pixel. With count 3 and r 5, last is 2 and the
        // right side takes pixels 1, 2, 2, 2, 2.
        std::uint32_t px = line[(i < last ? i : last) * step];
        stack[r + i] = px;
        add(sum, px, r + 1 - i);
        add(in, px, 1);
    }
    // The centre slot starts at r, the last slot the first loop filled with line[0].
    std::uint32_t sp = r;
    std::uint32_t next = r < last ? r : last;  // the pixel last taken into the stack
    std::uint32_t* p = line;
    // p moves by step, so one loop walks a row (step 1) or a column (step width). Each output byte
    // is sum x mul >> shr, which the table rule keeps at most 255, so the four shifted bytes never
    // overlap.
    for (std::uint32_t x = 0; x < count; ++x, p += step) {
        *p = ((sum[0] * mul) >> shr) | (((sum[1] * mul) >> shr) << 8) | (((sum[2] * mul) >> shr) << 16) |
             (((sum[3] * mul) >> shr) << 24);
        // Subtracting out lowers every weight by one: the window slides right and the oldest
        // pixel's weight reaches zero.
        sum[0] -= out[0];
        sum[1] -= out[1];
        sum[2] -= out[2];
        sum[3] -= out[3];
        // The oldest slot lies r before the centre in the ring, and the new incoming pixel takes
        // its place. With r 2 (div 5) it is slot 0 when sp is 2 and slot 2 when sp is 4.
        std::uint32_t oldest = sp + div - r;
        if (oldest >= div) oldest -= div;
        sub(out, stack[oldest]);
        // next stops at last, so past the right edge the last pixel keeps entering.
        if (next < last) ++next;
        std::uint32_t px = line[next * step];
        stack[oldest] = px;
        add(in, px, 1);
        // Adding in raises each incoming weight by one; the new pixel enters with weight 1.
        sum[0] += in[0];
        sum[1] += in[1];
        sum[2] += in[2];
        sum[3] += in[3];
        // The centre moves one slot on, and its pixel passes from the incoming side to the
        // outgoing side for the next output.
        if (++sp >= div) sp = 0;
        std::uint32_t centre = stack[sp];
        add(out, centre, 1);
        sub(in, centre);
    }
}

void blur_portable(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t radius) {
    // One ring of the largest size serves every line, so the radius must already be clamped to
    // 254, as stack_blur_pixels_on does.
    std::uint32_t stack[2 * kStackBlurMaxRadius + 1];
    const std::uint32_t mul = kTables.mul[radius], shr = kTables.shr[radius];
    // Rows go first; the column pass then reads the row-blurred pixels, which makes the blur
    // two-dimensional.
    for (std::uint32_t y = 0; y < height; ++y)
        blur_line(pixels + static_cast<std::size_t>(y) * width, width, 1, radius, stack, mul, shr);
    for (std::uint32_t x = 0; x < width; ++x) blur_line(pixels + x, height, width, radius, stack, mul, shr);
}

#if TAVRO_BLUR_X86
// Vector paths: the same blur over several lines at once, one copy of the
// code per instruction set (see stack_blur_lines.inl).

#pragma GCC push_options
#pragma GCC target("sse2")
namespace sse2 {

using V = __m128i;
// One 32-bit lane per line in a 128-bit register.
constexpr std::uint32_t kLines = 4;
inline V zero() { return _mm_setzero_si128(); }
inline V load(const V* p) { return _mm_loadu_si128(p); }
inline void store(V* p, V v) { _mm_storeu_si128(p, v); }
inline V lo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
inline V hi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
inline V lo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
inline V hi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
inline V add16(V a, V b) { return _mm_add_epi16(a, b); }
inline V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
inline V add32(V a, V b) { return _mm_add_epi32(a, b); }
inline V sub32(V a, V b) { return _mm_sub_epi32(a, b); }
inline V madd16(V a, V b) { return _mm_madd_epi16(a, b); }
inline V splat32(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
// SSE2 has no 32-bit multiply: even and odd lanes go through 64-bit
// products, which stay below 2^32 (see the tables), so the 64-bit shift
// gives the 32-bit result.
inline V scale(V sum, V mul, __m128i shr) {
    // _mm_mul_epu32 multiplies the low 32 bits of each 64-bit lane, so lanes 0 and 2 come first;
    // shifting sum right by 32 brings lanes 1 and 3 down for the second product.
    const V even = _mm_srl_epi64(_mm_mul_epu32(sum, mul), shr);
    const V odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(sum, 32), mul), shr);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}
// Values already in 0 to 255 pass both saturating packs unchanged, and the bytes come out in the
// order a, b, c, d.
inline V pack(V a, V b, V c, V d) { return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)); }

// Four pixels of four rows <-> four items; the exchange is its own inverse.
inline void transpose4(V& a, V& b, V& c, V& d) {
    const V ab_lo = _mm_unpacklo_epi32(a, b), cd_lo = _mm_unpacklo_epi32(c, d);
    const V ab_hi = _mm_unpackhi_epi32(a, b), cd_hi = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab_lo, cd_lo);
    b = _mm_unpackhi_epi64(ab_lo, cd_lo);
    c = _mm_unpacklo_epi64(ab_hi, cd_hi);
    d = _mm_unpackhi_epi64(ab_hi, cd_hi);
}
// After the transpose items[j] holds pixel x + j of rows 0 to 3, one row per lane, so lane i of
// every item follows line i.
inline void rows_to_items(std::uint32_t* const* row, std::uint32_t x, V* items) {
    V a = load(reinterpret_cast<const V*>(row[0] + x)), b = load(reinterpret_cast<const V*>(row[1] + x));
    V c = load(reinterpret_cast<const V*>(row[2] + x)), d = load(reinterpret_cast<const V*>(row[3] + x));
    transpose4(a, b, c, d);
    store(items, a);
    store(items + 1, b);
    store(items + 2, c);
    store(items + 3, d);
}
// k counts the real lines among the four, and only those rows get their four pixels at x written
// back.
inline void items_to_rows(const V* items, std::uint32_t* const* row, std::uint32_t k, std::uint32_t x) {
    V a = load(items), b = load(items + 1), c = load(items + 2), d = load(items + 3);
    transpose4(a, b, c, d);
    store(reinterpret_cast<V*>(row[0] + x), a);
    if (k > 1) store(reinterpret_cast<V*>(row[1] + x), b);
    if (k > 2) store(reinterpret_cast<V*>(row[2] + x), c);
    if (k > 3) store(reinterpret_cast<V*>(row[3] + x), d);
}

#include "imaging/detail/stack_blur_lines.inl"

}  // namespace sse2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {

using V = __m256i;
constexpr std::uint32_t kLines = 8;
inline V zero() { return _mm256_setzero_si256(); }
inline V load(const V* p) { return _mm256_loadu_si256(p); }
inline void store(V* p, V v) { _mm256_storeu_si256(p, v); }
// The interleaves and packs work within each 128-bit half; pack undoes the
// widening half by half, so the lanes come back where they were.
inline V lo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
inline V hi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
inline V lo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
inline V hi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
inline V add16(V a, V b) { return _mm256_add_epi16(a, b); }
inline V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
inline V add32(V a, V b) { return _mm256_add_epi32(a, b); }
inline V sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
inline V madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
inline V splat32(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
// AVX2 has a 32-bit multiply, so one low product and a shift by the count in shr's low 64 bits
// replace the two SSE2 products.
inline V scale(V sum, V mul, __m128i shr) { return _mm256_srl_epi32(_mm256_mullo_epi32(sum, mul), shr); }
inline V pack(V a, V b, V c, V d) {
    return _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
}

// Rows 0-3 fill the low halves of the items, rows 4-7 the high halves.
inline void rows_to_items(std::uint32_t* const* row, std::uint32_t x, V* items) {
    __m128i a[2], b[2], c[2], d[2];
    // Each half is an SSE2 transpose of four rows, so item i holds pixel x + i of all eight rows.
    for (int h = 0; h < 2; ++h) {
        a[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[4 * h] + x));
        b[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[4 * h + 1] + x));
        c[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[4 * h + 2] + x));
        d[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[4 * h + 3] + x));
        sse2::transpose4(a[h], b[h], c[h], d[h]);
    }
    store(items, _mm256_set_m128i(a[1], a[0]));
    store(items + 1, _mm256_set_m128i(b[1], b[0]));
    store(items + 2, _mm256_set_m128i(c[1], c[0]));
    store(items + 3, _mm256_set_m128i(d[1], d[0]));
}
inline void items_to_rows(const V* items, std::uint32_t* const* row, std::uint32_t k, std::uint32_t x) {
    // Halves and rows past k are skipped: with k 5 the low half writes rows 0 to 3 and the high
    // half only row 4.
    for (std::uint32_t h = 0; h < 2 && 4 * h < k; ++h) {
        __m128i q[4];
        for (int i = 0; i < 4; ++i) {
            const V item = load(items + i);
            q[i] = h ? _mm256_extracti128_si256(item, 1) : _mm256_castsi256_si128(item);
        }
        sse2::transpose4(q[0], q[1], q[2], q[3]);
        for (std::uint32_t j = 0; j < 4 && 4 * h + j < k; ++j)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row[4 * h + j] + x), q[j]);
    }
}

#include "imaging/detail/stack_blur_lines.inl"

}  // namespace avx2
#pragma GCC pop_options
#endif  // TAVRO_BLUR_X86

}  // namespace

// Radii above 254 read the last entry, matching the clamp applied before blurring.
std::uint32_t stack_blur_multiplier(std::uint32_t radius) {
    return kTables.mul[radius > kStackBlurMaxRadius ? kStackBlurMaxRadius : radius];
}
std::uint32_t stack_blur_shift(std::uint32_t radius) {
    return kTables.shr[radius > kStackBlurMaxRadius ? kStackBlurMaxRadius : radius];
}

namespace detail {

bool stack_blur_path_available(StackBlurPath path) {
    // Portable always answers true. The vector paths ask the processor on each call, and builds
    // without TAVRO_BLUR_X86 report them unavailable through the default.
    switch (path) {
    case StackBlurPath::Portable:
        return true;
#if TAVRO_BLUR_X86
    case StackBlurPath::Sse2:
        // Fills the processor data that __builtin_cpu_supports reads.
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2");
    case StackBlurPath::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

void stack_blur_pixels_on(StackBlurPath path, std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                          std::uint32_t radius) {
    if (!pixels || width == 0 || height == 0 || radius == 0) return;
    if (radius > kStackBlurMaxRadius) radius = kStackBlurMaxRadius;
    // A path the processor lacks leaves the pixels untouched instead of using another path.
    if (!stack_blur_path_available(path)) return;
    switch (path) {
#if TAVRO_BLUR_X86
    // The vector paths need a line buffer; without one the portable path,
    // which needs none, does the work.
    case StackBlurPath::Sse2:
        if (!sse2::blur(pixels, width, height, radius)) blur_portable(pixels, width, height, radius);
        return;
    case StackBlurPath::Avx2:
        if (!avx2::blur(pixels, width, height, radius)) blur_portable(pixels, width, height, radius);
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
    // Picked on the first call in the order AVX2, SSE2, portable; a function-local static is
    // initialised only once, even when first calls run concurrently.
    static const StackBlurPath best = [] {
        for (StackBlurPath p : {StackBlurPath::Avx2, StackBlurPath::Sse2})
            if (detail::stack_blur_path_available(p)) return p;
        return StackBlurPath::Portable;
    }();
    detail::stack_blur_pixels_on(best, pixels, width, height, radius);
}

}  // namespace imaging
