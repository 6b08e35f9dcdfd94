#include "core/util/rotating_log.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "common/test_env.h"
#include "core/util/text.h"
#include "platform/text.h"

using util::RotatingLog;

namespace {

// A clock the test moves by hand. Local time is UTC+8 whatever the zone
// the tests run in, so names and records can be checked exactly.
class TestClock : public util::LogClock {
public:
    mutable std::atomic<int64_t> seconds{0};
    std::atomic<int64_t> ticks{0};  // 100 ns units

    int64_t now() const override { return seconds; }
    int64_t system_time() const override { return ticks; }
    util::LocalTime local_time(int64_t s) const override {
        uint64_t units = static_cast<uint64_t>((s + 8 * 3600) * 10000000 + 116444736000000000LL);
        FILETIME ft{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
        SYSTEMTIME st{};
        FileTimeToSystemTime(&ft, &st);
        return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
    }

    // Sets the clock to a local (UTC+8) date and time.
    void set_local(int y, int mo, int d, int h, int mi, int s) {
        seconds = utc_seconds(y, mo, d, h, mi, s) - 8 * 3600;
    }
    static int64_t utc_seconds(int y, int mo, int d, int h, int mi, int s) {
        SYSTEMTIME st{static_cast<WORD>(y), static_cast<WORD>(mo), 0, static_cast<WORD>(d),
                      static_cast<WORD>(h), static_cast<WORD>(mi), static_cast<WORD>(s), 0};
        FILETIME ft{};
        SystemTimeToFileTime(&st, &ft);
        int64_t units = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
        return (units - 116444736000000000LL) / 10000000;
    }
};

std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> out;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(platform::to_wide(dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.insert(platform::from_wide(fd.cFileName));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return out;
}

struct Fixture {
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::string dir = testenv::temp_folder("log");
    Fixture() { clock->set_local(2020, 3, 6, 14, 30, 15); }
};

}  // namespace

TEST(RotatingLog, NamesTheFileAfterItsStartAndWritesExactRecords) {
    Fixture f;
    f.clock->ticks = 5000000000LL;
    RotatingLog log(f.clock);
    f.clock->ticks += 123400000;  // 12.34 s later
    EXPECT_FALSE(log.open(f.dir + "\\Log\\", "run", "log"));  // no folder yet
    CreateDirectoryW(platform::to_wide(f.dir + "\\Log").c_str(), nullptr);
    ASSERT_TRUE(log.open(f.dir + "\\Log\\", "run", "log"));
    // The folder is joined as given, so its own trailing backslash doubles.
    EXPECT_EQ(log.current_path(), f.dir + "\\Log\\\\run.20200306143015.log");
    EXPECT_TRUE(log.write(4, "abc"));
    EXPECT_TRUE(log.write(2, "line\r\n"));
    EXPECT_EQ(files_in(f.dir + "\\Log"), std::set<std::string>{"run.20200306143015.log"});
    EXPECT_EQ(testenv::read_file(f.dir + "\\Log\\run.20200306143015.log"),
              "2020/03/06-14:30:15.000123 信息(INFO) abc"
              "2020/03/06-14:30:15.000123 调试(DEBUG) line\r\n");
}

TEST(RotatingLog, LevelPicksTheNameByItsHighestBit) {
    Fixture f;
    RotatingLog log(f.clock);
    ASSERT_TRUE(log.open(f.dir, "levels", "log"));
    struct Case {
        int level;
        const char* name;  // nullptr: nothing written
    };
    const Case cases[] = {{1, "跟踪(TRACE)"},  {2, "调试(DEBUG)"},  {3, "调试(DEBUG)"}, {4, "信息(INFO)"},
                          {5, "信息(INFO)"},   {7, "信息(INFO)"},   {8, "警告(WARN)"},  {15, "警告(WARN)"},
                          {16, "错误(ERROR)"}, {31, "错误(ERROR)"}, {32, "严重(FATAL)"}, {63, "严重(FATAL)"},
                          {0, nullptr},        {-1, nullptr},       {-2147483647 - 1, nullptr},
                          {64, nullptr},       {1000, nullptr}};
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(log.write(c.level, "x\n"), c.name != nullptr);
        if (c.name) expected += std::string("2020/03/06-14:30:15.000000 ") + c.name + " x\n";
    }
    EXPECT_EQ(testenv::read_file(log.current_path()), expected);
}

TEST(RotatingLog, PercentSignsInNamesAreOrdinaryCharacters) {
    Fixture f;
    RotatingLog log(f.clock);
    ASSERT_TRUE(log.open(f.dir, "100%s%d%n%%", "%x"));
    EXPECT_TRUE(log.write(8, "%s%n%d"));
    EXPECT_EQ(files_in(f.dir), std::set<std::string>{"100%s%d%n%%.20200306143015.%x"});
    EXPECT_EQ(testenv::read_file(f.dir + "\\100%s%d%n%%.20200306143015.%x"),
              "2020/03/06-14:30:15.000000 警告(WARN) %s%n%d");
}

TEST(RotatingLog, NeverOpenedOrClosedWritesNothing) {
    Fixture f;
    RotatingLog log(f.clock);
    EXPECT_FALSE(log.write(4, "lost"));
    EXPECT_EQ(log.current_path(), "");
    ASSERT_TRUE(log.open(f.dir, "c", "log"));
    log.close();
    EXPECT_FALSE(log.write(4, "lost"));
    log.rotate(f.clock->seconds + 86400 * 3);  // a closed logger does not come back by rotating
    EXPECT_FALSE(log.is_open());
    EXPECT_EQ(testenv::read_file(log.current_path()), "");
}

TEST(RotatingLog, SecondOpenKeepsTheFirstFileAndSettings) {
    Fixture f;
    RotatingLog log(f.clock);
    ASSERT_TRUE(log.open(f.dir, "first", "log", 86400, 1000));
    std::string first = log.current_path();
    f.clock->seconds += 60;
    EXPECT_TRUE(log.open(f.dir, "second", "txt", 10, 999999));
    EXPECT_EQ(log.current_path(), first);
    // Still the first size limit: 1000 bytes make the next write rotate.
    ASSERT_TRUE(log.write(4, std::string(1000, 'a')));
    f.clock->seconds += 1;
    ASSERT_TRUE(log.write(4, "b"));
    EXPECT_NE(log.current_path(), first);
    EXPECT_EQ(files_in(f.dir), (std::set<std::string>{"first.20200306143015.log", "first.20200306143116.log"}));
}

TEST(RotatingLog, RotatesBySize) {
    Fixture f;
    RotatingLog log(f.clock);
    ASSERT_TRUE(log.open(f.dir, "s", "log", 0, 1000));
    std::string record_text(100, 'r');  // 100 + 38 bytes a record
    int written = 0;
    while (testenv::read_file(log.current_path()).size() < 1000) {
        ASSERT_TRUE(log.write(4, record_text));
        ++written;
    }
    EXPECT_EQ(written, 8);  // 7 records are 966 bytes, the 8th passes 1000
    f.clock->seconds += 5;
    ASSERT_TRUE(log.write(4, "next"));
    EXPECT_EQ(log.current_path(), f.dir + "\\s.20200306143020.log");
    EXPECT_EQ(testenv::read_file(log.current_path()), "2020/03/06-14:30:20.000000 信息(INFO) next");
    EXPECT_EQ(files_in(f.dir), (std::set<std::string>{"s.20200306143015.log", "s.20200306143020.log"}));
}

// Within the same second the new name is the old one: writing goes on in
// the same file, which is never deleted, even with delete-previous set.
TEST(RotatingLog, SizeRotationWithinTheSameSecondKeepsTheFile) {
    Fixture f;
    RotatingLog log(f.clock);
    log.set_delete_previous(true);
    ASSERT_TRUE(log.open(f.dir, "same", "log", 0, 50));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(log.write(4, "0123456789012345678901234567890123456789\n"));
    EXPECT_EQ(files_in(f.dir), std::set<std::string>{"same.20200306143015.log"});
    EXPECT_EQ(testenv::read_file(log.current_path()).size(), 5u * (38 + 41));
}

TEST(RotatingLog, RotatesAtMidnightUtcOnceAndDeletesThePreviousWhenAsked) {
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        Fixture f;
        RotatingLog log(f.clock);
        log.set_delete_previous(remove);
        f.clock->seconds = TestClock::utc_seconds(2020, 3, 6, 23, 59, 59);
        ASSERT_TRUE(log.open(f.dir, "day", "log"));
        ASSERT_TRUE(log.write(4, "before\n"));
        f.clock->seconds += 1;  // 00:00:00 UTC, 08:00 local
        ASSERT_TRUE(log.write(4, "after\n"));
        f.clock->seconds += 1;
        ASSERT_TRUE(log.write(4, "a second later\n"));
        f.clock->seconds += 86398;  // 23:59:59 the same UTC day
        ASSERT_TRUE(log.write(4, "end of day\n"));
        std::set<std::string> expected = {"day.20200307080000.log"};
        if (!remove) expected.insert("day.20200307075959.log");
        EXPECT_EQ(files_in(f.dir), expected);
        EXPECT_EQ(testenv::read_file(f.dir + "\\day.20200307080000.log"),
                  "2020/03/07-08:00:00.000000 信息(INFO) after\n"
                  "2020/03/07-08:00:01.000000 信息(INFO) a second later\n"
                  "2020/03/08-07:59:59.000000 信息(INFO) end of day\n");
    }
}

