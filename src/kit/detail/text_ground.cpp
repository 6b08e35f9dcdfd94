#include "kit/detail/text_ground.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kit/theme.h"

namespace kit::detail {

namespace {

// Each channel's share of the light, by its 8-bit value.
const std::array<double, 256>& linear_channel() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double x = v / 255.0;
            t[static_cast<size_t>(v)] = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

double luminance_of(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    const auto& l = linear_channel();
    return 0.2126 * l[r & 255] + 0.7152 * l[g & 255] + 0.0722 * l[b & 255];
}
double luminance(std::uint32_t argb) { return luminance_of(argb >> 16, argb >> 8, argb); }

double contrast(double a, double b) { return a >= b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05); }

std::uint32_t mix_toward(std::uint32_t argb, std::uint32_t end, int amount) {
    auto ch = [&](int shift) {
        const int x = static_cast<int>((argb >> shift) & 255), y = static_cast<int>((end >> shift) & 255);
        return static_cast<std::uint32_t>(x + (y - x) * amount / 255);
    };
    return 0xFF000000u | ch(16) << 16 | ch(8) << 8 | ch(0);
}

// A pixel under a shade of `shade_argb` (black or white) at `alpha`, blended
// as the painter's soft fills blend it.
std::uint32_t under_shade(std::uint32_t pixel, std::uint32_t shade_argb, std::uint32_t alpha) {
    const std::uint32_t white = shade_argb & 0xFFu ? alpha : 0;  // the premultiplied shade's channel
    const std::uint32_t keep = 256 - (alpha + (alpha >> 7));
    auto ch = [&](int shift) { return white + ((((pixel >> shift) & 255) * keep) >> 8); };
    return ch(16) << 16 | ch(8) << 8 | ch(0);
}

struct Ground {
    const std::uint32_t* pixels;
    int stride, left, top, right, bottom;
    template <class F>
    void each(F f) const {
        for (int y = top; y < bottom; ++y) {
            const std::uint32_t* row = pixels + static_cast<size_t>(y) * stride;
            for (int x = left; x < right; ++x) f(row[x]);
        }
    }
};

}  // namespace

TextOnGround fit_text_to_ground(const std::uint32_t* pixels, int stride, int left, int top, int right, int bottom,
                                std::uint32_t text) {
    TextOnGround out{text | 0xFF000000u, 0};
    if (pixels == nullptr || right <= left || bottom <= top) return out;
    const Ground ground{pixels, stride, left, top, right, bottom};
    bool opaque = true;
    double darkest = 2, lightest = -1;
    ground.each([&](std::uint32_t p) {
        if ((p >> 24) != 255) opaque = false;
        const double l = luminance(p);
        darkest = std::min(darkest, l);
        lightest = std::max(lightest, l);
    });
    if (!opaque) return out;
    const double own = luminance(out.text);
    // The least contrast of a text of luminance `l` with any pixel of the
    // ground: the pixel nearest to it in light.
    auto worst = [&](double l) {
        if (l <= darkest) return contrast(l, darkest);
        if (l >= lightest) return contrast(l, lightest);
        return 1.0;
    };
    if (worst(own) >= 4.5) return out;

    // A light text goes lighter first, a dark one darker; then the other way.
    const std::uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
    const bool light = contrast(own, 0.0) >= contrast(own, 1.0);
    for (std::uint32_t end : {light ? white : black, light ? black : white}) {
        for (int amount = 1; amount <= 255; ++amount) {
            const std::uint32_t c = mix_toward(out.text, end, amount);
            const double l = luminance(c);
            // Wholly on one side of the ground, and far enough from it.
            if ((l >= lightest || l <= darkest) && worst(l) >= kTextContrast) {
                out.text = c;
                return out;
            }
        }
    }

    // No colour of its hue reads on all of it: a shade under the text, of
    // the end the text stands furthest from, no stronger than it must be.
    const std::uint32_t shade = light ? black : white;
    auto reads_at = [&](std::uint32_t alpha) {
        double lo = 2, hi = -1;
        ground.each([&](std::uint32_t p) {
            const double l = luminance(under_shade(p, shade, alpha));
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        });
        return light ? (hi <= own && contrast(own, hi) >= kTextContrast)
                     : (lo >= own && contrast(own, lo) >= kTextContrast);
    };
    std::uint32_t low = 0, high = 255;  // high reads (or nothing does)
    if (reads_at(high)) {
        while (high - low > 1) {
            const std::uint32_t mid = (low + high) / 2;
            (reads_at(mid) ? high : low) = mid;
        }
    }
    out.shade = high << 24 | (shade & 0xFFFFFFu);
    return out;
}

}  // namespace kit::detail
