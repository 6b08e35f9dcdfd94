// Extraction throughput of ZipReader: bench_zip <archive> <work folder> [runs]
//
// Prints, for the best of the runs, the uncompressed MB/s of
//   read       every entry inflated through read_entry, nothing written;
//   unzip_all  every entry unpacked into a fresh folder.
// bench/run-zip sets this beside Info-ZIP unzip on the same archive.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/util/zip_reader.h"
#include "platform/text.h"

namespace {

double seconds_now() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Uncompressed bytes of every entry, read through the reader.
int64_t read_everything(const std::string& archive, int64_t& entries) {
    util::ZipReader z;
    if (!z.open(archive)) return -1;
    z.entry_count(entries);
    int64_t total = 0;
    util::Bytes chunk;
    for (int64_t i = 0; i < entries; ++i) {
        if (!z.open_entry()) return -1;
        int got;
        while ((got = z.read_entry(chunk, 65536)) > 0) total += got;
        if (got < 0 || !z.close_entry()) return -1;
        if (i + 1 < entries) z.next_entry();
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_zip <archive> <work folder> [runs]\n");
        return 2;
    }
    std::string archive = argv[1];
    std::string work = argv[2];
    int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    int64_t entries = 0;
    double best_read = 1e30;
    int64_t bytes = 0;
    for (int r = 0; r < runs; ++r) {
        double t0 = seconds_now();
        bytes = read_everything(archive, entries);
        best_read = std::min(best_read, seconds_now() - t0);
        if (bytes < 0) {
            std::fprintf(stderr, "cannot read %s\n", archive.c_str());
            return 1;
        }
    }

    double best_unzip = 1e30;
    for (int r = 0; r < runs; ++r) {
        std::string target = work + "\\run" + std::to_string(r);
        util::ZipReader z;
        double t0 = seconds_now();
        util::UnzipReport report = util::unzip_all(z, archive, target);
        best_unzip = std::min(best_unzip, seconds_now() - t0);
        if (!report.ok()) {
            std::fprintf(stderr, "unzip_all failed: %zu refused, %zu failed\n", report.refused.size(),
                         report.failed.size());
            return 1;
        }
    }

    double mb = static_cast<double>(bytes) / 1e6;
    std::printf("entries %lld, uncompressed %.1f MB\n", static_cast<long long>(entries), mb);
    std::printf("read       %8.1f MB/s  (%.3f s)\n", mb / best_read, best_read);
    std::printf("unzip_all  %8.1f MB/s  (%.3f s)\n", mb / best_unzip, best_unzip);
    return 0;
}
