// launch_game end to end: a version folder made by the test, the stand-in
// javaw.exe as the game, and what it recorded and printed.
#include "launch/game_launch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "fakes/fake_javaw.h"
#include "fakes/fixture_zip.h"
#include "launch/launch_command.h"
#include "platform/text.h"
#include "program/state.h"

namespace {

// The access token given to every launch. The success test checks that it never appears in the log
// file and that the echoed line shows it masked.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
// The uuid passed in every launch's options.
constexpr const char* kUuid = "fedcba9876543210fedcba9876543210";

// Everything the output routines were handed across a test. The two reader threads can call the
// routines at once, so each access takes the mutex. SetUp empties it before each test and before
// each failure case.
struct Received {
    std::mutex mutex;
    std::string out, err;
    // The longest single chunk one routine call delivered. The success test requires it to be at
    // most 256 bytes.
    size_t largest = 0;
} received;

// The standard-output routine appends the chunk and raises largest. strlen counts the chunk only
// up to its first NUL.
void on_out(const char* text) {
    std::lock_guard<std::mutex> g(received.mutex);
    received.out += text;
    received.largest = std::max(received.largest, strlen(text));
}
// The error-stream twin of on_out, under the same lock.
void on_err(const char* text) {
    std::lock_guard<std::mutex> g(received.mutex);
    received.err += text;
    received.largest = std::max(received.largest, strlen(text));
}

std::vector<std::string> split_windows_way(const std::string& command_line) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(platform::to_wide(command_line).c_str(), &argc);
    std::vector<std::string> out;
    for (int i = 0; argv && i < argc; ++i) out.push_back(platform::from_wide(argv[i]));
    if (argv) LocalFree(argv);
    return out;
}

