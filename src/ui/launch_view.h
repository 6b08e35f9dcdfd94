// The launch flow and the game monitor behind the main window: what they
// read and show goes through the window's settings page, account list and
// launch bar.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/game_monitor.h"
#include "ui/launch_flow.h"

namespace ui {

class AccountsPage;
class LaunchBar;
class SettingsPage;
class Shell;
class VersionPanel;

class LaunchView : public LaunchFlowView, public GameMonitorView {
public:
    // `close_launcher` writes the account and settings files and ends the
    // program (the "close after launch" choice).
    LaunchView(Shell& shell, SettingsPage& settings, AccountsPage& accounts, LaunchBar& launch_bar,
               VersionPanel& versions, std::function<void()> close_launcher)
        : shell_(shell),
          settings_(settings),
          accounts_(accounts),
          launch_bar_(launch_bar),
          versions_(versions),
          close_launcher_(std::move(close_launcher)) {}

    void show_message(const std::string& title, const std::string& content) override;
    void switch_to_accounts_page() override;
    std::vector<online::AccountListRow> account_rows() override;
    void set_row_name(std::size_t row, const std::string& name) override;
    bool check_settings() override;
    LaunchFlowSettings settings() override;
    void set_texts(const std::string& title, const std::string& subtitle) override;
    void pause(int ms) override;
    void set_memory_text(const std::string& text) override;
    std::vector<online::AccountRecord>& accounts() override;
    std::string program_folder() override;
    void open_game_log() override;
    void start_monitor() override;
    void stop_monitor() override;
    void show_game_log() override;
    void set_minimised(bool minimised) override;
    int32_t after_launch() override;
    void close_launcher() override;
    bool closing() override;
    void select_launched_version(const std::string& id) override;
    bool accounts_loaded() override;
    // The launch button's click, and a click held until the accounts were
    // loaded (once they are).
    void launch_clicked();
    void resume_held_launch();

private:
    Shell& shell_;
    SettingsPage& settings_;
    AccountsPage& accounts_;
    LaunchBar& launch_bar_;
    VersionPanel& versions_;
    std::function<void()> close_launcher_;
    std::uintptr_t monitor_timer_ = 0;
};

}  // namespace ui
