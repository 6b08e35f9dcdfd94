// Java discovery through "where java", with a stand-in where.exe in the
// test prefix's system folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "common/deadline.h"
#include "common/no_short_names.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/threads.h"
#include "launch/java_discovery.h"
#include "platform/text.h"

namespace {

std::wstring wide(const std::string& s) { return platform::to_wide(s); }

std::wstring system_folder() {
    wchar_t buf[MAX_PATH] = {};
    GetSystemDirectoryW(buf, MAX_PATH);
    return buf;
}

std::string windows_path(const char* host_path) {
    std::string out = "Z:";
    for (const char* p = host_path; *p; ++p) out += *p == '/' ? '\\' : *p;
    return out;
}

// Puts the stand-in where.exe into the system folder (once: later runs
// find it there; without its switches it finds nothing, as Wine's does).
// Wine prefers its own built-in programs in the system folder; the
// prefix's override makes it run the file (Windows has no such key).
bool install_fake_where() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
        const wchar_t native[] = L"native";
        RegSetValueExW(key, L"where.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(native), sizeof(native));
        RegCloseKey(key);
    }
    const std::string fake = testenv::read_file(windows_path(TAVRO_FAKE_WHERE));
    if (fake.empty()) return false;
    const std::wstring target = system_folder() + L"\\where.exe";
    const std::string target_a = platform::from_wide(target);
    if (testenv::read_file(target_a) == fake) return true;
    const std::wstring temp = target + L".tavro" + std::to_wstring(GetCurrentProcessId());
    if (!testenv::write_file(platform::from_wide(temp), fake)) return false;
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) DeleteFileW(temp.c_str());
    return testenv::read_file(target_a) == fake;
}

void set_env(const wchar_t* name, const std::string& value) {
    SetEnvironmentVariableW(name, value.empty() ? nullptr : wide(value).c_str());
}

// A runtime folder with bin\java.exe and bin\javaw.exe.
std::string make_runtime(const std::string& root, const std::string& name) {
    const std::string bin = root + "\\" + name + "\\bin";
    EXPECT_TRUE(testenv::write_file(bin + "\\java.exe", "MZ"));
    EXPECT_TRUE(testenv::write_file(bin + "\\javaw.exe", "MZ"));
    return bin;
}

class WhereOutput : public ::testing::Test {
protected:
    void SetUp() override { root_ = testenv::temp_folder("java"); }
    std::string root_;
};

TEST_F(WhereOutput, KeepsExistingJavawBesideEveryAbsoluteLineInOrder) {
    const std::string a = make_runtime(root_, "a"), b = make_runtime(root_, "b");
    const std::string missing1 = root_ + "\\gone1\\bin", missing2 = root_ + "\\gone2\\bin";
    const std::string out = a + "\\java.exe\r\n" + missing1 + "\\java.exe\r\n" + missing2 + "\\java.exe\r\n" + b +
                            "\\java.exe\r\n";
    EXPECT_EQ(launch::java_paths_from_where_output(out),
              (std::vector<std::string>{a + "\\javaw.exe", b + "\\javaw.exe"}));
    // One line without CR LF, and an empty line between two.
    EXPECT_EQ(launch::java_paths_from_where_output(b + "\\java.exe"), (std::vector<std::string>{b + "\\javaw.exe"}));
    EXPECT_EQ(launch::java_paths_from_where_output(a + "\\java.exe\r\n\r\n" + b + "\\java.exe"),
              (std::vector<std::string>{a + "\\javaw.exe", b + "\\javaw.exe"}));
    EXPECT_TRUE(launch::java_paths_from_where_output("").empty());
    EXPECT_TRUE(launch::java_paths_from_where_output("INFO: Could not find files for the given pattern(s).\r\n")
                    .empty());
}

