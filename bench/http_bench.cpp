// Request throughput of the three HTTP routines against the loopback mock
// server: bench_http <port> [small requests] [big bytes]
//
// Prints per routine one line
//   <routine> small_rps <requests/s> big_mbps <MB/s>
// for <small requests> GETs of a 2-byte body and one GET of <big bytes>.
// bench/run-http starts the server and sets these beside curl.
#include "bench_clock.h"
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/util/http.h"

namespace {

constexpr int kBenchTimeoutSeconds = 600;

struct Routine {
    const char* name;
    std::function<util::Bytes(const std::string&)> get;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_http <port> [small requests] [big bytes]\n");
        return 2;
    }
    const std::string base = std::string("http://127.0.0.1:") + argv[1];
    const int small = argc > 2 ? std::atoi(argv[2]) : 1000;
    const long long big = argc > 3 ? std::atoll(argv[3]) : 100LL * 1024 * 1024;

    // Each side opens a new connection per request: curl and these calls
    // both send "Connection: close" (WinInet would otherwise reuse a pooled
    // connection across its sessions). curl has no overall time limit, so
    // these calls get a long one: their default deadlines would cut the big
    // body short under Wine.
    const Routine routines[] = {
        {"winhttp",
         [](const std::string& u) {
             std::string headers = "Connection: close";
             return util::web_request_winhttp(u, {.extra_headers = &headers, .timeout_seconds = kBenchTimeoutSeconds});
         }},
        {"wininet",
         [](const std::string& u) {
             std::string headers = "Connection: close";
             return util::web_request_wininet(u, {.extra_headers = &headers, .timeout_seconds = kBenchTimeoutSeconds});
         }},
        {"wininet_alt",
         [](const std::string& u) {
             std::string headers = "Connection: close";
             return util::web_request_wininet_alt(u, {.extra_headers = &headers, .timeout_seconds = kBenchTimeoutSeconds});
         }},
    };
    int status = 0;
    for (const auto& r : routines) {
        double t0 = seconds_now();
        int failed = 0;
        for (int i = 0; i < small; ++i) {
            if (r.get(base + "/echo/bench") != "ok") ++failed;
        }
        double t1 = seconds_now();
        util::Bytes body = r.get(base + "/bytes/" + std::to_string(big) + "?seed=7");
        double t2 = seconds_now();
        if (failed || static_cast<long long>(body.size()) != big) {
            std::fprintf(stderr, "%s: %d small requests failed, big body %zu of %lld bytes\n", r.name, failed,
                         body.size(), big);
            status = 1;
        }
        std::printf("%s small_rps %.1f big_mbps %.1f\n", r.name, small / (t1 - t0), big / 1e6 / (t2 - t1));
        std::fflush(stdout);
    }
    return status;
}
