// A save stopped at one of its steps, for the tests that kill a process
// there. In the child process such a test starts, the save named by
// TAVRO_SAVE_STOP ("<step>|<file name>") stops at that step, says so with
// a file "stopped-in-a-save" beside its target and waits to be killed
// there. Anywhere else (no such variable) it does nothing.
//
// A test program that kills saves defines util::detail::reached_save_step
// (core/util/detail/save_steps.h) as a call to stop_at_named_save_step;
// the linker then takes that definition instead of the program's own.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/util/files.h"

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

}  // namespace testenv
