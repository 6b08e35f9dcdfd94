// The last step of a launch: check, build, unpack and start the game.
#pragma once

#include "platform/win_types.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "core/util/threads.h"
#include "launch/game_process.h"
#include "launch/launch_command.h"

namespace launch {

// Everything one start needs; texts are code page 936. The command's own
// arguments are those of build_launch_command (its batch flag is not used:
// a launch always builds the bare command).
struct LaunchOptions : LaunchCommandArgs {
    // A log file under <game folder>\Log; "" for none.
    std::string log_name;
    // Routines for the game's output chunks; null leaves the routine the
    // previous launch (or set_output_handlers) gave. With neither a log name
    // nor a routine in the call, the game starts without pipes.
    OutputRoutine stdout_routine = nullptr;
    OutputRoutine stderr_routine = nullptr;
};

// The game's process id (above 0) on success, or one of these.
using LaunchResult = int32_t;
enum : int32_t {
    LAUNCH_FILES_MISSING = -1,  // "文件缺少"
    LAUNCH_NO_ARGUMENTS = -2,   // "取minecraftArguments失败"
    LAUNCH_NO_JAVA = -3,        // "java不存在"
    LAUNCH_BUILD_FAILED = -4,   // the builder's error text
    LAUNCH_START_FAILED = -5,   // "游戏进程启动失败": the process was not created
    LAUNCH_NATIVES_FAILED = -6, // the natives could not be unpacked: what could not be written
};

// Runs on the window thread. `message` is "" on success, else the text of
// the failure.
LaunchResult launch_game(const LaunchOptions& options, std::string& message);

// The id of a game started without pipes; 0 otherwise.
extern std::atomic<int32_t> direct_game_pid;
// Lets go of a game started without pipes (its handle and id; the game
// itself runs on): the next launch does so, and so does the end.
void forget_direct_game();

// Whether the game of the latest launch still runs.
bool is_game_process_alive();
// The process handle of the game of the latest launch (null when none);
// owned by the launch, valid until the next launch.
HANDLE game_process_handle();

// Starts Java without redirected streams in `working_folder` (empty: the
// Java executable's folder). The process id; 0 when the start failed.
int32_t start_java_direct(const std::string& java_path, const std::string& arguments,
                          const std::string& working_folder);

// Reader thread bodies: hand every chunk of their stream on until it ends.
DWORD WINAPI read_game_stdout_loop(void* unused);
DWORD WINAPI read_game_stderr_loop(void* unused);
// Starts a reader at once on a thread of the default stack size.
util::ThreadHandle start_reader_thread(util::WorkerRoutine body);

}  // namespace launch
