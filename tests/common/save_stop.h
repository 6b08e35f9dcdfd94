// A save stopped at one of its steps, for the tests that kill a process
// there. In the child process such a test starts, the save named by
// TAVRO_SAVE_STOP ("<step>|<file name>") stops at that step, says so with
// a file "stopped-in-a-save" beside its target and waits to be killed
// there. Anywhere else (no such variable) it does nothing.
//
// A test program that kills saves defines util::detail::reached_save_step
// (core/util/detail/save_steps.h) as a call to stop_at_named_save_step;
// the linker then takes that definition instead of the program's own. Its
// test, the parent, starts the child and kills it there with
// kill_child_in_save.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/files.h"
#include "platform/child_process.h"
#include "platform/text.h"

namespace testenv {

inline constexpr const char* kStoppedInASave = "stopped-in-a-save";

inline void stop_at_named_save_step(util::SaveStep step, std::wstring_view target) {
    wchar_t stop[256] = {};
    if (GetEnvironmentVariableW(L"TAVRO_SAVE_STOP", stop, 256) == 0) return;
    const std::wstring wanted = stop;
    const size_t bar = wanted.find(L'|');
    if (bar == std::wstring::npos || std::to_wstring(static_cast<int>(step)) != wanted.substr(0, bar)) return;
    const std::wstring name = wanted.substr(bar + 1);
    if (target.size() < name.size() + 1 || target.substr(target.size() - name.size()) != name ||
        target[target.size() - name.size() - 1] != L'\\')
        return;
    const std::wstring folder(target.substr(0, target.size() - name.size()));
    HANDLE mark = CreateFileW((folder + L"stopped-in-a-save").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
    for (;;) Sleep(INFINITE);
}

// The child a parent kills in a save: this test program again, running
// only one disabled test.
struct SaveStopChild {
    std::string test;  // the disabled test the child runs, "Suite.DISABLED_Name"
    std::vector<std::pair<std::wstring, std::wstring>> environment;  // set for the child alone
    int step = 0;              // where the save stops (a util::SaveStep)
    std::string file;          // the name of the file whose save stops
    std::string folder;        // the folder that file is in, where the child marks its stop
    std::string went_past;     // the file the child writes when it finished with no stop
};

// Starts the child, waits until its save has stopped at the step (or the
// child has ended) and kills it there; the mark is removed again. Fails,
// saying what the child did instead, when it never stopped there.
inline ::testing::AssertionResult kill_child_in_save(const SaveStopChild& c) {
    wchar_t self[MAX_PATH * 2] = {};
    if (GetModuleFileNameW(nullptr, self, MAX_PATH * 2) == 0)
        return ::testing::AssertionFailure() << "this program's own path is unknown";
    for (const auto& [name, value] : c.environment) SetEnvironmentVariableW(name.c_str(), value.c_str());
    SetEnvironmentVariableW(L"TAVRO_SAVE_STOP",
                            (std::to_wstring(c.step) + L"|" + platform::to_wide(c.file)).c_str());
    platform::ChildProcessOptions o;
    o.application = self;
    o.command_line = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                     platform::to_wide(c.test);
    o.kill_on_close = true;
    platform::ChildProcess child;
    const bool started = child.start(o);
    for (const auto& variable : c.environment) SetEnvironmentVariableW(variable.first.c_str(), nullptr);
    SetEnvironmentVariableW(L"TAVRO_SAVE_STOP", nullptr);
    if (!started) return ::testing::AssertionFailure() << "the child did not start: " << child.error();
    const std::string stopped = c.folder + "\\" + kStoppedInASave;
    const ULONGLONG give_up = GetTickCount64() + 120000;
    while (child.running() && !util::file_exists(stopped) && GetTickCount64() < give_up) child.wait(20);
    if (!util::file_exists(stopped))
        return ::testing::AssertionFailure()
               << "the save of " << c.file << " never reached the step (the child "
               << (child.running() ? "still runs" : util::file_exists(c.went_past) ? "went on without it" : "ended")
               << ")";
    child.terminate(9);
    if (!child.wait(60000)) return ::testing::AssertionFailure() << "waited 60 s for the killed child to go";
    DeleteFileW(platform::to_wide(stopped).c_str());
    return ::testing::AssertionSuccess();
}

}  // namespace testenv