// Names of the plain files directly inside folder, with directories (including . and ..) skipped.
// A folder that cannot be listed gives an empty list.
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(platform::to_wide(folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(platform::from_wide(found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return out;
}

// True for any existing path, file or folder.
bool exists(const std::string& path) {
    return GetFileAttributesW(platform::to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The records of a launch log: standard output at DEBUG, standard error
// (and the launch's banner) at INFO; empty when the log does not begin
// with a record.
const std::string kDebug = "调试(DEBUG)", kInfo = "信息(INFO)";
// One record: the level text captured from its header and everything up to the next header.
struct LogRecord {
    std::string level, text;
};
// A record's text runs from the end of its header to the next header or the log's end, so text
// holding line breaks stays in one record.
std::vector<LogRecord> log_records(const std::string& log) {
    // literal puts a backslash before each parenthesis in a level name, since $& re-inserts the
    // matched character. For example, "(DEBUG)" becomes "\(DEBUG\)" and matches literally instead
    // of forming a group.
    auto literal = [](std::string text) { return std::regex_replace(text, std::regex(R"([()])"), R"(\$&)"); };
    const std::regex header(R"(\d{4}/\d{2}/\d{2}-\d{2}:\d{2}:\d{2}\.\d{6} ()" + literal(kDebug) + "|" +
                            literal(kInfo) + ") ");
    std::vector<LogRecord> out;
    auto begin = std::sregex_iterator(log.begin(), log.end(), header);
    // With no header at all, or a first header not at byte 0, the log is not read as records and
    // the result is empty. The callers' assertions then fail.
    if (begin == std::sregex_iterator() || begin->position(0) != 0) return out;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        auto next = std::next(it);
        size_t start = it->position(0) + it->length(0);
        // Example: with a header of 40 bytes at 0 and the next at 100, the first record's text is
        // bytes 40 to 99, which is substr(40, 60).
        size_t end = next == std::sregex_iterator() ? log.size() : static_cast<size_t>(next->position(0));
        // Group 1 is the level alternative that matched.
        out.push_back({(*it)[1], log.substr(start, end - start)});
    }
    return out;
}

// Fixture for launch_game: each test gets a fresh temporary root with .minecraft under it and a
// 1.12.2 version installed there. Its members are public so the failure table's lambdas can call
// describe, gson and root_.
class GameLaunchTest : public ::testing::Test {
public:  // the failure table arranges through these
    // game_folder must be set before install_version, which writes below it. The handlers are
    // cleared so that routines set by an earlier test play no part.
    void SetUp() override {
        root_ = testenv::temp_folder("launch");
        program::game_folder = root_ + "\\.minecraft";
        {
            std::lock_guard<std::mutex> g(received.mutex);
            received.out.clear();
            received.err.clear();
            received.largest = 0;
        }
        launch::set_output_handlers(nullptr, nullptr);
        launch::init_game_process();
        install_version();
    }
    // A game still running is terminated before its state is released. The zero timeout only asks
    // whether it has ended.
    void TearDown() override {
        HANDLE game = launch::game_process_handle();
        if (game && WaitForSingleObject(game, 0) == WAIT_TIMEOUT) TerminateProcess(game, 0);
        launch::release_game_process();
        launch::set_output_handlers(nullptr, nullptr);
        // The failure test calls TearDown and SetUp itself between cases, so this must leave state
        // SetUp can start from again.
        launch::game_log_name.clear();  // a launch names its game's log; none before it
    }

    std::string game() const { return program::game_folder; }
    std::string version_folder() const { return game() + "\\versions\\1.12.2"; }
    std::string natives() const { return version_folder() + "\\1.12.2-natives"; }
    std::string gson() const { return game() + "\\libraries\\com\\google\\code\\gson\\gson\\2.8.0\\gson-2.8.0.jar"; }

    // Overwrites the version's description. Failure cases use it to replace the one
    // install_version wrote.
    void describe(const std::string& json) {
        ASSERT_TRUE(testenv::write_file(version_folder() + "\\1.12.2.json", json));
    }
    // Installs a version with a natives library (a zip holding lwjgl64.dll), gson and the client
    // jar. Each jar path is laid out from the library name's group, artifact and version, plus the
    // natives classifier for the first.
    void install_version() {
        describe(R"({"id":"1.12.2","mainClass":"net.minecraft.client.main.Main","assets":"1.12",
            "minecraftArguments":"--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type}",
            "libraries":[{"name":"org.lwjgl.lwjgl:lwjgl-platform:2.9.4","natives":{"windows":"natives-windows"}},
                         {"name":"com.google.code.gson:gson:2.8.0"}]})");
        ASSERT_TRUE(testenv::write_file(
            game() + "\\libraries\\org\\lwjgl\\lwjgl\\lwjgl-platform\\2.9.4\\lwjgl-platform-2.9.4-natives-windows.jar",
            fakes::zip_archive({{"lwjgl64.dll", "LWJGL64"}})));
        ASSERT_TRUE(testenv::write_file(gson(), "gson"));
        ASSERT_TRUE(testenv::write_file(version_folder() + "\\1.12.2.jar", "client"));
    }

    launch::LaunchOptions options() const {
        launch::LaunchOptions o;
        o.version = "1.12.2";
        o.java_path = fakes::javaw_path();
        o.player_name = "Steve";
        o.access_token = kToken;
        o.uuid = kUuid;
        o.max_heap = "1024";
        o.launcher_label = "Tavro Launcher";
        return o;
    }
    static std::string built_command(const launch::LaunchOptions& o) {
        const launch::LaunchCommandArgs& a = o;
        std::string line = "\"";
        line += o.java_path;
        line += "\" ";
        line += launch::build_launch_command(a);
        return line;
    }

    // Waits for the game and then for its readers to deliver everything.
    void wait_for_game_and_readers() {
        // Each wait is bounded at 120 s. A null reader handle, as after a launch without pipes, is
        // skipped.
        HANDLE game = launch::game_process_handle();
        ASSERT_NE(game, nullptr);
        ASSERT_EQ(WaitForSingleObject(game, 120000), WAIT_OBJECT_0) << "waited 120 s for the game to end";
        for (HANDLE reader : {launch::stdout_reader_thread, launch::stderr_reader_thread}) {
            if (!reader) continue;
            ASSERT_EQ(WaitForSingleObject(reader, 120000), WAIT_OBJECT_0) << "waited 120 s for a reader to end";
        }
    }

    // Starts the quiet stand-in with `o` and gives its record once it and
    // its readers are done.
    fakes::Record run_quiet(const launch::LaunchOptions& o) {
        std::string record = root_ + "\\record.bin";
        switches_.set("TAVRO_FAKE_RECORD", record).set("TAVRO_FAKE_QUIET", "1");
        // The message starts as "unchanged", so the empty-string check shows that a successful
        // launch_game wrote it. A positive result is the game's process id.
        std::string message = "unchanged";
        EXPECT_GT(launch::launch_game(o, message), 0);
        EXPECT_EQ(message, "");
        wait_for_game_and_readers();
        return fakes::parse_record(testenv::read_file(record));
    }

    std::string root_;
    fakes::Switches switches_;
};

// One row of the failure table: the step that breaks the launch, the code and message expected,
// and whether the natives folder and the Log folder exist afterwards. Those two flags show how far
// the launch got before it failed.
struct FailureCase {
    const char* what;
    std::function<void(GameLaunchTest&, launch::LaunchOptions&)> arrange;
    int32_t code;
    std::string message;
    bool natives_unpacked;
    bool log_folder_made;
};

// The table's rows fix an order. Java and argument failures come before natives are unpacked and
// the log folder is made. Builder errors and missing files come after both. A missing parent
// description comes after the log folder but before unpacking.
TEST_F(GameLaunchTest, EachFailureHasItsCodeMessageAndSideEffects) {
    // Copied into a std::string so it can fill the message member of the rows.
    const std::string merged = launch::kErrorMerged;
    const std::vector<FailureCase> cases = {
        {"no java", [](GameLaunchTest& t, launch::LaunchOptions& o) { o.java_path = t.root_ + "\\jre\\javaw.exe"; },
         launch::LAUNCH_NO_JAVA, "java不存在", false, false},
        {"java is a folder", [](GameLaunchTest& t, launch::LaunchOptions& o) { o.java_path = t.root_; },
         launch::LAUNCH_NO_JAVA, "java不存在", false, false},
        {"no game arguments",
         [](GameLaunchTest& t, launch::LaunchOptions&) {
             // A description with no minecraftArguments.
             t.describe(R"({"id":"1.12.2","mainClass":"M","libraries":[{"name":"org.lwjgl.lwjgl:lwjgl-platform:2.9.4","natives":{"windows":"natives-windows"}}]})");
         },
         launch::LAUNCH_NO_ARGUMENTS, "取minecraftArguments失败", false, false},
        {"empty name", [](GameLaunchTest&, launch::LaunchOptions& o) { o.player_name.clear(); },
         launch::LAUNCH_BUILD_FAILED, "name内没有名字", true, true},
        {"heap of 512", [](GameLaunchTest&, launch::LaunchOptions& o) { o.max_heap = "512"; },
         launch::LAUNCH_BUILD_FAILED, "你的内存填错了", true, true},
        {"merged description",
         [](GameLaunchTest& t, launch::LaunchOptions&) {
             // A description marked root with only minecraftArguments. The row expects the builder
             // to fail with kErrorMerged.
             t.describe(R"({"id":"1.12.2","root":true,"minecraftArguments":"--a b","libraries":[{"name":"org.lwjgl.lwjgl:lwjgl-platform:2.9.4","natives":{"windows":"natives-windows"}}]})");
         },
         launch::LAUNCH_BUILD_FAILED, merged, true, true},
        {"missing library", [](GameLaunchTest& t, launch::LaunchOptions&) { DeleteFileW(platform::to_wide(t.gson()).c_str()); },
         launch::LAUNCH_FILES_MISSING, "文件缺少", true, true},
        {"missing library before a builder error",
         [](GameLaunchTest& t, launch::LaunchOptions& o) {
             // Two faults at once. The row expects LAUNCH_FILES_MISSING, so the missing-file
             // result wins over the builder's empty-name error.
             DeleteFileW(platform::to_wide(t.gson()).c_str());
             o.player_name.clear();
         },
         launch::LAUNCH_FILES_MISSING, "文件缺少", true, true},
        {"missing client jar",
         [](GameLaunchTest& t, launch::LaunchOptions&) {
             DeleteFileW(platform::to_wide(t.version_folder() + "\\1.12.2.jar").c_str());
         },
         launch::LAUNCH_FILES_MISSING, "文件缺少", true, true},
        {"missing parent description",
         [](GameLaunchTest& t, launch::LaunchOptions& o) {
             // The child inherits from 1.12.1, which has no folder under versions.
             ASSERT_TRUE(testenv::write_file(t.game() + "\\versions\\child\\child.json",
                                             R"({"id":"child","inheritsFrom":"1.12.1","mainClass":"M","minecraftArguments":"--username ${auth_player_name}"})"));
             o.version = "child";
         },
         launch::LAUNCH_FILES_MISSING, "文件缺少", false, true},
    };
    // Each case starts from fresh state, because cases delete files, overwrite the description and
    // may leave natives or a log folder behind.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        launch::LaunchOptions o = options();
        // A log name and both routines are set, so a launch that got far enough would make pipes
        // and a log. The checks then show that no process or reader was started.
        o.log_name = "run";
        o.stdout_routine = on_out;
        o.stderr_routine = on_err;
        c.arrange(*this, o);
        std::string message = "unchanged";
        EXPECT_EQ(launch::launch_game(o, message), c.code);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(exists(natives() + "\\lwjgl64.dll"), c.natives_unpacked);
        EXPECT_EQ(exists(natives()), c.natives_unpacked);
        EXPECT_EQ(exists(game() + "\\Log"), c.log_folder_made);
        EXPECT_EQ(launch::game_process->child_pid(), 0);
        EXPECT_EQ(launch::stdout_reader_thread, nullptr);
    }
}

TEST_F(GameLaunchTest, AMissingLibraryWithSkippedIntegrityStillStarts) {
    DeleteFileW(platform::to_wide(gson()).c_str());
    launch::LaunchOptions o = options();
    o.skip_integrity = 1;
    o.stdout_routine = on_out;
    fakes::Record r = run_quiet(o);
    EXPECT_EQ(r.classpath_count, 2);  // the natives jar and the client jar
    EXPECT_TRUE(r.classpath_missing.empty());
}

TEST_F(GameLaunchTest, StartsTheGameAsBuiltAndDeliversEveryByte) {
    std::string record = root_ + "\\record.bin";
    switches_.set("TAVRO_FAKE_RECORD", record).set("TAVRO_FAKE_ECHO_TOKEN", "1").set("TAVRO_FAKE_EXIT", "3");
    launch::LaunchOptions o = options();
    o.log_name = "run";
    o.stdout_routine = on_out;
    o.stderr_routine = on_err;
    std::string message = "unchanged";
    const int32_t pid = launch::launch_game(o, message);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(message, "");
    // This launch uses pipes, so no direct id is kept. Instead game_process holds the child's id,
    // which equals the returned pid.
    EXPECT_EQ(launch::direct_game_pid.load(), 0);
    EXPECT_EQ(launch::game_process->child_pid(), pid);
    wait_for_game_and_readers();
    EXPECT_FALSE(launch::is_game_process_alive());
    DWORD exit_code = 0;
    GetExitCodeProcess(launch::game_process_handle(), &exit_code);
    EXPECT_EQ(exit_code, 3u);

    fakes::Record r = fakes::parse_record(testenv::read_file(record));
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.pid, static_cast<unsigned long>(pid));
    EXPECT_EQ(r.command_line, built_command(o));
    EXPECT_EQ(r.argv, split_windows_way(built_command(o)));
    EXPECT_EQ(r.working_folder, game());
    // Three entries: the natives jar, gson and the client jar.
    EXPECT_EQ(r.classpath_count, 3);
    EXPECT_TRUE(r.classpath_missing.empty());
    EXPECT_TRUE(exists(natives() + "\\lwjgl64.dll"));

    // The window gets the token masked, as the log file has it.
    const std::string echoed = "Session ID is token:********\r\n";
    EXPECT_EQ(received.out, fakes::expected_stdout() + echoed);
    EXPECT_EQ(received.err, fakes::expected_stderr());
    // No single routine call carried more than 256 bytes.
    EXPECT_LE(received.largest, 256u);

    // The log: Log\run.<stamp>.log, the banner, then every chunk as a
    // record (standard output at DEBUG, standard error at INFO), the
    // access token masked.
    std::vector<std::string> logs = files_in(game() + "\\Log");
    ASSERT_EQ(logs.size(), 1u);
    // The file name is the log_name, a dot, a 14-digit stamp and ".log".
    EXPECT_TRUE(std::regex_match(logs[0], std::regex(R"(run\.\d{14}\.log)"))) << logs[0];
    const std::string log = testenv::read_file(game() + "\\Log\\" + logs[0]);
    EXPECT_EQ(log.find(kToken), std::string::npos);
    std::string out_records, info_records;
    std::vector<std::string> info_texts;
    const std::vector<LogRecord> records = log_records(log);
    ASSERT_FALSE(records.empty());
    for (const LogRecord& r : records) {
        // DEBUG records hold standard output. All other records are INFO, and the first of those
        // is the launch's banner.
        if (r.level == kDebug) out_records += r.text;
        else info_texts.push_back(r.text);
    }
    ASSERT_FALSE(info_texts.empty());
    // The banner: some text framed by at least 20 dashes on each side.
    EXPECT_TRUE(std::regex_match(info_texts[0], std::regex(R"(-{20}.+-{20})"))) << info_texts[0];
    for (size_t i = 1; i < info_texts.size(); ++i) info_records += info_texts[i];
    // The DEBUG texts joined together reproduce standard output exactly, with the token in the
    // echoed line masked.
    EXPECT_EQ(out_records, fakes::expected_stdout() + "Session ID is token:********\r\n");
    EXPECT_EQ(info_records, fakes::expected_stderr());
}

// A game writing both streams at once, each line in pieces: the log file
// holds each stream's lines whole, one record never ending inside a line,
// and each stream's last line (written without its end) once it ended.
TEST_F(GameLaunchTest, TheLogFileKeepsEachStreamsLinesWhole) {
    switches_.set("TAVRO_FAKE_INTERLEAVE", "1");
    launch::LaunchOptions o = options();
    o.log_name = "run";
    o.stdout_routine = on_out;
    o.stderr_routine = on_err;
    std::string message;
    ASSERT_GT(launch::launch_game(o, message), 0) << message;
    wait_for_game_and_readers();
    // The routines get the reads as they came.
    EXPECT_EQ(received.out, fakes::interleaved_stdout());
    EXPECT_EQ(received.err, fakes::interleaved_stderr());

    std::vector<std::string> logs = files_in(game() + "\\Log");
    ASSERT_EQ(logs.size(), 1u);
    const std::vector<LogRecord> records = log_records(testenv::read_file(game() + "\\Log\\" + logs[0]));
    ASSERT_GT(records.size(), 1u);
    std::string out_records, err_records;
    for (size_t i = 1; i < records.size(); ++i) {  // the first: the launch's banner
        const LogRecord& r = records[i];
        // Every record after the banner ends in CR LF.
        EXPECT_TRUE(r.text.size() >= 2 && r.text.compare(r.text.size() - 2, 2, "\r\n") == 0)
            << "a record ends inside a line: " << r.text;
        (r.level == kDebug ? out_records : err_records) += r.text;
    }
    std::string err_lines = fakes::interleaved_stderr();
    err_lines.back() = '?';  // a character's first byte, and nothing after it
    // Each stream's last line, written without its end, appears in the log with a CR LF after it.
    EXPECT_EQ(out_records, fakes::interleaved_stdout() + "\r\n");
    EXPECT_EQ(err_records, err_lines + "\r\n");
}

TEST_F(GameLaunchTest, IsolationRunsTheGameInTheVersionFolder) {
    launch::LaunchOptions o = options();
    o.isolation = 1;
    o.stdout_routine = on_out;
    fakes::Record r = run_quiet(o);
    EXPECT_EQ(r.working_folder, version_folder());
    EXPECT_EQ(r.argv, split_windows_way(built_command(o)));
    EXPECT_FALSE(exists(game() + "\\Log"));  // no log name, no log folder
}

TEST_F(GameLaunchTest, WithoutLogAndRoutinesTheGameStartsWithoutPipes) {
    std::string record = root_ + "\\record.bin";
    switches_.set("TAVRO_FAKE_RECORD", record).set("TAVRO_FAKE_LINGER_MS", "1500");
    launch::LaunchOptions o = options();
    std::string message = "unchanged";
    const int32_t pid = launch::launch_game(o, message);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(message, "");
    // A launch without pipes records its game in direct_game_pid.
    EXPECT_EQ(launch::direct_game_pid.load(), pid);
    EXPECT_EQ(launch::stdout_reader_thread, nullptr);
    EXPECT_EQ(launch::stderr_reader_thread, nullptr);
    EXPECT_TRUE(launch::is_game_process_alive());
    ASSERT_EQ(WaitForSingleObject(launch::game_process_handle(), 120000), WAIT_OBJECT_0)
        << "waited 120 s for the game to end";
    EXPECT_FALSE(launch::is_game_process_alive());
    fakes::Record r = fakes::parse_record(testenv::read_file(record));
    EXPECT_EQ(r.working_folder, game());
    EXPECT_EQ(r.argv, split_windows_way(built_command(o)));

    // The end lets go of the direct start as well: the game monitor must
    // not find its id (or its handle) after the game state is gone.
    launch::release_game_process();
    EXPECT_EQ(launch::direct_game_pid.load(), 0);
    EXPECT_EQ(launch::game_process_handle(), nullptr);
    EXPECT_FALSE(launch::is_game_process_alive());
}

TEST_F(GameLaunchTest, TheCallsOwnRoutinesDecideTheDirectStart) {
    // Routines set earlier (start-up, a previous launch) do not count: a
    // call with neither a log nor a routine starts the game without pipes.
    launch::set_output_handlers(on_out, on_err);
    launch::LaunchOptions o = options();
    std::string message;
    const int32_t pid = launch::launch_game(o, message);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(launch::direct_game_pid.load(), pid);
    EXPECT_EQ(launch::stdout_reader_thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(launch::game_process_handle(), 120000), WAIT_OBJECT_0)
        << "waited 120 s for the game to end";

    // A routine in the call: pipes, and the earlier stderr routine still
    // takes the error stream.
    o.stdout_routine = on_out;
    ASSERT_GT(launch::launch_game(o, message), 0);
    // A launch with pipes clears the direct id left by the previous launch.
    EXPECT_EQ(launch::direct_game_pid.load(), 0);
    wait_for_game_and_readers();
    EXPECT_EQ(received.out, fakes::expected_stdout());
    // The stderr routine set earlier through set_output_handlers still received the error stream.
    EXPECT_EQ(received.err, fakes::expected_stderr());
}

// A file that exists at the java path passes the java check but is no program, so process creation
// fails. This is checked with and without pipes.
TEST_F(GameLaunchTest, AProcessThatCannotBeCreatedIsAFailure) {
    const std::string not_a_program = root_ + "\\jre\\bin\\javaw.exe";
    ASSERT_TRUE(testenv::write_file(not_a_program, "this is no program"));
    for (bool with_pipes : {true, false}) {
        SCOPED_TRACE(with_pipes ? "with pipes" : "direct");
        launch::LaunchOptions o = options();
        o.java_path = not_a_program;
        if (with_pipes) o.stdout_routine = on_out;
        else launch::set_output_handlers(nullptr, nullptr);
        std::string message;
        EXPECT_EQ(launch::launch_game(o, message), launch::LAUNCH_START_FAILED);
        EXPECT_EQ(message, "游戏进程启动失败");
        // After the failure no direct id remains, no game is alive and no reader thread exists.
        EXPECT_EQ(launch::direct_game_pid.load(), 0);
        EXPECT_FALSE(launch::is_game_process_alive());
        EXPECT_EQ(launch::stdout_reader_thread, nullptr);
    }
}

TEST_F(GameLaunchTest, ASecondLaunchLeavesNoReaderOfTheFirstRunning) {
    // The first game ends, but a helper it started keeps its pipes open:
    // its readers would wait for that helper.
    std::string record = root_ + "\\record.bin";
    // The helper lives until the test ends it.
    switches_.set("TAVRO_FAKE_RECORD", record).set("TAVRO_FAKE_SPAWN_MS", "600000");
    launch::LaunchOptions o = options();
    o.stdout_routine = on_out;
    o.stderr_routine = on_err;
    std::string message;
    ASSERT_GT(launch::launch_game(o, message), 0);
    ASSERT_EQ(WaitForSingleObject(launch::game_process_handle(), 120000), WAIT_OBJECT_0)
        << "waited 120 s for the game to end";
    // The duplicated handles keep the first launch's reader threads observable after the second
    // launch replaces the globals. The loop below closes them.
    HANDLE first[2] = {};
    DuplicateHandle(GetCurrentProcess(), launch::stdout_reader_thread, GetCurrentProcess(), &first[0], 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    DuplicateHandle(GetCurrentProcess(), launch::stderr_reader_thread, GetCurrentProcess(), &first[1], 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    // A 300 ms wait that times out shows both readers still running after the game has ended, held
    // by the helper.
    EXPECT_EQ(WaitForMultipleObjects(2, first, TRUE, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    // The record is read now to learn the helper's process id, which is terminated at the end.
    fakes::Record r = fakes::parse_record(testenv::read_file(record));

    switches_.set("TAVRO_FAKE_SPAWN_MS", "0").set("TAVRO_FAKE_QUIET", "1");
    // launch_game must settle the first readers before it returns. The zero-timeout waits below
    // check this.
    ASSERT_GT(launch::launch_game(o, message), 0);
    for (HANDLE reader : first) {
        EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_OBJECT_0);
        DWORD code = 1234;
        GetExitCodeThread(reader, &code);
        EXPECT_EQ(code, 0u);  // returned on its own, not ended from outside
        CloseHandle(reader);
    }
    // Everything the first game printed had arrived before.
    EXPECT_EQ(received.out, fakes::expected_stdout());
    wait_for_game_and_readers();

    // Ends the helper so it does not outlive the test. OpenProcess fails if the helper has already
    // gone, hence the check.
    HANDLE helper = OpenProcess(PROCESS_TERMINATE, FALSE, r.spawned);
    if (helper) {
        TerminateProcess(helper, 0);
        CloseHandle(helper);
    }
}

}  // namespace
