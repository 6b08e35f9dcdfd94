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

// The width GDI+ gives one unbroken line of `text` in `style` (trailing
// spaces left out, as GDI+ leaves them), and the distance between two
// lines' tops.
float measured_width(std::wstring_view text, const TextStyle& style);
float measured_line_pitch(const TextStyle& style);

// Characters of a line, by their place in it (in UTF-16 units).
struct CharacterSpan {
    int start = 0, length = 1;
};
// GDI+ takes at most this many spans in one measure.
constexpr int kMostSpansMeasuredAtOnce = 32;
// The advance of each span in `text` laid out as one line, from one GDI+
// call: a character's advance is what it adds to any line's width. False
// when GDI+ measured nothing.
bool measure_advances(std::wstring_view text, const CharacterSpan* spans, int count, const TextStyle& style,
                      float* advances);

}  // namespace kit::detail
