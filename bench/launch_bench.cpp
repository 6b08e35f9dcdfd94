// Times one launch's command-line work per version: build_launch_command
// plus list_missing_libraries, as the launch does them.
//
//   bench_launch.exe <run folder> <warm-up calls> <timed calls> <version>...
//
// The run folder holds .minecraft with the versions (bench/launch_peer.mjs
// makes it). For each version it makes the warm-up calls, then the timed
// ones, and prints one line with every timed call in microseconds, so the
// script can pool the samples of several runs and take one statistic for
// both sides (bench/launch_xmcl.mjs prints the same line for the peer).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "launch/launch_command.h"
#include "launch/library.h"
#include "program/state.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_launch <run folder> <warm-up calls> <timed calls> <version>...\n");
        return 2;
    }
    program::init_game_folder(argv[1]);
    const int warm_up = std::max(0, std::atoi(argv[2]));
    const int timed = std::max(1, std::atoi(argv[3]));

    for (int v = 4; v < argc; ++v) {
        launch::LaunchCommandArgs args;
        args.version = argv[v];
        args.java_path = std::string(argv[1]) + "\\java\\bin\\javaw.exe";
        args.player_name = "Player";
        args.access_token = "0123456789abcdef0123456789abcdef";
        args.uuid = "0123456789abcdef0123456789abcdef";
        args.max_heap = "2048";
        args.launcher_label = "Tavro Launcher";

        std::string samples;
        std::vector<double> command_us;  // the command's part of each call
        size_t command_bytes = 0;
        int missing = 0;
        for (int i = 0; i < warm_up + timed; ++i) {
            const double t0 = seconds_now();
            const std::string command = launch::build_launch_command(args);
            const double t_command = seconds_now();
            std::vector<launch::LibraryEntry> list;
            missing = launch::list_missing_libraries(args.version, list);
            const double t1 = seconds_now();
            command_bytes = command.size();
            if (command_bytes < 71) {
                std::fprintf(stderr, "the builder refused %s: %s\n", argv[v], command.c_str());
                return 1;
            }
            if (i < warm_up) continue;
            char one[32];
            std::snprintf(one, sizeof one, "%s%.1f", samples.empty() ? "" : ",", (t1 - t0) * 1e6);
            samples += one;
            command_us.push_back((t_command - t0) * 1e6);
        }
        std::sort(command_us.begin(), command_us.end());
        std::printf("tavro %s missing=%d command_bytes=%zu command_us=%.1f us=%s\n", argv[v], missing, command_bytes,
                    command_us.empty() ? 0.0 : command_us[command_us.size() / 2], samples.c_str());
    }
    return 0;
}