TEST_F(WhereOutput, IgnoresRelativeLinesEvenWhenTheCurrentFolderHasJavaw) {
    make_runtime(root_, "cwd");
    wchar_t old_cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old_cwd);
    ASSERT_TRUE(SetCurrentDirectoryW(wide(root_ + "\\cwd\\bin").c_str()));
    ASSERT_TRUE(testenv::write_file(root_ + "\\cwd\\javaw.exe", "MZ"));
    auto got = launch::java_paths_from_where_output("java.exe\r\nbin\\java.exe\r\n..\\bin\\java.exe\r\n");
    SetCurrentDirectoryW(old_cwd);
    EXPECT_TRUE(got.empty());
}

// A Java whose path code page 936 lacks a character of (under a Windows
// user named Łukasz): where.exe prints it in the console's code page, which
// the search sets to UTF-8; the launcher reaches it through its short name,
// and where the volume keeps none, it names it as refused.
TEST_F(WhereOutput, AJavaOutsideTheCodePageGoesThroughItsShortNameOrIsRefused) {
    const std::wstring bin = wide(root_) + L"\\\u0141ukasz\\jdk\\bin";
    ASSERT_TRUE(testenv::write_wide_file(bin + L"\\java.exe", "MZ"));
    ASSERT_TRUE(testenv::write_wide_file(bin + L"\\javaw.exe", "MZ"));
    const std::string output = platform::from_wide(bin + L"\\java.exe\r\n", 65001);
    std::vector<std::string> unheld;
    const std::vector<std::string> paths = launch::java_paths_from_where_output(output, &unheld);
    ASSERT_EQ(paths.size(), 1u) << "the Java was not found";
    EXPECT_EQ(paths[0].find('?'), std::string::npos) << paths[0];
    EXPECT_EQ(testenv::read_file(paths[0]), "MZ") << paths[0] << " is not the javaw.exe";
    EXPECT_TRUE(unheld.empty());

    testenv::NoShortNames none;
    EXPECT_TRUE(launch::java_paths_from_where_output(output, &unheld).empty());
    EXPECT_EQ(unheld, std::vector<std::string>{platform::shown_in_code_page(bin + L"\\javaw.exe")});
}

TEST(NextJavaPath, StepsThroughThePathsAndWraps) {
    const std::vector<std::string> abc = {"A", "B", "C"};
    EXPECT_EQ(launch::next_java_path(abc, "A"), "B");
    EXPECT_EQ(launch::next_java_path(abc, "B"), "C");
    EXPECT_EQ(launch::next_java_path(abc, "C"), "A");
    EXPECT_EQ(launch::next_java_path(abc, "D"), "A");
    EXPECT_EQ(launch::next_java_path(abc, "b"), "A");  // byte for byte
    EXPECT_EQ(launch::next_java_path(abc, ""), "A");
    EXPECT_EQ(launch::next_java_path({"only"}, "only"), "only");
    EXPECT_EQ(launch::next_java_path({}, "A"), "");
}

class FakeWhere : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_fake_where()) << "could not put the stand-in where.exe into the system folder";
        root_ = testenv::temp_folder("where");
        output_file_ = root_ + "\\output.txt";
        log_file_ = root_ + "\\log.txt";
        set_env(L"TAVRO_FAKE_WHERE_OUTPUT", output_file_);
        set_env(L"TAVRO_FAKE_WHERE_LOG", log_file_);
        GetCurrentDirectoryW(MAX_PATH, old_cwd_);
    }
    void TearDown() override {
        SetCurrentDirectoryW(old_cwd_);
        set_env(L"TAVRO_FAKE_WHERE_OUTPUT", "");
        set_env(L"TAVRO_FAKE_WHERE_LOG", "");
        set_env(L"TAVRO_FAKE_WHERE_SLEEP", "");
        set_env(L"TAVRO_FAKE_WHERE_PID", "");
    }
    void where_prints(const std::string& bytes) { ASSERT_TRUE(testenv::write_file(output_file_, bytes)); }

    std::string root_, output_file_, log_file_;
    wchar_t old_cwd_[MAX_PATH] = {};
};

