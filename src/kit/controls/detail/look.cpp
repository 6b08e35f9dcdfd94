/*
 * Turns a TextLook into the painter's TextStyle and converts UTF-8 text to wide strings. It also
 * blends colours channel by channel and walks the parent chain for enabled state. text_width and
 * text_line_count measure through the same style.
 */
#include "kit/controls/detail/look.h"

#include "kit/detail/text_layout.h"
#include "platform/text.h"

namespace kit::detail {

TextStyle style_of(const TextLook& look) {
    TextStyle s;
    s.face = kFontFace;
    s.size_pt = look.size_pt;
    s.bold = look.bold;
    s.horizontal = look.align == TextAlign::Left     ? Align::Near
                   : look.align == TextAlign::Center ? Align::Center
                                                     : Align::Far;
    // Wrapped text starts at the top; single-line text is centred vertically.
    s.vertical = look.wrap ? Align::Near : Align::Center;
    s.wrap = look.wrap;
    return s;
}

std::wstring wide(std::string_view text) { return platform::to_wide(text); }

Argb mix(Colour a, Colour b, int amount) {
    auto ch = [&](int shift) {
        int x = (a >> shift) & 255, y = (b >> shift) & 255;
        // Linear blend with integer division: amount 0 gives a, 255 gives b, and x 0, y 255 at
        // amount 128 gives 128.
        return x + (y - x) * amount / 255;
    };
    return argb(255, ch(0), ch(8), ch(16));
}

bool enabled_chain(const Control* c) {
    for (; c != nullptr; c = c->parent())
        if (!c->enabled()) return false;
    return true;
}

}  // namespace kit::detail

namespace kit {
float text_width(std::string_view text, const TextLook& look) {
    return detail::text_width(detail::wide(text), detail::style_of(look));
}
int text_line_count(std::string_view text, const TextLook& look, int width) {
    return detail::line_count(detail::wide(text), static_cast<float>(width), detail::style_of(look));
}
}  // namespace kit
