// Starting the real tavro.exe as a player does, from the folder it was
// copied into, and reading the boxes it shows, for the tests that run the
// whole program.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/files.h"
#include "core/util/process.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "platform/child_process.h"
#include "ui/message_box.h"

namespace app_test {

// Starts `folder`\tavro.exe with `folder` as its working folder; a fatal
// failure when the process cannot be made. A launcher left behind is ended
// with the test.
inline void start_launcher(platform::ChildProcess& app, const std::wstring& folder) {
    platform::ChildProcessOptions o;
    o.application = folder + L"\\tavro.exe";
    o.command_line = L"\"" + o.application + L"\"";
    o.working_folder = folder;
    o.kill_on_close = true;
    ASSERT_TRUE(app.start(o)) << app.error();
}

// start_launcher, then its window (up to 120 s, as a loaded machine needs).
inline void start_launcher_window(platform::ChildProcess& app, const std::wstring& folder, HWND& window) {
    window = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_launcher(app, folder));
    window = util::find_process_window(app.id(), {}, {}, 120000);
    ASSERT_NE(window, nullptr) << "waited 120 s for the launcher's window";
}

// True once the launcher's first load has ended: its last step keeps the
// wallpaper's copies, the average colour's file last. False after 60 s or
// once the launcher has ended. The folder's names may lie outside the code
// page, so it is searched by its wide name.
inline bool wait_for_first_load(const platform::ChildProcess& app, const std::wstring& folder) {
    const std::wstring cache = folder + L"\\Tavro\\cache\\wallpaper";
    const std::wstring end = L".average";
    bool found = false;
    (void)waits::until_unpumped_every(50, "the launcher's first load to end", [&] {
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW((cache + L"\\*").c_str(), &fd);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = fd.cFileName;
                found = name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
            } while (!found && FindNextFileW(find, &fd));
            FindClose(find);
        }
        return found || !app.running();
    });
    return found;
}

// A shown top-level window of the process that `wanted(title, tool)`
// takes, `tool` telling a tool window (the backdrop, a message box) from
// the launcher's own windows; null when none is.
template <class Wanted>
HWND window_of(DWORD pid, const Wanted& wanted) {
    struct Look {
        DWORD pid;
        const Wanted& wanted;
        HWND found = nullptr;
    } look{pid, wanted};
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            auto* l = reinterpret_cast<Look*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner != l->pid || !IsWindowVisible(w)) return TRUE;
            wchar_t text[256] = L"";
            GetWindowTextW(w, text, 256);
            const bool tool = (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
            if (!l->wanted(std::wstring(text), tool)) return TRUE;
            l->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&look));
    return look.found;
}

// The window window_of finds, once it shows: null when none has after
// `ms`, or once `going_on()` no longer holds (the launcher has ended, say).
template <class Wanted, class GoingOn>
HWND wait_for_window(DWORD pid, const Wanted& wanted, int ms, GoingOn going_on) {
    HWND found = nullptr;
    (void)waits::until_unpumped(
        "a window of process " + std::to_string(pid),
        [&] { return (found = window_of(pid, wanted)) != nullptr || !going_on(); }, ms);
    return found;
}

// The launcher's main window (its backdrop, of the same title, is a tool
// window) and its message boxes (the other tool windows).
inline bool is_main_window(const std::wstring& title, bool tool) { return !tool && title == L"Tavro Launcher"; }
inline bool is_box(const std::wstring& title, bool tool) { return tool && title != L"Tavro Launcher"; }

// A message box of the process, as it stands now.
inline HWND box_of_process(DWORD pid) { return window_of(pid, is_box); }

// The box the start shows, or null once its first load has ended without
// one (or after two minutes, or when the launcher has ended).
inline HWND box_at_the_start(const platform::ChildProcess& app, const std::string& folder) {
    const auto loaded = [&] {
        for (const std::string& name : testenv::files_in(folder + "\\Tavro\\cache\\wallpaper"))
            if (name.size() > 8 && name.compare(name.size() - 8, 8, ".average") == 0) return true;
        return false;
    };
    if (HWND box = wait_for_window(app.id(), is_box, 120000, [&] { return app.running() && !loaded(); })) return box;
    return app.running() ? box_of_process(app.id()) : nullptr;
}

// The box the launcher shows next, waited for up to `ms`; null when none
// showed by then, or the launcher has ended.
inline HWND wait_for_box(const platform::ChildProcess& app, int ms) {
    return wait_for_window(app.id(), is_box, ms, [&] { return app.running(); });
}

