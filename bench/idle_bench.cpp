// The idle benchmark's hand (bench/run-idle): clicks in a running launcher's
// window with the real pointer (it goes to the control, its button goes
// down and up, and it stays there: the script moves it on), at the places
// the same build's window has its controls, read from a hidden copy of the
// window made here in the driver's own folder. What is measured is the
// launcher afterwards; the driver has ended by then.
//
//   bench_idle [--pause MS] STEP...
//                        one after the other: a step of kSteps clicks its
//                        controls of the main window in turn, MS apart
//                        (default 3000: a page fade, a slide: slow on a
//                        busy machine, and a click during a slide is
//                        dropped; a button of the version panel is
//                        clicked once the launcher's panel shows at its
//                        place, up to 60 s); "tour" is every page step of kSteps in
//                        turn; "box" waits up to 180 s for a message box of
//                        the launcher and clicks its one button until it
//                        has gone; "close" clicks the title bar's x. Steps
//                        are ASCII, as a command line passes them under any
//                        locale. (bench/run-close uses the same steps.)
//   bench_idle prepare FOLDER JAVAW   writes the launcher's account and
//                        settings files before it starts (see prepare)
// Exit code 0 when done, 1 when a window or control was not found.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <cstdint>
#include <vector>

#include "core/util/files.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "online/accounts/account_flow.h"
#include "online/accounts/account_store.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/startup.h"

