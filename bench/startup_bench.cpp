// Start-up of the launcher against the floor of a bare window program
// built with the same toolchain: the time from starting the process to its
// main window's first frame on the screen (polled from the display), taken in turns so that a load burst falls on
// both sides, and the memory each holds after 10 s of idling.
//
//   bench_startup <tavro.exe> <floor.exe> <work folder> [rounds=5] [huge picture] [1,000-version folder]
//                 [hostile picture...]
//
// The launcher runs from a copy in <work folder>\app, so its data and game
// folders are made there. Each round starts the floor, the launcher on an
// empty folder (a player's first start: the copy's folder is made anew),
// the floor again and the launcher on the folder that first start left (a
// used folder: settings, wallpaper cache), and, given a folder whose game
// folder holds 1,000 installed versions, the floor once more and a copy of
// the launcher there (used too: an untimed start before the rounds made its
// settings and wallpaper cache); each kind of start has its own ratio to
// the floor. Idle memory is read for each kind, the floor up beside it.
// Each hostile picture (a file far longer than its sides need, a PNG whose
// data unpacks to gigabytes, 2 GB named .jpg that is no picture) is then
// the only wallpaper of a first start,
// in turns with a plain first start: its ratio to the plain one, and the
// most the launcher held.
//
// Memory: Wine leaves a process's private bytes (PrivateUsage) at 0, so the
// private figure is read from the Linux side of the Wine process: the
// Private_Clean + Private_Dirty lines of /proc/<pid>/smaps_rollup (its
// unique set size), reached through Wine's Z: drive, the process found by
// its command line in /proc/<pid>/cmdline. The working set is the system's
// own figure (Wine fills it from the resident size).
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_clock.h"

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
    double shown_ms = -1;    // the first painted frame on the screen
    double visible_ms = -1;  // the system's word that the window is visible
};

// What the screen shows (the X display's root window, under Wine), as
// 0x00RRGGBB, top-down.
std::vector<std::uint32_t> screen_pixels(int& width, int& height) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
    std::vector<std::uint32_t> out;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr || width <= 0 || height <= 0) return out;
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY)) {
            const auto* p = static_cast<const std::uint32_t*>(bits);
            out.assign(p, p + static_cast<size_t>(width) * height);
            for (std::uint32_t& v : out) v &= 0xFFFFFFu;
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return out;
}

// Covers the screen with magenta for a moment and takes the cover away:
// what a closed launcher left on the display (a root window without a
// background keeps the last pixels) must not pass for the next one's frame.
void clear_screen() {
    static ATOM curtain = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
        wc.lpszClassName = L"BenchCurtain";
        return RegisterClassW(&wc);
    }();
    if (curtain == 0) return;
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"BenchCurtain", L"", WS_POPUP | WS_VISIBLE, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return;
    UpdateWindow(window);
    const double until = now_ms() + 150;
    MSG msg;
    while (now_ms() < until) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(5);
    }
    DestroyWindow(window);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(50);
}

// Whether most of the window's place on the screen has changed since
// `before`: the window's first frame has reached the display. (Wine calls a
// layered window visible before its pixels are there.)
bool painted(HWND window, const std::vector<std::uint32_t>& before, int width, int height) {
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    int w = 0, h = 0;
    const std::vector<std::uint32_t> now = screen_pixels(w, h);
    if (now.empty() || w != width || h != height || before.size() != now.size()) return false;
    int seen = 0, changed = 0;
    for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, h); y += 6)
        for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, w); x += 6) {
            const size_t at = static_cast<size_t>(y) * w + x;
            ++seen;
            changed += now[at] != before[at];
        }
    return seen > 0 && changed * 10 >= seen * 6;
}

