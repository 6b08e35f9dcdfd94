// What a wallpaper's check and decode cost before the first window:
// bench_picture [runs=3]
//
// For the largest picture a wallpaper may be (6000 x 6000, 36 M pixels) as
// a sound PNG, and for the worst PNGs that fit the length their sides
// allow (a 6000 x 6000 and a 100 x 100 one whose image data is zeros
// packed a thousand to one, unpacking to 140 GB and 1 GB), the best of the
// runs in seconds of:
//   check   imaging::picture_fits_bound, which unpacks a PNG's image data
//           no further than its rows;
//   decode  imaging::Picture::load (the check, then the system decoder),
//           for what the check lets through.
// The sound picture's decode is the most a wallpaper can hold the first
// window; a picture that fits its length but not its rows costs its check
// only, at most the unpacking of the rows.
#include "bench_clock.h"
#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "imaging/gdiplus_startup.h"
#include "imaging/picture.h"
#include "imaging/picture_check.h"

namespace {

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string chunk(const char* type, const std::string& data) {
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

std::string png(std::uint32_t w, std::uint32_t h, const std::string& stream) {
    return std::string("\x89PNG\r\n\x1A\n", 8) +
           chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x02\x00\x00\x00", 5)) + chunk("IDAT", stream) +
           chunk("IEND", "");
}

// A photograph-like 8-bit RGB picture: smooth gradients with a little noise.
std::string sound_png(std::uint32_t w, std::uint32_t h) {
    std::string rows;
    rows.reserve(static_cast<std::size_t>(h) * (1 + 3 * w));
    std::uint32_t seed = 1;
    for (std::uint32_t y = 0; y < h; ++y) {
        rows += '\0';
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>(seed >> 29);
            rows += static_cast<char>((x * 255 / w + noise) & 0xFF);
            rows += static_cast<char>((y * 255 / h + noise) & 0xFF);
            rows += static_cast<char>(((x + y) * 127 / (w + h) + noise) & 0xFF);
        }
    }
    std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
    uLongf size = static_cast<uLongf>(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
              static_cast<uLong>(rows.size()), 1);
    packed.resize(size);
    return png(w, h, packed);
}

// Zeros packed a thousand to one, `mebibytes` MiB of them, as one zlib stream.
std::string zeros_stream(std::uint64_t mebibytes) {
    const std::string zeros(std::size_t{1} << 20, '\0');
    std::string piece(zeros.size() / 64, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = static_cast<uInt>(piece.size());
    deflate(&z, Z_FULL_FLUSH);
    piece.resize(z.total_out);
    deflateEnd(&z);
    std::string out("\x78\xDA", 2);
    out.reserve(mebibytes * piece.size() + 8);
    for (std::uint64_t i = 0; i < mebibytes; ++i) out += piece;
    return out + std::string("\x03\x00", 2) + be32(static_cast<std::uint32_t>(((mebibytes << 20) % 65521) << 16 | 1));
}

double best_of(int runs, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double t0 = seconds_now();
        work();
        best = std::min(best, seconds_now() - t0);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!imaging::ensure_gdiplus_started()) return 1;
    const std::uint64_t most_6000 = imaging::picture_file_most(6000, 6000);
    const std::uint64_t most_100 = imaging::picture_file_most(100, 100);
    const std::string sound = sound_png(6000, 6000);
    // As many packed zeros as the length allows.
    const std::uint64_t per_mib = zeros_stream(1).size() - 8;
    const std::string bomb_6000 = png(6000, 6000, zeros_stream((most_6000 - 200) / per_mib));
    const std::string bomb_100 = png(100, 100, zeros_stream((most_100 - 200) / per_mib));
    struct Case {
        const char* what;
        const std::string& bytes;
    } cases[] = {{"sound 6000 x 6000 PNG", sound}, {"6000 x 6000 PNG of packed zeros", bomb_6000},
                 {"100 x 100 PNG of packed zeros", bomb_100}};
    std::printf("%-34s %10s %10s %8s %10s\n", "picture", "file MB", "check s", "fits", "decode s");
    for (const Case& c : cases) {
        bool fits = false;
        const double check = best_of(runs, [&] { fits = imaging::picture_fits_bound(c.bytes, imaging::kWallpaperBound); });
        double decode = 0;
        if (fits) {
            decode = best_of(runs, [&] {
                imaging::Picture picture;
                if (!picture.load(c.bytes)) std::printf("  (did not decode)\n");
            });
        }
        std::printf("%-34s %10.1f %10.3f %8s %10.3f\n", c.what, c.bytes.size() / 1e6, check, fits ? "yes" : "no",
                    decode);
    }
    return 0;
}
