// Files that claim to be pictures and are not what they claim: a tiny JPEG
// whose header declares a huge picture, a progressive JPEG of thousands of
// scans, a PNG whose small picture unpacks to gigabytes, and large files made sparse (their gigabytes are never
// written), and the peak working set of a process the test started (its
// own rises are measured by testenv::PeakRise).
#pragma once

#include <windows.h>
#include <psapi.h>
#include <winioctl.h>

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/text.h"

namespace hostile {

// A baseline JPEG of `width` x `height` in `size` bytes (at least 150): the
// header is whole and right (tables, frame, scan), the scan's data all zero
// bits (every block grey) and cut short, so a decoder makes every declared
// pixel from almost nothing.
inline std::string tiny_jpeg(std::uint32_t width, std::uint32_t height, std::size_t size = 512) {
    std::string j = "\xFF\xD8";
    j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');  // one quantisation table
    j += std::string("\xFF\xC0\x00\x11\x08", 5);                            // baseline frame, 8 bits
    j += static_cast<char>(height >> 8);
    j += static_cast<char>(height & 0xFF);
    j += static_cast<char>(width >> 8);
    j += static_cast<char>(width & 0xFF);
    j += std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
    // One code of one bit in each table: DC difference 0, AC end of block.
    for (char table : {'\x00', '\x10'}) j += std::string("\xFF\xC4\x00\x14", 4) + table + '\x01' + std::string(15, '\0') + '\0';
    j += std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 14);
    if (j.size() + 2 < size) j.append(size - 2 - j.size(), '\0');
    return j + "\xFF\xD9";
}

// The parts of a grey progressive JPEG of one component, each whole: a
// decoder reads every one of its scans, the first (DC) coding every
// block, each further one (AC, the whole band) passing over every block
// with a few end-of-band runs. A decoder walks all the blocks once for
// each scan, so scans are what such a file costs.
namespace jpeg {

inline std::string be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

// Entropy-coded bits, a byte 0xFF followed by a stuffed zero.
class Bits {
public:
    void put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<unsigned char>(byte_ << 1 | ((value >> i) & 1));
            if (++filled_ == 8) flush_byte();
        }
    }
    // Pads the last byte with one bits, as an encoder does before a marker.
    std::string take() {
        while (filled_ != 0) put(1, 1);
        return std::move(out_);
    }

private:
    void flush_byte() {
        out_ += static_cast<char>(byte_);
        if (byte_ == 0xFF) out_ += '\0';
        byte_ = 0;
        filled_ = 0;
    }
    std::string out_;
    unsigned char byte_ = 0;
    int filled_ = 0;
};

inline std::uint32_t blocks(std::uint32_t width, std::uint32_t height) { return ((width + 7) / 8) * ((height + 7) / 8); }

// Start of picture, a quantisation table, the progressive frame, one
// Huffman table of each class with a single one-bit code (DC difference 0;
// an end-of-band run of 2^14 and more), and a restart interval of
// `restart_interval` blocks when not 0.
inline std::string head(std::uint32_t width, std::uint32_t height, std::uint32_t restart_interval = 0) {
    std::string j = "\xFF\xD8";
    j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    j += std::string("\xFF\xC2\x00\x0B\x08", 5) + be16(height) + be16(width) + std::string("\x01\x01\x11\x00", 4);
    for (const char* table : {"\x00\x00", "\x10\xE0"}) {
        j += std::string("\xFF\xC4\x00\x14", 4) + table[0] + '\x01' + std::string(15, '\0') + table[1];
    }
    if (restart_interval != 0) j += std::string("\xFF\xDD\x00\x04", 4) + be16(restart_interval);
    return j;
}

// The DC scan: one zero bit a block, and a restart marker after every
// `restart_interval` blocks when not 0.
inline std::string dc_scan(std::uint32_t width, std::uint32_t height, std::uint32_t restart_interval = 0) {
    std::string j = std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
    const std::uint32_t n = blocks(width, height);
    Bits bits;
    int restart = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (restart_interval != 0 && i != 0 && i % restart_interval == 0) {
            j += bits.take();
            j += '\xFF';
            j += static_cast<char>(0xD0 + (restart++ & 7));
        }
        bits.put(0, 1);
    }
    return j + bits.take();
}

// An AC scan of the whole band: end-of-band runs of 32767 blocks.
inline std::string ac_scan(std::uint32_t width, std::uint32_t height) {
    std::string j = std::string("\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x00", 10);
    Bits bits;
    for (std::uint32_t left = blocks(width, height); left > 0; left -= left < 32767 ? left : 32767) {
        bits.put(0, 1);            // the run's code
        bits.put(0x3FFF, 14);      // 2^14 + 16383 blocks
    }
    return j + bits.take();
}

inline std::string comment(const std::string& text) { return "\xFF\xFE" + be16(static_cast<std::uint32_t>(text.size() + 2)) + text; }

constexpr const char kEnd[] = "\xFF\xD9";

}  // namespace jpeg

