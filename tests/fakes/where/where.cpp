// Stands in for the system's where.exe in the Java discovery tests (Wine's
// own prints nothing). Without TAVRO_FAKE_WHERE_OUTPUT it behaves like a
// search that found nothing. The variables:
//   TAVRO_FAKE_WHERE_OUTPUT  file whose bytes are written to standard output
//   TAVRO_FAKE_WHERE_LOG     file the current folder and command line are
//                            appended to, one line each run
//   TAVRO_FAKE_WHERE_SLEEP   milliseconds to wait after the output
//   TAVRO_FAKE_WHERE_PID     file this run's process id is written to once
//                            the output is out (a test can then wait for
//                            the process to end)
//   TAVRO_FAKE_WHERE_TEXT    "1": the output file is UTF-8 text, printed as
//                            where.exe prints, in the console's code page
#include <windows.h>

#include <string>

namespace {

std::wstring env(const wchar_t* name) {
    wchar_t buf[32768];
    DWORD n = GetEnvironmentVariableW(name, buf, 32768);
    return n > 0 && n < 32768 ? std::wstring(buf, n) : std::wstring();
}

std::string read_all(const std::wstring& path) {
    std::string out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

void write_all(HANDLE h, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put, nullptr) || put == 0)
            return;
        done += put;
    }
}

std::string utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int main() {
    std::wstring log = env(L"TAVRO_FAKE_WHERE_LOG");
    if (!log.empty()) {
        wchar_t cwd[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, cwd);
        HANDLE h = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            write_all(h, utf8(cwd) + "\t" + utf8(GetCommandLineW()) + "\n");
            CloseHandle(h);
        }
    }
    std::wstring output = env(L"TAVRO_FAKE_WHERE_OUTPUT");
    if (output.empty()) return 1;
    std::string bytes = read_all(output);
    if (env(L"TAVRO_FAKE_WHERE_TEXT") == L"1") {
        const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        std::wstring text(n > 0 ? n : 0, L'\0');
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
        const UINT cp = GetConsoleOutputCP();
        const int m = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        bytes.assign(m > 0 ? m : 0, '\0');
        if (m > 0) WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), bytes.data(), m, nullptr, nullptr);
    }
    write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
    std::wstring pid_file = env(L"TAVRO_FAKE_WHERE_PID");
    if (!pid_file.empty()) {
        // Written under another name and renamed: whoever sees the file sees it whole.
        const std::wstring temp = pid_file + L".part";
        HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            write_all(h, std::to_string(GetCurrentProcessId()));
            CloseHandle(h);
            MoveFileExW(temp.c_str(), pid_file.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    }
    std::wstring sleep = env(L"TAVRO_FAKE_WHERE_SLEEP");
    if (!sleep.empty()) Sleep(static_cast<DWORD>(_wtoi(sleep.c_str())));
    return 0;
}
