// One launcher, one taskbar button: in a desktop with a taskbar the
// launcher shows one "Tavro Launcher" button, its window's, and none for the
// blurred backdrop that lies under it (the taskbar showed two).
//
// The outer test starts a Wine virtual desktop with its taskbar and runs
// the inner test on it (common/virtual_desktop.h); the inner test is
// skipped anywhere else. The outer one holds the display's input
// (TAVRO_INPUT_TESTS_ui in tests/CMakeLists.txt).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "platform/text.h"
#include "ui/main_window.h"
#include "ui/support/main_window.h"
#include "common/virtual_desktop.h"

namespace {

constexpr const char* kInnerSwitch = "TAVRO_TASKBAR_DESKTOP";

struct Button {
    std::wstring text;  // the title of the window it stands for
    bool visible;
};

// The taskbar's buttons, as its window holds them: each is a child window
// of the taskbar whose number is the window it stands for, whose title it
// shows (the start button stands for none).
std::vector<Button> taskbar_buttons() {
    std::vector<Button> out;
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (tray == nullptr) return out;
    EnumChildWindows(
        tray,
        [](HWND w, LPARAM p) {
            wchar_t text[128] = L"";
            const HWND stands_for = reinterpret_cast<HWND>(GetWindowLongPtrW(w, GWLP_ID));
            if (stands_for != nullptr && IsWindow(stands_for)) GetWindowTextW(stands_for, text, 128);
            reinterpret_cast<std::vector<Button>*>(p)->push_back({text, IsWindowVisible(w) != FALSE});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

int shown_buttons_named(const std::wstring& name) {
    int n = 0;
    for (const Button& b : taskbar_buttons())
        if (b.visible && b.text == name) ++n;
    return n;
}

}  // namespace

// Runs on the virtual desktop only (the outer test starts it there).
TEST(Taskbar, InnerOnTheDesktop) {
    if (std::getenv(kInnerSwitch) == nullptr) GTEST_SKIP() << "runs inside Taskbar.OneButtonForTheLauncher";
    ui::MainWindow* w = uitest::main_window();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->backdrop(), nullptr);
    HWND backdrop = w->backdrop()->form.handle();
    ASSERT_TRUE(IsWindowVisible(backdrop)) << "the backdrop does not show";
    const std::wstring title = L"Tavro Launcher";
    // The taskbar learns of windows as they come: wait for the window's
    // button, then for a window made after both, whose button comes after
    // theirs.
    const auto dump = [] {
        std::string seen = FindWindowW(L"Shell_TrayWnd", nullptr) ? "the taskbar's windows:\n" : "no taskbar\n";
        for (const Button& b : taskbar_buttons())
            seen += (b.visible ? "  shown: \"" : "  hidden: \"") + platform::from_wide(b.text) + "\"\n";
        return seen;
    };
    const auto save = [](const char* name) {
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        if (!kit::testing::capture_screen(pixels, width, height)) return;
        const std::string folder = testenv::binary_folder() + "\\screenshots";
        CreateDirectoryW(platform::to_wide(folder).c_str(), nullptr);
        EXPECT_TRUE(kit::testing::save_png(pixels, width, height, folder + "\\" + name + ".png"));
    };
    if (!uitest::wait_until("the launcher's taskbar button", [&] { return shown_buttons_named(title) >= 1; })) {
        save("taskbar-one-launcher");
        FAIL() << "no taskbar button for the launcher; " << dump();
    }
    HWND marker = CreateWindowExW(0, L"STATIC", L"TavroTaskbarMarker", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(marker, nullptr);
    const bool marked = uitest::wait_until(
        "the marker's taskbar button", [&] { return shown_buttons_named(L"TavroTaskbarMarker") == 1; });
    DestroyWindow(marker);
    ASSERT_TRUE(marked);
    ASSERT_TRUE(uitest::wait_until("the marker's button to go",
                                   [&] { return shown_buttons_named(L"TavroTaskbarMarker") == 0; }));
    save("taskbar-one-launcher");
    EXPECT_EQ(shown_buttons_named(title), 1) << dump();
}

TEST(Taskbar, OneButtonForTheLauncher) {
    if (std::getenv(kInnerSwitch) != nullptr) GTEST_SKIP() << "already on the desktop";
    const testenv::DesktopRun run = testenv::run_on_virtual_desktop(
        L"TavroTaskbar" + std::to_wstring(GetCurrentProcessId()), kInnerSwitch, "Taskbar.InnerOnTheDesktop", true);
    EXPECT_TRUE(run.ended) << "the inner test never ended";
    EXPECT_EQ(run.code, 0u) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}
