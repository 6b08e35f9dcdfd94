// Extraction throughput of ZipReader: bench_zip <archive> <work folder> [runs=1]
//
// Prints, for the best of the runs (each into fresh folders below the work
// folder, which should start empty), the uncompressed MB/s of
//   read       every entry inflated through read_entry, nothing written;
//   unzip_all  every entry unpacked into a fresh folder;
//   plain      the same files written straight from memory with
//              CreateFileW/WriteFile: the file system's own floor, which
//              under Wine is most of the cost of an archive of small files.
// bench/run-zip calls it once per round, in alternation with Info-ZIP unzip
// on the same archive, each side on a clean target folder.
#include "bench_clock.h"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/util/zip_reader.h"
#include "platform/text.h"

namespace {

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

// Every file entry's name and bytes, inflated.
std::vector<std::pair<std::string, std::string>> inflate_all(const std::string& archive) {
    std::vector<std::pair<std::string, std::string>> out;
    util::ZipReader z;
    int64_t entries = 0;
    if (!z.open(archive) || !z.entry_count(entries)) return out;
    util::Bytes chunk;
    for (int64_t i = 0; i < entries; ++i) {
        std::string name, data;
        z.entry_name(name);
        z.open_entry();
        while (z.read_entry(chunk, 65536) > 0) data += chunk;
        z.close_entry();
        if (!name.empty() && name.back() != '/') out.emplace_back(name, std::move(data));
        if (i + 1 < entries) z.next_entry();
    }
    return out;
}

void write_plain(const std::string& target, const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, data] : files) {
        std::wstring path = platform::to_wide(target + "\\" + name);
        for (auto& c : path) {
            if (c == L'/') c = L'\\';
        }
        for (size_t i = path.find(L'\\', 3); i != std::wstring::npos; i = path.find(L'\\', i + 1)) {
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
        }
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD put = 0;
        WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
        CloseHandle(h);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_zip <archive> <work folder> [runs]\n");
        return 2;
    }
    std::string archive = argv[1];
    std::string work = argv[2];
    int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;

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

    auto files = inflate_all(archive);
    double best_plain = 1e30;
    for (int r = 0; r < runs; ++r) {
        double t0 = seconds_now();
        write_plain(work + "\\plain" + std::to_string(r), files);
        best_plain = std::min(best_plain, seconds_now() - t0);
    }

    double mb = static_cast<double>(bytes) / 1e6;
    std::printf("entries %lld, uncompressed %.1f MB\n", static_cast<long long>(entries), mb);
    std::printf("read       %8.1f MB/s  (%.3f s)\n", mb / best_read, best_read);
    std::printf("unzip_all  %8.1f MB/s  (%.3f s)\n", mb / best_unzip, best_unzip);
    std::printf("plain      %8.1f MB/s  (%.3f s)\n", mb / best_plain, best_plain);
    return 0;
}
