#include "imaging/stack_blur.h"

#include <array>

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

}  // namespace

std::uint32_t stack_blur_multiplier(std::uint32_t radius) {
    return kTables.mul[radius > kStackBlurMaxRadius ? kStackBlurMaxRadius : radius];
}
std::uint32_t stack_blur_shift(std::uint32_t radius) {
    return kTables.shr[radius > kStackBlurMaxRadius ? kStackBlurMaxRadius : radius];
}

void stack_blur_pixels(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t radius) {
    if (!pixels || width == 0 || height == 0 || radius == 0) return;
    if (radius > kStackBlurMaxRadius) radius = kStackBlurMaxRadius;
    std::uint32_t stack[512];
    const std::uint32_t mul = kTables.mul[radius], shr = kTables.shr[radius];
    for (std::uint32_t y = 0; y < height; ++y)
        blur_line(pixels + static_cast<std::size_t>(y) * width, width, 1, radius, stack, mul, shr);
    for (std::uint32_t x = 0; x < width; ++x) blur_line(pixels + x, height, width, radius, stack, mul, shr);
}

}  // namespace imaging
