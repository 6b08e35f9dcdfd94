#pragma once
// Runs one of this program's own tests in a process of its own and tells
// whether it passed. For a test whose heap is worth keeping out of the
// tests after it: under the heap checks the tests run with, each allocation
// carved from a large freed region fills that region's rest again, so a
// test that frees megabytes of small blocks slows every test after it in
// the same process by minutes.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "platform/child_process.h"
#include "platform/handle.h"
#include "platform/text.h"

namespace testenv {

// `test` is the child's full name (Suite.DISABLED_Name: a disabled test
// runs only when asked for).
inline ::testing::AssertionResult passes_in_a_process_of_its_own(const std::string& test) {
    wchar_t self[MAX_PATH * 2] = {};
    if (GetModuleFileNameW(nullptr, self, MAX_PATH * 2) == 0)
        return ::testing::AssertionFailure() << "this program's own path is unknown";
    const std::string out_path = temp_folder("child") + "\\output.txt";
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    platform::Handle out(CreateFileW(platform::to_wide(out_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     &inherited, CREATE_ALWAYS, 0, nullptr));
    if (!out) return ::testing::AssertionFailure() << "no file for the child's output: " << GetLastError();
    platform::ChildProcessOptions o;
    o.application = self;
    o.command_line = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                     platform::to_wide(test);
    o.std_output = out.get();
    o.std_error = out.get();
    o.kill_on_close = true;
    platform::ChildProcess child;
    if (!child.start(o)) return ::testing::AssertionFailure() << "the child did not start: " << child.error();
    // The child's own checks bound what it waits for; this only keeps a
    // hung child from holding the run for ever.
    const bool ended = child.wait(30 * 60 * 1000);
    if (!ended) child.terminate(1);
    out.reset();
    const std::string output = read_file(out_path);
    if (!ended) return ::testing::AssertionFailure() << test << " had not ended after 30 minutes:\n" << output;
    if (child.exit_code() != 0 || output.find("[  PASSED  ] 1 test") == std::string::npos)
        return ::testing::AssertionFailure() << test << " ended with " << child.exit_code() << ":\n" << output;
    return ::testing::AssertionSuccess();
}

}  // namespace testenv
