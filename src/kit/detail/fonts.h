// The GDI+ fonts and string formats of the kit's text styles, and the one
// GDI+ measure of a line's width. Window thread only (like GDI+ objects).
#pragma once

#include <string_view>

#include "kit/detail/gdiplus.h"
#include "kit/detail/text_style.h"

namespace kit::detail {

constexpr float kPointsToPixels = 96.0f / 72.0f;

// The style's font; a missing face gives way to the system's. Null only
// when no face at all is installed. Fonts and formats live for the whole
// program: there are only a few.
Gdiplus::GpFont* font_for(const TextStyle& style);
Gdiplus::GpStringFormat* format_for(const TextStyle& style);

// The width GDI+ gives one unbroken line of `text` in `style`.
float measured_width(std::wstring_view text, const TextStyle& style);

}  // namespace kit::detail
