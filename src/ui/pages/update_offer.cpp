#include "ui/pages/update_offer.h"

#include <windows.h>
#include <shellapi.h>

#include "core/util/files.h"
#include "kit/kit.h"
#include "online/download/download_manager.h"
#include "online/online_globals.h"
#include "online/self_update.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/launch_flow.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/pages/accounts_page.h"

namespace ui {

namespace {

kit::Form* page_form = nullptr;

class WindowUpdateActions : public online::UpdateActions {
public:
    bool download_running() override { return online::download_batch_active() != 0; }
    bool confirm(const std::string& title, const std::string& content) override {
        return show_message_box(title, content, "更新", "取消") == 1;
    }
    void show_message(const std::string& title, const std::string& content) override {
        show_message_box(title, content, "知道了");
    }
    bool download(const std::string& path, const std::string& url) override {
        online::DownloadTask task;
        task.path = path;
        task.url = url;
        return online::run_download_batch({task}, "正在更新启动器...", 1) == 1;
    }
    bool save_player_data() override {
        bool accounts_saved = online::accounts && online::write_account_file(account_file_path(), *online::accounts);
        bool settings_saved = save_settings();
        return accounts_saved && settings_saved;
    }
    bool start_program(const std::string& path) override { return open(path, SW_SHOWNORMAL); }
    bool open_hidden(const std::string& path) override { return open(path, SW_HIDE); }
    // The window closes as for any other close: the outer loop ends, and
    // the program's objects are released in order before it returns 0.
    void end_program() override { close_launcher(); }
    bool closing() override { return launcher_closing(); }

private:
    static bool open(const std::string& path, int show) {
        std::wstring file = platform::to_wide(path);
        HINSTANCE r = ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, show);
        return reinterpret_cast<INT_PTR>(r) > 32;
    }
};

std::string running_file_name() {
    wchar_t path[MAX_PATH] = L"";
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string full = platform::from_wide(std::wstring(path, n));
    size_t slash = full.find_last_of('\\');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

}  // namespace

void build_update_offer(kit::Form& form) {
    page_form = &form;
    auto* top = form.get<kit::GroupBox>("分组框_标题栏");
    auto& button = form.add<kit::Button>("按钮_有新版本", {700, 8, 150, 28}, top);
    button.set_text("发现新版本");
    button.set_visible(false);
    button.on(0, [] { offer_update(); });
}

int32_t check_update_offer() {
    if (online::check_for_update(online::update_info, program::version_text) != 1) return 0;
    if (page_form) {
        auto& button = *page_form->get<kit::Button>("按钮_有新版本");
        button.set_text("新版本 " + online::update_info.version);
        button.set_visible(true);
    }
    return 1;
}

void offer_update() {
    WindowUpdateActions actions;
    online::apply_update(actions, online::update_info, util::run_folder(), running_file_name());
}

}  // namespace ui
