// Times one launch's command-line work: build_launch_command plus
// list_missing_libraries for one version, as the launch does them.
//
//   bench_launch.exe <run folder> <version> [iterations]
//
// The run folder holds .minecraft with the version (bench/launch_peer.mjs
// makes it). Prints the median and the quartiles in microseconds per call.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launch/launch_command.h"
#include "launch/library.h"
#include "program/state.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_launch <run folder> <version> [iterations]\n");
        return 2;
    }
    program::init_game_folder(argv[1]);
    const int iterations = argc > 3 ? std::max(1, std::atoi(argv[3])) : 50;

    launch::LaunchCommandArgs args;
    args.version = argv[2];
    args.java_path = std::string(argv[1]) + "\\java\\bin\\javaw.exe";
    args.player_name = "Steve";
    args.access_token = "0123456789abcdef0123456789abcdef";
    args.uuid = "fedcba9876543210fedcba9876543210";
    args.max_heap = "2048";
    args.launcher_label = "Tavro Launcher";

    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    std::vector<double> times;
    size_t command_bytes = 0;
    int missing = 0;
    for (int i = 0; i < iterations + 1; ++i) {
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        const std::string command = launch::build_launch_command(args);
        std::vector<launch::LibraryEntry> list;
        missing = launch::list_missing_libraries(args.version, list);
        QueryPerformanceCounter(&t1);
        command_bytes = command.size();
        if (command_bytes < 71) {
            std::fprintf(stderr, "the builder refused: %s\n", command.c_str());
            return 1;
        }
        if (i > 0) times.push_back(double(t1.QuadPart - t0.QuadPart) * 1e6 / double(freq.QuadPart));  // first is warm-up
    }
    std::sort(times.begin(), times.end());
    auto at = [&](double q) { return times[static_cast<size_t>(q * double(times.size() - 1))]; };
    std::printf("tavro median_us=%.1f p25_us=%.1f p75_us=%.1f iterations=%d command_bytes=%zu missing=%d\n", at(0.5),
                at(0.25), at(0.75), iterations, command_bytes, missing);
    return 0;
}
