// Starting the real tavro.exe as a player does, from the folder it was
// copied into, for the tests that run the whole program.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/util/process.h"
#include "platform/child_process.h"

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
    for (int waited = 0; waited < 60000 && app.running(); waited += 50) {
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW((cache + L"\\*").c_str(), &fd);
        bool found = false;
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = fd.cFileName;
                found = name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
            } while (!found && FindNextFileW(find, &fd));
            FindClose(find);
        }
        if (found) return true;
        Sleep(50);
    }
    return false;
}

}  // namespace app_test
