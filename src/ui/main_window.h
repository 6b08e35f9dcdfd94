// The main window: one borderless skinned window of five pages over a
// wallpaper, the launch bar at the bottom and the version panel that slides
// in from the right.
#pragma once

#include <cstdint>
#include <string>

#include "kit/form.h"
#include "ui/settings.h"

namespace ui {

enum MainPage : int32_t {
    PAGE_HOME = 1,
    PAGE_DOWNLOAD = 2,
    PAGE_ACCOUNTS = 3,
    PAGE_ADD_ACCOUNT = 4,
    PAGE_SETTINGS = 5,
};

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 576;

class MainWindow {
public:
    // Builds the window and runs its created steps (wallpaper, lists,
    // settings); the window is shown when `show` is true.
    bool create(bool show = true);
    kit::Form form;
};

// The program's one main window (null before start-up loads it).
extern MainWindow* main_window;
extern int32_t current_page;
extern int32_t settings_list_offset;
extern int32_t version_list_offset;
extern bool version_panel_sliding;

// Shows a page with a cross-fade; a switch asked for during a fade is made
// once the fade has ended.
void switch_page(int32_t page);
void set_launch_button_texts(const std::string& title, const std::string& subtitle);
// Refills the version list and selects last_select (or the first row).
void refresh_version_list();
void select_version(int32_t row, int32_t origin);
void delete_version_row(int32_t row);
void show_version_panel(bool open);
void scroll_settings_list(int32_t offset);
void scroll_version_list(int32_t offset);
void apply_accent_colour(uint32_t colour);

// The settings page's controls as settings, and back; load_settings reads
// Tavro.ini once, save_settings writes it whole (false when it failed).
LauncherSettings settings_from_controls();
SettingsValidity settings_validity();
void load_settings();
bool save_settings();

// Writes the account and settings files and ends the program.
void close_launcher();

}  // namespace ui
