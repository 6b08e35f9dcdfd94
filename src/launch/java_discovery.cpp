#include "launch/java_discovery.h"

#include <windows.h>

#include "core/util/files.h"
#include "core/util/threads.h"
#include "platform/text.h"

namespace launch {

namespace {

std::wstring system_folder() {
    wchar_t buf[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(buf, n) : std::wstring();
}

// Appends what a read gave, up to its first NUL.
void append_read(std::string& out, const char* data, DWORD count) {
    const char* end = data + count;
    for (const char* p = data; p < end; ++p) {
        if (*p == '\0') {
            end = p;
            break;
        }
    }
    out.append(data, static_cast<size_t>(end - data));
}

void read_available(HANDLE pipe, std::string& out) {
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
        std::string buf(available, '\0');
        DWORD got = 0;
        if (!ReadFile(pipe, buf.data(), available, &got, nullptr) || got == 0) return;
        append_read(out, buf.data(), got);
    }
}

// A job that takes the interpreter and everything it starts with it when
// the search gives up, or null when jobs are not available.
HANDLE make_kill_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

bool is_absolute_path(const std::string& line) {
    bool drive = line.size() >= 3 && ((line[0] >= 'A' && line[0] <= 'Z') || (line[0] >= 'a' && line[0] <= 'z')) &&
                 line[1] == ':' && line[2] == '\\';
    bool unc = line.size() >= 3 && line[0] == '\\' && line[1] == '\\' && line[2] != '\\';
    return drive || unc;
}

}  // namespace

std::string run_console_command(const std::string& command, uint32_t timeout_ms) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof(sa);
    sa.bInheritHandle = TRUE;
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) return {};
    // Only the child's end is handed down: an inherited read end (also in a
    // game started during a nested search) would keep the pipe alive.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    // The interpreter by its full path and the system folder as its current
    // folder: the launcher's current folder is the game folder, and a
    // cmd.exe or where.bat planted there must never run.
    const std::wstring system = system_folder();
    const std::wstring interpreter = system + L"\\cmd.exe";
    std::wstring line = L"\"" + interpreter + L"\" /c " + platform::to_wide(command);

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.wShowWindow = SW_HIDE;
    si.hStdInput = nullptr;
    si.hStdOutput = write_end;
    si.hStdError = write_end;
    PROCESS_INFORMATION pi{};
    HANDLE job = make_kill_job();
    BOOL created = !system.empty() &&
                   CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                  system.c_str(), &si, &pi);
    CloseHandle(write_end);
    if (!created) {
        CloseHandle(read_end);
        if (job) CloseHandle(job);
        return {};
    }
    if (job && !AssignProcessToJobObject(job, pi.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(pi.hThread);

    std::string out;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD available = 0;
        if (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            read_available(read_end, out);
        } else if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
            read_available(read_end, out);
            break;
        } else if (GetTickCount64() - start >= timeout_ms) {
            // Our own child: ending it (and what it started) is safe.
            if (job) {
                TerminateJobObject(job, 1);
            } else {
                TerminateProcess(pi.hProcess, 1);
            }
            WaitForSingleObject(pi.hProcess, 1000);
            read_available(read_end, out);
            break;
        }
        util::pump_if_input_waiting();
        util::wait_pumping_messages(1);
    }
    CloseHandle(read_end);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (job) CloseHandle(job);
    return out;
}

std::vector<std::string> java_paths_from_where_output(const std::string& output) {
    std::vector<std::string> lines;
    size_t pos = 0;
    for (;;) {
        size_t end = output.find("\r\n", pos);
        if (end == std::string::npos) {
            // Nothing follows a final CR LF; a text without any is one line.
            if (pos < output.size() || pos == 0) lines.push_back(output.substr(pos));
            break;
        }
        lines.push_back(output.substr(pos, end - pos));
        pos = end + 2;
    }
    std::vector<std::string> paths;
    for (const auto& line : lines) {
        // Only absolute results: a bare "javaw.exe" would be looked up in the
        // current folder, which is the game folder.
        if (!is_absolute_path(line)) continue;
        std::string path = line.substr(0, line.rfind('\\') + 1) + "javaw.exe";
        if (util::file_exists(path) && !util::is_directory(path)) paths.push_back(std::move(path));
    }
    return paths;
}

int32_t find_java_paths(std::vector<std::string>& paths) {
    paths = java_paths_from_where_output(run_console_command("where java"));
    return static_cast<int32_t>(paths.size());
}

std::string next_java_path(const std::vector<std::string>& paths, const std::string& current) {
    if (paths.empty()) return {};
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i] == current) return paths[(i + 1) % paths.size()];
    }
    return paths.front();
}

void cycle_java_path(const JavaPathField& field) {
    std::vector<std::string> paths;
    if (find_java_paths(paths) == 0) return;
    const std::string current = field.read ? field.read() : std::string();
    if (field.write) field.write(next_java_path(paths, current));
}

}  // namespace launch
