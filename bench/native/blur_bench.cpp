// Stack Blur, built for the host (the portable blur core), 1920 x 1080.
//   bench_blur [rounds] [path]
#include <chrono>
#include <cstdlib>

#include "../blur_common.h"
#include "../../src/imaging/stack_blur.cpp"

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    return blur_bench_run("native", rounds, argc > 2 ? argv[2] : nullptr, [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    });
}
