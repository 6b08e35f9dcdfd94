// How far a call raises the process's working set at its highest, for the
// caps of whole reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace testenv {

// Made before the call, read after it. The process's own peak is exact when
// the call raised it; when an earlier test of the same process had already
// gone higher, a sampler (every millisecond) stands in for it.
class PeakRise {
public:
    PeakRise();
    ~PeakRise();
    PeakRise(const PeakRise&) = delete;
    PeakRise& operator=(const PeakRise&) = delete;

    // Megabytes above the working set at the start.
    double megabytes();

private:
    void stop();

    size_t start_working_set_ = 0;
    size_t start_peak_ = 0;
    std::atomic<size_t> highest_{0};
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

}  // namespace testenv
