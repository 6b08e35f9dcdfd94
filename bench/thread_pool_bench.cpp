// Throughput of empty work items: the pool against a plain std::thread
// workers + mutex + condition variable queue, in the same run.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/util/thread_pool.h"

namespace {

std::atomic<long> g_done{0};
void empty_item(uint32_t, uint32_t) { g_done.fetch_add(1, std::memory_order_relaxed); }

double now_s() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

double run_pool(int threads, int items) {
    util::ThreadPool pool;
    pool.start(threads);
    g_done = 0;
    double a = now_s();
    for (int i = 0; i < items; ++i) pool.post(empty_item, static_cast<uint32_t>(i), 0);
    pool.stop(util::POOL_STOP_DRAIN_WAIT);
    return now_s() - a;
}

double run_reference(int threads, int items) {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::pair<uint32_t, uint32_t>> q;
    bool closing = false;
    g_done = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (;;) {
                std::pair<uint32_t, uint32_t> item;
                {
                    std::unique_lock<std::mutex> l(m);
                    cv.wait(l, [&] { return closing || !q.empty(); });
                    if (q.empty()) return;
                    item = q.front();
                    q.pop_front();
                }
                empty_item(item.first, item.second);
            }
        });
    double a = now_s();
    for (int i = 0; i < items; ++i) {
        {
            std::lock_guard<std::mutex> l(m);
            q.emplace_back(static_cast<uint32_t>(i), 0);
        }
        cv.notify_one();
    }
    {
        std::lock_guard<std::mutex> l(m);
        closing = true;
    }
    cv.notify_all();
    for (auto& w : workers) w.join();
    return now_s() - a;
}

}  // namespace

int main(int argc, char** argv) {
    int items = argc > 1 ? atoi(argv[1]) : 200000;
    for (int threads : {1, 4, 16}) {
        double p = run_pool(threads, items);
        double r = run_reference(threads, items);
        printf("threads %2d: pool %10.0f items/s, std::thread queue %10.0f items/s, ratio %.2f\n", threads,
               items / p, items / r, r / p);
    }
    return 0;
}
