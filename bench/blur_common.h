// The picture and the timing loop shared by the native and Wine blur
// benchmarks: a 1920 x 1080 ARGB picture from a fixed xorshift sequence
// (bench/blur_peer.mjs makes the same one), blurred in place at each radius.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "imaging/stack_blur.h"

inline std::vector<std::uint32_t> blur_bench_picture(int w, int h) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    std::uint32_t s = 2463534242u;
    for (auto& p : px) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        p = s;
    }
    return px;
}

// Median seconds of `rounds` blurs of a fresh copy at the radius.
template <class Clock>
double blur_bench_seconds(const std::vector<std::uint32_t>& picture, int w, int h, int radius, int rounds,
                          Clock now) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        std::vector<std::uint32_t> copy = picture;
        double t0 = now();
        imaging::stack_blur_pixels(copy.data(), w, h, radius);
        times.push_back(now() - t0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <class Clock>
void blur_bench_run(const char* where, int rounds, Clock now) {
    const int w = 1920, h = 1080;
    auto picture = blur_bench_picture(w, h);
    for (int r : {10, 40, 200})
        std::printf("%s radius %d: %.2f ms\n", where, r, 1000 * blur_bench_seconds(picture, w, h, r, rounds, now));
}
