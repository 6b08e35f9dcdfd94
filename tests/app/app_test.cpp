// The launcher's executable opens its window and closes cleanly.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "core/util/process.h"
#include "platform/text.h"

TEST(App, OpensAWindowAndClosesWithCodeZero) {
    std::wstring exe = platform::to_wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    struct Reap {  // never leave the launcher behind when the test fails
        PROCESS_INFORMATION& pi;
        ~Reap() {
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
        }
    } reap{pi};
    HWND w = util::find_process_window(pi.dwProcessId, {}, {}, 20000);
    ASSERT_NE(w, nullptr);
    PostMessageW(w, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}