// Past 2038 the times no longer fit 32 bits.
TEST(RotatingLog, TimesPast2038) {
    Fixture f;
    f.clock->set_local(2040, 1, 2, 3, 4, 5);
    RotatingLog log(f.clock);
    ASSERT_TRUE(log.open(f.dir, "future", "log", 3600));
    f.clock->ticks = 36000000000LL * 100;  // 100 hours in tenths: 3600000
    ASSERT_TRUE(log.write(16, "x"));
    f.clock->seconds += 3600;
    ASSERT_TRUE(log.write(16, "y"));
    EXPECT_EQ(files_in(f.dir), (std::set<std::string>{"future.20400102030405.log", "future.20400102040405.log"}));
    EXPECT_EQ(testenv::read_file(f.dir + "\\future.20400102030405.log"), "2040/01/02-03:04:05.3600000 错误(ERROR) x");
}

TEST(RotatingLog, PathsAtTheSystemLimitCannotBeOpened) {
    Fixture f;
    RotatingLog log(f.clock);
    // folder + "\" + name + ".20200306143015." + "log" = 259 bytes fits; 260 does not.
    size_t fixed = f.dir.size() + 1 + 16 + 3;
    ASSERT_LT(fixed, 200u);
    EXPECT_FALSE(log.open(f.dir, std::string(260 - fixed, 'n'), "log"));
    EXPECT_TRUE(log.open(f.dir, std::string(259 - fixed, 'n'), "log"));
}

