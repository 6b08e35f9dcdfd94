// Runs one of this program's tests in a Wine virtual desktop, where
// Windows' rules of activation, z-order and the taskbar hold (bare Xvfb has
// no window manager): `explorer /desktop=NAME,WxH`, with a taskbar when
// asked (HKCU\Software\Wine\Explorer\Desktops\NAME, EnableShell=1, taken
// away again after). The inner test sees `inner_switch` set in its
// environment and is skipped anywhere else.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "common/wait.h"
#include "platform/child_process.h"
#include "platform/handle.h"
#include "platform/text.h"

namespace testenv {

struct DesktopRun {
    bool ended = false;  // the inner test ended by itself
    DWORD code = 1;
    std::string output;
};

inline DesktopRun run_on_virtual_desktop(const std::wstring& name, const char* inner_switch, const std::string& filter,
                                         bool taskbar, DWORD inner_ms = 100000) {
    DesktopRun run;
    const std::wstring desktops = L"Software\\Wine\\Explorer\\Desktops";
    if (taskbar) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, (desktops + L"\\" + name).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr) == ERROR_SUCCESS) {
            const DWORD on = 1;
            RegSetValueExW(key, L"EnableShell", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
            RegCloseKey(key);
        }
    }
    struct Forget {
        const std::wstring key;
        bool taskbar;
        ~Forget() {
            if (taskbar) RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
        }
    } forget{desktops + L"\\" + name, taskbar};

    // The desktop's explorer sets the session's display to the desktop's
    // size, and this process keeps that size once it has ended: windows
    // made before it then paint as if on a 1024 x 700 screen (black where
    // they lie past it). The display is set back after the desktop ends.
    struct Screen {
        const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        ~Screen() {
            if (GetSystemMetrics(SM_CXSCREEN) != width || GetSystemMetrics(SM_CYSCREEN) != height)
                ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
            EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width) << "the screen's width was not set back";
            EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), height) << "the screen's height was not set back";
        }
    } screen;
    platform::ChildProcessOptions d;
    d.application = L"C:\\windows\\explorer.exe";
    d.command_line = L"explorer.exe /desktop=" + name + L",1024x700";
    d.kill_on_close = true;
    platform::ChildProcess desktop;
    EXPECT_TRUE(desktop.start(d)) << desktop.error();
    if (!desktop.running()) return run;
    struct End {
        platform::ChildProcess& p;
        ~End() {
            if (p.running()) p.terminate(0);
        }
    } end{desktop};
    HDESK found = nullptr;
    EXPECT_TRUE(waits::until_unpumped_every(50, "the virtual desktop to come up", [&] {
        return (found = OpenDesktopW(name.c_str(), 0, FALSE, GENERIC_READ)) != nullptr;
    }));
    if (!found) return run;
    CloseDesktop(found);

    const std::string out_path = testenv::temp_folder("desktop") + "\\inner.txt";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    platform::Handle out(CreateFileW(platform::to_wide(out_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                                     CREATE_ALWAYS, 0, nullptr));
    EXPECT_TRUE(out);
    if (!out) return run;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + platform::to_wide(filter);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring where = name;
    si.lpDesktop = where.data();
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out.get();
    si.hStdError = out.get();
    PROCESS_INFORMATION pi{};
    SetEnvironmentVariableA(inner_switch, "1");
    const BOOL made = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    const DWORD error = made ? 0 : GetLastError();
    SetEnvironmentVariableA(inner_switch, nullptr);
    EXPECT_TRUE(made) << "the inner test did not start, error " << error;
    if (!made) return run;
    platform::Handle process(pi.hProcess), thread(pi.hThread);
    run.ended = WaitForSingleObject(pi.hProcess, inner_ms) == WAIT_OBJECT_0;
    if (!run.ended) TerminateProcess(pi.hProcess, 1);
    GetExitCodeProcess(pi.hProcess, &run.code);
    out.reset();
    run.output = testenv::read_file(out_path);
    return run;
}

}  // namespace testenv
