#include "kit/detail/text_ground.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "kit/detail/blend.h"
#include "kit/theme.h"

namespace kit::detail {

namespace {

// The light of an ARGB pixel (the theme's colours keep red lowest).
double luminance(std::uint32_t argb) {
    return luminance_of(static_cast<int>(argb >> 16 & 255), static_cast<int>(argb >> 8 & 255),
                        static_cast<int>(argb & 255));
}

std::uint32_t mix_toward(std::uint32_t argb, std::uint32_t end, int amount) {
    return 0xFF000000u | mixed(argb, end, amount);
}

// A pixel under a shade of `shade_argb` (black or white) at `alpha`, blended
// as the painter's soft fills blend it.
std::uint32_t under_shade(std::uint32_t pixel, std::uint32_t shade_argb, std::uint32_t alpha) {
    const std::uint32_t white = shade_argb & 0xFFu ? alpha : 0;  // the premultiplied shade's channel
    const std::uint32_t keep = 256 - (alpha + (alpha >> 7));
    auto ch = [&](int shift) { return white + ((((pixel >> shift) & 255) * keep) >> 8); };
    return ch(16) << 16 | ch(8) << 8 | ch(0);
}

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

// A letter's pixel covered `coverage` (0..255) in `text`, laid at `alpha`
// over the opaque `ground`, as the painter's picture of it shows there.
std::uint32_t letter_over(std::uint32_t text, std::uint32_t ground, std::uint32_t coverage, std::uint32_t alpha) {
    auto ch = [&](int shift) { return ((((text >> shift) & 255) * coverage + 127) / 255) << shift; };
    const std::uint32_t drawn = coverage << 24 | ch(16) | ch(8) | ch(0);
    return over(scaled(drawn, factor_of(alpha)), ground | 0xFF000000u) & 0xFFFFFFu;
}

// Whether a reader sees a pixel as part of a letter at all: one no channel
// of which moved more than a trace is the ground.
bool stands_apart(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > 6) return true;
    return false;
}

// How near to standing out most a letter pixel stands out that a reader
// may take for the letters' colour: the pixels differ by a trace of
// rounding from what is judged here.
constexpr double kAboutAsMuch = 0.97;

}  // namespace

