/*
 * Measures how far a call lifts the working set above its level at construction. The constructor
 * records the working set and peak, then starts a thread that polls the working set about every
 * millisecond. megabytes() stops and joins that thread first. It then uses the process's own peak
 * if that rose, else the sampled highest.
 */
#include "common/peak_memory.h"

#include <windows.h>
#include <psapi.h>

namespace testenv {

namespace {

PROCESS_MEMORY_COUNTERS memory_counters() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c));
    return c;
}

}  // namespace

PeakRise::PeakRise() {
    const PROCESS_MEMORY_COUNTERS start = memory_counters();
    start_working_set_ = start.WorkingSetSize;
    start_peak_ = start.PeakWorkingSetSize;
    highest_ = start_working_set_;
    sampler_ = std::thread([this] {
        while (!stop_.load()) {
            const size_t now = memory_counters().WorkingSetSize;
            size_t seen = highest_.load();
            // compare_exchange_weak reloads seen on failure, so the loop retries until highest_
            // holds at least now; highest_ only grows.
            while (now > seen && !highest_.compare_exchange_weak(seen, now)) {
            }
            Sleep(1);
        }
    });
}

PeakRise::~PeakRise() { stop(); }

void PeakRise::stop() {
    stop_.store(true);
    if (sampler_.joinable()) sampler_.join();
}

double PeakRise::megabytes() {
    stop();
    const size_t end_peak = memory_counters().PeakWorkingSetSize;
    const size_t top = end_peak > start_peak_ ? end_peak : highest_.load();
    return top > start_working_set_ ? static_cast<double>(top - start_working_set_) / (1 << 20) : 0.0;
}

}  // namespace testenv
