// How far a call raises the process's working set at its highest, for the
// caps of whole reads.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>

namespace testenv {

inline PROCESS_MEMORY_COUNTERS memory_counters() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c));
    return c;
}

// Made before the call, read after it. The process's own peak is exact when
// the call raised it; when an earlier test of the same process had already
// gone higher, a sampler (every millisecond) stands in for it.
class PeakRise {
public:
    PeakRise() : start_(memory_counters()) {
        highest_ = start_.WorkingSetSize;
        sampler_ = std::thread([this] {
            while (!stop_.load()) {
                const size_t now = memory_counters().WorkingSetSize;
                size_t seen = highest_.load();
                while (now > seen && !highest_.compare_exchange_weak(seen, now)) {
                }
                Sleep(1);
            }
        });
    }
    ~PeakRise() { stop(); }
    PeakRise(const PeakRise&) = delete;
    PeakRise& operator=(const PeakRise&) = delete;

    // Megabytes above the working set at the start.
    double megabytes() {
        stop();
        const PROCESS_MEMORY_COUNTERS end = memory_counters();
        const size_t top = end.PeakWorkingSetSize > start_.PeakWorkingSetSize ? end.PeakWorkingSetSize
                                                                              : highest_.load();
        return top > start_.WorkingSetSize ? static_cast<double>(top - start_.WorkingSetSize) / (1 << 20) : 0.0;
    }

private:
    void stop() {
        stop_.store(true);
        if (sampler_.joinable()) sampler_.join();
    }

    PROCESS_MEMORY_COUNTERS start_;
    std::atomic<size_t> highest_{0};
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

}  // namespace testenv
