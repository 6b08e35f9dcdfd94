// The download side against the loopback mirror (tests/mock/routes/mirror.py),
// run by bench/run-download under tests/mock/mock-run:
//
//   bench_download list    <token> <game folder> <out file>   url TAB path of every missing file
//   bench_download install <token> <game folder> <threads>    one batch of every missing file
//   bench_download big     <url> <path> <sha1> <size>         one file, with memory figures
//   bench_download scan    <token> <game folder> <runs>       the missing-file scan, nothing missing
//   bench_download rawrecv <port> <path> <size>               the same file over a bare socket, read
//                                                             in 10,240-byte and in 256 KiB calls,
//                                                             and the SHA-1 of as many bytes as our
//                                                             download makes it: where a checked
//                                                             download's time goes under Wine
//   bench_download probe   <token> <game folder> <threads>    where a batch's time goes: the 10 ms
//                                                             spacing as Wine keeps it, one download
//                                                             alone, and downloads on plain threads
//   bench_download one     <url> <path> <sha1> <size> <runs>  one small file again and again, checked
//                                                             (a URL that is a path alone: on the mock
//                                                             server's HTTP port): the first one's time
//                                                             and the median of the rest; and what
//                                                             starting one SHA-1 costs
//   bench_download small   <list> <folder> <threads>          one batch of small files from the mock
//                                                             server's /bytes route; <list> holds
//                                                             "size seed sha1" lines
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "core/util/files.h"
#include "core/util/threads.h"
#include "online/download/detail/file_check.h"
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

