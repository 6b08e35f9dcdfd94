// Where a text may be parted, as its reader expects: never between a
// character and what is drawn with it (a mark, a selector, a skin tone,
// the emoji a joiner joins, a flag's second letter, a surrogate pair's
// halves), and a wrapped line only where a reader reads a break. Also
// which characters take no room of their own.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/utf16.h"

namespace kit::detail {

using platform::code_point_at;
using platform::units_at;
using platform::units_of;

// Drawn with the character before it (a combining or spacing mark, a
// variation selector, a joiner, a skin tone, a tag).
bool joins_previous(char32_t c);
// Takes no room and shows nothing of its own: the characters above and
// zero-width spaces, direction marks, word joiners, a byte-order mark.
bool takes_no_room(char32_t c);
// Opens or closes a run of another direction: a cut text would leave it
// open, and the launcher's own words after it would read reversed.
bool is_direction_control(char32_t c);

// The UTF-16 units from text[i] to the next place the text may be parted.
std::size_t cluster_units(std::wstring_view text, std::size_t i);

// Whether a wrapped line may end between the character ending in
// `before` and the one beginning with `after`.
bool may_break_between(wchar_t before, wchar_t after);
// Whether the marks allow it: no line begins with a closing mark nor ends
// with an opening one (where else the break falls is not asked).
bool marks_allow_break(wchar_t before, wchar_t after);

// Where the line that begins at line[pos] ends: the whole rest when it
// fits, else after the last place a line may end among what fits, else
// after as many whole characters as fit, the marks' rule kept where
// that leaves one at least on the line. `fits(from, to)`
// is asked for each next character line[from, to) in turn, and says
// whether the line still fits with it.
template <class Fits>
std::size_t line_end(std::wstring_view line, std::size_t pos, Fits&& fits) {
    const std::size_t n = line.size();
    std::size_t i = pos, last_break = std::wstring_view::npos, last_marks_allow = std::wstring_view::npos;
    while (i < n) {
        const std::size_t next = i + cluster_units(line, i);
        if (!fits(i, next)) break;
        i = next;
        if (i < n && may_break_between(line[i - 1], line[i])) last_break = i;
        if (i < n && marks_allow_break(line[i - 1], line[i])) last_marks_allow = i;
    }
    if (i == n) return n;
    if (last_break != std::wstring_view::npos) return last_break;
    if (last_marks_allow != std::wstring_view::npos) return last_marks_allow;
    return i > pos ? i : pos + cluster_units(line, pos);
}

}  // namespace kit::detail
