// Stands in for javaw.exe in the launch tests: records how it was started,
// prints known bytes on its standard streams and behaves as its switches
// say (see fake_javaw.h). A GUI-subsystem program, as javaw.exe is.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "fake_javaw.h"
#include "platform/handle.h"

namespace {

// Returns the value, or an empty string when the variable is unset, empty or too long: a result of
// 32768 or more is the size the value would need, so such a value is dropped rather than cut.
std::wstring env(const wchar_t* name) {
    wchar_t buf[32768];
    DWORD n = GetEnvironmentVariableW(name, buf, 32768);
    if (n == 0 || n >= 32768) return {};
    return std::wstring(buf, n);
}

// Only an unset or empty variable gives the fallback; text that is not a number reads as _wtoi's
// 0, so TAVRO_FAKE_WINDOW_MS=x opens the window at once rather than never.
int env_int(const wchar_t* name, int fallback) {
    std::wstring v = env(name);
    if (v.empty()) return fallback;
    return _wtoi(v.c_str());
}

void put(HANDLE h, const std::string& bytes) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE || bytes.empty()) return;
    DWORD done = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
}

// parse_record in fake_javaw.h splits items at the zero byte and each item at its first '=', so a
// value may itself hold '='.
void add(std::string& record, const char* key, const std::string& value) {
    record += key;
    record += '=';
    record += value;
    record += '\0';
}

// Items go out in a fixed order with cp_count last, and the file appears under its final name only
// when whole, so wait_for_record can take cp_count as the record's end.
void write_record(const std::wstring& path, const std::vector<std::wstring>& args, DWORD spawned) {
    std::string record;
    add(record, "cmdline", fakes::narrow(GetCommandLineW()));
    wchar_t cwd[32768];
    DWORD n = GetCurrentDirectoryW(32768, cwd);
    add(record, "cwd", fakes::narrow(cwd, static_cast<int>(n)));
    add(record, "pid", std::to_string(GetCurrentProcessId()));
    if (spawned) add(record, "spawned", std::to_string(spawned));
    for (const std::wstring& a : args) add(record, "arg", fakes::narrow(a.c_str(), static_cast<int>(a.size())));

    int count = 0;
    // Only a flag followed by a value counts, and the break below stops at the first -cp or
    // -classpath, so a second one is neither counted nor checked.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != L"-cp" && args[i] != L"-classpath") continue;
        const std::wstring& cp = args[i + 1];
        size_t at = 0;
        // The <= lets a final empty entry be seen and skipped: "a;;b" gives "a", "", "b" and a
        // count of 2, "a;" a count of 1, an empty value 0.
        while (at <= cp.size()) {
            size_t end = cp.find(L';', at);
            if (end == std::wstring::npos) end = cp.size();
            std::wstring entry = cp.substr(at, end - at);
            at = end + 1;
            if (entry.empty()) continue;
            ++count;
            // Relative entries resolve against this process's current folder, the one recorded as
            // cwd.
            if (GetFileAttributesW(entry.c_str()) == INVALID_FILE_ATTRIBUTES)
                add(record, "cp_missing", fakes::narrow(entry.c_str(), static_cast<int>(entry.size())));
        }
        break;
    }
    add(record, "cp_count", std::to_string(count));

    // Written under a temporary name and renamed below, so a test polling the final path never
    // reads half a record.
    std::wstring tmp = path + L".tmp";
    {
        // The block ends h before MoveFileExW, so the file, opened without sharing, is no longer
        // held when it is renamed.
        platform::Handle h(CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        if (!h) return;
        put(h.get(), record);
    }
    MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// A copy of this program that only holds the inherited standard handles
// open for a while, as a helper process of a real game might.
DWORD spawn_holder(int linger_ms) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // These changes reach this process's own environment too, which is why wWinMain reads every
    // switch before calling here. The copy records nothing, spawns nothing, opens no window, skips
    // stdin and prints nothing; TAVRO_FAKE_HELPER_SAY_EVENT stays set, so the copy is the one that
    // waits for it.
    SetEnvironmentVariableW(L"TAVRO_FAKE_RECORD", nullptr);
    SetEnvironmentVariableW(L"TAVRO_FAKE_SPAWN_MS", nullptr);
    SetEnvironmentVariableW(L"TAVRO_FAKE_WINDOW_MS", nullptr);
    SetEnvironmentVariableW(L"TAVRO_FAKE_STDIN", nullptr);
    SetEnvironmentVariableW(L"TAVRO_FAKE_QUIET", L"1");
    SetEnvironmentVariableW(L"TAVRO_FAKE_LINGER_MS", std::to_wstring(linger_ms).c_str());
    std::wstring cmd = L"\"" + std::wstring(self) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // With inheritance on in CreateProcessW, the copy gets this process's standard handles, such
    // as a launcher's pipes, and keeps them open until it exits.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 0;
    // Only the id is kept, for the record's spawned item; 0 stands for a failed start and leaves
    // that item out.
    platform::Handle thread(pi.hThread), process(pi.hProcess);
    return pi.dwProcessId;
}

