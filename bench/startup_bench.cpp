// Start-up of the launcher against the floor of a bare window program
// built with the same toolchain: the time from starting the process to its
// main window being shown, taken in turns so that a load burst falls on
// both sides, and the memory each holds after 10 s of idling.
//
//   bench_startup <tavro.exe> <floor.exe> <work folder> [rounds=5]
//
// The launcher runs from a copy in <work folder>\app, so its data and game
// folders are made there: the first start is on an empty folder (reported
// on its own), the timed ones find the folders, settings and wallpaper
// cache the first one left.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double now_ms() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

struct Search {
    DWORD pid;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK look(HWND window, LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != s->pid || !IsWindowVisible(window)) return TRUE;
    // The launcher's backdrop (a tool window of the same title under the
    // main window) is not the window the player waits for.
    if (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return TRUE;
    wchar_t title[128] = L"";
    GetWindowTextW(window, title, 128);
    if (wcscmp(title, s->title) != 0) return TRUE;
    s->found = window;
    return FALSE;
}

struct Run {
    PROCESS_INFORMATION process{};
    HWND window = nullptr;
    double shown_ms = -1;
};

// Starts the program and waits (up to 60 s) for its window to show.
Run start(const std::wstring& exe, const wchar_t* title) {
    Run run;
    std::wstring command = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring folder = exe.substr(0, exe.rfind(L'\\'));
    double t0 = now_ms();
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                        &run.process))
        return run;
    for (;;) {
        Search s{run.process.dwProcessId, title, nullptr};
        EnumWindows(look, reinterpret_cast<LPARAM>(&s));
        if (s.found != nullptr) {
            run.window = s.found;
            run.shown_ms = now_ms() - t0;
            break;
        }
        if (WaitForSingleObject(run.process.hProcess, 1) == WAIT_OBJECT_0 || now_ms() - t0 > 60000) break;
    }
    return run;
}

void stop(Run& run) {
    if (run.process.hProcess == nullptr) return;
    if (run.window != nullptr) PostMessageW(run.window, WM_CLOSE, 0, 0);
    // Our own child: ended by force only when it does not close in time.
    if (WaitForSingleObject(run.process.hProcess, 15000) != WAIT_OBJECT_0) {
        std::printf("  (a process did not close within 15 s and was ended)\n");
        TerminateProcess(run.process.hProcess, 1);
        WaitForSingleObject(run.process.hProcess, 5000);
    }
    CloseHandle(run.process.hThread);
    CloseHandle(run.process.hProcess);
    run.process = {};
}

struct Memory {
    double working_set_mb = 0;
    double private_mb = 0;
};

Memory memory_of(HANDLE process) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    Memory m;
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
        m.working_set_mb = static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
        m.private_mb = static_cast<double>(counters.PrivateUsage) / (1024.0 * 1024.0);
    }
    return m;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::wstring wide(const char* s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
    return out;
}

void remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::printf("usage: bench_startup <tavro.exe> <floor.exe> <work folder> [rounds]\n");
        return 2;
    }
    const std::wstring tavro_source = wide(argv[1]);
    const std::wstring floor_exe = wide(argv[2]);
    const std::wstring work = wide(argv[3]);
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    const wchar_t* kTavroTitle = L"Tavro Launcher";
    const wchar_t* kFloorTitle = L"Floor Window";

    const std::wstring app = work + L"\\app";
    remove_tree(app);
    CreateDirectoryW(work.c_str(), nullptr);
    CreateDirectoryW(app.c_str(), nullptr);
    const std::wstring tavro = app + L"\\tavro.exe";
    if (!CopyFileW(tavro_source.c_str(), tavro.c_str(), FALSE)) {
        std::printf("cannot copy the launcher into the work folder\n");
        return 1;
    }

    // One untimed start of each, so that neither side pays for loading the
    // system's libraries from disk; the launcher's is also its first start
    // on an empty folder.
    Run warm = start(floor_exe, kFloorTitle);
    stop(warm);
    Run first = start(tavro, kTavroTitle);
    if (first.shown_ms < 0) {
        std::printf("the launcher's window did not show\n");
        stop(first);
        return 1;
    }
    std::printf("first start on an empty folder: %.0f ms to the window\n", first.shown_ms);
    stop(first);

    std::vector<double> floor_ms, tavro_ms;
    for (int i = 0; i < rounds; ++i) {
        Run f = start(floor_exe, kFloorTitle);
        floor_ms.push_back(f.shown_ms);
        stop(f);
        Run t = start(tavro, kTavroTitle);
        tavro_ms.push_back(t.shown_ms);
        stop(t);
        std::printf("round %d: floor %.0f ms, launcher %.0f ms\n", i + 1, f.shown_ms, t.shown_ms);
    }
    const double floor_median = median(floor_ms), tavro_median = median(tavro_ms);
    const double ratio = floor_median > 0 ? tavro_median / floor_median : 0;
    std::printf("start to window shown (median of %d): floor %.0f ms, launcher %.0f ms, ratio %.2f (goal <= 1.50: %s)\n",
                rounds, floor_median, tavro_median, ratio, ratio <= 1.5 ? "met" : "MISSED");

    // Idle: both sides up together for 10 s, then their memory.
    Run f = start(floor_exe, kFloorTitle);
    Run t = start(tavro, kTavroTitle);
    Sleep(10000);
    Memory fm = memory_of(f.process.hProcess), tm = memory_of(t.process.hProcess);
    stop(t);
    stop(f);
    std::printf("idle after 10 s: floor working set %.1f MB (private %.1f MB), launcher working set %.1f MB "
                "(private %.1f MB) (goal <= 40 MB: %s)\n",
                fm.working_set_mb, fm.private_mb, tm.working_set_mb, tm.private_mb,
                tm.working_set_mb > 0 && tm.working_set_mb <= 40 ? "met" : "MISSED");
    return 0;
}
