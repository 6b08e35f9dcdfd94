// The kit's colour rules: what reads on what, decided from the contrast
// accessibility guidelines measure, so that a text stays readable on any
// ground the player chose (an accent, a wallpaper's colour).
#include "kit/theme.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kit {

Theme& theme() {
    static Theme t;
    return t;
}

namespace {

const Colour kWhite = rgb(255, 255, 255);
const Colour kBlack = rgb(0, 0, 0);

// Each channel's share of the light, by its 8-bit value: a table, as a
// text's fit measures every pixel around its letters.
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
double luminance(Colour c) { return luminance_of(static_cast<int>(c), static_cast<int>(c >> 8), static_cast<int>(c >> 16)); }
Colour blend(Colour a, Colour b, int amount) {
    auto ch = [&](int shift) {
        int x = static_cast<int>((a >> shift) & 255), y = static_cast<int>((b >> shift) & 255);
        return x + (y - x) * amount / 255;
    };
    return rgb(ch(0), ch(8), ch(16));
}
// Black or white: the end a colour moves toward to stand further from `other`.
Colour far_end_from(Colour colour, Colour other) { return luminance(colour) >= luminance(other) ? kWhite : kBlack; }

// `from` moved toward `end` by the least amount that makes `good` hold;
// false (and `from` unchanged) when even `end` itself fails.
template <class Good>
bool least_move(Colour& from, Colour end, Good good) {
    if (good(from)) return true;
    for (int amount = 1; amount <= 255; ++amount) {
        const Colour c = blend(from, end, amount);
        if (good(c)) {
            from = c;
            return true;
        }
    }
    return false;
}

// The ground moves away from the text until the text reads on it.
struct Shifted {
    bool reached = false;
    Colour ground = 0;
    double shift = 1e9;  // how far it moved, as a contrast with where it was
};
Shifted shift_ground_for(Colour ground, Colour text) {
    Shifted s;
    s.ground = ground;
    s.reached = least_move(s.ground, far_end_from(ground, text),
                           [&](Colour g) { return contrast_ratio(g, text) >= kTextContrast; });
    if (s.reached) s.shift = contrast_ratio(ground, s.ground);
    return s;
}

// A move no eye sees on a ground alone: the ground keeps its look.
constexpr double kUnseenShift = 1.05;

}  // namespace

double luminance_of(int r, int g, int b) {
    const auto& l = linear_channel();
    return 0.2126 * l[static_cast<size_t>(r & 255)] + 0.7152 * l[static_cast<size_t>(g & 255)] +
           0.0722 * l[static_cast<size_t>(b & 255)];
}

double contrast_of(double a, double b) { return a >= b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05); }

double contrast_ratio(Colour a, Colour b) { return contrast_of(luminance(a), luminance(b)); }

Colour readable_text_on(Colour ground) {
    const Theme& t = theme();
    const Colour best = contrast_ratio(t.text, ground) >= contrast_ratio(t.text_dark, ground) ? t.text : t.text_dark;
    if (contrast_ratio(best, ground) >= kTextContrast) return best;
    // Mid-tones (a grey near rgb(118,118,118), a pure green or cyan) reach
    // 4.5:1 only with pure black or pure white, and only just.
    return contrast_ratio(kWhite, ground) >= contrast_ratio(kBlack, ground) ? kWhite : kBlack;
}

Colour text_colour_on(Colour ground, Colour preferred) {
    return contrast_ratio(preferred, ground) >= 4.5 ? preferred : readable_text_on(ground);
}

Colour readable_shade(Colour colour, Colour ground) {
    if (contrast_ratio(colour, ground) >= kTextContrast) return colour;
    // A grey (white and black too) has no hue to keep: the text colour.
    const int r = colour & 255, g = (colour >> 8) & 255, b = (colour >> 16) & 255;
    if (std::max({r, g, b}) - std::min({r, g, b}) <= 16) return readable_text_on(ground);
    Colour c = colour;
    if (least_move(c, far_end_from(colour, ground),
                   [&](Colour x) { return contrast_ratio(x, ground) >= kTextContrast; }))
        return c;
    // Too close to the ground on its own side: the other side's end.
    c = colour;
    const Colour other = far_end_from(colour, ground) == kWhite ? kBlack : kWhite;
    least_move(c, other, [&](Colour x) { return contrast_ratio(x, ground) >= kTextContrast; });
    return c;
}

