// The add-account page: four methods (official, offline, passport,
// external), each with its input boxes on a sub-page, and the verify button
// that logs in on a worker while the window keeps running.
#pragma once

#include <cstdint>

namespace kit {
class Form;
class Label;
}

namespace ui {

enum AddAccountTab : int32_t {
    ADD_TAB_OFFICIAL = 1,
    ADD_TAB_OFFLINE = 2,
    ADD_TAB_PASSPORT = 3,
    ADD_TAB_EXTERNAL = 4,
    ADD_TAB_VERIFYING = 5,
};

void build_add_account_page(kit::Form& form);

// Chooses a method label: marks it, moves the focus bar to it (at once with
// both instant flags, else gliding under a fading cover) and, with
// `switch_tab`, shows its sub-page. Nothing while a login is verified.
void select_add_account_method(const char* label, int32_t page, bool switch_tab, bool instant_a, bool instant_b);
// The verify button: checks that the shown method's boxes are filled, then
// runs the add flow.
void handle_verify_click();
void add_account_from_page();
// What a fresh page adds to the window's reset (which empties the boxes
// and shows the official method): the focus bar jumps to its label.
void reset_add_account_method();

// Where the page's links lead (settings of this launcher).
extern const char* buy_game_address;
extern const char* passport_help_address;
extern const char* external_help_address;

}  // namespace ui
