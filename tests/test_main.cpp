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
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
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
        record_exit_code(path_, unit_test.Passed() ? 0 : 1);
    }

private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string exit_file = take_exit_file();
    testing::InitGoogleTest(&argc, argv);
    if (!exit_file.empty()) testing::UnitTest::GetInstance()->listeners().Append(new VerdictRecorder(exit_file));
    const int code = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    record_exit_code(exit_file, code, true);
    return code;
}
