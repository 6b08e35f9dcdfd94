// After a message box closes the launcher is the active window again, above
// its blurred backdrop, in a Wine virtual desktop, where Windows' rules of
// activation and z-order hold (bare Xvfb has no window manager).
//
// The outer test starts the desktop (explorer /desktop=NAME,WxH) and runs
// this program's inner test on it; the inner test is skipped anywhere else.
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
#include "platform/child_process.h"
#include "platform/handle.h"
#include "platform/text.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/support/main_window.h"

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
    kit::testing::pump(300);
    ASSERT_EQ(GetForegroundWindow(), main);
    w->switch_page(ui::PAGE_SETTINGS);
    kit::testing::pump(800);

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
        kit::testing::pump(400);
        ASSERT_NE(box_window, nullptr) << "the box never took a click";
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
    kit::testing::pump(400);
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_TRUE(lies_below(main, backdrop));
}

TEST(BoxActivation, InAVirtualDesktop) {
    if (std::getenv(kInnerSwitch) != nullptr) GTEST_SKIP() << "already on the desktop";
    const std::wstring name = L"TavroBox" + std::to_wstring(GetCurrentProcessId());

    platform::ChildProcessOptions d;
    d.application = L"C:\\windows\\explorer.exe";
    d.command_line = L"explorer.exe /desktop=" + name + L",1024x700";
    d.kill_on_close = true;
    platform::ChildProcess desktop;
    ASSERT_TRUE(desktop.start(d)) << desktop.error();
    struct End {
        platform::ChildProcess& p;
        ~End() {
            if (p.running()) p.terminate(0);
        }
    } end{desktop};
    HDESK found = nullptr;
    for (int i = 0; i < 400 && !found; ++i) {
        found = OpenDesktopW(name.c_str(), 0, FALSE, GENERIC_READ);
        if (!found) Sleep(50);
    }
    ASSERT_NE(found, nullptr) << "the virtual desktop never came up";
    CloseDesktop(found);

    // This program's inner test, on that desktop.
    const std::string out_path = testenv::temp_folder("box") + "\\inner.txt";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    platform::Handle out(CreateFileW(platform::to_wide(out_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                                     CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(out);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=BoxActivation.InnerOnTheDesktop";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring where = name;
    si.lpDesktop = where.data();
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out.get();
    si.hStdError = out.get();
    PROCESS_INFORMATION pi{};
    SetEnvironmentVariableA(kInnerSwitch, "1");
    const BOOL made = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA(kInnerSwitch, nullptr);
    ASSERT_TRUE(made) << GetLastError();
    platform::Handle process(pi.hProcess), thread(pi.hThread);
    const bool ended = WaitForSingleObject(pi.hProcess, 100000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(pi.hProcess, 1);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    out.reset();
    const std::string output = testenv::read_file(out_path);
    EXPECT_TRUE(ended) << "the inner test never ended";
    EXPECT_EQ(code, 0u) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
