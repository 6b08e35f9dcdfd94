// libFuzzer target over the BMP reader and the picture header check that
// guards the system decoder: every reading routine on the input placed as
// its own allocation (so the address sanitizer sees a read one byte past
// the end), the size checks agreeing with the readers, what the readers
// accept written and read back, and the header check accepting every BMP
// the readers accept, with the same sides.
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
#include "imaging/picture_check.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "BMP reader broke a promise: %s\n", what);
    std::abort();
}

// The header check takes every BMP the launcher writes, with its sides.
void agrees_on_our_own(const std::string& bmp, std::uint32_t w, std::uint32_t h) {
    std::uint32_t cw = 0, ch = 0;
    const bool allowed = imaging::picture_size_allowed(w, h);
    if (imaging::picture_header_fits(bmp, &cw, &ch) != allowed || (allowed && (cw != w || ch != h)))
        fail("header check disagrees on a BMP of our own");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy: a std::string would hide an over-read in its
    // terminator or its spare capacity.
    std::unique_ptr<char[]> own(new char[size ? size : 1]);
    if (size) std::memcpy(own.get(), data, size);
    const std::string_view b(own.get(), size);

    // The header check on its own, and on the same bytes behind the other
    // formats' signatures (the fuzzer then reaches every parser quickly).
    std::uint32_t cw = 0, ch = 0;
    const bool fits = imaging::picture_header_fits(b, &cw, &ch);
    if (fits && !imaging::picture_size_allowed(cw, ch)) fail("header check let a side past the bound");
    if (size >= 1) {
        static const char* const kSignatures[] = {"\x89PNG\r\n\x1A\n", "\xFF\xD8\xFF", "GIF89a", "II*", "MM"};
        const std::uint8_t pick = data[0] % 5;
        std::string other(kSignatures[pick], pick == 4 ? 2 : std::strlen(kSignatures[pick]));
        if (pick == 3) other.push_back('\0');
        if (pick == 4) other += std::string("\0*", 2);
        other.append(reinterpret_cast<const char*>(data) + 1, size - 1);
        std::unique_ptr<char[]> copy(new char[other.size()]);
        std::memcpy(copy.get(), other.data(), other.size());
        std::uint32_t ow = 0, oh = 0;
        if (imaging::picture_header_fits(std::string_view(copy.get(), other.size()), &ow, &oh) &&
            !imaging::picture_size_allowed(ow, oh))
            fail("header check let a side past the bound");
    }

    std::vector<std::uint32_t> px{7};
    std::uint32_t w = 9, h = 9;
    if (imaging::argb_from_bmp24(b, px, w, h)) {
        if (px.size() != static_cast<std::size_t>(w) * h || w == 0 || h == 0) fail("24-bit size");
        std::uint32_t sw = 0, sh = 0;
        if (!imaging::bmp24_size(b, sw, sh) || sw != w || sh != h) fail("24-bit size check disagrees");
        const std::string again = imaging::bmp24_from_argb(px.data(), w, h);
        agrees_on_our_own(again, w, h);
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
        agrees_on_our_own(again, w, h);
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