// Milliseconds to receive `size` body bytes of GET <path> from 127.0.0.1:<port>
// in calls of `block` bytes; -1 on failure.
double raw_receive_ms(int port, const std::string& path, long long size, int block) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const double t0 = seconds_now();
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        closesocket(s);
        return -1;
    }
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    std::vector<char> buf(static_cast<size_t>(block));
    long long got = 0;
    for (;;) {
        const int n = recv(s, buf.data(), block, 0);
        if (n <= 0) break;
        got += n;
    }
    const double ms = (seconds_now() - t0) * 1000;
    closesocket(s);
    return got >= size ? ms : -1;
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
    if (mode == "rawrecv") {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        const int port = std::atoi(argv[2]);
        const long long size = std::atoll(argv[4]);
        raw_receive_ms(port, argv[3], size, 262144);  // warm
        double small = 1e9, large = 1e9;
        for (int i = 0; i < 3; ++i) {
            small = std::min(small, raw_receive_ms(port, argv[3], size, 10240));
            large = std::min(large, raw_receive_ms(port, argv[3], size, 262144));
        }
        // The hash as the download makes it, block by block, over the
        // same number of bytes.
        std::vector<unsigned char> block(262144, 0x5a);
        double sha1_ms = 1e9;
        for (int i = 0; i < 3; ++i) {
            const double t0 = seconds_now();
            online::detail::Sha1 sha;
            for (long long done = 0; done < size; done += static_cast<long long>(block.size()))
                sha.add(block.data(), static_cast<size_t>(std::min<long long>(size - done, block.size())));
            if (sha.hex().empty()) sha1_ms = -1;
            sha1_ms = std::min(sha1_ms, (seconds_now() - t0) * 1000);
        }
        std::printf("bare socket bytes=%lld recv_ms_10240=%.0f recv_ms_262144=%.0f; sha1_ms=%.0f (CryptoAPI, as our "
                    "download hashes)\n",
                    size, small, large, sha1_ms);
        return 0;
    }
    if (mode == "one" && argc >= 7) {
        // A path alone is on the mock server's plain HTTP port.
        const std::string url = argv[2][0] == '/' ? "http://127.0.0.1:" + env("TAVRO_MOCK_HTTP") + argv[2] : argv[2];
        const std::string path = argv[3];
        online::DownloadCheck check{std::atoll(argv[5]), argv[4]};
        const int runs = std::max(2, std::atoi(argv[6]));
        double cold_hash_ms = -1;
        if (std::getenv("BENCH_COLD_HASH")) {
            const double t0 = seconds_now();
            online::detail::Sha1 sha;
            cold_hash_ms = (seconds_now() - t0) * 1000;
        }
        std::vector<double> ms;
        int failed = 0;
        for (int i = 0; i < runs; ++i) {
            const double t0 = seconds_now();
            if (online::download_file(url, path, nullptr, 1, 0, 0, &check) != 0) ++failed;
            ms.push_back((seconds_now() - t0) * 1000);
        }
        const double first = ms.front();
        std::vector<double> rest(ms.begin() + 1, ms.end());
        std::sort(rest.begin(), rest.end());
        // What one file's SHA-1 costs before any byte is hashed, and with
        // 10 KB hashed.
        std::vector<double> start_ms, ten_kb_ms;
        const std::string bytes(10240, 'x');
        for (int i = 0; i < 20; ++i) {
            double t0 = seconds_now();
            {
                online::detail::Sha1 sha;
            }
            start_ms.push_back((seconds_now() - t0) * 1000);
            t0 = seconds_now();
            online::detail::Sha1 sha;
            sha.add(bytes.data(), bytes.size());
            if (sha.hex().empty()) ++failed;
            ten_kb_ms.push_back((seconds_now() - t0) * 1000);
        }
        std::sort(start_ms.begin(), start_ms.end());
        std::sort(ten_kb_ms.begin(), ten_kb_ms.end());
        std::printf("ours failed=%d first_ms=%.2f median_ms=%.2f; sha1_start_ms=%.3f sha1_10kb_ms=%.3f cold=%.2f\n", failed,
                    first, rest[rest.size() / 2], start_ms[start_ms.size() / 2], ten_kb_ms[ten_kb_ms.size() / 2], cold_hash_ms);
        online::release_online_globals();
        return failed == 0 ? 0 : 1;
    }
    if (mode == "small") {
        const std::string port = env("TAVRO_MOCK_HTTP");
        const std::string folder = argv[3];
        std::ifstream list(argv[2]);
        std::vector<online::DownloadTask> tasks;
        long long size = 0, seed = 0;
        std::string sha1;
        while (list >> size >> seed >> sha1) {
            online::DownloadTask t;
            t.url = "http://127.0.0.1:" + port + "/bytes/" + std::to_string(size) + "?seed=" + std::to_string(seed);
            char sub[8];
            std::snprintf(sub, sizeof sub, "%02llx", seed % 256);
            t.path = folder + "\\" + sub + "\\f" + std::to_string(seed);
            t.size = size;
            t.sha1 = sha1;
            tasks.push_back(t);
        }
        // The dispatcher's 10 ms wait as this system keeps it.
        const double w0 = seconds_now();
        for (int i = 0; i < 100; ++i) util::wait_pumping_messages(10);
        const double wait_ms = (seconds_now() - w0) * 10;
        const double t0 = seconds_now();
        const int ok = online::run_download_batch(tasks, "bench", std::atoi(argv[4]));
        const double batch_ms = (seconds_now() - t0) * 1000;
        std::printf("small files=%zu ok=%d batch_ms=%.0f floor_ms=%zu wait10_ms=%.2f\n", tasks.size(), ok, batch_ms,
                    tasks.size() * 10, wait_ms);
        online::release_online_globals();
        return ok == static_cast<int>(tasks.size()) ? 0 : 1;
    }
    if (mode == "probe") {
        program::GameFileCatalog* catalog = setup(argv[2], argv[3]);
        std::vector<online::DownloadTask> tasks;
        online::list_missing_files(*catalog, kVersion, tasks);
        // Small files only: the per-file cost, not the bytes.
        std::vector<online::DownloadTask> small;
        for (const online::DownloadTask& t : tasks)
            if (t.size >= 0 && t.size <= 16384) small.push_back(t);
        const int threads = std::max(1, std::atoi(argv[4]));
        double t0 = seconds_now();
        for (int i = 0; i < 100; ++i) util::wait_pumping_messages(10);
        const double spacing = (seconds_now() - t0) * 10;
        std::vector<double> one;
        const size_t n_one = std::min<size_t>(40, small.size());
        for (size_t i = 0; i < n_one; ++i) {
            online::DownloadCheck check{small[i].size, small[i].sha1};
            util::ensure_folder_exists(util::folder_of_path(small[i].path));
            const double a = seconds_now();
            online::download_file(small[i].url, small[i].path, nullptr, 1, 0, 0, &check);
            one.push_back((seconds_now() - a) * 1000);
        }
        std::sort(one.begin(), one.end());
        std::atomic<size_t> next{n_one};
        const size_t n_par = std::min<size_t>(small.size(), n_one + 800);
        std::atomic<int> ok{0};
        t0 = seconds_now();
        std::vector<std::thread> pool;
        for (int k = 0; k < threads; ++k)
            pool.emplace_back([&] {
                for (size_t i; (i = next++) < n_par;) {
                    online::DownloadCheck check{small[i].size, small[i].sha1};
                    util::ensure_folder_exists(util::folder_of_path(small[i].path));
                    if (online::download_file(small[i].url, small[i].path, nullptr, 1, 0, 0, &check) == 0) ++ok;
                }
            });
        for (std::thread& t : pool) t.join();
        const double par_ms = (seconds_now() - t0) * 1000;
        std::printf("probe spacing_ms=%.2f one_median_ms=%.1f one_p90_ms=%.1f par_files=%zu par_ok=%d par_ms_per_file=%.2f\n",
                    spacing, one.empty() ? 0 : one[one.size() / 2], one.empty() ? 0 : one[one.size() * 9 / 10],
                    n_par - n_one, ok.load(), par_ms / std::max<size_t>(1, n_par - n_one));
        online::release_online_globals();
        return 0;
    }
    if (mode == "list" || mode == "install" || mode == "scan") {
        program::GameFileCatalog* catalog = setup(argv[2], argv[3]);
        std::vector<online::DownloadTask> tasks;
        if (mode == "list") {
            online::list_missing_files(*catalog, kVersion, tasks);
            std::ofstream out(argv[4], std::ios::binary);
            for (const online::DownloadTask& t : tasks) out << t.url << '\t' << t.path << '\n';
            std::printf("list files=%zu\n", tasks.size());
        } else if (mode == "install") {
            // The dispatcher's own pacing as this system keeps it: a 10 ms
            // wait lasts a little longer under Wine, more on a loaded machine.
            double w0 = seconds_now();
            for (int i = 0; i < 100; ++i) util::wait_pumping_messages(10);
            const double wait_ms = (seconds_now() - w0) * 10;
            const double t0 = seconds_now();
            online::list_missing_files(*catalog, kVersion, tasks);
            const double t1 = seconds_now();
            const int ok = online::run_download_batch(tasks, "bench", std::atoi(argv[4]));
            const double t2 = seconds_now();
            // One post (and one 10 ms wait) per distinct path: repeats are not posted.
            std::set<std::string> paths;
            for (const online::DownloadTask& t : tasks) paths.insert(online::detail::lower(t.path));
            std::printf("install files=%zu posted=%zu ok=%d scan_ms=%.0f batch_ms=%.0f floor_ms=%zu wait10_ms=%.2f\n",
                        tasks.size(), paths.size(), ok, (t1 - t0) * 1000, (t2 - t1) * 1000, paths.size() * 10,
                        wait_ms);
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
            // Where the scan's time goes: making the lists, and testing the files.
            std::vector<double> list_ms, test_ms;
            std::vector<online::DownloadTask> all;
            for (int i = 0; i < runs; ++i) {
                std::vector<online::DownloadTask> natives, libraries;
                double t0 = seconds_now();
                online::list_natives(*catalog, kVersion, natives);
                online::list_libraries(*catalog, kVersion, libraries);
                online::list_assets(*catalog, kVersion, all);
                list_ms.push_back((seconds_now() - t0) * 1000);
                t0 = seconds_now();
                for (const auto* list : {&natives, &libraries, &all})
                    for (const online::DownloadTask& t : *list) online::is_file_present(t.path, t.size);
                test_ms.push_back((seconds_now() - t0) * 1000);
            }
            std::sort(list_ms.begin(), list_ms.end());
            std::sort(test_ms.begin(), test_ms.end());
            std::printf("scan assets=%zu missing=%zu median_ms=%.2f lists_ms=%.2f tests_ms=%.2f\n", all.size(), missing,
                        ms[ms.size() / 2], list_ms[list_ms.size() / 2], test_ms[test_ms.size() / 2]);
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