// Starts the program and waits (up to `most_ms`) for its window's first
// frame to reach the screen.
Run start(const std::wstring& exe, const wchar_t* title, double most_ms = 60000) {
    Run run;
    std::wstring command = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring folder = exe.substr(0, exe.rfind(L'\\'));
    clear_screen();
    int width = 0, height = 0;
    const std::vector<std::uint32_t> before = screen_pixels(width, height);
    double t0 = now_ms();
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                        &run.process))
        return run;
    for (;;) {
        Search s{run.process.dwProcessId, title, nullptr};
        EnumWindows(look, reinterpret_cast<LPARAM>(&s));
        if (s.found != nullptr && run.window == nullptr) {
            run.window = s.found;
            run.visible_ms = now_ms() - t0;
        }
        if (run.window != nullptr && painted(run.window, before, width, height)) {
            run.shown_ms = now_ms() - t0;
            break;
        }
        if (WaitForSingleObject(run.process.hProcess, 1) == WAIT_OBJECT_0 || now_ms() - t0 > most_ms) break;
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
    double private_mb = -1;  // -1: not found
};

// A whole small file, as text; "" when it cannot be read (the kernel's
// files under /proc report no size, so it is read until its end).
std::string read_small_file(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buf[4096];
    DWORD got = 0;
    while (out.size() < (1u << 20) && ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(f);
    return out;
}

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Private_Clean + Private_Dirty of the Linux process whose command line
// holds `exe` (its Windows path), in MB; -1 when there is none.
double linux_private_mb(const std::wstring& exe) {
    std::string want;
    for (wchar_t c : exe) want.push_back(c < 128 ? static_cast<char>(c) : '?');
    want = lower_ascii(want);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(L"Z:\\proc\\*", &data);
    if (find == INVALID_HANDLE_VALUE) return -1;
    double mb = -1;
    do {
        const std::wstring pid = data.cFileName;
        if (pid.empty() || pid.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
        std::string cmdline = read_small_file(L"Z:\\proc\\" + pid + L"\\cmdline");
        for (char& c : cmdline)
            if (c == '\0') c = ' ';
        if (lower_ascii(cmdline).find(want) == std::string::npos) continue;
        const std::string rollup = read_small_file(L"Z:\\proc\\" + pid + L"\\smaps_rollup");
        double kb = 0;
        bool any = false;
        for (const char* key : {"Private_Clean:", "Private_Dirty:"}) {
            const size_t at = rollup.find(key);
            if (at == std::string::npos) continue;
            kb += std::atof(rollup.c_str() + at + std::strlen(key));
            any = true;
        }
        if (any) {
            mb = kb / 1024.0;
            break;
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return mb;
}

Memory memory_of(HANDLE process, const std::wstring& exe) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    Memory m;
    if (GetProcessMemoryInfo(process, &counters, sizeof counters))
        m.working_set_mb = static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
    m.private_mb = linux_private_mb(exe);
    return m;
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

// The launcher and the floor up together for 10 s, then their memory.
struct IdlePair {
    Memory floor, launcher;
    bool shown = false;
};

IdlePair idle_pair(const std::wstring& floor_exe, const std::wstring& tavro, const wchar_t* floor_title,
                   const wchar_t* tavro_title) {
    IdlePair pair;
    Run f = start(floor_exe, floor_title);
    Run t = start(tavro, tavro_title);
    pair.shown = f.shown_ms >= 0 && t.shown_ms >= 0;
    Sleep(10000);
    pair.floor = memory_of(f.process.hProcess, floor_exe);
    pair.launcher = memory_of(t.process.hProcess, tavro);
    stop(t);
    stop(f);
    return pair;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::printf("usage: bench_startup <tavro.exe> <floor.exe> <work folder> [rounds] [huge picture] "
                    "[1,000-version folder] [hostile picture...]\n");
        return 2;
    }
    const std::wstring tavro_source = wide(argv[1]);
    const std::wstring floor_exe = wide(argv[2]);
    const std::wstring work = wide(argv[3]);
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    const std::wstring huge = argc > 5 ? wide(argv[5]) : std::wstring();
    const std::wstring thousand = argc > 6 ? wide(argv[6]) : std::wstring();
    std::vector<std::wstring> hostile;
    for (int i = 7; i < argc; ++i) hostile.push_back(wide(argv[i]));
    const wchar_t* kTavroTitle = L"Tavro Launcher";
    const wchar_t* kFloorTitle = L"Floor Window";

    const std::wstring app = work + L"\\app";
    const std::wstring tavro = app + L"\\tavro.exe";
    const std::wstring tavro_thousand = thousand + L"\\tavro.exe";
    CreateDirectoryW(work.c_str(), nullptr);
    // A fresh copy of the launcher in a folder of its own: an empty folder.
    auto fresh_app = [&] {
        remove_tree(app);
        CreateDirectoryW(app.c_str(), nullptr);
        return CopyFileW(tavro_source.c_str(), tavro.c_str(), FALSE) != FALSE;
    };
    if (!fresh_app()) {
        std::printf("cannot copy the launcher into the work folder\n");
        return 1;
    }
    // The 1,000-version folder keeps its game folder; its data folder is
    // made anew by the untimed start below, with this build's copy.
    if (!thousand.empty()) {
        remove_tree(thousand + L"\\Tavro");
        if (!CopyFileW(tavro_source.c_str(), tavro_thousand.c_str(), FALSE)) {
            std::printf("cannot copy the launcher into the 1,000-version folder\n");
            return 1;
        }
    }

    // One untimed start of each, so that neither side pays for loading the
    // system's libraries from disk.
    Run warm = start(floor_exe, kFloorTitle);
    stop(warm);
    Run first = start(tavro, kTavroTitle);
    const bool shown = first.shown_ms >= 0;
    stop(first);
    if (!shown) {
        std::printf("the launcher's window did not show\n");
        return 1;
    }
    if (!thousand.empty()) {
        Run first_thousand = start(tavro_thousand, kTavroTitle);
        const bool thousand_shown = first_thousand.shown_ms >= 0;
        // Its first load (which keeps the wallpaper's copies) has run once
        // the window answers.
        if (thousand_shown) SendMessageTimeoutW(first_thousand.window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, nullptr);
        Sleep(2000);
        stop(first_thousand);
        if (!thousand_shown) {
            std::printf("the launcher's window did not show on the 1,000-version folder\n");
            return 1;
        }
    }

    std::vector<double> floor_ms, empty_ms, used_ms, thousand_ms;
    std::vector<double> floor_visible_ms, used_visible_ms;  // when the system called the window visible
    for (int i = 0; i < rounds; ++i) {
        if (!fresh_app()) {
            std::printf("cannot copy the launcher into the work folder\n");
            return 1;
        }
        Run f1 = start(floor_exe, kFloorTitle);
        stop(f1);
        Run e = start(tavro, kTavroTitle);
        stop(e);
        Run f2 = start(floor_exe, kFloorTitle);
        stop(f2);
        Run u = start(tavro, kTavroTitle);
        stop(u);
        Run f3, k;
        if (!thousand.empty()) {
            f3 = start(floor_exe, kFloorTitle);
            stop(f3);
            k = start(tavro_thousand, kTavroTitle);
            stop(k);
        }
        if (f1.shown_ms < 0 || e.shown_ms < 0 || f2.shown_ms < 0 || u.shown_ms < 0 ||
            (!thousand.empty() && (f3.shown_ms < 0 || k.shown_ms < 0))) {
            std::printf("round %d: a window did not show (floor %.0f, empty %.0f, floor %.0f, used %.0f, floor %.0f, "
                        "1,000 versions %.0f)\n",
                        i + 1, f1.shown_ms, e.shown_ms, f2.shown_ms, u.shown_ms, f3.shown_ms, k.shown_ms);
            return 1;
        }
        floor_ms.push_back(f1.shown_ms);
        floor_ms.push_back(f2.shown_ms);
        empty_ms.push_back(e.shown_ms);
        used_ms.push_back(u.shown_ms);
        floor_visible_ms.push_back(f1.visible_ms);
        floor_visible_ms.push_back(f2.visible_ms);
        used_visible_ms.push_back(u.visible_ms);
        if (!thousand.empty()) {
            floor_ms.push_back(f3.shown_ms);
            thousand_ms.push_back(k.shown_ms);
            std::printf("round %d: floor %.0f ms, launcher on an empty folder %.0f ms, floor %.0f ms, on a used "
                        "folder %.0f ms, floor %.0f ms, on 1,000 versions %.0f ms\n",
                        i + 1, f1.shown_ms, e.shown_ms, f2.shown_ms, u.shown_ms, f3.shown_ms, k.shown_ms);
        } else {
            std::printf("round %d: floor %.0f ms, launcher on an empty folder %.0f ms, floor %.0f ms, launcher on a "
                        "used folder %.0f ms\n",
                        i + 1, f1.shown_ms, e.shown_ms, f2.shown_ms, u.shown_ms);
        }
    }
    const double floor_median = median(floor_ms);
    const double used_ratio = median(used_ms) / floor_median, empty_ratio = median(empty_ms) / floor_median;
    std::printf("start to the first painted frame on the screen (medians of %d rounds): floor %.0f ms, launcher on a "
                "used folder %.0f ms, on an empty folder %.0f ms\n",
                rounds, floor_median, median(used_ms), median(empty_ms));
    // The figures mean little on a busy machine: say how busy it was.
    std::printf("  (the system called the windows visible earlier: floor %.0f ms, launcher on a used folder %.0f ms)\n",
                median(floor_visible_ms), median(used_visible_ms));
    std::printf("  machine load (1, 5, 15 min; running/all): %s", read_small_file(L"Z:\\proc\\loadavg").c_str());
    std::printf("  used folder / floor = %.2f (goal <= 1.50: %s)\n", used_ratio, used_ratio <= 1.5 ? "met" : "MISSED");
    std::printf("  empty folder / floor = %.2f (goal <= 2.00: %s)\n", empty_ratio,
                empty_ratio <= 2.0 ? "met" : "MISSED");
    if (!thousand.empty()) {
        const double thousand_ratio = median(thousand_ms) / floor_median;
        std::printf("  used folder with 1,000 versions / floor = %.2f (launcher %.0f ms; goal <= 1.50: %s)\n",
                    thousand_ratio, median(thousand_ms), thousand_ratio <= 1.5 ? "met" : "MISSED");
    }

    // Idle: each kind of folder, the floor up beside it.
    struct IdleCase {
        const char* name;
        std::wstring exe;
        bool fresh;  // a new copy in a new folder first
    };
    // The empty folder's start leaves the used one.
    std::vector<IdleCase> idle_cases = {{"an empty folder", tavro, true}, {"a used folder", tavro, false}};
    if (!thousand.empty()) idle_cases.push_back({"1,000 versions", tavro_thousand, false});
    for (const IdleCase& c : idle_cases) {
        if (c.fresh && !fresh_app()) return 1;
        const IdlePair pair = idle_pair(floor_exe, c.exe, kFloorTitle, kTavroTitle);
        if (!pair.shown) {
            std::printf("idle on %s: a window did not show\n", c.name);
            return 1;
        }
        const Memory& fm = pair.floor;
        const Memory& tm = pair.launcher;
        std::printf("idle after 10 s on %s: floor working set %.1f MB (private %.1f MB), launcher working set %.1f MB "
                    "(private %.1f MB) (goal <= 40 MB: %s)\n",
                    c.name, fm.working_set_mb, fm.private_mb, tm.working_set_mb, tm.private_mb,
                    tm.working_set_mb > 0 && tm.working_set_mb <= 40 ? "met" : "MISSED");
    }
    std::printf("  (private: Private_Clean + Private_Dirty of the Wine process's /proc/<pid>/smaps_rollup; -1 when "
                "the process was not found there)\n");

    // A first start with `picture` as the only wallpaper (under `name`), or
    // none: its time to the first frame, and the most it held, read 5 s
    // after its window showed.
    auto wallpaper_start = [&](const std::wstring& picture, const std::wstring& name, double& peak,
                               double most_ms = 60000) {
        peak = -1;
        Run run;
        if (!fresh_app()) return run;
        if (!picture.empty()) {
            CreateDirectoryW((app + L"\\Tavro").c_str(), nullptr);
            CreateDirectoryW((app + L"\\Tavro\\backgroundImage").c_str(), nullptr);
            // A link where the volume has them: a picture of gigabytes (a
            // hole in a sparse file) costs no copy at each round.
            const std::wstring placed = app + L"\\Tavro\\backgroundImage\\" + name;
            if (!CreateHardLinkW(placed.c_str(), picture.c_str(), nullptr) &&
                !CopyFileW(picture.c_str(), placed.c_str(), FALSE)) {
                std::printf("cannot copy a picture into the work folder\n");
                return run;
            }
        }
        run = start(tavro, kTavroTitle, most_ms);
        if (run.shown_ms >= 0) {
            Sleep(5000);
            PROCESS_MEMORY_COUNTERS counters{};
            counters.cb = sizeof counters;
            if (GetProcessMemoryInfo(run.process.hProcess, &counters, sizeof counters))
                peak = static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
        }
        stop(run);
        return run;
    };

    // A picture of more pixels than any screen (a valid PNG, a small file)
    // as the only wallpaper: the start, against the floor's, and the most
    // the launcher held at once.
    if (!huge.empty()) {
        std::vector<double> huge_floor_ms, huge_ms, huge_peak_mb;
        for (int i = 0; i < rounds; ++i) {
            Run f1 = start(floor_exe, kFloorTitle);
            stop(f1);
            double peak = -1;
            Run h = wallpaper_start(huge, L"huge.png", peak);
            if (f1.shown_ms < 0 || h.shown_ms < 0) {
                std::printf("huge round %d: a window did not show (floor %.0f, launcher %.0f)\n", i + 1, f1.shown_ms,
                            h.shown_ms);
                return 1;
            }
            huge_floor_ms.push_back(f1.shown_ms);
            huge_ms.push_back(h.shown_ms);
            huge_peak_mb.push_back(peak);
            std::printf("huge round %d: floor %.0f ms, launcher with a 16384 x 16384 picture %.0f ms, peak working "
                        "set %.1f MB\n",
                        i + 1, f1.shown_ms, h.shown_ms, peak);
        }
        const double ratio = median(huge_ms) / median(huge_floor_ms);
        std::printf("with a 16384 x 16384 picture as the only wallpaper: floor %.0f ms, launcher %.0f ms, "
                    "ratio %.2f (goal <= 2.00: %s); peak working set %.1f MB (most of the rounds: %.1f MB)\n",
                    median(huge_floor_ms), median(huge_ms), ratio, ratio <= 2.0 ? "met" : "MISSED",
                    median(huge_peak_mb), *std::max_element(huge_peak_mb.begin(), huge_peak_mb.end()));
    }

    // Hostile wallpapers: each alone, against a plain first start taken
    // just before it.
    for (const std::wstring& picture : hostile) {
        const std::wstring name = picture.substr(picture.find_last_of(L"\\/") + 1);
        const std::string shown_name(name.begin(), name.end());
        std::vector<double> plain_ms, hostile_ms, plain_peak_mb, hostile_peak_mb;
        for (int i = 0; i < rounds; ++i) {
            double plain_peak = -1, hostile_peak = -1;
            Run p = wallpaper_start(L"", L"", plain_peak);
            // A picture that holds the window up is waited for as long as
            // it takes (up to 15 minutes), so that the figure says how long.
            Run h = wallpaper_start(picture, name, hostile_peak, 900000);
            if (p.shown_ms < 0) {
                std::printf("%s round %d: the plain start did not show within 60 s\n", shown_name.c_str(), i + 1);
                return 1;
            }
            if (h.shown_ms < 0) {
                std::printf("%s round %d: plain folder %.0f ms, with it as the only wallpaper the window did not "
                            "show within 900 s (MISSED)\n",
                            shown_name.c_str(), i + 1, p.shown_ms);
                h.shown_ms = 900000;
            }
            plain_ms.push_back(p.shown_ms);
            hostile_ms.push_back(h.shown_ms);
            plain_peak_mb.push_back(plain_peak);
            hostile_peak_mb.push_back(hostile_peak);
            std::printf("%s round %d: plain folder %.0f ms (peak %.1f MB), with it as the only wallpaper %.0f ms "
                        "(peak %.1f MB)\n",
                        shown_name.c_str(), i + 1, p.shown_ms, plain_peak, h.shown_ms, hostile_peak);
        }
        const double ratio = median(hostile_ms) / median(plain_ms);
        std::printf("%s as the only wallpaper: plain folder %.0f ms, with it %.0f ms, ratio %.2f (goal <= 2.00: %s); "
                    "peak working set %.1f MB plain, %.1f MB with it\n",
                    shown_name.c_str(), median(plain_ms), median(hostile_ms), ratio, ratio <= 2.0 ? "met" : "MISSED",
                    median(plain_peak_mb), median(hostile_peak_mb));
    }
    return 0;
}
