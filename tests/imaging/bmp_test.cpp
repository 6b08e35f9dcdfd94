// The launcher's own 24-bit BMPs: written, read back, compared in place,
// and everything that is not one refused.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/bmp.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/picture.h"

namespace {

// Each index times a fixed multiplier, shifted, gives neighbouring pixels unlike colours; alpha is
// forced to 0xFF so pixels read back from the 24-bit form, which stores no alpha, can equal these.
std::vector<std::uint32_t> pattern(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    return px;
}

// Writes v little-endian over four bytes at at, to overwrite header fields in place.
void set32(std::string& b, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

struct BadFile {
    const char* what;
    std::string bytes;
};

// `read(bytes, pixels, width, height)` refuses every file and leaves its
// outputs as they were.
template <class Read>
void expect_refused(Read read, const std::vector<BadFile>& files) {
    // Outputs start as 7, 9 and 9 so a reader that touches them before refusing is caught.
    for (const BadFile& c : files) {
        std::vector<std::uint32_t> out{7};
        std::uint32_t w = 9, h = 9;
        EXPECT_FALSE(read(c.bytes, out, w, h)) << c.what;
        EXPECT_EQ(out, std::vector<std::uint32_t>{7}) << c.what;
        EXPECT_EQ(w, 9u) << c.what;
        EXPECT_EQ(h, 9u) << c.what;
    }
}

// These adapters give the four checks one signature for expect_refused; the size checks never
// touch the pixels.
bool read24(std::string_view b, std::vector<std::uint32_t>& px, std::uint32_t& w, std::uint32_t& h) {
    return imaging::argb_from_bmp24(b, px, w, h);
}
bool size24(std::string_view b, std::vector<std::uint32_t>&, std::uint32_t& w, std::uint32_t& h) {
    return imaging::bmp24_size(b, w, h);
}
// The size check on a file not read in full: its head and whole size.
bool size24_from_head(std::string_view b, std::vector<std::uint32_t>&, std::uint32_t& w, std::uint32_t& h) {
    return imaging::bmp24_size(b.substr(0, imaging::kBmpHeadBytes), b.size(), w, h);
}
bool read32(std::string_view b, std::vector<std::uint32_t>& px, std::uint32_t& w, std::uint32_t& h) {
    return imaging::argb_from_bmp32(b, px, w, h);
}

// Widths 1, 2, 3 and 5 need row padding (3, 6, 9 and 15 bytes rounded up to 4, 8, 12 and 16),
// while 960 gives 2880 bytes, already a multiple of four.
TEST(Bmp24, RoundTripsEverySizeIncludingRowPadding) {
    const struct {
        std::uint32_t w, h;
    } sizes[] = {{1, 1}, {2, 3}, {3, 2}, {5, 7}, {960, 4}};
    for (auto s : sizes) {
        auto px = pattern(s.w, s.h);
        std::string bytes = imaging::bmp24_from_argb(px.data(), s.w, s.h);
        // A 54-byte head, then rows padded to four bytes: 2x3 is 54 + 8 x 3 = 78 bytes.
        ASSERT_EQ(bytes.size(), 54 + ((s.w * 3 + 3) & ~3u) * s.h) << s.w << "x" << s.h;
        std::vector<std::uint32_t> back;
        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE(imaging::argb_from_bmp24(bytes, back, w, h)) << s.w << "x" << s.h;
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
        EXPECT_EQ(back, px) << s.w << "x" << s.h;
        EXPECT_TRUE(imaging::bmp24_matches(bytes, px.data(), s.w, s.h));
    }
}

// What the system's decoder reads from our bytes is what we wrote.
TEST(Bmp24, TheSystemDecoderReadsTheSamePixels) {
    // GDI+ must be started before a Picture can load anything.
    ASSERT_TRUE(imaging::ensure_gdiplus_started());
    auto px = pattern(5, 3);
    imaging::Picture picture;
    ASSERT_TRUE(picture.load(imaging::bmp24_from_argb(px.data(), 5, 3)));
    ASSERT_EQ(picture.width(), 5);
    ASSERT_EQ(picture.height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            std::uint32_t c = px[static_cast<size_t>(y) * 5 + x];  // 0xAARRGGBB
            // COLORREF keeps red in the low byte, so red and blue swap and alpha drops: 0xFF112233
            // becomes 0x00332211.
            std::uint32_t colorref = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
            EXPECT_EQ(picture.get_pixel(x, y), colorref) << x << "," << y;
        }
}

TEST(Bmp24, ATopDownFileReadsInTheSameOrderButIsNotOurs) {
    auto px = pattern(3, 2);
    std::string bytes = imaging::bmp24_from_argb(px.data(), 3, 2);
    // Rows swapped and the height made negative: the same picture.
    std::string top_down = bytes;
    // Three pixels of three bytes are 9, padded to 12.
    const size_t row = 12;
    top_down.replace(54, row, bytes, 54 + row, row);
    top_down.replace(54 + row, row, bytes, 54, row);
    // Offset 22 holds the height; -2 marks rows stored top-down.
    set32(top_down, 22, static_cast<std::uint32_t>(-2));
    std::vector<std::uint32_t> back;
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(imaging::argb_from_bmp24(top_down, back, w, h));
    EXPECT_EQ(back, px);
    // Matching wants our own bottom-up layout byte for byte, not merely the same picture.
    EXPECT_FALSE(imaging::bmp24_matches(top_down, px.data(), 3, 2));
}

TEST(Bmp24, AnythingElseIsRefusedAndLeavesTheOutputs) {
    auto px = pattern(3, 2);
    const std::string good = imaging::bmp24_from_argb(px.data(), 3, 2);
    // The patched offsets are BMP header fields: 10 the pixel data offset, 14 the info header
    // size, 18 width, 22 height, 26 planes, 28 bits per pixel, 30 compression.
    const std::vector<BadFile> cases = {
        {"empty", ""},
        {"header only", good.substr(0, 54)},
        {"a row short", good.substr(0, good.size() - 12)},
        {"not BM", "XM" + good.substr(2)},
        {"32 bits", [&] { std::string b = good; b[28] = 32; return b; }()},
        {"compressed", [&] { std::string b = good; b[30] = 1; return b; }()},
        {"two planes", [&] { std::string b = good; b[26] = 2; return b; }()},
        {"no width", [&] { std::string b = good; set32(b, 18, 0); return b; }()},
        {"no height", [&] { std::string b = good; set32(b, 22, 0); return b; }()},
        {"too wide", [&] { std::string b = good; set32(b, 18, 70000); return b; }()},
        {"data beyond the end", [&] { std::string b = good; set32(b, 10, 1000); return b; }()},
        {"a short header", [&] { std::string b = good; set32(b, 14, 12); return b; }()},
    };
    expect_refused(read24, cases);
    // The size check refuses the same files, without converting.
    expect_refused(size24, cases);
    expect_refused(size24_from_head, cases);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(imaging::bmp24_size(good, w, h));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    w = h = 0;
    ASSERT_TRUE(imaging::bmp24_size(good.substr(0, imaging::kBmpHeadBytes), good.size(), w, h));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    // A whole size of 20 is smaller than the head already given, so no real file can have it.
    EXPECT_FALSE(imaging::bmp24_size(good.substr(0, imaging::kBmpHeadBytes), 20, w, h))
        << "a whole size below the head's own";
}

TEST(Bmp24, MatchingSeesOnePixelAndThePadding) {
    auto px = pattern(3, 2);
    std::string bytes = imaging::bmp24_from_argb(px.data(), 3, 2);
    EXPECT_TRUE(imaging::bmp24_matches(bytes, px.data(), 3, 2));
    auto other = px;
    // Flips one bit of the green byte of pixel 4, at x 1, y 1.
    other[4] ^= 0x000100;
    EXPECT_FALSE(imaging::bmp24_matches(bytes, other.data(), 3, 2));
    // The same pixel count with the sides swapped is still refused.
    EXPECT_FALSE(imaging::bmp24_matches(bytes, px.data(), 2, 3));
    std::string padded = bytes;
    // Bytes 9 to 11 after the head pad the first row stored, the picture's bottom row.
    padded[54 + 9] = 1;  // the first row's padding
    EXPECT_FALSE(imaging::bmp24_matches(padded, px.data(), 3, 2));
    // One extra trailing byte is enough to refuse.
    EXPECT_FALSE(imaging::bmp24_matches(bytes + "x", px.data(), 3, 2));
    // Alpha is not part of the file.
    auto translucent = px;
    for (auto& c : translucent) c &= 0x00FFFFFF;
    EXPECT_TRUE(imaging::bmp24_matches(bytes, translucent.data(), 3, 2));
}

}  // namespace

namespace {

// The 32-bit form: alpha kept with our bit fields, a plain file read
// opaque, and anything else refused.
TEST(Bmp32, KeepsAlphaAndReadsAPlainFileOpaque) {
    // Alphas of 0, partial and full check that the 32-bit form keeps each one exactly.
    std::vector<std::uint32_t> px = {0x00FF0000u, 0x80102030u, 0xFFFFFFFFu, 0x01020304u, 0xFE000000u, 0x7F7F7F7Fu};
    const std::string ours = imaging::bmp32_from_argb(px.data(), 3, 2);
    // A 14-byte file header, a 124-byte info header, then four bytes per pixel with no padding.
    ASSERT_EQ(ours.size(), 14u + 124u + 6u * 4u);
    std::vector<std::uint32_t> back;
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(imaging::argb_from_bmp32(ours, back, w, h));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(back, px);

    // A plain bottom-up file of the same pixels: the fourth byte is no alpha.
    std::string plain = imaging::bmp_header(3, 2, 32);
    // Rows go out bottom first, each pixel as the little-endian bytes of its ARGB value.
    for (int y = 1; y >= 0; --y)
        for (int x = 0; x < 3; ++x) {
            const std::uint32_t c = px[static_cast<size_t>(y) * 3 + x];
            plain += {static_cast<char>(c), static_cast<char>(c >> 8), static_cast<char>(c >> 16),
                      static_cast<char>(c >> 24)};
        }
    ASSERT_TRUE(imaging::argb_from_bmp32(plain, back, w, h));
    // Under a plain header without our bit fields the fourth byte is ignored and every pixel comes
    // back opaque.
    for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(back[i], px[i] | 0xFF000000u) << i;

    // Offset 54 is the first colour mask, right after the 14 + 40 header bytes; 30 is compression
    // and 14 the info header size.
    expect_refused(read32, {
        {"24 bits", imaging::bmp24_from_argb(px.data(), 3, 2)},
        {"other masks", [&] { std::string b = ours; set32(b, 54, 0x0000FF00u); return b; }()},
        {"run-length", [&] { std::string b = ours; set32(b, 30, 1); return b; }()},
        {"bit fields in a short header", [&] { std::string b = ours; set32(b, 14, 40); return b; }()},
        {"a row short", ours.substr(0, ours.size() - 12)},
        {"no width", [&] { std::string b = ours; set32(b, 18, 0); return b; }()},
    });
}

}  // namespace

namespace {

// Bytes placed right before a page the process may not touch: a reader
// that looks one byte past the end faults instead of reading garbage.
class FencedBytes {
public:
    // Reserves two pages and makes the second no-access; fenced_ stays false if either step fails,
    // and the test asserts it.
    FencedBytes() {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        fenced_ = base_ && VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
    }
    ~FencedBytes() {
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    bool ready() const { return fenced_; }
    // The bytes (at most a page) ending exactly at the fence.
    std::string_view place(std::string_view bytes) {
        // Copies so the last byte sits just before the fence; an empty view points exactly at the
        // fence.
        char* at = base_ + page_ - bytes.size();
        std::memcpy(at, bytes.data(), bytes.size());
        return {at, bytes.size()};
    }

private:
    std::size_t page_ = 0;
    char* base_ = nullptr;
    bool fenced_ = false;
};

// Every reader on every cut of a good file (the 32-bit form's colour
// masks sit past the first 54 bytes) refuses it without reading beyond.
TEST(BmpReaders, ACutFileIsRefusedWithoutReadingPastItsEnd) {
    FencedBytes fence;
    ASSERT_TRUE(fence.ready()) << "a readable page followed by a no-access page";
    auto px = pattern(2, 2);
    for (const std::string& good : {imaging::bmp32_from_argb(px.data(), 2, 2), imaging::bmp24_from_argb(px.data(), 2, 2)}) {
        // Every length from 0 to one byte short of whole, through all four checks.
        for (std::size_t n = 0; n < good.size(); ++n) {
            const std::string_view cut = fence.place(std::string_view(good).substr(0, n));
            std::vector<std::uint32_t> out;
            std::uint32_t w = 0, h = 0;
            EXPECT_FALSE(imaging::argb_from_bmp32(cut, out, w, h)) << n;
            EXPECT_FALSE(imaging::argb_from_bmp24(cut, out, w, h)) << n;
            EXPECT_FALSE(imaging::bmp24_size(cut, w, h)) << n;
            EXPECT_FALSE(imaging::bmp24_matches(cut, px.data(), 2, 2)) << n;
        }
        std::vector<std::uint32_t> out;
        std::uint32_t w = 0, h = 0;
        const std::string_view whole = fence.place(good);
        // Only the reader of the file's own form accepts it; out equals px because pattern gives
        // opaque pixels, which both forms keep.
        EXPECT_TRUE(imaging::argb_from_bmp32(whole, out, w, h) || imaging::argb_from_bmp24(whole, out, w, h));
        EXPECT_EQ(out, px);
    }
}

}  // namespace
