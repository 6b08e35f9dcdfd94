// The picture and the timing loop shared by the native and Wine blur
// benchmarks: a 1920 x 1080 ARGB picture from a fixed xorshift sequence
// (bench/blur_peer.mjs makes the same one), blurred in place at each radius.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "imaging/detail/stack_blur_paths.h"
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

// One untimed blur at each radius, then `rounds` timed blurs of a fresh
// copy at each radius, one line per blur ("<where> radius <r>: <ms> ms");
// bench/run-blur pools the lines of several runs. The first line names
// the way through the blur core this processor takes.
template <class Clock>
void blur_bench_run(const char* where, int rounds, Clock now) {
    using imaging::detail::StackBlurPath;
    const char* path = imaging::detail::stack_blur_path_available(StackBlurPath::Avx2)   ? "avx2"
                       : imaging::detail::stack_blur_path_available(StackBlurPath::Sse2) ? "sse2"
                                                                                         : "portable";
    std::printf("%s path: %s\n", where, path);
    const int w = 1920, h = 1080;
    const auto picture = blur_bench_picture(w, h);
    std::vector<std::uint32_t> copy;
    for (int r : {10, 40, 200}) {
        copy = picture;
        imaging::stack_blur_pixels(copy.data(), w, h, r);
    }
    for (int i = 0; i < rounds; ++i)
        for (int r : {10, 40, 200}) {
            copy = picture;
            double t0 = now();
            imaging::stack_blur_pixels(copy.data(), w, h, r);
            std::printf("%s radius %d: %.3f ms\n", where, r, 1000 * (now() - t0));
        }
    std::fflush(stdout);
}
