#include "launch/game_launch.h"

#include "platform/text.h"

namespace launch {

std::atomic<int32_t> direct_game_pid{0};

namespace {

// The process handle of a game started directly; kept so the liveness
// test does not depend on an id that may already name another process.
HANDLE direct_game_handle = nullptr;

void forget_direct_game() {
    if (direct_game_handle) CloseHandle(direct_game_handle);
    direct_game_handle = nullptr;
    direct_game_pid = 0;
}

int32_t start_direct(const std::string& java_path, const std::string& arguments, const std::string& working_folder,
                     HANDLE* process) {
    std::string folder = working_folder;
    if (folder.empty()) {
        size_t slash = java_path.find_last_of('\\');
        if (slash != std::string::npos) folder = java_path.substr(0, slash + 1);
    }
    std::wstring application = platform::to_wide(java_path);
    std::wstring command = platform::to_wide("\"" + java_path + "\" " + arguments);
    command.push_back(L'\0');
    std::wstring wfolder = platform::to_wide(folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        wfolder.empty() ? nullptr : wfolder.c_str(), &startup, &info))
        return 0;
    CloseHandle(info.hThread);
    if (process) *process = info.hProcess;
    else CloseHandle(info.hProcess);
    return static_cast<int32_t>(info.dwProcessId);
}

DWORD read_until_end(GameStream stream) {
    GameProcess* process = game_process;
    if (!process) return 0;
    // Until the stream ends, not while the game lives: what the game wrote
    // just before it ended is still in the pipe and must be delivered.
    while (process->read_next(stream, 256)) {
    }
    process->flush_log(stream);
    return 0;
}

}  // namespace

int32_t start_java_direct(const std::string& java_path, const std::string& arguments,
                          const std::string& working_folder) {
    return start_direct(java_path, arguments, working_folder, nullptr);
}

bool is_game_process_alive() {
    if (direct_game_pid != 0)
        return direct_game_handle && WaitForSingleObject(direct_game_handle, 0) == WAIT_TIMEOUT;
    return game_process && game_process->is_alive();
}

HANDLE game_process_handle() {
    if (direct_game_pid != 0) return direct_game_handle;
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
