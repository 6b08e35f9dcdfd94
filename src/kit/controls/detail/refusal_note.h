// The note an edit box shows where it refuses text the program cannot
// hold: its window, its words, and where it goes.
#pragma once

#include <string>

#include "kit/control.h"

struct HWND__;

namespace kit::detail {

// Shows the note of `box` (in `note`, made when null or gone: a child of
// the box's form window) saying that `refused` was refused, one character
// (a surrogate pair whole) named as the note's face can show it; under a
// password box (`masked`) it names none. The note goes beside the box where
// it covers no other control, and hides itself after five seconds. The
// note's window, null when it could not be made.
HWND__* show_refusal_note(HWND__* note, const Control& box, void* font, const std::wstring& refused, bool masked);

}  // namespace kit::detail
