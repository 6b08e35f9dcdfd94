// Writes zip archives for the tests, byte by byte from the format, so any
// name can be stored (hostile ones included) and any byte damaged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testzip {

struct Entry {
    std::string name;  // stored exactly as given
    std::string data;
    bool deflate = true;
    // Sizes and CRC after the data, as jar tools write them.
    bool descriptor = false;
    // Headers that lie: the uncompressed size and CRC-32 every header
    // declares (-1: the true ones).
    int64_t declared_size = -1;
    int64_t declared_crc = -1;
    // 0 or more: no data of its own; its directory entry points at that
    // earlier entry's local header (and takes its sizes and CRC).
    int shares_with = -1;
};

struct Archive {
    std::string bytes;
    std::vector<size_t> data_offset;  // where each entry's stored data begins
    std::vector<size_t> data_size;    // its stored (compressed) size
};

Archive make_zip(const std::vector<Entry>& entries);
// make_zip written to `path`; true on success.
bool write_zip(const std::string& path, const std::vector<Entry>& entries);

// Deterministic bytes: `compressible` repeats words, otherwise noise.
std::string sample_bytes(size_t size, uint32_t seed, bool compressible);

}  // namespace testzip
