// The picture and the timing loop shared by the native and Wine blur
// benchmarks: a 1920 x 1080 opaque ARGB picture (a wallpaper's kind) from a
// fixed xorshift sequence (bench/blur_peer.mjs makes the same one), blurred
// in place at each radius. Opaque, so the peer's colour-only routine gives
// the same bytes as ours: each run prints a check of its colour bytes after
// a blur at radius 40, which bench/run-blur compares between the sides.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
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
        p = s | 0xff000000u;
    }
    return px;
}

// One untimed blur at each radius, then `rounds` timed blurs of a fresh
// copy at each radius, one line per blur ("<where> radius <r>: <ms> ms");
// bench/run-blur pools the lines of several runs. The first line names
// the way through the blur core: the one this processor takes, or `path`
// ("sse2", "portable") to see how older processors fare.
template <class Clock>
int blur_bench_run(const char* where, int rounds, const char* path, Clock now) {
    using imaging::detail::StackBlurPath;
    const struct {
        const char* name;
        StackBlurPath path;
    } paths[] = {{"avx2", StackBlurPath::Avx2}, {"sse2", StackBlurPath::Sse2}, {"portable", StackBlurPath::Portable}};
    const char* name = nullptr;
    StackBlurPath chosen = StackBlurPath::Portable;
    for (const auto& p : paths)
        if ((path ? std::strcmp(path, p.name) == 0 : true) && imaging::detail::stack_blur_path_available(p.path)) {
            name = p.name;
            chosen = p.path;
            break;
        }
    if (!name) {
        std::fprintf(stderr, "no blur path %s here\n", path ? path : "");
        return 1;
    }
    std::printf("%s path: %s\n", where, name);
    auto blur = [&](std::uint32_t* px, int w, int h, int r) {
        if (path)
            imaging::detail::stack_blur_pixels_on(chosen, px, w, h, r);
        else
            imaging::stack_blur_pixels(px, w, h, r);
    };
    const int w = 1920, h = 1080;
    const auto picture = blur_bench_picture(w, h);
    std::vector<std::uint32_t> copy;
    for (int r : {10, 40, 200}) {
        copy = picture;
        blur(copy.data(), w, h, r);
        if (r == 40) {
            // FNV-1a over the three colour bytes of every pixel, in memory order.
            std::uint32_t check = 2166136261u;
            for (std::uint32_t p : copy)
                for (int b = 0; b < 3; ++b) check = (check ^ ((p >> (8 * b)) & 0xffu)) * 16777619u;
            std::printf("%s check: %08x\n", where, static_cast<unsigned>(check));
        }
    }
    for (int i = 0; i < rounds; ++i)
        for (int r : {10, 40, 200}) {
            copy = picture;
            double t0 = now();
            blur(copy.data(), w, h, r);
            std::printf("%s radius %d: %.3f ms\n", where, r, 1000 * (now() - t0));
        }
    std::fflush(stdout);
    return 0;
}
