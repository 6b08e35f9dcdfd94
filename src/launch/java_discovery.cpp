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

bool is_absolute_path(std::wstring_view line) {
    bool drive = line.size() >= 3 && ((line[0] >= L'A' && line[0] <= L'Z') || (line[0] >= L'a' && line[0] <= L'z')) &&
                 line[1] == L':' && line[2] == L'\\';
    bool unc = line.size() >= 3 && line[0] == L'\\' && line[1] == L'\\' && line[2] != L'\\';
    return drive || unc;
}

// What a console program wrote: UTF-8 once the search has switched the
// console to it (chcp 65001), else the console's own code page, the
// system's OEM one (936 on a Chinese system).
std::wstring console_text(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                      nullptr, 0);
    return n > 0 ? platform::to_wide(bytes, CP_UTF8) : platform::to_wide(bytes, GetOEMCP());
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
    // A console of its own: what the command sets there (its code page)
    // never reaches a console the launcher was started from.
    options.creation_flags = CREATE_NO_WINDOW;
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

std::vector<std::string> java_paths_from_where_output(const std::string& output, std::vector<std::string>* unheld) {
    const std::wstring text = console_text(output);
    std::vector<std::wstring> lines;
    size_t pos = 0;
    for (;;) {
        size_t end = text.find(L"\r\n", pos);
        if (end == std::wstring::npos) {
            // Nothing follows a final CR LF; a text without any is one line.
            if (pos < text.size() || pos == 0) lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    std::vector<std::string> paths;
    for (const auto& line : lines) {
        // Only absolute results: a bare "javaw.exe" would be looked up in the
        // current folder, which is the game folder.
        if (!is_absolute_path(line)) continue;
        const std::wstring path = line.substr(0, line.rfind(L'\\') + 1) + L"javaw.exe";
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // A Java whose path the code page lacks a character of goes through
        // its short name; with none it cannot be used, and is told.
        bool held = false;
        std::string usable = platform::path_in_code_page(path, &held);
        if (held)
            paths.push_back(std::move(usable));
        else if (unheld)
            unheld->push_back(std::move(usable));
    }
    return paths;
}

int32_t find_java_paths(std::vector<std::string>& paths, std::vector<std::string>* unheld) {
    // where.exe writes a path in the console's code page: UTF-8 holds every
    // character of it.
    paths = java_paths_from_where_output(run_console_command("chcp 65001>nul& where java"), unheld);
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
    std::vector<std::string> paths, unheld;
    find_java_paths(paths, &unheld);
    if (!unheld.empty() && field.refused) field.refused(unheld);
    if (paths.empty()) return;
    const std::string current = field.read ? field.read() : std::string();
    if (field.write) field.write(next_java_path(paths, current));
}

}  // namespace launch
