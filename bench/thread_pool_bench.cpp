// Throughput of empty work items: the pool against the floor under it,
// threads that wait on an I/O completion port and items posted straight
// to that port (no bookkeeping, no counters, no states). The pool is built
// on a completion port too, so the ratio is what its own work costs.
// Both run in alternation, several rounds in one run: the figure is the
// median of the per-round ratios, so load on the machine hits both alike.
//
//   bench_thread_pool.exe [items=20000] [rounds=3]
// (Under Wine every post and every wait is a round trip to the Wine
// server, so a few thousand items a second is the order to expect.)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_clock.h"
#include "core/util/thread_pool.h"

namespace {

std::atomic<long> g_done{0};
void empty_item(uint32_t, uint32_t) { g_done.fetch_add(1, std::memory_order_relaxed); }

// From the first post to the last worker gone, as both sides below.
double run_pool(int threads, int items) {
    util::ThreadPool pool;
    pool.start(threads);
    g_done = 0;
    double a = seconds_now();
    for (int i = 0; i < items; ++i) pool.post(empty_item, static_cast<uint32_t>(i), 0);
    pool.stop(util::POOL_STOP_DRAIN_WAIT);
    double s = seconds_now() - a;
    if (g_done != items) std::fprintf(stderr, "pool: %ld of %d items ran\n", g_done.load(), items);
    return s;
}

using Routine = void (*)(uint32_t, uint32_t);

DWORD WINAPI port_worker(void* port) {
    for (;;) {
        DWORD second = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* first = nullptr;
        if (!GetQueuedCompletionStatus(static_cast<HANDLE>(port), &second, &key, &first, INFINITE)) return 1;
        if (key == 0) return 0;  // the stop packet
        reinterpret_cast<Routine>(key)(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(first)), second);
    }
}

double run_port(int threads, int items) {
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    std::vector<HANDLE> workers;
    for (int t = 0; t < threads; ++t) workers.push_back(CreateThread(nullptr, 0, port_worker, port, 0, nullptr));
    g_done = 0;
    double a = seconds_now();
    for (int i = 0; i < items; ++i) {
        PostQueuedCompletionStatus(port, 0, reinterpret_cast<ULONG_PTR>(&empty_item),
                                   reinterpret_cast<OVERLAPPED*>(static_cast<uintptr_t>(i)));
    }
    for (int t = 0; t < threads; ++t) PostQueuedCompletionStatus(port, 0, 0, nullptr);
    WaitForMultipleObjects(static_cast<DWORD>(workers.size()), workers.data(), TRUE, INFINITE);
    double s = seconds_now() - a;
    for (HANDLE h : workers) CloseHandle(h);
    CloseHandle(port);
    if (g_done != items) std::fprintf(stderr, "port: %ld of %d items ran\n", g_done.load(), items);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::printf("%d empty items, %d rounds, pool and bare completion port in alternation\n", items, rounds);
    std::printf("%-10s %16s %16s %22s\n", "threads", "pool items/s", "port items/s", "pool speed / port");
    for (int threads : {1, 4, 16}) {
        std::vector<double> pool, port, ratio;
        for (int r = 0; r < rounds; ++r) {
            double p = 0, q = 0;
            if (r % 2 == 0) {
                p = run_pool(threads, items);
                q = run_port(threads, items);
            } else {
                q = run_port(threads, items);
                p = run_pool(threads, items);
            }
            pool.push_back(p);
            port.push_back(q);
            ratio.push_back(q / p);
        }
        std::printf("%-10d %16.0f %16.0f %22.2f\n", threads, items / median(pool), items / median(port),
                    median(ratio));
    }
    return 0;
}
