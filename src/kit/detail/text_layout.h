// Where a text's lines end, as the kit draws it: a wrapping text broken
// where a player reads a break, a line too long for its place cut with
// "…". Window thread only (it measures with GDI+).
#pragma once

#include <string>
#include <string_view>

#include "kit/detail/text_style.h"

namespace kit::detail {

// A text as it is drawn in a place `width` x `height` pixels, with nothing
// left for GDI+ to break or cut: every line end (CR LF, LF or CR) one LF, a
// tab a space, other control characters gone; a wrapping style's lines
// broken with LF where a reader expects, only as many as the place shows
// (the last one ending with "…" when text is left over); each line of any
// other style cut to fit. Costs about the part of the text that shows,
// once per text, place and style.
std::wstring laid_out(std::wstring_view text, float width, float height, const TextStyle& style);

// The width of one line of `text` in `style`.
float text_width(std::wstring_view text, const TextStyle& style);
// The lines `text` takes in a wrapping place `width` wide, broken as drawn.
int line_count(std::wstring_view text, float width, const TextStyle& style);

}  // namespace kit::detail