Colour mixed(Colour a, Colour b, int amount) { return blend(a, b, amount); }

Colour readable_hint_on(Colour ground) {
    const Colour text = readable_text_on(ground);
    // As far toward the ground as 4.5:1 allows, with a margin for rounding.
    for (int amount = 128; amount > 0; amount -= 8) {
        Colour hint = blend(text, ground, amount);
        if (contrast_ratio(hint, ground) >= 4.8) return hint;
    }
    return text;
}

StateColours state_colours(Colour ground, Colour preferred) {
    StateColours s;
    s.ground = ground;
    s.text = preferred;
    const auto reads = [](Colour text, Colour on) { return contrast_ratio(text, on) >= kTextContrast; };
    if (!reads(preferred, ground)) {
        // The preferred colour, brighter or darker on its own side.
        Colour shade = preferred;
        if (least_move(shade, far_end_from(preferred, ground), [&](Colour t) { return reads(t, ground); })) {
            s.text = shade;
        } else {
            // Text of the other side (the theme's, else pure), or the
            // preferred colour on a ground moved a step: whichever moves
            // the ground less, the preferred one while no eye sees it.
            const bool light = luminance(preferred) >= luminance(ground);
            const Theme& t = theme();
            const Colour other = reads(light ? t.text_dark : t.text, ground) ? (light ? t.text_dark : t.text)
                                 : light                                      ? kBlack
                                                                              : kWhite;
            const Shifted own = shift_ground_for(ground, preferred);
            const Shifted theirs = shift_ground_for(ground, other);
            if (own.reached && (own.shift <= kUnseenShift || own.shift <= theirs.shift)) {
                s.ground = own.ground;
            } else {
                s.ground = theirs.ground;
                s.text = other;
            }
        }
    }
    // The looks move the ground away from the text; a ground already at
    // that end (white under dark text) moves toward it, while it still reads.
    const Colour away = far_end_from(s.ground, s.text);
    constexpr int kHover = 28, kPress = 56;
    if (contrast_ratio(s.ground, blend(s.ground, away, kPress)) >= 1.15) {
        s.hovered = blend(s.ground, away, kHover);
        s.pressed = blend(s.ground, away, kPress);
    } else {
        const Colour toward = away == kWhite ? kBlack : kWhite;
        int amount = kPress;
        while (amount > 0 && !reads(s.text, blend(s.ground, toward, amount))) --amount;
        s.hovered = blend(s.ground, toward, amount / 2);
        s.pressed = blend(s.ground, toward, amount);
    }
    return s;
}

Colour mark_colour(Colour accent, Colour panel, Colour other_end) {
    const auto good = [&](Colour c) {
        if (contrast_ratio(c, panel) < kPartContrast || contrast_ratio(c, other_end) < kPartContrast) return false;
        const Theme& t = theme();
        for (Colour text : {t.text, t.text_dark, kWhite, kBlack})
            if (contrast_ratio(text, c) >= kTextContrast) return true;
        return false;
    };
    // Toward black and toward white, the nearer of the two that does.
    Colour darker = accent, lighter = accent;
    const bool dark_ok = least_move(darker, kBlack, good), light_ok = least_move(lighter, kWhite, good);
    if (dark_ok && light_ok) return contrast_ratio(accent, darker) <= contrast_ratio(accent, lighter) ? darker : lighter;
    if (dark_ok) return darker;
    if (light_ok) return lighter;
    return luminance(panel) + luminance(other_end) < 0.36 ? kWhite : kBlack;
}

}  // namespace kit
