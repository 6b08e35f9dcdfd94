// The main window: a shell of one borderless skinned window (frame, title
// bar, page navigation with its cross-fade, launch bar, the backdrop under
// the window) around its pages, each a unit of its own under ui/pages/.
// Pages reach the shell through the Shell interface they are built with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/form.h"
#include "ui/backdrop_window.h"
#include "ui/file_notices.h"
#include "ui/launch_bar.h"
#include "ui/launch_view.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/add_account_page.h"
#include "ui/pages/download_page.h"
#include "ui/pages/home_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/update_offer.h"
#include "ui/pages/version_panel.h"
#include "ui/shell.h"
#include "ui/wallpaper.h"

namespace kit {
class GroupBox;
class Label;
class PictureBox;
class TabControl;
}

namespace ui {

// The eight labels whose highlight the 20 ms hover timer fades: the four
// download categories, then the four add-account methods, in that order.
extern const char* const kHoverLabelNames[8];
using HoverLabelTable = std::array<kit::Label*, 8>;

// The box of the first load for wallpapers and version folders whose names
// the launcher cannot hold (see find_wallpaper_files, list_versions).
extern const char kUnheldNamesTitle[];
std::string unheld_names_message(const std::vector<std::string>& wallpapers, const std::vector<std::string>& versions);

class MainWindow : public Shell, private SettingsEffects {
public:
    MainWindow();
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Builds the window and runs its created steps (wallpaper, lists,
    // settings); the window is shown when `show` is true.
    bool create(bool show = true);
    // Arms the one-shot timer that runs first_load a moment after the
    // window appeared.
    void start_first_load();
    // What the window does once it has shown: the accounts, the version
    // catalogue and, when the player wants it, the update check.
    void first_load();
    // Stops the work the window started on workers (the Java search), which
    // uses the lower layers' objects: before those are released.
    void stop_background_work();
    // Writes the account and settings files and ends the program.
    void close_launcher();
    // Writes the account and settings files (every way of closing does);
    // the paths of those that could not be written. With `tell`, a box
    // names them first (the end of the session has no time for one).
    std::vector<std::string> save_launcher_files(bool tell = true);
    // Unless an account is being checked for a launch: a fresh add-account page.
    void open_add_account_page();

    // Shell
    kit::Form& form() override { return form_; }
    void switch_page(int32_t page) override;
    int32_t current_page() const override { return current_page_; }
    int32_t message_box(const std::string& title, const std::string& content, const std::string& confirm,
                        const std::string& cancel = {}) override;
    WindowSize window_size() const override { return {kWindowWidth, kWindowHeight}; }
    void start_window_drag() override;

    HomePage& home_page() { return home_; }
    DownloadPage& download_page() { return download_; }
    AccountsPage& accounts_page() { return accounts_; }
    AddAccountPage& add_account_page() { return add_account_; }
    SettingsPage& settings_page() { return settings_; }
    VersionPanel& version_panel() { return versions_; }
    UpdateOffer& update_offer() { return update_offer_; }
    LaunchBar& launch_bar() { return launch_bar_; }
    LaunchView& launch_view() { return launch_view_; }
    // The labels the hover timer fades (see kHoverLabelNames).
    const HoverLabelTable& hover_labels() const { return hover_labels_; }
    // The backdrop window, null until the shown window has made it.
    BackdropWindow* backdrop() { return backdrop_.form.exists() ? &backdrop_ : nullptr; }

private:
    // SettingsEffects
    void home_wallpaper_changed() override;
    void page_wallpapers_changed();
    void accent_colour_changed(uint32_t colour) override;
    void apply_news_switch(bool on) override;

    void build_title_bar();
    void init_hover_labels();
    void init_effects();
    void end_page_fade();
    void show_wallpaper_of(kit::PictureBox& box, int32_t page);
    void on_wheel(int distance);
    // One step of the hover fade; false when no label moved.
    bool on_hover_timer();
    void follow_with_backdrop();

    kit::Form form_;
    int32_t current_page_ = PAGE_HOME;
    // The page asked for while a cross-fade ran; shown when it ends.
    int32_t pending_page_ = 0;
    std::uintptr_t first_load_timer_ = 0;
    // Version folders the start's listing left out: names it cannot hold.
    std::vector<std::string> unheld_versions_;
    // The panels' copy's parts the start cut ahead, until they are shown.
    PanelParts start_parts_;
    kit::PictureBox* wallpaper_ = nullptr;
    kit::PictureBox* fade_mask_ = nullptr;
    kit::TabControl* pages_ = nullptr;
    kit::GroupBox* title_bar_ = nullptr;
    HoverLabelTable hover_labels_{};
    kit::DemandTimer hover_timer_;
    BackdropWindow backdrop_;

    LaunchBar launch_bar_;
    VersionPanel versions_;
    HomePage home_;
    DownloadPage download_;
    AccountsPage accounts_;
    AddAccountPage add_account_;
    SettingsPage settings_;
    UpdateOffer update_offer_;
    LaunchView launch_view_;
};

}  // namespace ui
