// The colour a text is drawn in (and the shade under it) reads on every
// pixel around its letters: on a plain ground of any light, on a ground
// half white and half black, drawn see-through (its letters then differ
// as the ground under them does, and each must read beside all of the
// ground); a text that reads already
// keeps its colour, and a ground not yet opaque is left to what it will lie on;
// the letters' edge pixels over a dark part read beside a light part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/detail/text_ground.h"
#include "kit/theme.h"

namespace {

using kit::detail::fit_text_to_ground;
using kit::detail::TextOnGround;

double light(double r, double g, double b) {
    auto round = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0) + 0.5); };
    return kit::luminance_of(round(r), round(g), round(b));
}
double channel(std::uint32_t argb, int shift) { return static_cast<double>((argb >> shift) & 255); }

// The lowest contrast the fitted text shows on `ground`, as a reader sees
// it: each pixel under the shade, the letter's fully covered pixel over it
// at `alpha`; and, a see-through letter taking some of the colour under
// it, the letter dimmed most against the ground furthest from it.
double least_contrast(const std::vector<std::uint32_t>& ground, const TextOnGround& fit, int alpha) {
    const double s = (fit.shade >> 24) / 255.0, a = alpha / 255.0;
    double least = 21, darkest = 2, ink_on_darkest = 0, lightest = -1, ink_on_lightest = 0;
    for (std::uint32_t p : ground) {
        double under[3], over[3];
        for (int i = 0; i < 3; ++i) {
            const int shift = 16 - 8 * i;
            under[i] = channel(p, shift) * (1 - s) + channel(fit.shade, shift) * s;
            over[i] = channel(fit.text, shift) * a + under[i] * (1 - a);
        }
        const double g = light(under[0], under[1], under[2]), ink = light(over[0], over[1], over[2]);
        least = std::min(least, kit::contrast_of(ink, g));
        if (g < darkest) darkest = g, ink_on_darkest = ink;
        if (g > lightest) lightest = g, ink_on_lightest = ink;
    }
    return std::min({least, kit::contrast_of(ink_on_darkest, lightest), kit::contrast_of(ink_on_lightest, darkest)});
}

struct Case {
    const char* what;
    std::uint32_t text;
    int alpha;
    std::vector<std::uint32_t> ground;  // premultiplied ARGB, 8 pixels a row
    bool keeps_colour;                  // reads as it is: nothing changes
    bool needs_shade;                   // no colour of its hue reads on all of it
};

std::vector<std::uint32_t> plain(std::uint32_t argb) { return std::vector<std::uint32_t>(64, argb); }
std::vector<std::uint32_t> halves(std::uint32_t left = 0xFFFFFFFFu, std::uint32_t right = 0xFF000000u) {
    std::vector<std::uint32_t> g(64);
    for (size_t i = 0; i < g.size(); ++i) g[i] = i % 8 < 4 ? left : right;
    return g;
}

}  // namespace

