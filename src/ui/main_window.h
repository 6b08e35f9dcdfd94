// The main window: one borderless skinned window of five pages over a
// wallpaper, the launch bar at the bottom and the version panel that slides
// in from the right.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// The eight labels whose highlight the 20 ms hover timer fades: the four
// download categories, then the four add-account methods, in that order.
struct HoverLabel {
    kit::Form* window = nullptr;
    kit::Control* control = nullptr;
};
using HoverLabelTable = std::array<HoverLabel, 8>;
extern HoverLabelTable hover_labels;
extern const char* const kHoverLabelNames[8];
// Enter (1) and leave (0) of one of those labels: the label that raised it.
void set_label_hover(kit::Control& label, int32_t hover);

// The handlers of the window's controls.
void start_window_drag();
// Starts click ripple `number` at the point an event carries (x | y << 16).
void start_button_ripple(int number, std::intptr_t point);
void open_version_panel();
void close_version_panel();
void go_to_download_page();
// Unless an account is being checked for a launch: a fresh add-account page.
void open_add_account_page();
void reset_add_account_page();
// Filled by the add-account page: what else a fresh page resets.
extern std::function<void()> add_account_page_reset;

// The download and account lists' scroll offsets; their pages fill the
// scrollers, which the wheel calls with the new offset.
extern int32_t download_list_offset;
extern int32_t account_list_offset;
extern std::function<void(int32_t offset)> download_list_scroller;
extern std::function<void(int32_t offset)> account_list_scroller;

// The page behind the home news panel's details button, and how a web
// page is opened (the shell; tests record instead).
extern std::string news_page_address;
extern std::function<void(const std::string& address)> open_web_page;

// With no Java path in the settings, load_settings asks this (on a worker)
// for the installed Javas and fills the Java box with the first; the
// default runs "where java".
extern std::function<int32_t(std::vector<std::string>& paths)> java_path_finder;
// Waits (a few seconds at most) for a Java search still running; one still
// waiting for the window to draw itself is not started.
void wait_for_java_search();

// Writes the account and settings files and ends the program.
void close_launcher();
// Writes the account and settings files (every way of closing does).
void save_launcher_files();

}  // namespace ui
