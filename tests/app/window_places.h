// Where the real tavro.exe has its controls, read from a hidden copy of
// the same build's window made in the test's own process, and clicks
// posted there as the system would send them.
#pragma once

#include <windows.h>

#include <string>

#include "app/launcher_start.h"
#include "common/strict/leftovers.h"
#include "common/test_env.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/startup.h"

namespace app_test {

// Where the same build's window has its controls, in its client area.
struct Places {
    POINT launch{}, close{};
    bool ok = false;
};

inline POINT middle_of(const kit::Control* c) {
    kit::Rect r = c->screen_rect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline ui::MainWindow* hidden_window() {
    static ui::MainWindow* window = [] {
        ui::init_globals();
        program::init_game_folder(testenv::temp_folder("layout"));
        ui::make_program_folders();
        auto* w = new ui::MainWindow();
        w->settings_page().java_path_finder = [](std::vector<std::string>&) { return 0; };
        if (!w->create(false)) return static_cast<ui::MainWindow*>(nullptr);
        // Read by every test, kept for the whole run.
        strict::keep_window(w->form().handle());
        return w;
    }();
    return window;
}

inline const Places& places() {
    static Places p = [] {
        Places out;
        ui::MainWindow* w = hidden_window();
        if (!w) return out;
        const kit::Control* launch = w->form().find("超级按钮_启动游戏");
        const kit::Control* close = w->form().find("标签_关闭");
        if (!launch || !close) return out;
        out.launch = middle_of(launch);
        out.close = middle_of(close);
        out.ok = true;
        return out;
    }();
    return p;
}

// The confirm button of a one-button box with this content.
inline POINT box_button(const std::string& title, const std::string& content) {
    POINT at{-1, -1};
    if (!hidden_window()) return at;
    std::uintptr_t timer = kit::set_thread_timer(50, [&] {
        kit::Form* box = ui::message_box_form();
        if (!box) return;
        if (const kit::Control* ok = box->find("按钮_重按钮_中间")) at = middle_of(ok);
        box->destroy();
    });
    ui::show_message_box(title, content, "知道了");
    kit::kill_timer(nullptr, timer);
    return at;
}

// A shown top-level window of the process with this title, a tool window
// (a message box) or not (the launcher's own window), waited for up to
// `ms`; null when none showed.
inline HWND find_window(DWORD pid, const std::string& title, bool tool, int ms) {
    const std::wstring wanted = platform::to_wide(title);
    return wait_for_window(
        pid, [&](const std::wstring& t, bool k) { return t == wanted && k == tool; }, ms, [] { return true; });
}

inline void click(HWND w, POINT p) {
    const LPARAM at = MAKELPARAM(p.x, p.y);
    PostMessageW(w, WM_MOUSEMOVE, 0, at);
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(w, WM_LBUTTONUP, 0, at);
}

}  // namespace app_test