TEST(TextGround, TheFittedTextReadsOnEveryPixelAroundIt) {
    const Case cases[] = {
        {"white on black", 0xFFFFFFFFu, 255, plain(0xFF000000u), true, false},
        {"white on the tinted white of a plain white picture", 0xFFFFFFFFu, 255, plain(0xFFC3C3C3u), false, false},
        {"white on a bright sky", 0xFFFFFFFFu, 255, plain(0xFF9CC8F0u), false, false},
        {"a light blue hint on white", 0xFF78BEFFu, 255, plain(0xFFFFFFFFu), false, false},
        {"dark text on black", 0xFF282C34u, 255, plain(0xFF000000u), false, false},
        {"white on half white, half black", 0xFFFFFFFFu, 255, halves(), false, true},
        {"dark text on half white, half black", 0xFF282C34u, 255, halves(), false, true},
        {"white dimmed to 155 on mid grey", 0xFFFFFFFFu, 155, plain(0xFF767676u), false, true},
        {"white dimmed to 155 on half white, half black", 0xFFFFFFFFu, 155, halves(), false, true},
        // Each letter pixel reads on the pixel under it; the one over black
        // does not read beside the dark grey.
        {"white dimmed to 155 on black beside dark grey", 0xFFFFFFFFu, 155, halves(0xFF000000u, 0xFF404040u), false,
         true},
        // Not even a full shade reads under these as they are: their hue
        // moves away from the shade as well.
        {"the dark text dimmed to 155 on half white, half black", 0xFF282C34u, 155, halves(), false, true},
        {"a mid grey dimmed to 155 on half white, half black", 0xFF767676u, 155, halves(), false, true},
        {"a saturated purple dimmed to 155 on half white, half black", 0xFF8909F3u, 155, halves(), false, true},
    };
    for (const Case& c : cases) {
        const TextOnGround fit = fit_text_to_ground(c.ground.data(), 8, 0, 0, 8, 8, c.text, c.alpha);
        EXPECT_EQ(fit.text >> 24, 0xFFu) << c.what;
        EXPECT_GE(least_contrast(c.ground, fit, c.alpha), 4.5) << c.what << ": " << std::hex << fit.text << " on a shade "
                                                              << fit.shade;
        EXPECT_EQ(fit.text == c.text && fit.shade == 0, c.keeps_colour) << c.what;
        EXPECT_EQ(fit.shade != 0, c.needs_shade) << c.what;
    }
}

TEST(TextGround, AGroundNotYetOpaqueLeavesTheTextAsItIs) {
    // A surface of its own, half of it clear: whatever it will be drawn
    // onto decides, so the text keeps its colour.
    std::vector<std::uint32_t> ground = plain(0xFFC3C3C3u);
    for (size_t i = 0; i < ground.size(); i += 2) ground[i] = 0;
    const TextOnGround fit = fit_text_to_ground(ground.data(), 8, 0, 0, 8, 8, 0xFFFFFFFFu, 255);
    EXPECT_EQ(fit.text, 0xFFFFFFFFu);
    EXPECT_EQ(fit.shade, 0u);
}

TEST(TextGround, TheLetterStandingOutMostReadsBesideAllOfTheGround) {
    // A line across the edge of a grey and a near black: its letters are
    // whole over the grey, only their thin edges reach over the dark. The
    // reader takes the letters' colour from the pixel standing out most,
    // an edge pixel over the dark, and that must read beside the grey too.
    using kit::detail::Letters;
    std::vector<std::uint32_t> ground = halves(0xFF5D5E61u, 0xFF0B0C10u);
    std::vector<std::uint32_t> picture(64, 0);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = (i % 8 < 4 ? 255u : i % 2 ? 170u : 0u) << 24;
    for (int alpha : {255, 200}) {
        const Letters letters{picture.data(), 8, 8, 0, 0, alpha};
        const TextOnGround fit = fit_text_to_ground(ground.data(), 8, 0, 0, 8, 8, 0xFFBEBEBEu, alpha, &letters);
        // Each letter pixel as it shows, over the ground under the shade.
        const double s = (fit.shade >> 24) / 255.0;
        std::vector<double> grounds;
        double standing_out = 0, ink = 0;
        for (size_t i = 0; i < ground.size(); ++i) {
            double under[3], over[3];
            const double covered = (picture[i] >> 24) / 255.0 * alpha / 255.0;
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                under[c] = channel(ground[i], shift) * (1 - s) + channel(fit.shade, shift) * s;
                over[c] = channel(fit.text, shift) * covered + under[c] * (1 - covered);
            }
            const double g = light(under[0], under[1], under[2]), shown = light(over[0], over[1], over[2]);
            grounds.push_back(g);
            if (covered > 0 && kit::contrast_of(shown, g) > standing_out)
                standing_out = kit::contrast_of(shown, g), ink = shown;
        }
        for (double g : grounds)
            EXPECT_GE(kit::contrast_of(ink, g), 4.5) << "at " << alpha << ": " << std::hex << fit.text << " on a shade "
                                                     << fit.shade;
    }
}
