// The kit's look: a few colours, the launcher's face and its two text sizes,
// and the text look the kinds that show text share.
// Colours are 0x00BBGGRR (COLORREF) like every colour outside GDI+.
#pragma once

#include <cstdint>
#include <string_view>

namespace kit {

using Colour = std::uint32_t;  // 0x00BBGGRR
constexpr Colour rgb(int r, int g, int b) {
    return static_cast<Colour>(r & 255) | (static_cast<Colour>(g & 255) << 8) | (static_cast<Colour>(b & 255) << 16);
}

struct Theme {
    Colour accent = rgb(64, 158, 255);  // the settings' accent colour replaces it
    Colour text = rgb(255, 255, 255);
    Colour text_dark = rgb(40, 44, 52);
    Colour muted = rgb(190, 190, 190);
    Colour panel = rgb(36, 40, 48);
    Colour field = rgb(248, 249, 251);
    Colour border = rgb(210, 214, 222);
    Colour disabled = rgb(150, 154, 160);
    // A control that has a ground of its own (a heavy button), switched off.
    Colour disabled_ground = rgb(88, 92, 100);
    Colour disabled_text = rgb(200, 202, 206);
};

// The theme every control draws with; changing it repaints nothing by itself.
Theme& theme();

// Contrast between two colours as accessibility guidelines measure it:
// 1 (the same luminance) to 21 (black on white). Text wants 4.5 or more,
// the parts of a control that show its state (a selected row) 3.
double contrast_ratio(Colour a, Colour b);
// The same measure from its parts, for pixels in another channel order:
// the light a colour gives (0 black to 1 white) and the contrast of two.
double luminance_of(int r, int g, int b);
double contrast_of(double luminance_a, double luminance_b);
// What the kit keeps to, a little above those two, so that a colour one
// step off (a rounding, a blend) still reads.
constexpr double kTextContrast = 4.7;
constexpr double kPartContrast = 3.3;
// The theme's light or dark text colour, whichever reads better on `ground`;
// pure white or black where neither reads at 4.5:1 (one of them always does).
Colour readable_text_on(Colour ground);
// `preferred` where it reads at 4.5:1 on `ground`, else readable_text_on: a
// control's own text colour gives way on a ground the player chose.
Colour text_colour_on(Colour ground, Colour preferred);
// `colour` moved toward black or white, no further than it must, until it
// reads at kTextContrast on `ground`: a red stays a red, darker or lighter.
Colour readable_shade(Colour colour, Colour ground);
// `amount` (0..255) of b over a.
Colour mixed(Colour a, Colour b, int amount);
// A quieter colour for hints on `ground` that still reads at 4.5:1.
Colour readable_hint_on(Colour ground);

// A control with a ground of its own (the accent, say) and text on it: the
// grounds of its looks and the one text colour that reads on all of them at
// kTextContrast. Decided once for a ground and a preferred text colour, so
// that the text never turns from light to dark as the pointer comes and
// goes: the hovered and pressed grounds move away from the text. Where
// neither the preferred colour nor one of the other side reads on the
// ground, the ground moves as little as it must (a mid-grey accent).
struct StateColours {
    Colour ground = 0;
    Colour hovered = 0;
    Colour pressed = 0;
    Colour text = 0;
};
StateColours state_colours(Colour ground, Colour preferred_text);
// The colour that marks a chosen part (a selected row) on `panel`: the
// accent, moved toward black or white no further than it must to stand out
// from the panel at kPartContrast and to carry text at kTextContrast. A
// see-through panel over a picture shows any colour from `panel` to
// `other_end`: the mark stands out from all of them.
Colour mark_colour(Colour accent, Colour panel, Colour other_end);
inline Colour mark_colour(Colour accent, Colour panel) { return mark_colour(accent, panel, panel); }

// The launcher's face and its two sizes, in points.
constexpr const wchar_t* kFontFace = L"\x5FAE\x8F6F\x96C5\x9ED1";  // 微软雅黑
constexpr float kFontLarge = 15;
constexpr float kFontSmall = 11;

enum class TextAlign { Left, Center, Right };

// The text look shared by the kinds that show text.
struct TextLook {
    float size_pt = kFontSmall;
    bool bold = false;
    TextAlign align = TextAlign::Left;
    bool wrap = false;
};

// The width in pixels a line of `text` (code page 936) takes in `look`.
float text_width(std::string_view text, const TextLook& look);
// The lines `text` takes in a wrapping label `width` pixels wide.
int text_line_count(std::string_view text, const TextLook& look, int width);

}  // namespace kit
