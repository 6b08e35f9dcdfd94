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

// What a letter's fully covered pixel shows: `text` laid at `alpha` over
// `ground`, as the painter lays a text's picture down.
std::uint32_t ink_over(std::uint32_t text, std::uint32_t ground, std::uint32_t alpha) {
    const std::uint32_t a = alpha + (alpha >> 7);
    const std::uint32_t sa = (255 * a) >> 8;
    const std::uint32_t keep = 256 - (sa + (sa >> 7));
    auto ch = [&](int shift) {
        return ((((text >> shift) & 255) * a) >> 8) + ((((ground >> shift) & 255) * keep) >> 8);
    };
    return ch(16) << 16 | ch(8) << 8 | ch(0);
}

}  // namespace

TextOnGround fit_text_to_ground(const std::uint32_t* pixels, int stride, int left, int top, int right, int bottom,
                                std::uint32_t text, int alpha) {
    TextOnGround out{text | 0xFF000000u, 0};
    if (pixels == nullptr || right <= left || bottom <= top || alpha <= 0) return out;
    const Ground ground{pixels, stride, left, top, right, bottom};
    bool opaque = true;
    ground.each([&](std::uint32_t p) {
        // Blending a see-through layer rounds an opaque pixel's alpha down
        // by one at times: that is still a ground a reader sees.
        if ((p >> 24) < 250) opaque = false;
    });
    if (!opaque) return out;
    const std::uint32_t a = static_cast<std::uint32_t>(std::min(alpha, 255));
    // The least contrast of a text in `colour` with the pixels around its
    // letters, each under a shade of `shade` at `shade_alpha`.
    auto worst = [&](std::uint32_t colour, std::uint32_t shade, std::uint32_t shade_alpha) {
        double least = 21;
        ground.each([&](std::uint32_t p) {
            const std::uint32_t g = shade_alpha ? under_shade(p, shade, shade_alpha) : p;
            least = std::min(least, contrast(luminance(ink_over(colour, g, a)), luminance(g)));
        });
        return least;
    };
    if (worst(out.text, 0, 0) >= 4.5) return out;

    // A light text goes lighter first, a dark one darker; then the other
    // way. Coarse steps first, then the least amount within the step.
    const std::uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
    const double own = luminance(out.text);
    const bool light = contrast(own, 0.0) >= contrast(own, 1.0);
    for (std::uint32_t end : {light ? white : black, light ? black : white}) {
        int passing = -1, failing = 0;
        for (int amount = 16; amount <= 256 && passing < 0; amount += 16) {
            const int at = std::min(amount, 255);
            if (worst(mix_toward(out.text, end, at), 0, 0) >= kTextContrast)
                passing = at;
            else
                failing = at;
        }
        if (passing < 0) continue;
        while (passing - failing > 1) {
            const int mid = (passing + failing) / 2;
            (worst(mix_toward(out.text, end, mid), 0, 0) >= kTextContrast ? passing : failing) = mid;
        }
        out.text = mix_toward(out.text, end, passing);
        return out;
    }

    // No colour of its hue reads on all of it: a shade under the text, of
    // the end the text stands furthest from, no stronger than it must be.
    const std::uint32_t shade = light ? black : white;
    std::uint32_t low = 0, high = 255;  // high reads (or nothing does)
    if (worst(out.text, shade, high) >= kTextContrast) {
        while (high - low > 1) {
            const std::uint32_t mid = (low + high) / 2;
            (worst(out.text, shade, mid) >= kTextContrast ? high : low) = mid;
        }
    }
    out.shade = high << 24 | (shade & 0xFFFFFFu);
    return out;
}

}  // namespace kit::detail
