#include "launch/java_discovery.h"

#include <windows.h>

#include "core/util/files.h"
#include "core/util/threads.h"
#include "platform/child_process.h"
#include "platform/handle.h"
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

bool is_absolute_path(const std::string& line) {
    bool drive = line.size() >= 3 && ((line[0] >= 'A' && line[0] <= 'Z') || (line[0] >= 'a' && line[0] <= 'z')) &&
                 line[1] == ':' && line[2] == '\\';
    bool unc = line.size() >= 3 && line[0] == '\\' && line[1] == '\\' && line[2] != '\\';
    return drive || unc;
}

}  // namespace

std::string run_console_command(const std::string& command, uint32_t timeout_ms) {
    platform::Handle read_end, write_end;
    if (!CreatePipe(read_end.put(), write_end.put(), nullptr, 0)) return {};

    // The interpreter by its full path and the system folder as its current
    // folder: the launcher's current folder is the game folder, and a
    // cmd.exe or where.bat planted there must never run.
    const std::wstring system = system_folder();
    if (system.empty()) return {};
    platform::ChildProcessOptions options;
    options.application = system + L"\\cmd.exe";
    options.command_line = L"\"" + options.application + L"\" /c " + platform::to_wide(command);
    options.working_folder = system;
    options.std_output = write_end.get();
    options.std_error = write_end.get();
    options.show_mode = SW_HIDE;
    // Whatever the interpreter starts goes with it when the search gives up.
    options.kill_on_close = true;
    platform::ChildProcess child;
    const bool started = child.start(options);
    write_end.reset();  // only the child may hold it: once it ends, the reads end
    if (!started) return {};

    std::string out;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (util::stop_requested()) {
            // The worker is being stopped (the launcher is closing): its
            // caller will not use the output, and the command must not
            // outlive the objects the caller is about to release.
            child.terminate(1);
            child.wait(1000);
            return {};
        }
        DWORD available = 0;
        if (PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            read_available(read_end.get(), out);
        } else if (child.wait(0)) {
            read_available(read_end.get(), out);
            break;
        } else if (GetTickCount64() - start >= timeout_ms) {
            // Our own child: ending it (and what it started) is safe.
            child.terminate(1);
            child.wait(1000);
            read_available(read_end.get(), out);
            break;
        }
        util::pump_if_input_waiting();
        util::wait_pumping_messages(1);
    }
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