TextOnGround fit_text_to_ground(const std::uint32_t* pixels, int stride, int left, int top, int right, int bottom,
                                std::uint32_t text, int alpha, const Letters* letters) {
    TextOnGround out{text | 0xFF000000u, 0};
    if (pixels == nullptr || right <= left || bottom <= top || alpha <= 0) return out;
    const std::uint32_t a = static_cast<std::uint32_t>(std::min(alpha, 255));
    if (letters != nullptr && (letters->pixels == nullptr || letters->width <= 0 || letters->height <= 0))
        letters = nullptr;
    const std::uint32_t a_laid =
        letters != nullptr ? static_cast<std::uint32_t>(std::clamp(letters->alpha, 0, 255)) : a;
    // A ground with a pixel that is not opaque is left to what it will be
    // drawn onto. Blending a see-through layer rounds an opaque pixel's
    // alpha down by one at times: still a ground a reader sees.
    const int across = right - left;
    const size_t count = static_cast<size_t>(across) * (bottom - top);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if ((pixels[static_cast<size_t>(y) * stride + x] >> 24) < 250) return out;
    // The ground's pixels, and their light bare (the same for every colour
    // judged) and under the shade last judged; the letters' pixels within
    // the ground and how much each is covered.
    std::vector<std::uint32_t> ground_pixels;
    ground_pixels.reserve(count);
    for (int y = top; y < bottom; ++y)
        ground_pixels.insert(ground_pixels.end(), pixels + static_cast<size_t>(y) * stride + left,
                             pixels + static_cast<size_t>(y) * stride + right);
    std::vector<double> bare(count), shaded;
    for (size_t i = 0; i < count; ++i) bare[i] = luminance(ground_pixels[i]);
    const auto [bare_darkest, bare_lightest] = std::minmax_element(bare.begin(), bare.end());
    std::vector<std::pair<size_t, std::uint32_t>> covered;
    std::vector<std::pair<double, double>> apart;  // each letter pixel's contrast with its ground, and its light
    if (letters != nullptr)
        for (size_t i = 0; i < count; ++i) {
            const int lx = left + static_cast<int>(i) % across - letters->left;
            const int ly = top + static_cast<int>(i) / across - letters->top;
            if (lx < 0 || ly < 0 || lx >= letters->width || ly >= letters->height) continue;
            if (const std::uint32_t c = letters->pixels[static_cast<size_t>(ly) * letters->width + lx] >> 24)
                covered.emplace_back(i, c);
        }
    // Whether a text in `colour` reads at `least` on every pixel around its
    // letters, each under a shade of `shade` at `shade_alpha`: each letter
    // pixel against the pixel under it, the first one short of it ending
    // the look; and, as a see-through text takes some of the colour under
    // it, its letter dimmed most (over the ground nearest to it in light)
    // against the ground furthest from that. With the letters, their pixel
    // standing out most from what is under it (as it shows there, an edge
    // pixel taking some of the ground) reads beside every pixel around.
    auto reads = [&](std::uint32_t colour, std::uint32_t shade, std::uint32_t shade_alpha, double least) {
        auto under = [&](size_t i) {
            const std::uint32_t p = ground_pixels[i];
            return shade_alpha ? under_shade(p, shade, shade_alpha) : p;
        };
        const std::vector<double>* light_of = &bare;
        if (shade_alpha != 0) {
            shaded.resize(count);
            for (size_t i = 0; i < count; ++i) shaded[i] = luminance(under(i));
            light_of = &shaded;
        }
        const std::vector<double>& ground = *light_of;
        // Whether a pixel of the ground reads short of `least` beside `ink`.
        auto any_too_near = [&](double ink) {
            const double low = (ink + 0.05) / least - 0.05, high = (ink + 0.05) * least - 0.05;
            for (double g : ground)
                if (g > low && g < high) return true;
            return false;
        };
        double darkest = 2, ink_on_darkest = 0, lightest = -1, ink_on_lightest = 0;
        if (a >= 255) {
            // Laid down whole, every letter pixel shows the colour itself.
            const double ink = luminance(colour);
            if (any_too_near(ink)) return false;
            ink_on_darkest = ink_on_lightest = ink;
            if (shade_alpha == 0) {
                darkest = *bare_darkest;
                lightest = *bare_lightest;
            } else {
                darkest = *std::min_element(ground.begin(), ground.end());
                lightest = *std::max_element(ground.begin(), ground.end());
            }
        } else {
            for (size_t i = 0; i < count; ++i) {
                const double ink = luminance(ink_over(colour, under(i), a));
                if (contrast_of(ink, ground[i]) < least) return false;
                if (ground[i] < darkest) darkest = ground[i], ink_on_darkest = ink;
                if (ground[i] > lightest) lightest = ground[i], ink_on_lightest = ink;
            }
        }
        if (contrast_of(ink_on_darkest, lightest) < least || contrast_of(ink_on_lightest, darkest) < least) return false;
        // A reader may take any letter pixel standing out about as much as
        // the one that stands out most for the letters' colour: each of
        // them, and any light between theirs, reads beside all the ground.
        apart.clear();
        double most = 0;
        for (const auto& [i, coverage] : covered) {
            const std::uint32_t g = under(i), shown = letter_over(colour, g, coverage, a_laid);
            if (!stands_apart(shown, g)) continue;
            const double lit = luminance(shown), by = contrast_of(lit, ground[i]);
            apart.emplace_back(by, lit);
            most = std::max(most, by);
        }
        if (apart.empty()) return true;
        double dimmest = 2, brightest = -1;
        for (const auto& [by, lit] : apart)
            if (by >= most * kAboutAsMuch) dimmest = std::min(dimmest, lit), brightest = std::max(brightest, lit);
        const double low = (dimmest + 0.05) / least - 0.05, high = (brightest + 0.05) * least - 0.05;
        for (double g : ground)
            if (g > low && g < high) return false;
        return true;
    };
    if (reads(out.text, 0, 0, 4.5)) return out;

    // A light text goes lighter first, a dark one darker; then the other
    // way. Coarse steps first, then the least amount within the step.
    const std::uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
    const double own = luminance(out.text);
    const bool light = contrast_of(own, 0.0) >= contrast_of(own, 1.0);
    for (std::uint32_t end : {light ? white : black, light ? black : white}) {
        int passing = -1, failing = 0;
        for (int amount = 16; amount <= 256 && passing < 0; amount += 16) {
            const int at = std::min(amount, 255);
            if (reads(mix_toward(out.text, end, at), 0, 0, kTextContrast))
                passing = at;
            else
                failing = at;
        }
        if (passing < 0) continue;
        while (passing - failing > 1) {
            const int mid = (passing + failing) / 2;
            (reads(mix_toward(out.text, end, mid), 0, 0, kTextContrast) ? passing : failing) = mid;
        }
        out.text = mix_toward(out.text, end, passing);
        return out;
    }

    // No colour of its hue reads on all of it: a shade under the text, of
    // the end the text stands furthest from, no stronger than it must be.
    const std::uint32_t shade = light ? black : white;
    std::uint32_t low = 0, high = 255;  // high reads (or nothing does)
    if (reads(out.text, shade, high, kTextContrast)) {
        while (high - low > 1) {
            const std::uint32_t mid = (low + high) / 2;
            (reads(out.text, shade, mid, kTextContrast) ? high : low) = mid;
        }
    } else {
        // Not even on a full shade (a see-through text of a middle light
        // takes too much of it): its hue moved away from the shade, no
        // further than it must be.
        const std::uint32_t away = light ? white : black;
        int passing = 255, failing = 0;
        while (passing - failing > 1) {
            const int mid = (passing + failing) / 2;
            (reads(mix_toward(out.text, away, mid), shade, high, kTextContrast) ? passing : failing) = mid;
        }
        out.text = mix_toward(out.text, away, passing);
    }
    out.shade = high << 24 | (shade & 0xFFFFFFu);
    return out;
}

}  // namespace kit::detail