// The real clock, two threads: every record whole and in its thread's order.
TEST(RotatingLog, TwoThreadsWriteWholeLines) {
    std::string dir = testenv::temp_folder("log");
    RotatingLog log;
    ASSERT_TRUE(log.open(dir, "threads", "log"));
    auto writer = [&log](char who) {
        for (int i = 0; i < 10000; ++i) {
            std::string text = std::string(1, who) + " " + std::to_string(i) + " " + std::string(40, who) + "\n";
            ASSERT_TRUE(log.write(4, text));
        }
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    std::string all = testenv::read_file(log.current_path());
    auto lines = util::split_text(all, "\n");
    ASSERT_EQ(lines.back(), "");
    lines.pop_back();
    ASSERT_EQ(lines.size(), 20000u);
    int next[2] = {0, 0};
    for (const std::string& line : lines) {
        // "YYYY/MM/DD-hh:mm:ss.EEEEEE 信息(INFO) w n wwww..."
        size_t text_at = line.find("信息(INFO) ");
        ASSERT_EQ(text_at, 27u) << line;
        std::string text = line.substr(text_at + std::string("信息(INFO) ").size());
        ASSERT_TRUE(text[0] == 'a' || text[0] == 'b') << line;
        int who = text[0] - 'a';
        ASSERT_EQ(text, std::string(1, text[0]) + " " + std::to_string(next[who]) + " " + std::string(40, text[0]));
        ++next[who];
    }
    EXPECT_EQ(next[0], 10000);
    EXPECT_EQ(next[1], 10000);
}

namespace {

constexpr char kWorkerVariable[] = "TAVRO_LOG_WORKER";
constexpr int kWorkers = 6;
constexpr int kRecordsPerWorker = 2000;
constexpr int kSizedRecordsPerWorker = 300;

// Starts every second one second later than the call before, from
// 2020-03-06 14:30:15 (UTC+8); the same for every worker.
class SteppingClock : public TestClock {
public:
    SteppingClock() { set_local(2020, 3, 6, 14, 30, 15); }
    int64_t now() const override { return seconds.fetch_add(1); }
};

// Starts `count` workers of this test program running `test`, each with
// the worker variable set to `job(worker)`; waits for them all.
void run_workers(int count, const char* test, const std::function<std::string(int)>& job) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::vector<HANDLE> workers;
    for (int who = 0; who < count; ++who) {
        SetEnvironmentVariableW(platform::to_wide(kWorkerVariable).c_str(), platform::to_wide(job(who)).c_str());
        std::wstring line =
            L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + platform::to_wide(test);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;  // no stream of ours: the output pipe stays CTest's alone
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            << "the worker process did not start, error " << GetLastError();
        CloseHandle(pi.hThread);
        workers.push_back(pi.hProcess);
    }
    SetEnvironmentVariableW(platform::to_wide(kWorkerVariable).c_str(), nullptr);
    for (HANDLE h : workers) {
        EXPECT_EQ(WaitForSingleObject(h, 90000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(h, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(h);
    }
}

// The text of one record: its writer, its number and a body whose length
// varies (up to about 600 bytes, so some records span Wine's write pieces).
std::string worker_text(int who, int n) {
    std::string text = "w";
    text += std::to_string(who);
    text += " r";
    text += std::to_string(n);
    text += ' ';
    text.append(static_cast<size_t>(20 + (n * 7919 + who * 104729) % 580), static_cast<char>('a' + who));
    text += " end\n";
    return text;
}

}  // namespace

// The half run by each worker process of the next test; on its own (no
// worker variable set) it has nothing to do. Disabled: not a test of its
// own, and so never listed or run as one.
TEST(RotatingLogWorker, DISABLED_AppendsWhenStartedAsAWorkerProcess) {
    char value[1024] = {};
    if (GetEnvironmentVariableA(kWorkerVariable, value, sizeof value) == 0) {
        GTEST_SKIP() << "runs only as a worker process of RotatingLog.SeveralProcessesLoseAndTearNoRecord";
    }
    // "<folder>|<worker>" or "<folder>|<worker>|<size limit>".
    std::string job(value);
    size_t bar = job.find('|');
    ASSERT_NE(bar, std::string::npos);
    const std::string folder = job.substr(0, bar);
    job.erase(0, bar + 1);
    const int who = std::stoi(job);
    const size_t limit_at = job.find('|');
    if (limit_at == std::string::npos) {
        // One fixed clock for every worker, so all open the same file.
        auto clock = std::make_shared<TestClock>();
        clock->set_local(2020, 3, 6, 14, 30, 15);
        RotatingLog log(clock);
        ASSERT_TRUE(log.open(folder, "shared", "log"));
        for (int n = 0; n < kRecordsPerWorker; ++n) ASSERT_TRUE(log.write(4, worker_text(who, n)));
        return;
    }
    // A clock that moves a second per write, so every rotation has a new name.
    auto clock = std::make_shared<SteppingClock>();
    RotatingLog log(clock);
    ASSERT_TRUE(log.open(folder, "sized", "log", 0, std::stoll(job.substr(limit_at + 1))));
    for (int n = 0; n < kSizedRecordsPerWorker; ++n) ASSERT_TRUE(log.write(4, worker_text(who, n)));
}

// A second launcher, or a helper of the game, may write the same log file:
// several processes append at once, and every record arrives exactly once,
// whole, in its writer's order.
TEST(RotatingLog, SeveralProcessesLoseAndTearNoRecord) {
    std::string dir = testenv::temp_folder("log");
    run_workers(kWorkers, "RotatingLogWorker.DISABLED_AppendsWhenStartedAsAWorkerProcess",
                [&dir](int who) { return dir + "|" + std::to_string(who); });
    ASSERT_EQ(files_in(dir), std::set<std::string>{"shared.20200306143015.log"});
    std::string all = testenv::read_file(dir + "\\shared.20200306143015.log");
    auto lines = util::split_text(all, "\n");
    ASSERT_EQ(lines.back(), "");
    lines.pop_back();
    EXPECT_EQ(lines.size(), static_cast<size_t>(kWorkers * kRecordsPerWorker));
    std::vector<int> next(kWorkers, 0);
    int torn = 0;
    for (const std::string& line : lines) {
        const std::string level = " 信息(INFO) ";
        size_t at = line.find(level);
        int who = -1;
        if (at == 26 && line.size() > at + level.size() + 1 && line[at + level.size()] == 'w') {
            who = line[at + level.size() + 1] - '0';
        }
        if (who < 0 || who >= kWorkers || line.compare(0, 20, "2020/03/06-14:30:15.") != 0 ||
            line.substr(at + level.size()) + "\n" != worker_text(who, next[who])) {
            ++torn;
            continue;
        }
        ++next[who];
    }
    EXPECT_EQ(torn, 0);
    for (int who = 0; who < kWorkers; ++who) EXPECT_EQ(next[who], kRecordsPerWorker) << "worker " << who;
}

// The size limit is about the file, whoever writes it: with several
// processes appending, each one rotates once the file (not its own share of
// it) is full, so no file grows past the limit by more than one record per
// writer, and no record is lost across the rotations.
TEST(RotatingLog, SeveralProcessesKeepTheSizeLimit) {
    constexpr int kSizedWorkers = 4;
    constexpr int64_t kLimit = 32 * 1024;
    std::string dir = testenv::temp_folder("log");
    run_workers(kSizedWorkers, "RotatingLogWorker.DISABLED_AppendsWhenStartedAsAWorkerProcess",
                [&dir](int who) { return dir + "|" + std::to_string(who) + "|" + std::to_string(kLimit); });
    std::map<std::string, int> seen;
    const std::set<std::string> files = files_in(dir);
    EXPECT_GT(files.size(), 3u);
    for (const std::string& name : files) {
        std::string all = testenv::read_file(dir + "\\" + name);
        // 700 bytes is more than any record of worker_text.
        EXPECT_LE(static_cast<int64_t>(all.size()), kLimit + kSizedWorkers * 700) << name;
        auto lines = util::split_text(all, "\n");
        lines.pop_back();
        for (const std::string& line : lines) {
            const std::string level = " 信息(INFO) ";
            size_t at = line.find(level);
            ASSERT_NE(at, std::string::npos) << line;
            ++seen[line.substr(at + level.size())];
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kSizedWorkers * kSizedRecordsPerWorker));
    for (int who = 0; who < kSizedWorkers; ++who) {
        for (int n = 0; n < kSizedRecordsPerWorker; ++n) {
            std::string text = worker_text(who, n);
            text.pop_back();
            EXPECT_EQ(seen[text], 1) << text;
        }
    }
}
