// The new-version button: shown when the update manifest names a newer
// launcher; its click offers the update and, confirmed, downloads, checks
// and starts the new program.
#pragma once

#include <cstdint>
#include <string>

namespace kit {
class Button;
class GroupBox;
}

namespace ui {

class SettingsPage;
class Shell;

// The box for an update the launcher cannot make: the program's own path
// has characters code page 936 lacks, and no short name.
extern const char kUnheldProgramTitle[];

class UpdateOffer {
public:
    // The player's settings are saved before the new program starts.
    UpdateOffer(Shell& shell, SettingsPage& settings) : shell_(shell), settings_(settings) {}
    // The button lies in the window's title bar.
    void build(kit::GroupBox& title_bar);
    // Checks the manifest (the window keeps running); shows the button and
    // returns 1 when a newer version is offered, else hides it.
    int32_t check();
    // The first load's check: only while the settings page's 接收更新 box
    // is checked; unchecked, nothing is fetched and the button stays as it is.
    int32_t check_at_start();
    // The button's click. A program whose path code page 936 cannot hold,
    // even by its short name, is not updated: a box (kUnheldProgramTitle)
    // names it.
    void offer();
    // The program the update replaces: empty for the running one. Tests
    // name another (a name Wine gives no short form is out of their reach).
    std::wstring program_path;

private:
    Shell& shell_;
    SettingsPage& settings_;
    kit::Button* button_ = nullptr;
};

}  // namespace ui
