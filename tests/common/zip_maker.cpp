/*
 * Builds zip archives in memory field by field, so tests can store any name and make any header
 * lie. make_zip writes each entry in order as a local header, its stored bytes and an optional
 * data descriptor, while it collects the matching central directory records in a separate string.
 * The central directory and its end record are appended last. Archive records where each entry's
 * stored bytes begin, so a test can damage them. sample_bytes gives repeatable contents,
 * compressible or not, to put in the entries.
 */
#include "common/zip_maker.h"

#include <zlib.h>

#include <string_view>

#include "common/test_env.h"

namespace testzip {

namespace {

// Little-endian, low byte first, as in every zip field; only the low 16 bits of v are written.
void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

// Low half first: put32(out, 0x02014b50) appends the bytes 50 4b 01 02.
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

std::string raw_deflate(const std::string& data) {
    z_stream z{};
    // Negative window bits give raw deflate with no zlib header or trailer, which is what zip
    // method 8 stores.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that the single Z_FINISH call below can finish in one go;
    // the string is then cut to what was actually written.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Every entry carries the same time and date, so two runs give byte-identical archives; kDosTime
// works out to 24576 + 960 = 25536 and kDosDate to 20480 + 96 + 6 = 20582.
constexpr uint32_t kDosTime = (12 << 11) | (30 << 5);            // 12:30:00
constexpr uint32_t kDosDate = ((2020 - 1980) << 9) | (3 << 5) | 6;  // 2020-03-06

}  // namespace

Archive make_zip(const std::vector<Entry>& entries) {
    Archive a;
    std::string central;
    struct Written {
        // One per entry, shared ones included, so written.at(i) always holds entry i's values.
        uint32_t crc, stored, size, offset;
    };
    std::vector<Written> written;
    // Central directory record: version made by and version needed (2.0), flags, method, time,
    // date, CRC, stored and uncompressed sizes, name length, then zero extra length, comment
    // length, start disk and internal attributes, then the external attributes and the local
    // header's offset.
    auto put_central = [&central](const std::string& name, uint32_t flags, uint32_t method, uint32_t crc,
                                  uint32_t stored, uint32_t size, uint32_t attributes, uint32_t offset) {
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, flags);
        put16(central, method);
        put16(central, kDosTime);
        put16(central, kDosDate);
        put32(central, crc);
        put32(central, stored);
        put32(central, size);
        put16(central, static_cast<uint32_t>(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, attributes);
        put32(central, offset);
        central += name;
    };
    for (const Entry& e : entries) {
        uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
        // A declared CRC or size replaces the true one in every header that carries it; the stored
        // bytes are always the real ones, and so is their stored size.
        if (e.declared_crc >= 0) crc = static_cast<uint32_t>(e.declared_crc);
        const uint32_t size = static_cast<uint32_t>(e.declared_size >= 0 ? e.declared_size : e.data.size());
        std::string stored = e.deflate ? raw_deflate(e.data) : e.data;
        uint32_t method = e.deflate ? 8 : 0;
        // Bit 3 of the flags says the CRC and sizes follow the data, which is why the local header
        // below carries zeros for them.
        uint32_t flags = e.descriptor ? 0x0008 : 0;
        uint32_t offset = static_cast<uint32_t>(a.bytes.size());
        // A shared entry writes no local header or data: its central record points at the earlier
        // entry's offset, with that entry's CRC and sizes but this entry's own name, flags and
        // method. written.at throws std::out_of_range when shares_with is not the index of an
        // earlier entry.
        if (e.shares_with >= 0) {
            const Written& w = written.at(static_cast<size_t>(e.shares_with));
            put_central(e.name, flags, method, w.crc, w.stored, w.size, 0x20, w.offset);
            a.data_offset.push_back(a.data_offset.at(static_cast<size_t>(e.shares_with)));
            a.data_size.push_back(w.stored);
            // Pushed so that indexes into written stay equal to entry indexes.
            written.push_back(w);
            continue;
        }
        written.push_back({crc, static_cast<uint32_t>(stored.size()), size, offset});

        put32(a.bytes, 0x04034b50);
        put16(a.bytes, 20);
        put16(a.bytes, flags);
        put16(a.bytes, method);
        put16(a.bytes, kDosTime);
        put16(a.bytes, kDosDate);
        put32(a.bytes, e.descriptor ? 0 : crc);
        put32(a.bytes, e.descriptor ? 0 : static_cast<uint32_t>(stored.size()));
        put32(a.bytes, e.descriptor ? 0 : size);
        put16(a.bytes, static_cast<uint32_t>(e.name.size()));
        put16(a.bytes, 0);
        a.bytes += e.name;
        // Offset just past the header and name, where this entry's stored bytes start.
        a.data_offset.push_back(a.bytes.size());
        a.data_size.push_back(stored.size());
        a.bytes += stored;
        if (e.descriptor) {
            put32(a.bytes, 0x08074b50);
            put32(a.bytes, crc);
            put32(a.bytes, static_cast<uint32_t>(stored.size()));
            put32(a.bytes, size);
        }

        // A name ending in '/' gets the directory attribute 0x10; every other name gets the
        // archive attribute 0x20.
        bool folder = !e.name.empty() && e.name.back() == '/';
        put_central(e.name, flags, method, crc, static_cast<uint32_t>(stored.size()), size, folder ? 0x10 : 0x20,
                    offset);
    }
    uint32_t central_offset = static_cast<uint32_t>(a.bytes.size());
    a.bytes += central;
    // End of central directory: disk numbers 0, the record count twice (one per entry, shared ones
    // included), the directory's size and offset, and an empty comment. No zip64 records are
    // written, so counts go in 16 bits and sizes and offsets in 32.
    put32(a.bytes, 0x06054b50);
    put16(a.bytes, 0);
    put16(a.bytes, 0);
    put16(a.bytes, static_cast<uint32_t>(entries.size()));
    put16(a.bytes, static_cast<uint32_t>(entries.size()));
    put32(a.bytes, static_cast<uint32_t>(central.size()));
    put32(a.bytes, central_offset);
    put16(a.bytes, 0);
    return a;
}

bool write_zip(const std::string& path, const std::vector<Entry>& entries) {
    return testenv::write_file(path, make_zip(entries).bytes);
}

std::string sample_bytes(size_t size, uint32_t seed, bool compressible) {
    // The string_view built with its length keeps the zero bytes that a bare literal would stop
    // at.
    static const std::string_view kWords[] = {"class ",           "java/lang/Object ", "net/minecraft/",
                                              "<init> ",          "()V ",              "Code ",
                                              "LineNumberTable ", {"\x00\x01\x02", 3}, "\xca\xfe\xba\xbe"};
    std::string out;
    out.reserve(size);
    // For seed 0 the state starts at 1, because a zero state would stay zero through the shifts
    // below.
    uint32_t x = seed * 2654435761u + 1;
    // Each round scrambles x with shifts and XORs, so the same seed always gives the same bytes.
    // Whole words can run past size, and the resize below trims the result to exactly size; a size
    // of 0 gives an empty string.
    while (out.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (compressible) {
            // One of the nine words, picked by x % 9.
            out += kWords[x % (sizeof kWords / sizeof kWords[0])];
        } else {
            // The state's top byte.
            out.push_back(static_cast<char>(x >> 24));
        }
    }
    out.resize(size);
    return out;
}

}  // namespace testzip
