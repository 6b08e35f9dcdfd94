// Game-log window throughput: 5,000 chunks (about 1 MB) of game output
// appended to the log view, against the whole-document rewrite (read the
// view's RTF, write header + content + chunk back) as the reference.
//
//   bench_gamelog.exe            the figures
//   bench_gamelog.exe --parts    the cost of each view operation at 5,000 chunks
//   bench_gamelog.exe --show N   the window with sample output for N seconds
//                                (for a screenshot)
#include <windows.h>
#include <richedit.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "launch/launch_globals.h"
#include "core/util/threads.h"
#include "launch/game_log_window.h"
#include "program/state.h"

using launch::game_log_window;

namespace {

// A chunk as a modded game prints it: a timestamped line with a path,
// braces and Chinese text, about 200 bytes.
std::string sample_chunk(int i) {
    std::string line = "[12:34:" + std::to_string(10 + i % 50) + "] [Render thread/INFO] [net.minecraft.client]: ";
    line += (i % 3 == 0) ? "加载资源包 C:\\Games\\.minecraft\\resourcepacks\\pack" + std::to_string(i) + ".zip "
                         : "Loaded model {variant=north, waterlogged=false} #" + std::to_string(i) + " ";
    while (line.size() < 198) line += '.';
    return line + "\r\n";
}

double seconds_since(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
}

LARGE_INTEGER now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

// The whole-document rewrite: what every append would cost if it read the
// document and wrote it back.
void rewrite_append(const std::string& chunk) {
    auto& view = game_log_window.超级编辑框_日志_日志输出;
    std::string rtf = launch::log_paragraphs("\\cf1 " + launch::escape_rtf_text(chunk));
    view.set_rtf(launch::kGameLogHeader + view.rtf() + rtf);
    view.scroll_to_bottom();
}

struct Run {
    double seconds = 0;
    size_t bytes = 0;
};

// Every chunk appended on the window thread by `append`, one at a time.
template <typename Append>
Run run_one_at_a_time(int chunks, Append append) {
    launch::open_game_log_window();
    Run r;
    LARGE_INTEGER start = now();
    LARGE_INTEGER slice = start;
    for (int i = 0; i < chunks; ++i) {
        std::string c = sample_chunk(i);
        r.bytes += c.size();
        append(i, c);
        if (getenv("TAVRO_BENCH_SLICES") && i % 500 == 499) {
            std::printf("  chunks %5d..%5d: %.3f s\n", i - 499, i, seconds_since(slice));
            slice = now();
        }
    }
    r.seconds = seconds_since(start);
    return r;
}

Run run_window_thread(int chunks) {
    return run_one_at_a_time(chunks, [](int i, const std::string& c) {
        (i % 10 == 9) ? launch::on_game_stderr(c.c_str()) : launch::on_game_stdout(c.c_str());
    });
}

// Two reader threads as in a real game run; the window thread drains.
Run run_readers(int chunks) {
    launch::open_game_log_window();
    Run r;
    LARGE_INTEGER start = now();
    auto reader = [chunks](bool error) {
        for (int i = error ? 1 : 0; i < chunks; i += 2) {
            std::string c = sample_chunk(i);
            error ? launch::on_game_stderr(c.c_str()) : launch::on_game_stdout(c.c_str());
        }
    };
    std::thread out(reader, false), err(reader, true);
    for (int i = 0; i < chunks; ++i) r.bytes += sample_chunk(i).size();
    while (launch::log_line_count + launch::error_line_count < chunks) util::wait_pumping_messages(1);
    out.join();
    err.join();
    r.seconds = seconds_since(start);
    return r;
}

Run run_rewrite(int chunks) {
    return run_one_at_a_time(chunks, [](int, const std::string& c) { rewrite_append(c); });
}

void print(const char* name, int chunks, const Run& r) {
    const double mb = static_cast<double>(r.bytes) / 1048576.0;
    std::printf("%-34s %6d chunks %8.3f MB %9.3f s %10.1f ms/MB\n", name, chunks, mb, r.seconds,
                r.seconds * 1000.0 / mb);
}

// Shows the window as during a game: a child process stands in for the
// game, so the title names its id and the kill button shows.
void show(int seconds) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --sleep " + std::to_wstring(seconds + 5);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        program::game_pid = static_cast<int32_t>(pi.dwProcessId);
        CloseHandle(pi.hThread);
    }
    launch::open_game_log_window();
    for (int i = 0; i < 40; ++i) {
        std::string c = sample_chunk(i);
        (i % 7 == 3) ? launch::on_game_stderr(("java.lang.IllegalStateException: 纹理 {" + std::to_string(i) +
                                               "} 加载失败 C:\\Games\\.minecraft\r\n")
                                                  .c_str())
                     : launch::on_game_stdout(c.c_str());
    }
    util::wait_pumping_messages(seconds * 1000);
    if (pi.hProcess) {
        TerminateProcess(pi.hProcess, 0);
        CloseHandle(pi.hProcess);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc >= 3 && std::strcmp(argv[1], "--sleep") == 0) {
        Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
        return 0;
    }
    launch::init_launch_globals();
    if (!game_log_window.load()) {
        std::fprintf(stderr, "the log window could not be made\n");
        return 1;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--parts") == 0) {
        game_log_window.form.set_visible(true);
        launch::open_game_log_window();
        auto& view = game_log_window.超级编辑框_日志_日志输出;
        std::string body = launch::log_paragraphs("\\cf1 " + launch::escape_rtf_text(sample_chunk(1)));
        std::string big;
        for (int i = 0; i < 5000; ++i) big += launch::log_paragraphs("\\cf1 " + launch::escape_rtf_text(sample_chunk(i)));
        view.append_rtf(launch::kGameLogHeader + big + "}");
        auto time = [](const char* name, auto fn) {
            LARGE_INTEGER t = now();
            for (int i = 0; i < 50; ++i) fn();
            std::printf("%-20s %.3f ms each\n", name, seconds_since(t) * 20.0);
        };
        HWND h = view.handle();
        time("text_length", [&] { view.text_length(); });
        time("setsel end", [&] { CHARRANGE r{view.text_length(), view.text_length()}; SendMessageW(h, EM_EXSETSEL, 0, (LPARAM)&r); });
        time("getsel", [&] { CHARRANGE r{}; SendMessageW(h, EM_EXGETSEL, 0, (LPARAM)&r); });
        time("redraw off/on", [&] { SendMessageW(h, WM_SETREDRAW, FALSE, 0); SendMessageW(h, WM_SETREDRAW, TRUE, 0); });
        time("vscroll bottom", [&] { SendMessageW(h, WM_VSCROLL, SB_BOTTOM, 0); });
        time("append_rtf", [&] { view.append_rtf(launch::kGameLogHeader + body + "}"); });
        time("append_rtf scroll", [&] { view.append_rtf(launch::kGameLogHeader + body + "}", true); });
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--show") == 0) {
        show(std::atoi(argv[2]));
        return 0;
    }
    game_log_window.form.set_visible(true);
    constexpr int kChunks = 5000;
    constexpr int kReferenceChunks = 300;
    std::printf("game-log appends (window visible)\n");
    Run appended = run_window_thread(kChunks);
    print("append, one chunk at a time", kChunks, appended);
    print("append, from two reader threads", kChunks, run_readers(kChunks));
    Run first = run_window_thread(kReferenceChunks);
    print("append, first chunks", kReferenceChunks, first);
    Run rewrite = run_rewrite(kReferenceChunks);
    print("reference: rewrite the document", kReferenceChunks, rewrite);
    std::printf("reference / append over the first %d chunks: %.1fx\n", kReferenceChunks,
                rewrite.seconds / first.seconds);
    return 0;
}