// Enter at the box (once it takes keys) until it has gone; false when it
// is still there after a minute.
inline bool press_enter_until_gone(HWND box) {
    return waits::until_unpumped_every(100, "the box to go at Enter", [box] {
        if (!IsWindow(box)) return true;
        PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
        return false;
    });
}

// The pixels of a box's title and content, as the box draws them, for a
// box with these texts (made here, where the same build draws it the same
// way), and where they lie in the box.
struct BoxText {
    kit::Rect title, content;
    std::vector<std::uint32_t> title_pixels, content_pixels;
};

inline std::vector<std::uint32_t> pixels_of(kit::Form& form, const kit::Rect& r) {
    std::vector<std::uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) out.push_back(form.pixel(x, y) & 0xFFFFFFu);
    return out;
}

inline BoxText drawn_box_text(const std::string& title, const std::string& content) {
    BoxText out;
    std::uintptr_t timer = kit::set_thread_timer(50, [&] {
        kit::Form* box = ui::message_box_form();
        if (!box) return;
        auto* t = box->get<kit::Label>("标签_标题栏");
        auto* c = box->get<kit::Label>("标签_内容");
        auto* ok = box->get<kit::Button>("按钮_重按钮_中间");
        if (!t || !c || !ok || ok->input_blocked()) return;
        box->paint_now();
        out.title = t->screen_rect();
        out.content = c->screen_rect();
        out.title_pixels = pixels_of(*box, out.title);
        out.content_pixels = pixels_of(*box, out.content);
        kit::testing::click(*box, "按钮_重按钮_中间");
    });
    ui::show_message_box(title, content, "知道了");
    kit::kill_timer(nullptr, timer);
    return out;
}

// How many pixels of the rectangle of the screen, inside the window, differ
// from the box's own drawing.
inline size_t differing(const std::vector<std::uint32_t>& screen, int width, const RECT& window, const kit::Rect& r,
                 const std::vector<std::uint32_t>& drawn) {
    size_t n = 0, i = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x, ++i) {
            const size_t at = static_cast<size_t>(window.top + y) * width + window.left + x;
            n += at >= screen.size() || (screen[at] & 0xFFFFFFu) != drawn[i];
        }
    return n;
}

// A box of the launcher as the screen shows it: how many pixels of its
// title and of its content differ from what a box with these texts draws
// (0 and 0: the player reads them). The box fades in, so the screen is read
// until they match, or for a minute; the screen is then kept as `shot`
// under the screenshots folder, once the window behind the box, dimmed, has
// shown too (bare Xvfb maps it late). The box is another process's window,
// read from the screen: a test that calls this runs on a display of its own
// (the input tests' list in tests/CMakeLists.txt).
struct BoxOnScreen {
    bool drawn = false;  // the expected box could be drawn here
    size_t title_off = 0, content_off = 0;
};

inline BoxOnScreen read_box_on_screen(HWND box, const std::string& title, const std::string& content,
                                      const std::string& shot) {
    BoxOnScreen out;
    const BoxText expected = drawn_box_text(title, content);
    out.drawn = !expected.title_pixels.empty() && !expected.content_pixels.empty();
    if (!out.drawn) return out;
    std::vector<std::uint32_t> screen;
    int width = 0, height = 0;
    // The readings as they stand when the wait ends are what the caller
    // checks, so its result is not.
    (void)waits::until_unpumped_every(100, "the box's texts on the screen", [&] {
        if (!IsWindow(box)) return true;
        RECT r{};
        GetWindowRect(box, &r);
        if (!kit::testing::capture_screen(screen, width, height)) return false;
        out.title_off = differing(screen, width, r, expected.title, expected.title_pixels);
        out.content_off = differing(screen, width, r, expected.content, expected.content_pixels);
        return out.title_off == 0 && out.content_off == 0;
    });
    (void)waits::until_unpumped_every(100, "the window behind the box on the screen", [&] {
        if (!IsWindow(box)) return true;
        RECT r{};
        GetWindowRect(box, &r);
        const size_t at = static_cast<size_t>(r.top + 60) * width + r.left + 60;
        if (at < screen.size() && (screen[at] & 0xFFFFFFu) != 0) return true;
        kit::testing::capture_screen(screen, width, height);
        return false;
    });
    const std::string shots = testenv::binary_folder() + "\\screenshots";
    util::ensure_folder_exists(shots);
    EXPECT_TRUE(kit::testing::save_png(screen, width, height, shots + "\\" + shot + ".png"));
    return out;
}

}  // namespace app_test
