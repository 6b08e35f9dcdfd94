// libFuzzer target over the BMP reader: every reading routine on the raw
// input and on the input placed as its own allocation (so the address
// sanitizer sees a read one byte past the end), the size checks agreeing
// with the readers, and what the readers accept written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/bmp.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "BMP reader broke a promise: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy: a std::string would hide an over-read in its
    // terminator or its spare capacity.
    std::unique_ptr<char[]> own(new char[size ? size : 1]);
    if (size) std::memcpy(own.get(), data, size);
    const std::string_view b(own.get(), size);

    std::vector<std::uint32_t> px{7};
    std::uint32_t w = 9, h = 9;
    if (imaging::argb_from_bmp24(b, px, w, h)) {
        if (px.size() != static_cast<std::size_t>(w) * h || w == 0 || h == 0) fail("24-bit size");
        std::uint32_t sw = 0, sh = 0;
        if (!imaging::bmp24_size(b, sw, sh) || sw != w || sh != h) fail("24-bit size check disagrees");
        const std::string again = imaging::bmp24_from_argb(px.data(), w, h);
        if (!imaging::bmp24_matches(again, px.data(), w, h)) fail("24-bit rewrite does not match");
        std::vector<std::uint32_t> back;
        std::uint32_t bw = 0, bh = 0;
        if (!imaging::argb_from_bmp24(again, back, bw, bh) || back != px) fail("24-bit round trip");
    } else {
        if (px != std::vector<std::uint32_t>{7} || w != 9 || h != 9) fail("24-bit refusal touched the outputs");
        std::uint32_t sw = 9, sh = 9;
        if (imaging::bmp24_size(b, sw, sh)) fail("24-bit size check accepts what the reader refuses");
    }
    // The head-only form agrees with the whole-file form.
    {
        std::uint32_t sw = 0, sh = 0, hw = 0, hh = 0;
        const bool whole = imaging::bmp24_size(b, sw, sh);
        const std::size_t head = size < imaging::kBmpHeadBytes ? size : imaging::kBmpHeadBytes;
        const bool from_head = imaging::bmp24_size(b.substr(0, head), size, hw, hh);
        if (whole != from_head || (whole && (sw != hw || sh != hh))) fail("head size check disagrees");
    }

    px = {7};
    w = h = 9;
    if (imaging::argb_from_bmp32(b, px, w, h)) {
        if (px.size() != static_cast<std::size_t>(w) * h || w == 0 || h == 0) fail("32-bit size");
        const std::string again = imaging::bmp32_from_argb(px.data(), w, h);
        std::vector<std::uint32_t> back;
        std::uint32_t bw = 0, bh = 0;
        if (!imaging::argb_from_bmp32(again, back, bw, bh) || back != px || bw != w || bh != h)
            fail("32-bit round trip");
    } else if (px != std::vector<std::uint32_t>{7} || w != 9 || h != 9) {
        fail("32-bit refusal touched the outputs");
    }

    // The comparison against pixels of the size the header claims.
    if (size >= 26) {
        const std::uint32_t cw = static_cast<unsigned char>(b[18]) % 8 + 1, ch = static_cast<unsigned char>(b[22]) % 8 + 1;
        std::vector<std::uint32_t> probe(static_cast<std::size_t>(cw) * ch, 0xFF123456u);
        imaging::bmp24_matches(b, probe.data(), cw, ch);
    }
    return 0;
}