TEST_F(FakeWhere, FindsTheHitsInOrderAndRunsInTheSystemFolder) {
    const std::string a = make_runtime(root_, "A"), b = make_runtime(root_, "B"), c = make_runtime(root_, "C");
    where_prints(a + "\\java.exe\r\n" + root_ + "\\gone\\bin\\java.exe\r\n" + b + "\\java.exe\r\n" + c +
                 "\\java.exe\r\n");
    std::vector<std::string> paths = {"stale"};
    EXPECT_EQ(launch::find_java_paths(paths), 3);
    EXPECT_EQ(paths, (std::vector<std::string>{a + "\\javaw.exe", b + "\\javaw.exe", c + "\\javaw.exe"}));

    // The stand-in ran once, with the system folder as its current folder.
    const std::string log = testenv::read_file(log_file_);
    const std::string sys = platform::from_wide(system_folder(), 65001);
    EXPECT_EQ(log.rfind(sys + "\t", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(FakeWhere, AutofillCyclesThroughThePathsFound) {
    const std::string a = make_runtime(root_, "A"), b = make_runtime(root_, "B"), c = make_runtime(root_, "C");
    where_prints(a + "\\java.exe\r\n" + b + "\\java.exe\r\n" + c + "\\java.exe\r\n");
    const std::string pa = a + "\\javaw.exe", pb = b + "\\javaw.exe", pc = c + "\\javaw.exe";
    std::string box = "D:\\somewhere\\javaw.exe";
    launch::JavaPathField field{[&] { return box; }, [&](const std::string& t) { box = t; }, {}};
    const std::string expected[] = {pa, pb, pc, pa};
    for (const auto& want : expected) {
        launch::cycle_java_path(field);
        EXPECT_EQ(box, want);
    }
    box = pb;
    launch::cycle_java_path(field);
    EXPECT_EQ(box, pc);
}

TEST_F(FakeWhere, AutofillWithNothingFoundLeavesTheBoxAlone) {
    where_prints("INFO: Could not find files for the given pattern(s).\r\n");
    std::string box = "C:\\Java\\bin\\javaw.exe";
    int writes = 0;
    launch::JavaPathField field{[&] { return box; }, [&](const std::string& t) {
                                    box = t;
                                    ++writes;
                                },
                                {}};
    launch::cycle_java_path(field);
    EXPECT_EQ(box, "C:\\Java\\bin\\javaw.exe");
    EXPECT_EQ(writes, 0);
}

TEST_F(FakeWhere, AWhereBatPlantedInTheCurrentFolderIsNotRun) {
    const std::string a = make_runtime(root_, "A");
    where_prints(a + "\\java.exe\r\n");
    // The game folder is the launcher's current folder during a launch.
    const std::string game = testenv::temp_folder("game");
    const std::string evil = make_runtime(game, "evil");
    const std::string marker = game + "\\planted-ran.txt";
    ASSERT_TRUE(testenv::write_file(game + "\\where.bat",
                                    "@echo off\r\necho ran> \"" + marker + "\"\r\necho " + evil + "\\java.exe\r\n"));
    ASSERT_TRUE(testenv::write_file(game + "\\where.cmd",
                                    "@echo off\r\necho ran> \"" + marker + "\"\r\necho " + evil + "\\java.exe\r\n"));
    ASSERT_TRUE(SetCurrentDirectoryW(wide(game).c_str()));

    std::vector<std::string> paths;
    EXPECT_EQ(launch::find_java_paths(paths), 1);
    EXPECT_EQ(paths, (std::vector<std::string>{a + "\\javaw.exe"}));
    EXPECT_EQ(GetFileAttributesW(wide(marker).c_str()), INVALID_FILE_ATTRIBUTES) << "the planted where.bat ran";
}

// The limit is the behaviour here; it and the room past it scale with this
// machine (common/deadline.h): the same command, not hanging, is timed
// first and last.
TEST_F(FakeWhere, ACommandThatHangsIsEndedAfterTheTimeLimit) {
    const std::string a = make_runtime(root_, "A");
    where_prints(a + "\\java.exe\r\n");
    std::string quick_out;
    const auto quick = [&] { quick_out = launch::run_console_command("where java", 300000); };
    const double before = deadline::time_ms(quick);
    ASSERT_EQ(quick_out, a + "\\java.exe\r\n");
    // Long enough for Wine to start the interpreter and where.exe, four
    // times what that took just now, and at least 8 s.
    const int limit = std::max(8000, static_cast<int>(4 * before));
    set_env(L"TAVRO_FAKE_WHERE_SLEEP", "600000");  // far beyond any limit here
    std::string out;
    const double took = deadline::time_ms([&] { out = launch::run_console_command("where java", limit); });
    set_env(L"TAVRO_FAKE_WHERE_SLEEP", "");
    const double margin = deadline::margin_ms(before, deadline::time_ms(quick));
    EXPECT_EQ(out, a + "\\java.exe\r\n");  // what it wrote before the limit
    EXPECT_LT(took, limit + margin) << "a limit of " << limit << " ms and a margin of " << margin << " ms";
}

// The start-up search runs on a worker, and the launcher's teardown asks it
// to stop before the objects it uses go. It must end then, not when where.exe
// or the command's time limit ends, take where.exe with it and report
// nothing: a stopped search's result is thrown away.
TEST_F(FakeWhere, ASearchOnAWorkerEndsWhenAskedToStop) {
    const std::string a = make_runtime(root_, "A");
    where_prints(a + "\\java.exe\r\n");
    const std::string pid_file = root_ + "\\where.pid";
    set_env(L"TAVRO_FAKE_WHERE_PID", pid_file);
    set_env(L"TAVRO_FAKE_WHERE_SLEEP", "600000");

    std::vector<std::string> paths = {"stale"};
    int32_t found = -1;
    util::WorkerJob search;
    ASSERT_TRUE(search.start([&] { found = launch::find_java_paths(paths); }));
    std::string pid;
    (void)waits::until_unpumped_every(50, "where.exe to write its process id", [&] {
        pid = testenv::read_file(pid_file);
        return !pid.empty() || !search.busy();
    });
    ASSERT_FALSE(pid.empty()) << "where.exe never wrote its process id (search still running: " << search.busy()
                              << ")";
    HANDLE where = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
    ASSERT_NE(where, nullptr) << "where.exe " << pid << " already gone before the stop";

    ASSERT_TRUE(search.stop(60000)) << "the search did not end when asked to stop";
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(paths.empty());
    // Far below the stand-in's ten minutes: it ends because it was ended.
    EXPECT_EQ(WaitForSingleObject(where, 30000), WAIT_OBJECT_0) << "where.exe still running after the stop";
    CloseHandle(where);
}

// The stand-in prints as where.exe does, in the console's code page: the
// search's chcp 65001 gives every character of the path.
TEST_F(FakeWhere, AJavaUnderAFolderOutsideTheCodePageIsFound) {
    const std::wstring bin = wide(root_) + L"\\\u0141ukasz\\bin";
    ASSERT_TRUE(testenv::write_wide_file(bin + L"\\java.exe", "MZ"));
    ASSERT_TRUE(testenv::write_wide_file(bin + L"\\javaw.exe", "MZ"));
    where_prints(platform::from_wide(bin + L"\\java.exe\r\n", 65001));
    set_env(L"TAVRO_FAKE_WHERE_TEXT", "1");
    std::vector<std::string> paths, unheld;
    EXPECT_EQ(launch::find_java_paths(paths, &unheld), 1);
    set_env(L"TAVRO_FAKE_WHERE_TEXT", "");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].find('?'), std::string::npos) << paths[0];
    EXPECT_EQ(testenv::read_file(paths[0]), "MZ");
    EXPECT_TRUE(unheld.empty());
}

TEST(ConsoleCommand, ReturnsStandardOutputAndErrorTogether) {
    const std::string out = launch::run_console_command("echo one& echo two 1>&2");
    EXPECT_NE(out.find("one"), std::string::npos) << out;
    EXPECT_NE(out.find("two"), std::string::npos) << out;
}

}  // namespace
