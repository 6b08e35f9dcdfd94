/*
 * LaunchView carries out the launch flow's window hooks for the real launcher window by forwarding
 * each one to the shell, the accounts page, the settings page, the version panel or the launch
 * bar. The flow in launch_flow.cpp calls these hooks while it runs, and many of its waits pump
 * messages. The only state this file keeps is monitor_timer_, the form timer that calls
 * watch_game_process once a second after a start. Whether the launcher is closing is decided by
 * launcher_closing on the shell's form.
 */
#include "ui/launch_view.h"

#include "core/util/files.h"
#include "core/util/threads.h"
#include "kit/form.h"
#include "launch/game_log_window.h"
#include "online/online_globals.h"
#include "ui/launch_bar.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/version_panel.h"
#include "ui/shell.h"

namespace ui {

void LaunchView::show_message(const std::string& title, const std::string& content) {
    shell_.message_box(title, content, "知道了");
}

void LaunchView::switch_to_accounts_page() { shell_.switch_page(PAGE_ACCOUNTS); }

std::vector<online::AccountListRow> LaunchView::account_rows() { return accounts_.rows(); }

void LaunchView::set_row_name(std::size_t row, const std::string& name) { accounts_.set_row_name(row, name, false); }

bool LaunchView::check_settings() { return settings_.check_launch_settings(); }

// The page's controls are read anew on each call, so the flow's second read after its late
// check_settings sees edits made during its waits. mix_source is true only when the download radio
// is RADIO_MIX.
LaunchFlowSettings LaunchView::settings() {
    const LauncherSettings page = settings_.from_controls();
    LaunchFlowSettings s;
    s.java_path = page.java_path;
    s.memory = page.java_mem;
    s.memory_auto = page.java_mem_auto;
    s.window_width = page.window_width;
    s.window_height = page.window_height;
    s.jvm_arguments = page.jvm_instruct;
    s.arguments_before = page.before_instruct;
    s.arguments_after = page.after_instruct;
    s.skip_integrity = page.defect_uncheck;
    s.natives_unzip = page.natives_unzip;
    s.isolation = page.version_alone;
    s.json_fix = page.json_fix;
    s.auto_join = page.server_auto_join;
    s.server = page.server_auto_join_ipport;
    s.download_threads = page.download_thread;
    s.mix_source = page.download_radio == RADIO_MIX;
    s.show_game_log = page.show_game_log;
    s.after_launch = page.launch_down;
    return s;
}

void LaunchView::set_texts(const std::string& title, const std::string& subtitle) {
    // The observer hears a text before the bar's animation can skip it, so tests see every step.
    if (launch_texts_observer) launch_texts_observer(title, subtitle);
    launch_bar_.set_launch_button_texts(title, subtitle);
}

void LaunchView::pause(int ms) { util::wait_pumping_messages(ms); }

void LaunchView::set_memory_text(const std::string& text) { settings_.set_memory_text(text); }

std::vector<online::AccountRecord>& LaunchView::accounts() {
    // While online::accounts is null this returns a function-static empty list, so the reference
    // never dangles.
    static std::vector<online::AccountRecord> none;
    return online::accounts ? *online::accounts : none;
}

std::string LaunchView::program_folder() {
    std::string f = util::run_folder();
    while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
    return f;
}

void LaunchView::open_game_log() { launch::open_game_log_window(); }

void LaunchView::start_monitor() {
    kit::Form& form = shell_.form();
    // An earlier monitor timer is killed first, so there is only ever one tick; an id of 0 means
    // no timer.
    if (monitor_timer_) form.kill_timer(monitor_timer_);
    monitor_timer_ = form.set_timer(1000, [this] { watch_game_process(*this); });
}

void LaunchView::stop_monitor() {
    if (monitor_timer_) shell_.form().kill_timer(monitor_timer_);
    monitor_timer_ = 0;
}

void LaunchView::show_game_log() {
    // The log window is loaded the first time it is shown.
    if (!launch::game_log_window.loaded()) launch::game_log_window.load();
    launch::game_log_window.form.set_visible(true);
}

void LaunchView::set_minimised(bool minimised) {
    shell_.form().set_state(minimised ? kit::STATE_MINIMISED : kit::STATE_NORMAL);
}

int32_t LaunchView::after_launch() { return settings_.from_controls().launch_down; }

bool LaunchView::closing() { return launcher_closing(shell_.form()); }

void LaunchView::select_launched_version(const std::string& id) {
    // The base call sets the selected version and writes last_select before the list is refreshed.
    LaunchFlowView::select_launched_version(id);
    // The list shows the versions the split left, with this one chosen.
    versions_.refresh_version_list();
}

bool LaunchView::accounts_loaded() { return accounts_.accounts_shown(); }

void LaunchView::launch_clicked() {
    handle_launch_click(*this, [this] { versions_.show_version_panel(true); });
}

void LaunchView::resume_held_launch() {
    ui::resume_held_launch(*this, [this] { versions_.show_version_panel(true); });
}

void LaunchView::close_launcher() {
    if (close_launcher_) close_launcher_();
}

}  // namespace ui
