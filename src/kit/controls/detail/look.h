// What the control kinds share when they draw: places in their own
// coordinates, their text look in the painter's terms, colour mixes, and
// whether input reaches them.
#pragma once

#include <string>
#include <string_view>

#include "kit/control.h"
#include "kit/detail/painter.h"

namespace kit::detail {

inline RectF rf(float x, float y, float w, float h) { return RectF{x, y, w, h}; }
// The control's whole place, in its own coordinates.
inline RectF whole(const Control& c) {
    return rf(0, 0, static_cast<float>(c.width()), static_cast<float>(c.height()));
}

TextStyle style_of(const TextLook& look);
// The style, on an opaque ground of the control's own.
inline TextStyle own_ground(TextStyle style) {
    style.own_ground = true;
    return style;
}
std::wstring wide(std::string_view text);
// `amount` (0..255) of b over a, opaque.
Argb mix(Colour a, Colour b, int amount);
// Whether the control and every container above it are enabled.
bool enabled_chain(const Control* c);

}  // namespace kit::detail
