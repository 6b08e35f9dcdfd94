// The main of every test program. Besides running the tests it records the
// exit code in the file named by TAVRO_TEST_EXIT_FILE, when that is set:
// under Wine on a loaded machine the wineserver may kill a process whose
// tear-down is slow after its last thread has left, and the script that
// runs the program (scripts/winerun) then takes the code from this file
// instead of reporting a test program that passed as killed.
//
// The verdict is written as soon as the last test has ended, before the
// summary is printed, and again at the end of main with the final code: a
// kill that lands anywhere after the tests (seen once, right after the
// summary) must not turn a known verdict into a failure. The second record
// also says that main has returned: a process that is still there long
// after that is stuck in Wine's tear-down, and the script ends it.
//
// On Windows it also makes the program as strict as Windows about faults
// (common/strict/fault_record.h), and fails a test that leaves a thread, a
// window, a timer or a hook behind for the next, and a run that leaves
// what the next run would meet (common/strict/leftovers.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "common/strict/fault_record.h"
#include "common/strict/leftovers.h"
#endif

namespace {

// Read once and removed from the environment, so that the test programs'
// own child processes (workers started from the same program) never write it.
std::string take_exit_file() {
    const char* value = std::getenv("TAVRO_TEST_EXIT_FILE");
    std::string path = value ? value : "";
#ifdef _WIN32
    SetEnvironmentVariableA("TAVRO_TEST_EXIT_FILE", nullptr);
    _putenv("TAVRO_TEST_EXIT_FILE=");
#else
    unsetenv("TAVRO_TEST_EXIT_FILE");
#endif
    return path;
}

// `returned` adds the line that says main has returned.
void record_exit_code(const std::string& path, int code, bool returned = false) {
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {  // plain \n lines for the script
        std::fprintf(f, returned ? "%d\nreturned\n" : "%d\n", code);
        std::fclose(f);
    }
}

// Appended after the printer, so its end-of-run call comes before the
// printer's summary (gtest calls end events in reverse order).
class VerdictRecorder : public testing::EmptyTestEventListener {
public:
    explicit VerdictRecorder(std::string path) : path_(std::move(path)) {}
    void OnTestIterationEnd(const testing::UnitTest& unit_test, int) override {
        bool passed = unit_test.Passed();
#ifdef _WIN32
        passed = passed && !strict::faulted();
#endif
        record_exit_code(path_, passed ? 0 : 1);
    }

private:
    std::string path_;
};

#ifdef _WIN32
// A fault's line names the module it came from: the table the handlers
// read is brought up to date between tests (they never call the loader).
class ModuleTable : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { strict::refresh_modules(); }
};
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::string exit_file = take_exit_file();
#ifdef _WIN32
    strict::install(exit_file);
    strict::watch_frees();
    strict::watch_timers_and_hooks();
#endif
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
#ifdef _WIN32
    listeners.Append(new ModuleTable);
    listeners.Append(strict::leftovers_listener());
#endif
    if (!exit_file.empty()) listeners.Append(new VerdictRecorder(exit_file));
    int code = RUN_ALL_TESTS();
    std::fflush(stdout);
#ifdef _WIN32
    if (!strict::program_end_passes() && code == 0) code = 1;
    if (!strict::passes() && code == 0) code = 1;
    strict::main_returned();
#endif
    std::fflush(stderr);
    record_exit_code(exit_file, code, true);
    return code;
}
