// Stack Blur in the Windows build under Wine, 1920 x 1080.
//   bench_blur.exe [rounds] [path]
#include <cstdlib>

#include "bench_clock.h"
#include "blur_common.h"

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    return blur_bench_run("wine", rounds, argc > 2 ? argv[2] : nullptr, [] { return seconds_now(); });
}
