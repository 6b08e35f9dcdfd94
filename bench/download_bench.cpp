// The download side against the loopback mirror (tests/mock/routes/mirror.py),
// run by bench/run-download under tests/mock/mock-run:
//
//   bench_download list    <token> <game folder> <out file>   url TAB path of every missing file
//   bench_download install <token> <game folder> <threads>    one batch of every missing file
//   bench_download big     <url> <path> <sha1> <size>         one file, with memory figures
//   bench_download scan    <token> <game folder> <runs>       the missing-file scan, nothing missing
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "core/util/files.h"
#include "online/download/download_manager.h"
#include "online/download/game_file_lists.h"
#include "online/online_globals.h"
#include "program/game_file_catalog.h"
#include "program/state.h"

namespace {

const char* kVersion = "tavro-full";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

program::DownloadHosts mirror_hosts(const std::string& tok) {
    const std::string https = "localhost:" + env("TAVRO_MOCK_HTTPS") + "/mirror/" + tok + "/";
    program::DownloadHosts h;
    h.official_meta_host = https + "official-meta";
    h.official_launcher_host = https + "official-launcher";
    h.official_asset_host = "127.0.0.1:" + env("TAVRO_MOCK_HTTP") + "/mirror/" + tok + "/official-assets";
    h.official_library_host = https + "official-libraries";
    h.bmclapi_host = https + "bmclapi";
    h.mcbbs_mirror_host = https + "mcbbs";
    return h;
}

// Sets the game folder (its .minecraft is <folder>\.minecraft) and the hosts.
program::GameFileCatalog* setup(const std::string& tok, const std::string& folder) {
    program::init_game_folder(folder);
    program::download_hosts = mirror_hosts(tok);
    auto* catalog = new program::GameFileCatalog(program::download_hosts);
    catalog->set_source(program::SOURCE_OFFICIAL);
    return catalog;
}

size_t working_set() {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.WorkingSetSize;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: see the source\n");
        return 2;
    }
    online::init_online_globals();
    const std::string mode = argv[1];
    if (mode == "list" || mode == "install" || mode == "scan") {
        program::GameFileCatalog* catalog = setup(argv[2], argv[3]);
        std::vector<online::DownloadTask> tasks;
        if (mode == "list") {
            online::list_missing_files(*catalog, kVersion, tasks);
            std::ofstream out(argv[4], std::ios::binary);
            for (const online::DownloadTask& t : tasks) out << t.url << '\t' << t.path << '\n';
            std::printf("list files=%zu\n", tasks.size());
        } else if (mode == "install") {
            const double t0 = seconds_now();
            online::list_missing_files(*catalog, kVersion, tasks);
            const double t1 = seconds_now();
            const int ok = online::run_download_batch(tasks, "bench", std::atoi(argv[4]));
            const double t2 = seconds_now();
            std::printf("install files=%zu ok=%d scan_ms=%.0f batch_ms=%.0f floor_ms=%zu\n", tasks.size(), ok,
                        (t1 - t0) * 1000, (t2 - t1) * 1000, tasks.size() * 10);
        } else {
            const int runs = std::max(1, std::atoi(argv[4]));
            std::vector<double> ms;
            size_t missing = 0;
            for (int i = 0; i < runs; ++i) {
                const double t0 = seconds_now();
                missing = static_cast<size_t>(online::list_missing_files(*catalog, kVersion, tasks));
                ms.push_back((seconds_now() - t0) * 1000);
            }
            std::sort(ms.begin(), ms.end());
            std::vector<online::DownloadTask> all;
            online::list_assets(*catalog, kVersion, all);
            std::printf("scan assets=%zu missing=%zu median_ms=%.2f\n", all.size(), missing, ms[ms.size() / 2]);
        }
        online::release_online_globals();
        return 0;
    }
    if (mode == "big" && argc >= 6) {
        const std::string url = argv[2], path = argv[3];
        online::DownloadCheck check{std::atoll(argv[5]), argv[4]};
        // A first small download loads WinInet and its threads: idle is measured after it.
        online::download_file(url, path, nullptr, 1, 0, 0, &check);
        DeleteFileA(path.c_str());
        Sleep(200);
        const size_t idle = working_set();
        std::atomic<bool> done{false};
        size_t peak = idle;
        std::thread sampler([&] {
            while (!done) {
                peak = std::max(peak, working_set());
                Sleep(5);
            }
        });
        const double t0 = seconds_now();
        const int r = online::download_file(url, path, nullptr, 1, 0, 0, &check);
        const double t1 = seconds_now();
        done = true;
        sampler.join();
        std::printf("big result=%d bytes=%lld ms=%.0f idle_kb=%zu peak_kb=%zu\n", r, std::atoll(argv[5]),
                    (t1 - t0) * 1000, idle / 1024, peak / 1024);
        online::release_online_globals();
        return r == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
