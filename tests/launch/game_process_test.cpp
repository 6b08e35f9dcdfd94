// The game process against the stand-in javaw.exe: pipes, readers, ids,
// the stop of blocked readers, and the log's secret filter.
#include "launch/game_process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/failing_allocation.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/process.h"
#include "core/util/threads.h"
#include "fakes/fake_javaw.h"
#include "launch/game_launch.h"
#include "platform/out_of_memory.h"
#include "platform/text.h"

namespace {

using launch::GameProcess;

// What the output routines received.
struct Received {
    std::mutex mutex;
    std::string out, err;
    std::vector<size_t> sizes;
    void clear() {
        std::lock_guard<std::mutex> g(mutex);
        out.clear();
        err.clear();
        sizes.clear();
    }
} received;

void on_out(const char* text) {
    std::lock_guard<std::mutex> g(received.mutex);
    received.out += text;
    received.sizes.push_back(strlen(text));
}
void on_err(const char* text) {
    std::lock_guard<std::mutex> g(received.mutex);
    received.err += text;
    received.sizes.push_back(strlen(text));
}

std::string quoted_fake() {
    std::string command = "\"";
    command += fakes::javaw_path();
    command += "\" -version";
    return command;
}

bool wait_for(HANDLE h, DWORD ms) { return h && WaitForSingleObject(h, ms) == WAIT_OBJECT_0; }

class GameProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        received.clear();
        launch::game_log_name.clear();
        launch::set_output_handlers(on_out, on_err);
        folder_ = testenv::temp_folder("gp");
    }
    void TearDown() override {
        process_.close_pipes();
        launch::set_output_handlers(nullptr, nullptr);
        if (launch::game_process == &process_) launch::game_process = nullptr;
    }
    // The launch's reader bodies read the global instance: lend it ours.
    void start_readers() {
        launch::game_process = &process_;
        launch::stdout_reader_thread = launch::start_reader_thread(launch::read_game_stdout_loop);
        launch::stderr_reader_thread = launch::start_reader_thread(launch::read_game_stderr_loop);
    }
    // Waits for both readers to end on their own (the pipes broke).
    bool readers_end(DWORD ms) {
        HANDLE both[2] = {launch::stdout_reader_thread, launch::stderr_reader_thread};
        return WaitForMultipleObjects(2, both, TRUE, ms) == WAIT_OBJECT_0;
    }

    fakes::Switches switches_;
    GameProcess process_;
    std::string folder_;
};

TEST_F(GameProcessTest, NothingRunsBeforeTheFirstStart) {
    EXPECT_EQ(process_.child_pid(), 0);
    EXPECT_FALSE(process_.is_alive());
    EXPECT_EQ(process_.find_top_window(), nullptr);
    EXPECT_EQ(process_.read_stdout(256), "");
    EXPECT_FALSE(process_.write_line("x"));
}

TEST_F(GameProcessTest, EveryByteArrivesInOrderInChunksOfAtMost256) {
    std::string record = folder_ + "\\record.bin";
    switches_.set("TAVRO_FAKE_RECORD", record);
    int32_t pid = process_.start_process(quoted_fake(), folder_, SW_SHOWNORMAL);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(process_.child_pid(), pid);
    start_readers();
    ASSERT_TRUE(readers_end(120000)) << "waited 120 s for the readers to end";
    ASSERT_TRUE(wait_for(process_.process_handle(), 60000)) << "waited 60 s for the game to end";

    EXPECT_EQ(received.out, fakes::expected_stdout());
    EXPECT_EQ(received.err, fakes::expected_stderr());
    size_t largest = 0;
    for (size_t s : received.sizes) largest = std::max(largest, s);
    EXPECT_LE(largest, 256u);
    // Each stream held bursts longer than one read.
    EXPECT_GT(received.sizes.size(), (fakes::expected_stdout().size() + fakes::expected_stderr().size()) / 256);

    EXPECT_FALSE(process_.is_alive());
    EXPECT_EQ(process_.child_pid(), pid);  // kept after the end

    fakes::Record r = fakes::parse_record(testenv::read_file(record));
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.pid, static_cast<unsigned long>(pid));
    EXPECT_EQ(r.working_folder, folder_);
    EXPECT_EQ(r.command_line, quoted_fake());
    // The launcher's own current folder follows the game's.
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    EXPECT_EQ(platform::from_wide(cwd), folder_);
}

TEST_F(GameProcessTest, ReadsReturnTheChunkWithoutAnyRoutine) {
    launch::set_output_handlers(nullptr, nullptr);
    ASSERT_GT(process_.start_process(quoted_fake(), folder_, SW_SHOWNORMAL), 0);
    std::string out, chunk;
    while (process_.read_next(launch::GAME_STDOUT, 256, &chunk)) out += chunk;
    EXPECT_EQ(out, fakes::expected_stdout());
    EXPECT_TRUE(received.out.empty());
    EXPECT_EQ(process_.read_stdout(256), "");  // the stream has ended
}

