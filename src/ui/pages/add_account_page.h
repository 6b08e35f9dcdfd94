// The add-account page: four methods (official, offline, passport,
// external), each with its input boxes on a sub-page, and the verify button
// that logs in on a worker while the window keeps running.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kit {
class Button;
class EditBox;
class GroupBox;
class Label;
class PictureBox;
class SuperButton;
class TabControl;
}

namespace ui {

class AccountsPage;
class Shell;

enum AddAccountTab : int32_t {
    ADD_TAB_OFFICIAL = 1,
    ADD_TAB_OFFLINE = 2,
    ADD_TAB_PASSPORT = 3,
    ADD_TAB_EXTERNAL = 4,
    ADD_TAB_VERIFYING = 5,
};

// Where the page's links lead (settings of this launcher).
extern const char* const buy_game_address;
extern const char* const passport_help_address;
extern const char* const external_help_address;

class AddAccountPage {
public:
    // A login's accounts go to the accounts page's list.
    AddAccountPage(Shell& shell, AccountsPage& accounts) : shell_(shell), accounts_(accounts) {}
    void build(kit::TabControl& pages);

    // A fresh page: the boxes empty, the official method chosen.
    void reset_add_account_page();
    // Chooses the method of sub-page `tab`: marks its label, moves the focus
    // bar to it (at once with both instant flags, else gliding under a
    // fading cover) and, with `switch_tab`, shows its sub-page. Nothing
    // while a login is verified.
    void select_add_account_method(int32_t tab, bool switch_tab, bool instant_a, bool instant_b);
    // The verify button: checks that the shown method's boxes are filled,
    // then runs the add flow.
    void handle_verify_click();
    // The sub-pages' background: the pages' copy of the wallpaper.
    void set_background(const std::string& bytes);
    // True while a login is being checked (its result comes back here).
    bool verifying() const;
    // The verify button's ground and the methods' focus bar take colour c.
    void apply_accent_colour(uint32_t colour);
    // The four method labels, whose highlight the window's hover timer fades.
    const std::array<kit::Label*, 4>& method_labels() const { return methods_; }

private:
    void add_account_from_page();

    Shell& shell_;
    AccountsPage& accounts_;
    std::array<kit::Label*, 4> methods_{};
    // Official name and password, offline name, passport name, password
    // and id, external name, password and server.
    std::array<kit::EditBox*, 9> boxes_{};
    kit::GroupBox* focus_ = nullptr;
    kit::SuperButton* verify_ = nullptr;
    kit::TabControl* sub_pages_ = nullptr;
    kit::GroupBox* cover_frame_ = nullptr;
    kit::PictureBox* cover_ = nullptr;
    kit::PictureBox* background_ = nullptr;
};

}  // namespace ui
