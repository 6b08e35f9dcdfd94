// Where a text's lines end, as the kit draws it: a wrapping text broken
// where a player reads a break, a line too long for its place cut with
// "…". Window thread only (it measures with GDI+).
#pragma once

#include <string>
#include <string_view>

#include "kit/detail/text_style.h"

namespace kit::detail {

// The text without what GDI+ would draw as boxes: every line end (CR LF,
// LF or CR) one LF, a tab a space, other control characters gone. The
// view is `text` itself when it is clean, else `storage`.
std::wstring_view drawable(std::wstring_view text, std::wstring& storage);

// A drawable text as it is drawn `width` pixels wide: a wrapping style's
// lines broken with LF where they must break, each line of any other
// style cut to fit.
std::wstring laid_out(std::wstring_view text, float width, const TextStyle& style);

// The width of one line of `text` in `style`.
float text_width(std::wstring_view text, const TextStyle& style);
// The lines `text` takes in a wrapping place `width` wide, broken as drawn.
int line_count(std::wstring_view text, float width, const TextStyle& style);

}  // namespace kit::detail
