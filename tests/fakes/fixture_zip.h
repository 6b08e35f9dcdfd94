// Writes small zip archives (stored, uncompressed) for tests: natives jars
// with any entry names, hostile ones included, exactly as given.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

struct ZipItem {
    std::string name;  // as stored: "/" separators, folders end in "/"
    std::string data;
};

// Writes each entry's local header and data into body while building its central directory record
// alongside, then appends the end record; every number is little-endian and nothing is compressed.
inline std::string zip_archive(const std::vector<ZipItem>& items) {
    auto u16 = [](std::string& out, uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& out, uint32_t v) {
        u16(out, v & 0xFFFF);
        u16(out, v >> 16);
    };
    std::string body, directory;
    for (const ZipItem& item : items) {
        // The CRC is taken over the data as stored, and the same value goes into both headers.
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size())));
        const uint32_t size = static_cast<uint32_t>(item.data.size());
        // Taken before the local header is written, so the directory entry points at that header's
        // start.
        const uint32_t offset = static_cast<uint32_t>(body.size());
        u32(body, 0x04034b50);
        u16(body, 10);  // version needed
        u16(body, 0);   // flags
        u16(body, 0);   // stored
        u16(body, 0);   // time
        u16(body, 0x21);  // date: 1980-01-01
        u32(body, crc);
        // Compressed and uncompressed sizes are equal because the method is stored.
        u32(body, size);
        u32(body, size);
        u16(body, static_cast<uint32_t>(item.name.size()));
        u16(body, 0);
        body += item.name;
        body += item.data;

        u32(directory, 0x02014b50);
        u16(directory, 20);  // made by
        u16(directory, 10);
        u16(directory, 0);
        u16(directory, 0);
        u16(directory, 0);
        u16(directory, 0x21);
        u32(directory, crc);
        u32(directory, size);
        u32(directory, size);
        u16(directory, static_cast<uint32_t>(item.name.size()));
        u16(directory, 0);  // extra
        u16(directory, 0);  // comment
        u16(directory, 0);  // disk
        u16(directory, 0);  // internal attributes
        // A name ending in '/' gets the DOS directory attribute in its external attributes, so
        // readers see a folder.
        u32(directory, (!item.name.empty() && item.name.back() == '/') ? 0x10 : 0);
        u32(directory, offset);
        directory += item.name;
    }
    std::string out = body + directory;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<uint32_t>(items.size()));
    u16(out, static_cast<uint32_t>(items.size()));
    // The directory starts right after the last entry's data, so its offset is body's size.
    u32(out, static_cast<uint32_t>(directory.size()));
    u32(out, static_cast<uint32_t>(body.size()));
    u16(out, 0);
    return out;
}

}  // namespace fakes
