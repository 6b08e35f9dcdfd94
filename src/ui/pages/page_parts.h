// What every page makes the same way: labels, a title that drags the
// window, the way back home, and lists that glide when they scroll.
#pragma once

#include <cstdint>
#include <string>

#include "kit/controls.h"

namespace ui {

class Shell;

inline const kit::TextLook kTitleLook{kit::kFontLarge, true, kit::TextAlign::Left, false};
inline const kit::TextLook kSmallLook{kit::kFontSmall, false, kit::TextAlign::Left, false};
inline const kit::TextLook kCentreLook{kit::kFontSmall, false, kit::TextAlign::Center, false};

kit::Label& add_label(kit::Form& form, const char* name, kit::Place place, kit::Control* parent,
                      const std::string& text, kit::Colour colour = kit::rgb(255, 255, 255),
                      const kit::TextLook& look = kSmallLook);
// A page's title: a label across the top that also drags the window.
kit::Label& page_title(Shell& shell, kit::GroupBox& page, const char* name, const char* text);
// The light "返回主页" button at a page's top right.
kit::Button& back_home_button(Shell& shell, kit::GroupBox& page, const char* name);
// A label whose highlight the window's hover timer fades: the pointer's
// enter and leave set its hover flag (set_label_hover, 1 and 0).
void fade_on_hover(kit::Label& label);
void set_label_hover(kit::Control& label, int32_t hover);
// Click ripple `number` on `button`, and its start at the point an event
// carries (x | y << 16).
void attach_ripple(int number, kit::Control& button, kit::Colour colour, double growth);
void start_button_ripple(int number, std::intptr_t point);
// A page of the window's page container.
kit::GroupBox& add_page_frame(kit::Form& form, const char* name, kit::TabControl& pages);

// What a list on a see-through ground (`ground` at `alpha`) over the
// pages' copy of the wallpaper marks its rows against, so that they stand
// out over any wallpaper: the lightest and darkest colours that ground can
// show (the copy is darkened twice, by black at alpha 20 and then 70,
// whatever the picture).
void set_list_panel(kit::IconList& list, kit::Colour ground, int alpha);

// Moves `control`'s top to `to` on value tween `tween` (300 ms, easing
// out), at once when the kit has no such tween.
void glide_top(int tween, kit::Control& control, int to);
// Puts `control`'s top at `to` at once, ending a glide of tween `tween`
// that would move it on: a list that shows anew starts where it belongs.
void place_top(int tween, kit::Control& control, int to);
// Clamps `offset` to the list's content in its viewport (0 at the top,
// the viewport's height less the list's at the bottom), shows it on the
// bar and glides the list there.
void scroll_list(int32_t& offset, kit::Control& list, kit::Control& viewport, kit::ScrollBar& bar, int tween);

}  // namespace ui
