// After a message box closes the launcher is the active window again, above
// its blurred backdrop, in a Wine virtual desktop, where Windows' rules of
// activation and z-order hold (bare Xvfb has no window manager).
//
// The outer test starts the desktop and runs this program's inner test on
// it (common/virtual_desktop.h); the inner test is skipped anywhere else.
// The outer one holds the display's input (TAVRO_INPUT_TESTS_ui in
// tests/CMakeLists.txt).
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
#include "ui/message_box.h"
#include "ui/support/main_window.h"
#include "common/virtual_desktop.h"

namespace {

constexpr const char* kInnerSwitch = "TAVRO_BOX_DESKTOP";

// The window under `top` in the z-order, at any depth.
bool lies_below(HWND top, HWND other) {
    for (HWND w = GetWindow(top, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
        if (w == other) return true;
    return false;
}

// What the desktop shows, as a PNG under <build>\screenshots.
void save_desktop(const std::string& name) {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(kit::testing::capture_screen(pixels, width, height));
    const std::string folder = testenv::binary_folder() + "\\screenshots";
    CreateDirectoryW(platform::to_wide(folder).c_str(), nullptr);
    EXPECT_TRUE(kit::testing::save_png(pixels, width, height, folder + "\\" + name + ".png"));
}

}  // namespace

// Runs on the virtual desktop only (the outer test starts it there).
TEST(BoxActivation, InnerOnTheDesktop) {
    if (std::getenv(kInnerSwitch) == nullptr) GTEST_SKIP() << "runs inside BoxActivation.InAVirtualDesktop";
    ui::MainWindow* w = uitest::main_window();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->backdrop(), nullptr);
    HWND main = w->form().handle();
    HWND backdrop = w->backdrop()->form.handle();
    SetForegroundWindow(main);
    ASSERT_TRUE(uitest::wait_until("the window to come to the front", [&] { return GetForegroundWindow() == main; }));
    w->switch_page(ui::PAGE_SETTINGS);
    ASSERT_TRUE(waits::quiet()) << "the page fade";

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("box " + std::to_string(round));
        HWND box_window = nullptr, box_owner = nullptr;
        LONG_PTR box_style = 0;
        std::uintptr_t timer = kit::set_thread_timer(100, [&] {
            kit::Form* box = ui::message_box_form();
            if (!box) return;
            auto* ok = box->get<kit::Button>("按钮_重按钮_中间");
            if (!ok || ok->input_blocked()) return;
            box_window = box->handle();
            box_owner = GetWindow(box_window, GW_OWNER);
            box_style = GetWindowLongPtrW(box_window, GWL_EXSTYLE);
            kit::testing::click(*box, "按钮_重按钮_中间");
        });
        EXPECT_EQ(ui::show_message_box("Java路径设置错误", "请填入正确的路径！", "知道了"), 1);
        kit::kill_timer(nullptr, timer);
        ASSERT_NE(box_window, nullptr) << "the box never took a click";
        // The activation goes back to the window as the box goes.
        EXPECT_TRUE(uitest::wait_until("the box's fade out to end", [] { return ui::message_box_form() == nullptr; }));
        EXPECT_TRUE(waits::quiet());
        // The box: owned by the launcher, no taskbar button of its own.
        EXPECT_EQ(box_owner, main);
        EXPECT_EQ(box_style & WS_EX_APPWINDOW, 0);
        // After it: the launcher is active again, above its backdrop.
        EXPECT_TRUE(IsWindowEnabled(main));
        EXPECT_EQ(GetForegroundWindow(), main) << "the foreground went elsewhere";
        EXPECT_TRUE(lies_below(main, backdrop)) << "the backdrop lies above the launcher";
        if (round == 1) save_desktop("box-closed-over-settings");
    }

    // The backdrop takes no activation: handed it, it passes it on.
    EXPECT_NE(GetWindowLongPtrW(backdrop, GWL_EXSTYLE) & WS_EX_NOACTIVATE, 0);
    SetForegroundWindow(backdrop);
    EXPECT_TRUE(uitest::wait_until("the activation to pass on to the window",
                                   [&] { return GetForegroundWindow() == main; }));
    EXPECT_TRUE(lies_below(main, backdrop));
}

TEST(BoxActivation, InAVirtualDesktop) {
    if (std::getenv(kInnerSwitch) != nullptr) GTEST_SKIP() << "already on the desktop";
    const testenv::DesktopRun run =
        testenv::run_on_virtual_desktop(L"TavroBox" + std::to_wstring(GetCurrentProcessId()), kInnerSwitch,
                                       "BoxActivation.InnerOnTheDesktop", false);
    EXPECT_TRUE(run.ended) << "the inner test never ended";
    EXPECT_EQ(run.code, 0u) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}
