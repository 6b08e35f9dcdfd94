#include "ui/pages/update_offer.h"

#include <windows.h>
#include <shellapi.h>


#include "core/util/files.h"
#include "kit/kit.h"
#include "online/download/download_manager.h"
#include "online/online_globals.h"
#include "online/self_update.h"
#include "platform/out_of_memory.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/data_folder_lock.h"
#include "ui/account_saves.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/settings_page.h"
#include "ui/launch_flow.h"
#include "ui/shell.h"

namespace ui {

namespace {

class WindowUpdateActions : public online::UpdateActions {
public:
    WindowUpdateActions(Shell& shell, SettingsPage& settings) : shell_(shell), settings_(settings) {}
    bool download_running() override { return online::download_batch_active() != 0; }
    bool confirm(const std::string& title, const std::string& content) override {
        return shell_.message_box(title, content, "更新", "取消") == 1;
    }
    void show_message(const std::string& title, const std::string& content) override {
        shell_.message_box(title, content, "知道了");
    }
    bool download(const std::string& path, const std::string& url, const std::string& md5) override {
        online::DownloadTask task;
        task.path = path;
        task.url = url;
        task.md5 = md5;
        return online::run_download_batch({task}, "正在更新启动器...", 1) == 1;
    }
    bool save_player_data() override {
        bool accounts_saved = online::accounts && save_accounts(account_file_path(), *online::accounts);
        bool settings_saved = settings_.save_settings();
        return accounts_saved && settings_saved;
    }
    // The new program takes over the data folder: this launcher lets it go
    // first (the new one would find it taken and bring this one forward),
    // and takes it back when the new one could not be started.
    bool start_program(const std::string& path) override {
        let_go_of_data_folder();
        if (open(path, SW_SHOWNORMAL)) return true;
        take_data_folder_back();
        return false;
    }
    bool open_hidden(const std::string& path) override { return open(path, SW_HIDE); }
    // The window closes as for any other close (the player's files are
    // already saved): the outer loop ends, and the program's objects are
    // released in order before it returns 0.
    void end_program() override { shell_.form().destroy(); }
    bool closing() override { return launcher_closing(shell_.form()); }

private:
    Shell& shell_;
    SettingsPage& settings_;
    static bool open(const std::string& path, int show) {
        std::wstring file = platform::to_wide(path);
        HINSTANCE r = ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, show);
        return reinterpret_cast<INT_PTR>(r) > 32;
    }
};

}  // namespace

void UpdateOffer::build(kit::GroupBox& title_bar) {
    button_ = &shell_.form().add<kit::Button>("按钮_有新版本", {700, 8, 150, 28}, &title_bar);
    button_->set_text("发现新版本");
    button_->set_visible(false);
    button_->on(0, [this] { offer(); });
}

int32_t UpdateOffer::check() {
    // A check that runs out of memory (on its worker or here) offers
    // nothing, and the player is told.
    int32_t offered = 0;
    if (!platform::runs_within_memory(
            [&] { offered = online::check_for_update(online::update_info, program::version_text); })) {
        offered = 0;
        platform::report_out_of_memory();
    }
    if (button_) {
        if (offered == 1) button_->set_text("新版本 " + online::update_info.version);
        button_->set_visible(offered == 1);
    }
    return offered;
}

int32_t UpdateOffer::check_at_start() { return settings_.from_controls().update_notice ? check() : 0; }

const char kUnheldProgramTitle[] = "无法更新启动器";

void UpdateOffer::offer() {
    const std::wstring self = program_path.empty() ? util::running_program_path_w() : program_path;
    bool held = false;
    const std::string full = util::path_in_code_page(self, &held);
    // The old program's removal script names it in the code page; "?" in
    // its place would be a pattern the script host deletes every match of.
    if (!held) {
        shell_.message_box(kUnheldProgramTitle,
                           "启动器程序的路径中有启动器无法处理的字符（下面以“?”表示），而它所在的磁盘没有为它保留"
                           "短文件名，启动器无法更新自己：\r\n" +
                               full + "\r\n请把启动器放到路径只含中英文和数字的文件夹中，并改用只含中英文和数字的"
                                      "文件名，再更新。",
                           "知道了");
        return;
    }
    const size_t slash = full.find_last_of('\\');
    WindowUpdateActions actions(shell_, settings_);
    online::apply_update(actions, online::update_info, full.substr(0, slash == std::string::npos ? 0 : slash),
                         full.substr(slash + 1));
}

}  // namespace ui
