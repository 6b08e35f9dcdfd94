#include "kit/detail/text_ground.h"

#include <algorithm>
#include <cstdlib>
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

}  // namespace

TextOnGround fit_text_to_ground(const std::uint32_t* pixels, int stride, int left, int top, int right, int bottom,
                                std::uint32_t text, int alpha, const Letters* letters) {
    TextOnGround out{text | 0xFF000000u, 0};
    if (pixels == nullptr || right <= left || bottom <= top || alpha <= 0) return out;
    const std::uint32_t a = static_cast<std::uint32_t>(std::min(alpha, 255));
    if (letters != nullptr && (letters->pixels == nullptr || letters->width <= 0 || letters->height <= 0))
        letters = nullptr;
    const std::uint32_t a_laid = letters != nullptr ? static_cast<std::uint32_t>(std::clamp(letters->alpha, 0, 255)) : a;
    // Whether a text in `colour` reads at `least` on every pixel around its
    // letters, each under a shade of `shade` at `shade_alpha`: each letter
    // pixel against the pixel under it, the first one short of it ending
    // the look; and, as a see-through text takes some of the colour under
    // it, its letter dimmed most (over the ground nearest to it in light)
    // against the ground furthest from that. Asked with `see_through`, the
    // pass also looks for a pixel not opaque, and goes on to the end. With
    // the letters, their pixel standing out most from what is under it
    // reads beside every pixel of the ground.
    std::vector<double> grounds;
    if (letters != nullptr) grounds.reserve(static_cast<size_t>(right - left) * (bottom - top));
    auto reads = [&](std::uint32_t colour, std::uint32_t shade, std::uint32_t shade_alpha, double least,
                     bool* see_through = nullptr) {
        bool each = true;
        double darkest = 2, ink_on_darkest = 0, lightest = -1, ink_on_lightest = 0;
        double standing_out = 0, letter_ink = 0;
        grounds.clear();
        for (int y = top; y < bottom; ++y) {
            const std::uint32_t* row = pixels + static_cast<size_t>(y) * stride;
            for (int x = left; x < right; ++x) {
                // Blending a see-through layer rounds an opaque pixel's
                // alpha down by one at times: still a ground a reader sees.
                if (see_through != nullptr && (row[x] >> 24) < 250) {
                    *see_through = true;
                    return false;
                }
                if (!each) continue;
                const std::uint32_t g = shade_alpha ? under_shade(row[x], shade, shade_alpha) : row[x];
                const double ground = luminance(g), ink = luminance(ink_over(colour, g, a));
                if (contrast_of(ink, ground) < least) {
                    each = false;
                    if (see_through == nullptr) return false;
                }
                if (ground < darkest) darkest = ground, ink_on_darkest = ink;
                if (ground > lightest) lightest = ground, ink_on_lightest = ink;
                if (letters == nullptr) continue;
                grounds.push_back(ground);
                const int lx = x - letters->left, ly = y - letters->top;
                if (lx < 0 || ly < 0 || lx >= letters->width || ly >= letters->height) continue;
                const std::uint32_t coverage = letters->pixels[static_cast<size_t>(ly) * letters->width + lx] >> 24;
                if (coverage == 0) continue;
                const std::uint32_t shown = letter_over(colour, g, coverage, a_laid);
                if (!stands_apart(shown, g)) continue;
                const double lit = luminance(shown), apart = contrast_of(lit, ground);
                if (apart > standing_out) standing_out = apart, letter_ink = lit;
            }
        }
        if (!each || contrast_of(ink_on_darkest, lightest) < least || contrast_of(ink_on_lightest, darkest) < least)
            return false;
        for (double ground : grounds)
            if (standing_out > 0 && contrast_of(letter_ink, ground) < least) return false;
        return true;
    };
    // One pass finds a ground that is not opaque and whether the text reads
    // on all of it as it is.
    bool see_through = false;
    const bool reads_as_is = reads(out.text, 0, 0, 4.5, &see_through);
    if (see_through || reads_as_is) return out;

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