// Closing destroys the window but posts no quit message, so the process keeps running until
// wait_dispatching's time is up.
LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) {
        DestroyWindow(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Waits `ms`, dispatching the messages of the window once it exists.
void wait_dispatching(DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD gone = GetTickCount() - start;
        if (gone >= ms) return;
        // Wakes on a message or when the rest of the time is out: with ms 500 and 120 gone it
        // waits at most 380 ms, then drains every queued message before checking the time again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - gone, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
}

void open_window(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = fakes::kWindowClass;
    RegisterClassExW(&wc);
    HWND w = CreateWindowExW(0, fakes::kWindowClass, fakes::widen(fakes::kWindowTitle).c_str(),
                             WS_OVERLAPPEDWINDOW, 40, 40, 320, 200, nullptr, nullptr, instance, nullptr);
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args;
    for (int i = 0; argv && i < argc; ++i) args.emplace_back(argv[i]);
    if (argv) LocalFree(argv);

    // Every switch is read here, before spawn_holder clears some of them from this process's
    // environment.
    std::wstring record = env(L"TAVRO_FAKE_RECORD");
    int exit_code = env_int(L"TAVRO_FAKE_EXIT", 0);
    // -1, the default, means no window and 0 a window at once; TAVRO_FAKE_CRASH_MS uses -1 for no
    // crash the same way.
    int window_ms = env_int(L"TAVRO_FAKE_WINDOW_MS", -1);
    int linger_ms = env_int(L"TAVRO_FAKE_LINGER_MS", 0);
    int spawn_ms = env_int(L"TAVRO_FAKE_SPAWN_MS", 0);
    bool quiet = env_int(L"TAVRO_FAKE_QUIET", 0) == 1;
    bool echo_token = env_int(L"TAVRO_FAKE_ECHO_TOKEN", 0) == 1;
    bool read_stdin = env_int(L"TAVRO_FAKE_STDIN", 0) == 1;
    int crash_ms = env_int(L"TAVRO_FAKE_CRASH_MS", -1);

    DWORD spawned = spawn_ms > 0 ? spawn_holder(spawn_ms) : 0;
    // Written before anything is printed, so even a crashing run leaves a record.
    if (!record.empty()) write_record(record, args, spawned);
    // The helper a game started (not the game itself) speaks once the test
    // says so: whatever still reads the pipes then hears it.
    const std::wstring say_event = env(L"TAVRO_FAKE_HELPER_SAY_EVENT");
    if (!say_event.empty() && spawn_ms <= 0) {
        if (HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, say_event.c_str())) {
            // Never for ever: a test that failed before setting it must not
            // leave this process behind.
            const bool said = WaitForSingleObject(h, static_cast<DWORD>(linger_ms > 0 ? linger_ms : 60000)) ==
                              WAIT_OBJECT_0;
            CloseHandle(h);
            if (said) {
                put(GetStdHandle(STD_OUTPUT_HANDLE), fakes::helper_says());
                put(GetStdHandle(STD_ERROR_HANDLE), fakes::helper_says());
            }
        }
    }

    // Window and linger times count from here, so the printing and its pause are part of them.
    DWORD started = GetTickCount();
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    // Interleaving wins over TAVRO_FAKE_QUIET: a quiet run with it set still prints the
    // interleaved text.
    if (env_int(L"TAVRO_FAKE_INTERLEAVE", 0) == 1) {
        // One stream's piece, then the other's: each waits a moment, so the
        // launcher reads the pieces one by one as they come.
        const std::vector<std::string> o = fakes::interleaved_pieces(fakes::interleaved_stdout());
        const std::vector<std::string> e = fakes::interleaved_pieces(fakes::interleaved_stderr());
        for (size_t i = 0; i < o.size() || i < e.size(); ++i) {
            if (i < o.size()) put(out, o[i]);
            Sleep(1);
            if (i < e.size()) put(err, e[i]);
            Sleep(1);
        }
    } else if (!quiet) {
        put(out, fakes::stdout_part1());
        put(err, fakes::stderr_part1());
        Sleep(fakes::kPauseMs);
        put(out, fakes::stdout_part2());
        put(err, fakes::stderr_part2());
    }
    if (read_stdin) {
        std::string line;
        char c;
        DWORD got = 0;
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        // One byte at a time up to a line feed, end of input or a failed read; carriage returns
        // are dropped, so "ab\r\n" prints "stdin: ab", and input ending without a break prints
        // what came.
        while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
            if (c != '\r') line += c;
        }
        put(out, "stdin: " + line + "\r\n");
    }
    if (echo_token) {
        for (size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == L"--accessToken")
                put(out, "Session ID is token:" + fakes::narrow(args[i + 1].c_str()) + "\r\n");
        }
    }

    // A crash comes before any window; TAVRO_FAKE_EXIT=3 exits with 3, while the default 0 becomes
    // 1, so the exit code here is never 0.
    if (crash_ms >= 0) {
        // A game that dies while it loads: a Java stack trace, no window.
        Sleep(static_cast<DWORD>(crash_ms));
        put(err, fakes::crash_report());
        return exit_code != 0 ? exit_code : 1;
    }
    if (window_ms >= 0) {
        DWORD gone = GetTickCount() - started;
        // If printing took longer than window_ms, say 100 against the 300 ms pause, the window
        // opens with no further sleep.
        if (static_cast<DWORD>(window_ms) > gone) Sleep(static_cast<DWORD>(window_ms) - gone);
        const std::wstring event = env(L"TAVRO_FAKE_WINDOW_EVENT");
        if (!event.empty()) {
            // Never for ever: a test that failed before setting it must not
            // leave this process behind.
            HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, event.c_str());
            if (h != nullptr) {
                // The window opens when the event is set, or after linger_ms (60 s when that is 0)
                // if it never is; a missing event opens it at once.
                WaitForSingleObject(h, static_cast<DWORD>(linger_ms > 0 ? linger_ms : 60000));
                CloseHandle(h);
            }
        }
        open_window(instance);
    }
    DWORD gone = GetTickCount() - started;
    // A linger time already used up by the steps above means no wait, so a run with no linger
    // exits right after opening its window.
    if (static_cast<DWORD>(linger_ms) > gone) wait_dispatching(static_cast<DWORD>(linger_ms) - gone);
    return exit_code;
}