namespace {

POINT middle_of(const kit::Control& c) {
    kit::Rect r = c.screen_rect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

ui::MainWindow* hidden_window() {
    static ui::MainWindow* window = [] {
        ui::init_globals();
        program::init_game_folder();
        ui::make_program_folders();
        auto* w = new ui::MainWindow();
        w->settings_page().java_path_finder = [](std::vector<std::string>&) { return 0; };
        return w->create(false) ? w : nullptr;
    }();
    return window;
}

void open_hidden_panel() {
    ui::VersionPanel& panel = hidden_window()->version_panel();
    if (!panel.visible()) panel.show_version_panel(true);
    for (int i = 0; i < 1500 && panel.version_panel_sliding(); ++i) kit::testing::pump(20);
}

// The middle of a one-button box's button, from a box of this process.
POINT box_button() {
    POINT at{-1, -1};
    if (!hidden_window()) return at;
    std::uintptr_t timer = kit::set_thread_timer(50, [&] {
        kit::Form* box = ui::message_box_form();
        if (!box) return;
        if (const kit::Control* ok = box->find("按钮_重按钮_中间")) at = middle_of(*ok);
        box->destroy();
    });
    ui::show_message_box("标题", "内容", "知道了");
    kit::kill_timer(nullptr, timer);
    return at;
}

struct Step {
    const char* name;
    std::vector<const char*> controls;
};
const Step kSteps[] = {
    {"accounts", {"超级按钮_帐户选项_选择帐户"}},
    {"add-account", {"超级按钮_帐户管理_添加帐户"}},
    {"back-to-accounts", {"按钮_帐户管理_返回帐户管理"}},
    {"accounts-home", {"按钮_帐户管理_返回主页"}},
    {"settings", {"按钮_设置"}},
    {"settings-home", {"按钮_设置_返回主页"}},
    {"download", {"超级按钮_启动游戏_选择版本", "超级按钮_版本选择_获取游戏"}},
    {"download-home", {"按钮_下载_返回主页"}},
    {"launch", {"超级按钮_启动游戏"}},
    {"close", {"标签_关闭"}},
};
// The pages a player tours: every step above that opens a page or goes back.
const char* const kTour[] = {"accounts",      "add-account",   "back-to-accounts", "accounts-home", "settings",
                             "settings-home", "download",      "download-home"};

// With the real pointer: it goes there and presses, as a player's would,
// and stays (the script moves it on).
void click(HWND w, POINT p) {
    ClientToScreen(w, &p);
    SetCursorPos(p.x, p.y);
    Sleep(100);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &in[0], sizeof(INPUT));
    Sleep(50);
    SendInput(1, &in[1], sizeof(INPUT));
}

// The pixels of a rectangle of a window's client area, as the window shows
// it (whatever lies over it on the screen).
std::vector<std::uint32_t> pixels_at(HWND w, const kit::Rect& r) {
    std::vector<std::uint32_t> all, out;
    int width = 0, height = 0;
    if (!kit::testing::capture_window(w, all, width, height)) return out;
    // The capture is of the whole window, its frame (if any) included.
    POINT client{0, 0};
    ClientToScreen(w, &client);
    RECT frame{};
    GetWindowRect(w, &frame);
    const int dx = client.x - frame.left, dy = client.y - frame.top;
    for (int y = std::max(r.top + dy, 0); y < std::min(r.bottom + dy, height); ++y)
        for (int x = std::max(r.left + dx, 0); x < std::min(r.right + dx, width); ++x)
            out.push_back(all[static_cast<size_t>(y) * width + x]);
    return out;
}

// Waits until the launcher's version panel has slid in: the place of
// `control` (a control of the open panel) shows something other than it did
// before the panel was asked for, and the same for half a second (the slide
// has ended). False after 60 s, a machine too busy to slide.
bool wait_for_panel(HWND main, const kit::Control& control, const std::vector<std::uint32_t>& before) {
    const kit::Rect r = control.screen_rect();
    std::vector<std::uint32_t> last;
    int steady = 0;
    for (const ULONGLONG give_up = GetTickCount64() + 60000; GetTickCount64() < give_up; Sleep(100)) {
        std::vector<std::uint32_t> now = pixels_at(main, r);
        steady = (!now.empty() && now == last) ? steady + 1 : 0;
        if (now != before && steady >= 5) return true;
        last = std::move(now);
    }
    return false;
}

struct Search {
    DWORD self;
    bool box;  // a box (a tool window not titled as the launcher) or the main window
    HWND found = nullptr;
};

BOOL CALLBACK look(HWND w, LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == s->self || !IsWindowVisible(w)) return TRUE;
    wchar_t text[256] = L"";
    GetWindowTextW(w, text, 256);
    const bool tool = (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    const bool launcher_title = std::wstring(text) == L"Tavro Launcher";
    // The backdrop is a tool window with the launcher's title.
    if (s->box ? (tool && !launcher_title) : (!tool && launcher_title)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND find_window(bool box, int ms) {
    for (int waited = 0;; waited += 50) {
        Search s{GetCurrentProcessId(), box};
        EnumWindows(look, reinterpret_cast<LPARAM>(&s));
        if (s.found || waited >= ms) return s.found;
        Sleep(50);
    }
}

}  // namespace

// Waits for a box of the launcher and clicks its one button until it goes.
bool close_box() {
    const POINT ok = box_button();
    // A failed launch of a large description, on a busy machine, can take
    // minutes to come to its box.
    HWND box = find_window(true, 180000);
    if (!box || ok.x < 0) {
        std::fprintf(stderr, "no box\n");
        return false;
    }
    // The button takes clicks once the box has faded in.
    for (int i = 0; i < 200 && IsWindow(box) && IsWindowVisible(box); ++i) {
        click(box, ok);
        Sleep(100);
    }
    if (IsWindow(box) && IsWindowVisible(box)) {
        std::fprintf(stderr, "the box did not close\n");
        return false;
    }
    return true;
}

// The files an earlier start would have left in the launcher's folder: one
// offline account, chosen, and settings whose Java is `java` (a file named
// javaw.exe), with the installed version chosen and no update check.
bool prepare(const std::wstring& folder, const std::wstring& java) {
    wchar_t full[MAX_PATH] = L"";
    if (GetFullPathNameW(java.c_str(), MAX_PATH, full, nullptr) == 0) return false;
    const std::string base = platform::from_wide(folder) + "\\Tavro\\";
    CreateDirectoryW(platform::to_wide(base).c_str(), nullptr);
    online::AccountRecord r;
    r.ID = "Steve";
    r.type = online::ACCOUNT_OFFLINE;
    r.uuid = online::offline_uuid("Steve");
    r.select = true;
    if (!online::write_account_file(base + "account.json", {r})) return false;
    const std::string ini = "[Launch]\r\nJava_path=" + platform::from_wide(full) +
                            "\r\nJava_mem=1024\r\nJava_mem_auto=false\r\nlast_select=idle\r\n"
                            "[Program]\r\nUpdate_notice=false\r\n";
    return util::write_file_atomic(base + "Tavro.ini", ini);
}

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_idle [--pause MS] STEP... | bench_idle prepare FOLDER JAVAW\n");
        return 2;
    }
    int first = 1;
    DWORD pause_ms = 3000;
    if (argc > 2 && std::wstring(argv[1]) == L"--pause") {
        pause_ms = static_cast<DWORD>(_wtoi(argv[2]));
        first = 3;
    }
    if (argc == 4 && std::wstring(argv[1]) == L"prepare") {
        if (prepare(argv[2], argv[3])) return 0;
        std::fprintf(stderr, "the launcher's files could not be written\n");
        return 1;
    }
    if (!hidden_window()) {
        std::fprintf(stderr, "the hidden window could not be made\n");
        return 1;
    }
    HWND main = find_window(false, 30000);
    if (!main) {
        std::fprintf(stderr, "no launcher window\n");
        return 1;
    }
    std::vector<std::string> names;
    for (int i = first; i < argc; ++i) {
        const std::string name = platform::from_wide(argv[i], CP_UTF8);
        if (name == "tour")
            names.insert(names.end(), std::begin(kTour), std::end(kTour));
        else
            names.push_back(name);
    }
    std::vector<std::uint32_t> panel_before;
    for (const std::string& name : names) {
        if (name == "box") {
            if (!close_box()) return 1;
            continue;
        }
        const Step* step = nullptr;
        for (const Step& s : kSteps)
            if (name == s.name) step = &s;
        if (!step) {
            std::fprintf(stderr, "no step %s\n", name.c_str());
            return 1;
        }
        for (size_t i = 0; i < step->controls.size(); ++i) {
            const char* control = step->controls[i];
            const kit::Control* c = hidden_window()->form().find(control);
            // The version panel lies off the window until it slides in: its
            // buttons are where the open panel has them, and are clicked
            // once the launcher's panel shows there.
            const bool in_panel = std::string(control).rfind("超级按钮_版本选择_", 0) == 0;
            if (in_panel) {
                open_hidden_panel();
                c = hidden_window()->form().find(control);
            }
            if (!c) {
                std::fprintf(stderr, "no control for step %s\n", name.c_str());
                return 1;
            }
            if (in_panel && !wait_for_panel(main, *c, panel_before)) {
                std::fprintf(stderr, "the version panel never showed for step %s\n", name.c_str());
                return 1;
            }
            const POINT at = middle_of(*c);
            // What the place of the next control, if in the panel, shows
            // before the panel is asked for.
            panel_before.clear();
            if (i + 1 < step->controls.size() &&
                std::string(step->controls[i + 1]).rfind("超级按钮_版本选择_", 0) == 0) {
                open_hidden_panel();
                if (const kit::Control* next = hidden_window()->form().find(step->controls[i + 1]))
                    panel_before = pixels_at(main, next->screen_rect());
            }
            click(main, at);
            // After the close there is nothing left to wait for.
            if (name != "close") Sleep(pause_ms);
        }
    }
    return 0;
}