TEST_F(GameProcessTest, ReadStderrWithARoutineKeepsItForLaterReads) {
    launch::set_output_handlers(nullptr, nullptr);
    ASSERT_GT(process_.start_process(quoted_fake(), folder_, SW_SHOWNORMAL), 0);
    std::string first = process_.read_stderr(256, on_err);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(launch::stderr_routine.load(), &on_err);
    std::string rest, chunk;
    while (process_.read_next(launch::GAME_STDERR, 256, &chunk)) rest += chunk;
    EXPECT_EQ(first + rest, fakes::expected_stderr());
    EXPECT_EQ(received.err, fakes::expected_stderr());
}

TEST_F(GameProcessTest, AFailedCreationStartsNothing) {
    std::string missing = "\"" + folder_ + "\\no-such-java.exe\" -version";
    EXPECT_EQ(process_.start_process(missing, folder_, SW_SHOWNORMAL), 0);
    EXPECT_EQ(process_.child_pid(), 0);
    EXPECT_FALSE(process_.is_alive());
    EXPECT_EQ(process_.process_handle(), nullptr);
    EXPECT_EQ(process_.read_stdout(256), "");
}

TEST_F(GameProcessTest, TheLauncherKeepsOnlyItsOwnEndsAndNoneIsInheritable) {
    switches_.set("TAVRO_FAKE_QUIET", "1").set("TAVRO_FAKE_LINGER_MS", "3000");
    ASSERT_GT(process_.start_process(quoted_fake(), folder_, SW_SHOWNORMAL), 0);
    const launch::StdPipe& in = process_.pipe(2);
    const launch::StdPipe& out = process_.pipe(launch::GAME_STDOUT);
    const launch::StdPipe& err = process_.pipe(launch::GAME_STDERR);
    // The child's ends are closed here, so the reads end with the child.
    EXPECT_EQ(in.read.get(), nullptr);
    EXPECT_EQ(out.write.get(), nullptr);
    EXPECT_EQ(err.write.get(), nullptr);
    for (HANDLE h : {in.write.get(), out.read.get(), err.read.get()}) {
        DWORD flags = 0xFFFF;
        ASSERT_TRUE(GetHandleInformation(h, &flags));
        EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    }
    TerminateProcess(process_.process_handle(), 0);
}

TEST_F(GameProcessTest, WriteLineReachesTheChildsInput) {
    switches_.set("TAVRO_FAKE_QUIET", "1").set("TAVRO_FAKE_STDIN", "1");
    ASSERT_GT(process_.start_process(quoted_fake(), folder_, SW_SHOWNORMAL), 0);
    EXPECT_TRUE(process_.write_line("hello 世界"));
    std::string out, chunk;
    while (process_.read_next(launch::GAME_STDOUT, 256, &chunk)) out += chunk;
    EXPECT_EQ(out, "stdin: hello 世界\r\n");
}