// A grey progressive JPEG of `width` x `height` in `scans` scans (at least
// one), a comment after the first and then `after_comment` (a stray byte,
// say, that the decoder passes over).
inline std::string progressive_jpeg(std::uint32_t width, std::uint32_t height, int scans,
                                    const std::string& after_comment = {}) {
    std::string j = jpeg::head(width, height) + jpeg::dc_scan(width, height) + jpeg::comment("made by a test") +
                    after_comment;
    const std::string ac = jpeg::ac_scan(width, height);
    j.reserve(j.size() + ac.size() * static_cast<std::size_t>(scans) + 2);
    for (int i = 1; i < scans; ++i) j += ac;
    return j + jpeg::kEnd;
}

// A piece of a raw deflate stream that stands alone and ends on a byte
// boundary: 1 MiB of zero bytes packed as far as deflate goes (about a
// kilobyte), so that any number of copies in a row is one valid stream.
inline std::string zeros_deflate_piece() {
    const std::string zeros(std::size_t{1} << 20, '\0');
    std::string out(zeros.size() / 64, '\0');
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const bool whole = deflate(&z, Z_FULL_FLUSH) == Z_OK && z.avail_in == 0;
    out.resize(whole ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}

// A PNG of `width` x `height` (8-bit RGB) whose one image data chunk holds
// `mebibytes` MiB of zero bytes, packed about a thousand to one: a few
// rows' worth of picture that unpacks to far more than its rows. Handed
// to `sink(const char*, size_t)` in pieces, so that a file of hundreds of
// megabytes is written without being held.
template <class Sink>
bool deflate_bomb_png(std::uint32_t width, std::uint32_t height, std::uint64_t mebibytes, Sink&& sink) {
    const std::string piece = zeros_deflate_piece();
    if (piece.empty()) return false;
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    auto chunk = [&](const char* type, const std::string& data) {
        const std::string body = type + data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        const std::string out = be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
        sink(out.data(), out.size());
    };
    const std::string signature("\x89PNG\r\n\x1A\n", 8);
    sink(signature.data(), signature.size());
    chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5));
    // zlib's header, the pieces, a last empty block, the zeros' checksum.
    const std::uint64_t zeros = mebibytes << 20;
    const std::string head("\x78\xDA", 2), last("\x03\x00", 2);
    const std::string adler = be32(static_cast<std::uint32_t>((zeros % 65521) << 16 | 1));
    const std::uint64_t length = head.size() + mebibytes * piece.size() + last.size() + adler.size();
    if (length > 0x7FFFFFFFu) return false;
    const std::string length_and_type = be32(static_cast<std::uint32_t>(length)) + "IDAT";
    sink(length_and_type.data(), length_and_type.size());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
    auto data = [&](const std::string& bytes) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        sink(bytes.data(), bytes.size());
    };
    data(head);
    // The pieces go out in runs of about 4 MB.
    std::string run;
    const std::uint64_t per_run = std::max<std::uint64_t>(1, (std::uint64_t{4} << 20) / piece.size());
    for (std::uint64_t done = 0; done < mebibytes;) {
        const std::uint64_t n = std::min(per_run, mebibytes - done);
        run.clear();
        for (std::uint64_t i = 0; i < n; ++i) run += piece;
        data(run);
        done += n;
    }
    data(last);
    data(adler);
    const std::string crc_bytes = be32(static_cast<std::uint32_t>(crc));
    sink(crc_bytes.data(), crc_bytes.size());
    chunk("IEND", "");
    return true;
}

inline std::string deflate_bomb_png(std::uint32_t width, std::uint32_t height, std::uint64_t mebibytes) {
    std::string out;
    if (!deflate_bomb_png(width, height, mebibytes, [&](const char* p, std::size_t n) { out.append(p, n); }))
        return {};
    return out;
}

// `path` holding `head` and then nothing (a hole) up to `size` bytes.
inline bool sparse_file(const std::string& path, const std::string& head, std::uint64_t size) {
    HANDLE f = CreateFileW(platform::to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0, ignored = 0;
    bool ok = WriteFile(f, head.data(), static_cast<DWORD>(head.size()), &written, nullptr) && written == head.size();
    // Marked sparse where the file system knows the word; Wine's files are
    // sparse anyway when their end is set past what was written.
    DeviceIoControl(f, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    ok = ok && SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    CloseHandle(f);
    return ok;
}

// The bomb above as a file at `path`.
inline bool deflate_bomb_png_file(const std::string& path, std::uint32_t width, std::uint32_t height,
                                  std::uint64_t mebibytes) {
    HANDLE f = CreateFileW(platform::to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    bool wrote = true;
    const bool made = deflate_bomb_png(width, height, mebibytes, [&](const char* p, std::size_t n) {
        DWORD written = 0;
        wrote = wrote && WriteFile(f, p, static_cast<DWORD>(n), &written, nullptr) && written == n;
    });
    CloseHandle(f);
    return made && wrote;
}

inline std::size_t peak_working_set(HANDLE process) {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    return GetProcessMemoryInfo(process, &c, sizeof(c)) ? c.PeakWorkingSetSize : 0;
}

}  // namespace hostile
