// The one modal message box: a panel with a title, a content text and one
// or two buttons, laid over the main window, which it dims.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {
class Form;
}

namespace ui {

// The window the box lies over (the main window); none: the screen's centre.
void set_message_box_owner(kit::Form* owner);

// 1 when the confirm button closed the box, 2 for the cancel button. While
// a box is open a question gets 2 at once; a notice (no cancel text) is
// kept and shown when the open box has closed, and gets 1.
int32_t show_message_box(const std::string& title, const std::string& content, const std::string& confirm,
                         const std::string& cancel = {});

// The result of the last box, 0 while one is open.
extern int32_t message_box_result;
// The open box's form (tests), or null.
kit::Form* message_box_form();

// Estimated width in pixels of one line of code page 936 text in the
// content font, and the rows the content takes in a label of `width`.
int32_t estimate_text_width(std::string_view text);
int32_t message_box_rows(std::string_view content, int32_t label_width);

}  // namespace ui