TEST_F(GameProcessTest, StoppingEndsReadersThatAHelperProcessKeepsWaiting) {
    // The game ends at once, but a helper it started holds its output pipe
    // open until the test ends it: the readers stay blocked until they are
    // stopped.
    std::string record = folder_ + "\\record.bin";
    const std::string say_name = "TavroHelperSays" + std::to_string(GetCurrentProcessId());
    HANDLE say = CreateEventW(nullptr, TRUE, FALSE, platform::to_wide(say_name).c_str());
    ASSERT_NE(say, nullptr);
    switches_.set("TAVRO_FAKE_QUIET", "1")
        .set("TAVRO_FAKE_SPAWN_MS", "600000")
        .set("TAVRO_FAKE_RECORD", record)
        .set("TAVRO_FAKE_HELPER_SAY_EVENT", say_name);
    ASSERT_GT(process_.start_process(quoted_fake(), folder_, SW_SHOWNORMAL), 0);
    start_readers();
    ASSERT_TRUE(wait_for(process_.process_handle(), 60000)) << "waited 60 s for the game to end";
    EXPECT_FALSE(process_.is_alive());
    // The game has ended, but the helper (checked below) holds the pipes:
    // the readers are still in their reads, and hear what it writes now.
    // Held open until the helper has spoken: a helper still starting opens
    // it by its name.
    SetEvent(say);
    EXPECT_TRUE(waits::until_unpumped("the readers to pass on what the helper wrote after the game ended", [] {
        std::lock_guard<std::mutex> g(received.mutex);
        return received.out.find(fakes::helper_says()) != std::string::npos &&
               received.err.find(fakes::helper_says()) != std::string::npos;
    })) << "the readers ended with the game, not with its pipes";
    CloseHandle(say);
    EXPECT_FALSE(readers_end(0)) << "the readers ended with the game, not with its pipes";

    HANDLE out_reader = nullptr, err_reader = nullptr;
    DuplicateHandle(GetCurrentProcess(), launch::stdout_reader_thread, GetCurrentProcess(), &out_reader, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    DuplicateHandle(GetCurrentProcess(), launch::stderr_reader_thread, GetCurrentProcess(), &err_reader, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    process_.stop_readers();
    EXPECT_EQ(launch::stdout_reader_thread, nullptr);
    EXPECT_EQ(launch::stderr_reader_thread, nullptr);
    // Both returned from their thread routine, not ended from outside.
    DWORD code = 1234;
    EXPECT_TRUE(GetExitCodeThread(out_reader, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(GetExitCodeThread(err_reader, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(out_reader);
    CloseHandle(err_reader);

    // The helper still holds the pipe: the readers did not wait for it.
    fakes::Record r = fakes::parse_record(testenv::read_file(record));
    ASSERT_NE(r.spawned, 0u);
    HANDLE helper = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, r.spawned);
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(WaitForSingleObject(helper, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    TerminateProcess(helper, 0);
    CloseHandle(helper);
}

TEST_F(GameProcessTest, FindsTheChildsTopLevelWindow) {
    // Lives until the test ends it.
    switches_.set("TAVRO_FAKE_QUIET", "1").set("TAVRO_FAKE_WINDOW_MS", "200").set("TAVRO_FAKE_LINGER_MS", "300000");
    int32_t pid = process_.start_process(quoted_fake(), folder_, SW_SHOWNORMAL);
    ASSERT_GT(pid, 0);
    HWND found = nullptr;
    ASSERT_TRUE(waits::until_unpumped_every(50, "a top-level window of the child",
                                            [&] { return (found = process_.find_top_window()) != nullptr; }));
    // Visibility is not looked at, so any top-level window of the child
    // may come first (Wine gives each GUI thread a hidden IME window).
    DWORD owner = 0;
    GetWindowThreadProcessId(found, &owner);
    EXPECT_EQ(owner, static_cast<DWORD>(pid));
    EXPECT_EQ(GetAncestor(found, GA_ROOTOWNER), found);
    // The stand-in's own window shows up, visible, as a game's would.
    // It is made first and shown after: looked for among the child's shown
    // windows (another test program's stand-in has the same title).
    HWND shown = nullptr;
    ASSERT_TRUE(waits::until_unpumped_every(50, "the stand-in's window to show", [&] {
        return (shown = util::find_process_window(static_cast<uint32_t>(pid), fakes::kWindowTitle, {}, 0)) != nullptr;
    }));
    wchar_t window_class[64] = L"";
    GetClassNameW(shown, window_class, 64);
    EXPECT_STREQ(window_class, fakes::kWindowClass);
    EXPECT_TRUE(IsWindowVisible(shown));
    TerminateProcess(process_.process_handle(), 0);
}

TEST_F(GameProcessTest, AChildWithoutAWindowHasNone) {
    // Lives until the test ends it.
    const std::string record = folder_ + "\\record.bin";
    switches_.set("TAVRO_FAKE_QUIET", "1").set("TAVRO_FAKE_LINGER_MS", "300000").set("TAVRO_FAKE_RECORD", record);
    ASSERT_GT(process_.start_process(quoted_fake(), folder_, SW_SHOWNORMAL), 0);
    // Looked for once the child has done all it does before it idles (its
    // record is its last step) and waits for messages.
    ASSERT_TRUE(waits::until_unpumped("the child's record",
                                      [&] { return fakes::parse_record(testenv::read_file(record)).found; }));
    ASSERT_EQ(WaitForInputIdle(process_.process_handle(), waits::kPatienceMs), 0u)
        << "the child never came to wait for messages";
    EXPECT_TRUE(process_.is_alive());
    EXPECT_EQ(process_.find_top_window(), nullptr);
    TerminateProcess(process_.process_handle(), 0);
}

// The game-log window is handed what the log file holds: older versions
// print the access token, and neither may show it.
TEST_F(GameProcessTest, TheWindowGetsTheTokenMaskedAsTheLogFileHasIt) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    switches_.set("TAVRO_FAKE_ECHO_TOKEN", "1");
    // A stored token with a control character reaches the game without it,
    // and is masked as the game prints it.
    launch::set_log_secret(token.substr(0, 8) + "\x01" + token.substr(8));
    const std::string log_folder = folder_ + "\\Log";
    CreateDirectoryW(platform::to_wide(log_folder).c_str(), nullptr);
    util::RotatingLog* saved_logger = launch::game_logger;
    util::RotatingLog logger;
    launch::game_logger = &logger;
    launch::game_log_name = "run";
    logger.open(log_folder + "\\", "run", "log");
    ASSERT_GT(process_.start_process(quoted_fake() + " --accessToken " + token, folder_, SW_SHOWNORMAL), 0);
    start_readers();
    const bool ended = readers_end(waits::kPatienceMs);
    launch::game_log_name.clear();
    launch::set_log_secret("");
    logger.close();
    launch::game_logger = saved_logger;
    ASSERT_TRUE(ended) << "waiting for both readers to reach the end of their streams";

    const std::string masked = std::string("Session ID is token:") + launch::LogSecretFilter::kMask + "\r\n";
    EXPECT_EQ(received.out, fakes::expected_stdout() + masked);
    EXPECT_EQ(received.err, fakes::expected_stderr());
    size_t largest = 0;
    for (size_t s : received.sizes) largest = std::max(largest, s);
    EXPECT_LE(largest, 256u);
    // The file masks it the same way.
    std::string log;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(platform::to_wide(log_folder + "\\run.*.log").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "no log file";
    log = testenv::read_file(log_folder + "\\" + platform::from_wide(found.cFileName));
    FindClose(h);
    EXPECT_EQ(log.find(token), std::string::npos);
    EXPECT_NE(log.find(launch::LogSecretFilter::kMask), std::string::npos);
}

TEST(GameProcessTyping, PostsEachCharacterThenAZero) {
    GameProcess process;
    EXPECT_FALSE(process.type_into_window(nullptr, "abc"));
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(process.type_into_window(window, "a中{"));
    std::vector<WPARAM> chars;
    MSG m;
    while (PeekMessageW(&m, window, WM_CHAR, WM_CHAR, PM_REMOVE)) chars.push_back(m.wParam);
    EXPECT_EQ(chars, (std::vector<WPARAM>{L'a', 0x4E2D, L'{', 0}));
    DestroyWindow(window);
}

TEST(LogSecretFilter, MasksTheSecretHoweverTheStreamIsCut) {
    const std::string secret = "abcabd";
    const std::string stream = "xxabcabcabdyy abcab abcabd" "abcabd" "ab";
    const std::string masked = "xxabc********yy abcab ****************ab";
    for (size_t cut = 1; cut <= stream.size(); ++cut) {
        launch::LogSecretFilter f;
        f.reset(secret);
        std::string out;
        for (size_t at = 0; at < stream.size(); at += cut) out += f.feed(stream.substr(at, cut));
        out += f.flush();
        EXPECT_EQ(out, masked) << "pieces of " << cut;
    }
    launch::LogSecretFilter off;
    off.reset("");
    EXPECT_EQ(off.feed("abcabd"), "abcabd");
    EXPECT_EQ(off.flush(), "");
}

}  // namespace

namespace {

std::atomic<int> told_short{0};

}  // namespace

// A reader that runs out of memory loses that piece of output and the
// player is told (once, on the window thread: here, the test's), but the
// reader goes on: the game is never left blocked on a pipe nobody
// empties, what it writes after the piece arrives, and the reader ends
// with the stream.
TEST_F(GameProcessTest, AReaderThatRunsOutOfMemoryIsToldAndReadsOnToTheEnd) {
    const platform::OutOfMemoryNotice before = platform::set_out_of_memory_notice([] { ++told_short; });
    told_short = 0;
    ASSERT_GT(process_.start_process(quoted_fake(), folder_, SW_SHOWNORMAL), 0);
    start_readers();
    testenv::fail_next_allocation_on_thread(GetThreadId(launch::stdout_reader_thread));
    HANDLE both[2] = {launch::stdout_reader_thread, launch::stderr_reader_thread};
    ASSERT_TRUE(waits::until("the readers to end", [&] { return WaitForMultipleObjects(2, both, TRUE, 0) == WAIT_OBJECT_0; }));
    ASSERT_TRUE(wait_for(process_.process_handle(), 60000)) << "waited 60 s for the game to end";
    // The readers have ended: whatever they posted is dispatched behind this.
    EXPECT_TRUE(waits::posted_dispatched());
    platform::set_out_of_memory_notice(before);
    EXPECT_FALSE(testenv::allocation_failure_armed());
    EXPECT_EQ(told_short, 1);
    std::lock_guard<std::mutex> g(received.mutex);
    // A piece or two is lost; everything after them arrived.
    EXPECT_LT(received.out.size(), fakes::expected_stdout().size());
    EXPECT_EQ(received.out.substr(received.out.size() - fakes::stdout_part2().size()), fakes::stdout_part2());
    EXPECT_EQ(received.err, fakes::expected_stderr());
}
