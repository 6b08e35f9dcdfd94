// Game-log window throughput, as ratios measured in one run:
//
//   1. 1 MB of game output handed over by two reader threads (as a game's
//      readers do, chunk by chunk) until it is all shown and painted,
//      against streaming the same 1 MB, already as RTF, into the view in
//      one call. Rounds alternate the two, so machine load hits both.
//   2. The cost of one insertion into an empty log against the same
//      insertion at the end of a 2 MB log (flat means the log's length
//      does not matter).
//
//   bench_gamelog.exe            the figures
//   bench_gamelog.exe --show N   the window with sample output for N seconds
//                                (for a screenshot)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "core/util/threads.h"
#include "launch/game_log_window.h"
#include "launch/launch_globals.h"
#include "platform/child_process.h"
#include "program/state.h"

using launch::game_log_window;

namespace {

// A chunk as a modded game prints it: a timestamped line with a path,
// braces and Chinese text, about 200 bytes (a pipe read gives at most 256).
std::string sample_chunk(int i) {
    std::string line = "[12:34:" + std::to_string(10 + i % 50) + "] [Render thread/INFO] [net.minecraft.client]: ";
    line += (i % 3 == 0) ? "加载资源包 C:\\Games\\.minecraft\\resourcepacks\\pack" + std::to_string(i) + ".zip "
                         : "Loaded model {variant=north, waterlogged=false} #" + std::to_string(i) + " ";
    while (line.size() < 198) line += '.';
    return line + "\r\n";
}
bool is_error_chunk(int i) { return i % 10 == 9; }

struct Output {
    std::vector<std::string> chunks;
    size_t bytes = 0;
};

Output one_megabyte() {
    Output o;
    for (int i = 0; o.bytes < 1048576; ++i) {
        o.chunks.push_back(sample_chunk(i));
        o.bytes += o.chunks.back().size();
    }
    return o;
}

// The output as the window writes it: escaped, coloured, CR LF as \par.
std::string as_rtf(const Output& o, size_t from, size_t to) {
    std::string body;
    for (size_t i = from; i < to; ++i)
        body += launch::log_paragraphs((is_error_chunk(static_cast<int>(i)) ? "\\cf3 " : "\\cf1 ") +
                                       launch::escape_rtf_text(o.chunks[i]));
    return launch::kGameLogHeader + body + "}";
}

platform::RichEdit& view() { return game_log_window.超级编辑框_日志_日志输出; }

// Lets the window handle everything that waits, painting included.
void settle() {
    UpdateWindow(game_log_window.form.handle());
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The reference: the whole output streamed into the view in one call.
double stream_in_one_call(const std::string& rtf, int& length) {
    launch::open_game_log_window();
    settle();
    const double start = seconds_now();
    view().append_rtf(rtf, true);
    settle();
    const double took = seconds_now() - start;
    length = view().text_length();
    return took;
}

// Two reader threads hand the chunks over; the window thread runs its
// message loop until every chunk is shown and painted.
double from_readers(const Output& o, int& length) {
    launch::open_game_log_window();
    settle();
    const long total = static_cast<long>(o.chunks.size());
    const double start = seconds_now();
    auto reader = [&o](bool error) {
        for (size_t i = 0; i < o.chunks.size(); ++i)
            if (is_error_chunk(static_cast<int>(i)) == error)
                error ? launch::on_game_stderr(o.chunks[i].c_str()) : launch::on_game_stdout(o.chunks[i].c_str());
    };
    std::thread out(reader, false), err(reader, true);
    while (launch::log_line_count + launch::error_line_count < total) util::wait_pumping_messages(1);
    settle();
    const double took = seconds_now() - start;
    out.join();
    err.join();
    length = view().text_length();
    return took;
}

// The cost of `n` single-chunk insertions on the window thread, each
// shown at once (the path of a game that prints a line now and then).
double insertions(int n, int from) {
    const double start = seconds_now();
    for (int i = 0; i < n; ++i) launch::on_game_stdout(sample_chunk(from + i).c_str());
    const double took = seconds_now() - start;
    settle();
    return took / n;
}

// Shows the window as during a game: a child process stands in for the
// game, so the title names its id and the kill button shows.
void show(int seconds) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    platform::ChildProcessOptions options;
    options.application = self;
    options.command_line = L"\"" + std::wstring(self) + L"\" --sleep " + std::to_wstring(seconds + 5);
    platform::ChildProcess game;
    if (game.start(options)) program::game_pid = static_cast<int32_t>(game.id());
    launch::open_game_log_window();
    std::thread reader([] {
        for (int i = 0; i < 40; ++i) {
            std::string c = sample_chunk(i);
            (i % 7 == 3) ? launch::on_game_stderr(("java.lang.IllegalStateException: 纹理 {" + std::to_string(i) +
                                                   "} 加载失败 C:\\Games\\.minecraft\r\n")
                                                      .c_str())
                         : launch::on_game_stdout(c.c_str());
        }
    });
    reader.join();
    util::wait_pumping_messages(seconds * 1000);
    if (game.started()) game.terminate(0);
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
    if (argc >= 3 && std::strcmp(argv[1], "--show") == 0) {
        show(std::atoi(argv[2]));
        return 0;
    }
    game_log_window.form.set_visible(true);

    const Output output = one_megabyte();
    const std::string whole = as_rtf(output, 0, output.chunks.size());
    std::printf("game output: %zu chunks, %.2f MB (window visible)\n", output.chunks.size(),
                static_cast<double>(output.bytes) / 1048576.0);
    constexpr int kRounds = 5;
    std::vector<double> reference, readers;
    int reference_length = 0, readers_length = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Alternate which goes first, so neither always meets a warmer view.
        if (round % 2 == 0) {
            reference.push_back(stream_in_one_call(whole, reference_length));
            readers.push_back(from_readers(output, readers_length));
        } else {
            readers.push_back(from_readers(output, readers_length));
            reference.push_back(stream_in_one_call(whole, reference_length));
        }
        std::printf("  round %d: one call %.3f s, from the readers %.3f s\n", round + 1, reference.back(),
                    readers.back());
    }
    if (reference_length != readers_length) {
        std::printf("the two views differ: %d and %d characters\n", reference_length, readers_length);
        return 1;
    }
    const double ratio = median(readers) / median(reference);
    std::printf("1 MB from two reader threads: %.3f s (median of %d)\n", median(readers), kRounds);
    std::printf("1 MB streamed in one call:    %.3f s (median of %d)\n", median(reference), kRounds);
    std::printf("readers / one call: %.2fx (goal: at most 2x)\n", ratio);

    // One insertion at the start of a log and at the end of a 2 MB one.
    constexpr int kInsertions = 30;
    Output big;
    for (int i = 0; big.bytes < 2 * 1048576; ++i) {
        big.chunks.push_back(sample_chunk(i));
        big.bytes += big.chunks.back().size();
    }
    const std::string big_rtf = as_rtf(big, 0, big.chunks.size());
    std::vector<double> empty_log, long_log;
    for (int round = 0; round < 3; ++round) {
        launch::open_game_log_window();
        settle();
        empty_log.push_back(insertions(kInsertions, 0));
        view().append_rtf(big_rtf, true);
        settle();
        long_log.push_back(insertions(kInsertions, kInsertions));
    }
    std::printf("one insertion into an empty log: %.2f ms, after 2 MB: %.2f ms (median of 3 rounds of %d)\n",
                median(empty_log) * 1000.0, median(long_log) * 1000.0, kInsertions);
    std::printf("after 2 MB / empty: %.2fx (flat is 1x)\n", median(long_log) / median(empty_log));
    return 0;
}
