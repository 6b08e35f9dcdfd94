#include "launch/game_launch.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "core/util/files.h"
#include "launch/game_paths.h"
#include "launch/launch_command.h"
#include "launch/library.h"
#include "launch/natives.h"
#include "launch/detail/version_internal.h"
#include "platform/child_process.h"
#include "platform/handle.h"
#include "platform/out_of_memory.h"
#include "platform/text.h"
#include "program/state.h"

namespace launch {

std::atomic<int32_t> direct_game_pid{0};

namespace {

// The process handle of a game started directly; kept so the liveness
// test does not depend on an id that may already name another process.
platform::Handle direct_game_handle;

int32_t start_direct(const std::string& java_path, const std::string& arguments, const std::string& working_folder,
                     platform::Handle* process) {
    std::string folder = working_folder;
    if (folder.empty()) {
        size_t slash = java_path.find_last_of('\\');
        if (slash != std::string::npos) folder = java_path.substr(0, slash + 1);
    }
    platform::ChildProcessOptions options;
    options.application = platform::to_wide(java_path);
    options.command_line = platform::to_wide("\"" + java_path + "\" " + arguments);
    options.working_folder = platform::to_wide(folder);
    platform::ChildProcess child;
    if (!child.start(options)) return 0;
    if (process) process->reset(child.release_handle());
    return static_cast<int32_t>(child.id());
}

// Every command holds the 71-byte heap-dump file name; no error text of the
// builder is that long.
constexpr size_t kShortestCommand = 71;

std::string banner_time() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond);
    return text;
}

DWORD read_until_end(GameStream stream) {
    GameProcess* process = game_process;
    if (!process) return 0;
    bool told = false;
    // Until the stream ends, not while the game lives: what the game wrote
    // just before it ended is still in the pipe and must be delivered.
    for (;;) {
        // Each read is the reader's door. One that runs out of memory loses
        // its piece of output and the player is told (once a stream), but
        // the stream is still emptied, without memory if need be: a game
        // whose pipe nobody empties stops at its next write. The reader
        // reads on, and delivers again once memory allows.
        bool more = false;
        if (platform::runs_within_memory([&] { more = process->read_next(stream, 256); })) {
            if (!more) break;
            continue;
        }
        if (!told) platform::report_out_of_memory();
        told = true;
        if (!process->pass_over_next(stream)) break;
    }
    platform::at_thread_door([&] { process->flush_log(stream); });
    return 0;
}

}  // namespace

void forget_direct_game() {
    direct_game_handle.reset();
    direct_game_pid = 0;
}

LaunchResult launch_game(const LaunchOptions& o, std::string& message) {
    // The game process objects are made by start-up only; without them
    // there is nothing to start the game with.
    if (!game_process) {
        message = "游戏进程启动失败";
        return LAUNCH_START_FAILED;
    }
    // The readers of the previous launch have normally ended with its game;
    // one that a helper of that game still keeps waiting is stopped here,
    // and the previous pipes are closed (a game still running then gets
    // write errors instead of blocking on a pipe nobody reads).
    game_process->close_pipes();
    game_log_name.clear();
    forget_direct_game();
    if (o.stdout_routine) stdout_routine = o.stdout_routine;
    if (o.stderr_routine) stderr_routine = o.stderr_routine;

    if (!util::file_exists(o.java_path) || util::is_directory(o.java_path)) {
        message = "java不存在";
        return LAUNCH_NO_JAVA;
    }

    // Each description of the chain is read once, for the command and for
    // the missing-file test alike.
    ChainDescriptions chain;
    read_version_chain(o.version, chain);
    LaunchCommandArgs args = o;
    args.batch = 0;
    const std::string command = build_launch_command_of_chain(args, chain);
    if (command == kErrorNoArguments) {
        message = command;
        return LAUNCH_NO_ARGUMENTS;
    }

    std::vector<LibraryEntry> missing;
    launch_missing_entries(chain, missing);

    // Older game versions print the access token; the log file never holds it.
    set_log_secret(o.access_token);
    if (!o.log_name.empty()) {
        std::string folder = launch_log_folder();
        if (!util::is_directory(folder)) util::create_folder_path(folder);
        game_log_name = o.log_name;
        game_logger->open(folder + "\\", o.log_name, "log");
        game_logger->write(4, "--------------------" + banner_time() + "--------------------");
    }

    const std::string working_folder = game_directory(o.version, o.isolation == 1);

    const NativesReport natives = extract_natives(o.version);

    if (o.skip_integrity != 1 && !missing.empty()) {
        message = "文件缺少";
        return LAUNCH_FILES_MISSING;
    }
    if (command.size() < kShortestCommand) {
        message = command;
        return LAUNCH_BUILD_FAILED;
    }
    // Without its native libraries the game would start and fail later,
    // far from the cause.
    if (!natives.ok()) {
        message = natives_failure_text(natives);
        return LAUNCH_NATIVES_FAILED;
    }

    // The call decides: the launch flow always passes its routines, and a
    // caller that passes neither a log nor a routine asks for a plain start.
    if (o.log_name.empty() && !o.stdout_routine && !o.stderr_routine) {
        const int32_t pid = start_direct(o.java_path, command, working_folder, &direct_game_handle);
        if (pid <= 0) {
            message = "游戏进程启动失败";
            return LAUNCH_START_FAILED;
        }
        direct_game_pid = pid;
        message.clear();
        return pid;
    }

    const int32_t pid = game_process->start_process("\"" + o.java_path + "\" " + command, working_folder, SW_SHOWNORMAL);
    if (pid <= 0) {
        message = "游戏进程启动失败";
        return LAUNCH_START_FAILED;
    }
    // Both streams are read even when one has nowhere to go: a pipe nobody
    // empties fills up and then stops the game at its next write.
    stdout_reader_thread = start_reader_thread(read_game_stdout_loop);
    stderr_reader_thread = start_reader_thread(read_game_stderr_loop);
    message.clear();
    return game_process->child_pid();
}

int32_t start_java_direct(const std::string& java_path, const std::string& arguments,
                          const std::string& working_folder) {
    return start_direct(java_path, arguments, working_folder, nullptr);
}

bool is_game_process_alive() {
    if (direct_game_pid != 0)
        return direct_game_handle && WaitForSingleObject(direct_game_handle.get(), 0) == WAIT_TIMEOUT;
    return game_process && game_process->is_alive();
}

HANDLE game_process_handle() {
    if (direct_game_pid != 0) return direct_game_handle.get();
    return game_process ? game_process->process_handle() : nullptr;
}

DWORD WINAPI read_game_stdout_loop(void*) { return read_until_end(GAME_STDOUT); }
DWORD WINAPI read_game_stderr_loop(void*) { return read_until_end(GAME_STDERR); }

util::ThreadHandle start_reader_thread(util::WorkerRoutine body) {
    util::ThreadHandle thread = nullptr;
    util::start_worker_thread(body, thread);
    return thread;
}

}  // namespace launch
