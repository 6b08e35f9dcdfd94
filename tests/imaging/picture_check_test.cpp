// Pictures the system decoder cannot survive never reach it: a header that
// points past the end of the bytes, or sides beyond the bound, is refused
// by every decode and every bitmap made at a size; sound pictures of every
// format the launcher meets still decode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/hostile_pictures.h"
#include "common/peak_memory.h"
#include "common/test_env.h"
#include "imaging/bmp.h"
#include "imaging/detail/picture_cost.h"
#include "imaging/gdiplus_image.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/gfx.h"
#include "imaging/picture.h"
#include "imaging/picture_check.h"
#include "imaging/picture_file.h"
#include "imaging/skin_image_tools.h"
#include "imaging/wallpaper_tint.h"
#include "imaging/support/image_test_util.h"

namespace {

using imaging::Bytes;
constexpr const char* kTiff = "{B96B3CB1-0728-11D3-9D7B-0000F81EF32E}";

void put_le(Bytes& b, size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
void put_be(Bytes& b, size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * (n - 1 - i)));
}

std::uint32_t pattern(int x, int y) { return imgtest::argb(x * 20, y * 20, 90); }

// A little-endian TIFF of one 2 x 2 RGB strip, its strip offset and image
// sides as given.
Bytes tiff(std::uint32_t strip_offset, std::uint32_t width = 2, std::uint32_t height = 2,
           std::uint32_t ifd_offset = 8) {
    Bytes b(8 + 2 + 8 * 12 + 4 + 12, '\0');
    b[0] = b[1] = 'I';
    put_le(b, 2, 42, 2);
    put_le(b, 4, ifd_offset, 4);
    size_t at = 8;
    put_le(b, at, 8, 2);
    at += 2;
    auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        put_le(b, at, tag, 2);
        put_le(b, at + 2, type, 2);
        put_le(b, at + 4, count, 4);
        put_le(b, at + 8, value, type == 3 ? 2 : 4);
        at += 12;
    };
    const std::uint32_t data = static_cast<std::uint32_t>(b.size() - 12);
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 1, 8);  // bits per sample (one value for all three)
    entry(262, 3, 1, 2);  // RGB
    entry(273, 4, 1, strip_offset == 0 ? data : strip_offset);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, 2);
    entry(279, 4, 1, 12);
    return b;
}

// A 1 x 1 GIF with a two-colour table (the system's GIF encoder writes no
// image data here, so a sound one is made by hand).
Bytes gif_1x1() {
    static const unsigned char kGif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                                         0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    return Bytes(reinterpret_cast<const char*>(kGif), sizeof kGif);
}

struct Hostile {
    const char* what;
    Bytes bytes;
};

std::vector<Hostile> hostile_pictures() {
    std::vector<std::uint32_t> px(4, 0xFF336699u);
    const Bytes bmp = imaging::bmp24_from_argb(px.data(), 2, 2);
    const Bytes png = imgtest::make_image(2, 2, pattern);
    const Bytes jpeg = imgtest::make_image(8, 8, pattern, imaging::ImageFormatJPEG);
    const Bytes gif = gif_1x1();
    std::vector<Hostile> out;
    out.push_back({"BMP data offset past the end", [&] { Bytes b = bmp; put_le(b, 10, 100000, 4); return b; }()});
    out.push_back({"BMP rows past the end", [&] { Bytes b = bmp; put_le(b, 18, 64, 4); put_le(b, 22, 64, 4); return b; }()});
    out.push_back({"BMP 100000 x 100000", [&] { Bytes b = bmp; put_le(b, 18, 100000, 4); put_le(b, 22, 100000, 4); return b; }()});
    out.push_back({"BMP palette past the end", [&] {
                       Bytes b = imaging::bmp_header(2, 2, 8);
                       put_le(b, 10, 54, 4);
                       return b + Bytes(8, '\0');
                   }()});
    out.push_back({"BMP header past the end", bmp.substr(0, 30)});
    out.push_back({"TIFF strip past the end", tiff(1u << 20)});
    out.push_back({"TIFF directory past the end", tiff(0, 2, 2, 100000)});
    out.push_back({"TIFF 100000 x 100000", tiff(0, 100000, 100000)});
    out.push_back({"TIFF without a page", tiff(0, 2, 2, 0)});
    out.push_back({"PNG 100000 x 100000", [&] { Bytes b = png; put_be(b, 16, 100000, 4); put_be(b, 20, 100000, 4); return b; }()});
    out.push_back({"PNG chunk longer than the file", [&] { Bytes b = png; put_be(b, 33, 0x10000, 4); return b; }()});
    out.push_back({"JPEG 20000 x 20000", [&] {
                       Bytes b = jpeg;
                       for (size_t i = 2; i + 9 < b.size(); ++i)
                           if (static_cast<unsigned char>(b[i]) == 0xFF && static_cast<unsigned char>(b[i + 1]) == 0xC0) {
                               put_be(b, i + 5, 20000, 2);
                               put_be(b, i + 7, 20000, 2);
                               break;
                           }
                       return b;
                   }()});
    out.push_back({"GIF 20000 wide", [&] { Bytes b = gif; put_le(b, 6, 20000, 2); return b; }()});
    out.push_back({"GIF frame 20000 wide", [&] { Bytes b = gif; put_le(b, 24, 20000, 2); return b; }()});
    out.push_back({"GIF data past the end", gif.substr(0, 32)});
    out.push_back({"not a picture", Bytes("hello, world, not a picture at all")});
    return out;
}

class PictureCheck : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(imaging::ensure_gdiplus_started()); }
};

TEST_F(PictureCheck, EveryDecodeRefusesAHeaderThatDoesNotFitItsBytes) {
    const std::string folder = testenv::temp_folder("hostile-pictures");
    int n = 0;
    for (const Hostile& h : hostile_pictures()) {
        SCOPED_TRACE(h.what);
        EXPECT_FALSE(imaging::picture_header_fits(h.bytes));
        imaging::GfxBitmap gfx_bitmap;
        EXPECT_FALSE(gfx_bitmap.from_bytes(h.bytes));
        imaging::GfxImage gfx_image;
        EXPECT_FALSE(gfx_image.from_bytes(h.bytes));
        imaging::GdiplusImage image;
        EXPECT_FALSE(image.from_bytes(h.bytes));
        imaging::GdiplusBitmap bitmap;
        EXPECT_FALSE(bitmap.from_bytes(h.bytes));
        imaging::Picture picture;
        EXPECT_FALSE(picture.load(h.bytes));
        imaging::SkinImageTools tools;
        EXPECT_EQ(tools.load_gdiplus_image(h.bytes), imaging::GdipHandle{0});
        tools.render_head_front(h.bytes, 38);  // returns, whatever the bytes
        // Through a file as well.
        const std::string path = folder + "\\" + std::to_string(n++) + ".bmp";
        ASSERT_TRUE(testenv::write_file(path, h.bytes));
        imaging::GfxBitmap from_file;
        EXPECT_FALSE(from_file.from_file(path));
        imaging::GdiplusBitmap from_file_a;
        EXPECT_FALSE(from_file_a.create_bitmap_from_file(path));
    }
}

TEST_F(PictureCheck, SoundPicturesOfEveryFormatStillDecode) {
    std::vector<std::uint32_t> px(12, 0x80336699u);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"PNG", imgtest::make_image(3, 4, pattern)},
        {"JPEG", imgtest::make_image(3, 4, pattern, imaging::ImageFormatJPEG)},
        {"GIF", gif_1x1()},
        {"BMP", imgtest::make_image(3, 4, pattern, imaging::ImageFormatBMP)},
        {"TIFF", imgtest::make_image(3, 4, pattern, kTiff)},
        {"our 24-bit BMP", imaging::bmp24_from_argb(px.data(), 3, 4)},
        {"our 32-bit BMP", imaging::bmp32_from_argb(px.data(), 3, 4)},
        {"a hand-made TIFF", [] { Bytes b = tiff(0, 2, 2); return b; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        std::uint32_t w = 0, h = 0;
        EXPECT_TRUE(imaging::picture_header_fits(c.bytes, &w, &h));
        imaging::GfxBitmap bitmap;
        ASSERT_TRUE(bitmap.from_bytes(c.bytes));
        EXPECT_EQ(bitmap.width(), w);
        EXPECT_EQ(bitmap.height(), h);
        imaging::Picture picture;
        EXPECT_TRUE(picture.load(c.bytes));
    }
}

TEST_F(PictureCheck, BitmapsBeyondTheBoundAreNeverMade) {
    const struct {
        std::int32_t w, h;
        bool made;
    } sizes[] = {{16384, 1, true}, {1, 16384, true}, {16385, 1, false}, {1, 16385, false},
                 {100000, 100000, false}, {0, 5, false}, {-3, 5, false}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        imaging::GfxBitmap gfx;
        EXPECT_EQ(gfx.create_from_scan0(s.w, s.h), s.made);
        imaging::GdiplusBitmap bitmap;
        EXPECT_EQ(bitmap.create_bitmap_from_scan0(s.w, s.h, 0, imaging::PixelFormat32bppARGB), s.made);
        EXPECT_EQ(bitmap.create_blank(s.w, s.h), s.made);
    }
    imaging::SkinImageTools tools;
    const Bytes png = imgtest::make_image(4, 4, pattern);
    EXPECT_TRUE(tools.crop(png, 0, 0, 100000, 100000).empty());
    EXPECT_TRUE(tools.crop(png, 0, 0, 16385, 2).empty());
    EXPECT_FALSE(tools.crop(png, 0, 0, 2, 2).empty());
}

}  // namespace

namespace {

// Within the side bound, but more pixels than any picture the launcher
// shows (the largest, a wallpaper, has its own pixel bound): a 512-byte
// JPEG of 16000 x 16000 costs no decoder its gigabyte.
TEST_F(PictureCheck, EveryDecodeRefusesMorePixelsThanAnyPictureOfTheLaunchers) {
    {
        SCOPED_TRACE("the same JPEG, small: a picture every decoder reads");
        imaging::GfxBitmap small;
        ASSERT_TRUE(small.from_bytes(hostile::tiny_jpeg(64, 64)));
        EXPECT_EQ(small.width(), 64u);
    }
    const Bytes huge = hostile::tiny_jpeg(16000, 16000);
    const std::string path = testenv::temp_folder("many-pixels") + "\\huge.jpg";
    ASSERT_TRUE(testenv::write_file(path, huge));
    testenv::PeakRise rise;
    imaging::GfxBitmap gfx_bitmap;
    ASSERT_FALSE(gfx_bitmap.from_bytes(huge));  // one decode is a gigabyte: none more
    imaging::GfxImage gfx_image;
    EXPECT_FALSE(gfx_image.from_bytes(huge));
    imaging::GdiplusImage image;
    EXPECT_FALSE(image.from_bytes(huge));
    imaging::GdiplusBitmap bitmap;
    EXPECT_FALSE(bitmap.from_bytes(huge));
    imaging::Picture picture;
    EXPECT_FALSE(picture.load(huge));
    imaging::SkinImageTools tools;
    EXPECT_EQ(tools.load_gdiplus_image(huge), imaging::GdipHandle{0});
    EXPECT_EQ(tools.average_colour(huge), 0u);
    imaging::GfxBitmap from_file;
    EXPECT_FALSE(from_file.from_file(path));
    imaging::GdiplusImage from_file_a;
    EXPECT_FALSE(from_file_a.load_image_from_file(path));
    const double mb = rise.megabytes();
    // The margin: anything but one decoded picture's 1 GB of pixels.
    EXPECT_LT(mb, 64.0) << "the peak rose " << mb << " MB";
}

}  // namespace

namespace {

// A PNG's first bytes declaring `w` x `h` (the rest is not looked at).
Bytes png_lead(std::uint32_t w, std::uint32_t h) {
    Bytes b = imgtest::make_image(2, 2, pattern);
    put_be(b, 16, w, 4);
    put_be(b, 20, h, 4);
    return b;
}

// What a file's first bytes and its size tell of it, before it is read.
TEST(PictureLead, AFileIsPassedOverWhenItsFirstBytesSayNoPictureOfTheKindCouldBeIt) {
    const imaging::PictureBound& wallpaper = imaging::kWallpaperBound;
    const imaging::PictureBound& head = imaging::kHeadBound;
    // A JPEG whose frame lies behind 70 KB of metadata: its sides are past
    // the lead, so only the size speaks until it is read.
    Bytes late_frame = "\xFF\xD8";
    for (int i = 0; i < 2; ++i) late_frame += Bytes("\xFF\xE1\xFF\xFF", 4) + Bytes(0xFFFD, '\0');
    late_frame += hostile::tiny_jpeg(16000, 16000).substr(2);
    const Bytes lead_of_late = late_frame.substr(0, 64 * 1024);
    const struct {
        const char* what;
        Bytes lead;
        std::uint64_t size;
        const imaging::PictureBound& bound;
        bool may;
    } cases[] = {
        {"no picture, 2 GB", Bytes("not a picture at all"), std::uint64_t(2) << 30, wallpaper, false},
        {"no picture, 2 KB", Bytes(2048, '\0'), 2048, wallpaper, false},
        {"a 1 x 1 PNG padded to 1 GB", png_lead(1, 1), std::uint64_t(1) << 30, wallpaper, false},
        {"a PNG at the file size bound", png_lead(6000, 6000), wallpaper.max_file_bytes(), wallpaper, true},
        {"a PNG one byte past it", png_lead(6000, 6000), wallpaper.max_file_bytes() + 1, wallpaper, false},
        {"a PNG of 36 M pixels", png_lead(6000, 6000), 1 << 20, wallpaper, true},
        {"a PNG of 36 M pixels and one row", png_lead(6000, 6001), 1 << 20, wallpaper, false},
        {"a 16000 x 16000 JPEG", hostile::tiny_jpeg(16000, 16000), 512, wallpaper, false},
        {"a 7680 x 4320 JPEG", hostile::tiny_jpeg(7680, 4320), 512, wallpaper, true},
        {"a JPEG cut before its frame, the file going on", hostile::tiny_jpeg(16000, 16000).substr(0, 72), 1 << 20,
         wallpaper, true},
        {"the same, the file ending there", hostile::tiny_jpeg(16000, 16000).substr(0, 72), 72, wallpaper, false},
        {"a JPEG's frame past the lead", lead_of_late, late_frame.size(), wallpaper, true},
        {"a 38 x 38 head", hostile::tiny_jpeg(38, 38), 512, head, true},
        {"a 128 x 128 head", png_lead(128, 128), 4096, head, true},
        {"a 129 x 1 head", png_lead(129, 1), 4096, head, false},
        {"a 16000 x 16000 head", hostile::tiny_jpeg(16000, 16000), 512, head, false},
        {"a head of 2 MB", png_lead(38, 38), 2 << 20, head, false},
        {"a GIF of 20000 x 1", [] { Bytes b = gif_1x1(); put_le(b, 6, 20000, 2); return b; }(), 35, wallpaper, false},
        {"a BMP of 7000 x 7000", [] { Bytes b = imaging::bmp_header(7000, 7000, 24); return b; }(), 1 << 20,
         wallpaper, false},
        {"a top-down BMP of 100 x 100", [] { Bytes b = imaging::bmp_header(100, 100, 24); put_le(b, 22, std::uint32_t(-100), 4); return b; }(),
         30054, head, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(imaging::picture_lead_may_fit(c.lead, c.size, c.bound), c.may);
    }
    // Read whole, the late frame still tells: too many pixels.
    EXPECT_FALSE(imaging::picture_fits_bound(late_frame, wallpaper));
}

// Read whole, a picture is within its kind or refused, its sides given back
// only when within.
TEST(PictureLead, AWholePictureIsCheckedAgainstItsKind) {
    std::uint32_t w = 7, h = 7;
    EXPECT_FALSE(imaging::picture_fits_bound(hostile::tiny_jpeg(39 * 4, 38), imaging::kHeadBound, &w, &h));
    EXPECT_EQ(w, 7u);
    EXPECT_TRUE(imaging::picture_fits_bound(hostile::tiny_jpeg(38, 38), imaging::kHeadBound, &w, &h));
    EXPECT_EQ(w, 38u);
    EXPECT_EQ(h, 38u);
    // Longer than any such picture needs, though its header fits.
    const Bytes padded = imgtest::make_image(2, 2, pattern) + Bytes(imaging::kHeadBound.max_file_bytes(), '\0');
    EXPECT_TRUE(imaging::picture_header_fits(padded));
    EXPECT_FALSE(imaging::picture_fits_bound(padded, imaging::kHeadBound));
    // Skins: a skin's layout within 1024 a side.
    EXPECT_TRUE(imaging::is_skin_png(imgtest::make_image(64, 64, pattern)));
    Bytes cut = imgtest::make_image(64, 64, pattern);
    cut.resize(cut.size() - 20);  // its end chunk cut off: the header no longer fits the bytes
    EXPECT_FALSE(imaging::is_skin_png(cut));
}

// Files read for their kind: the lead first, the whole only when it may be one.
TEST(PictureLead, AFileIsReadForItsKind) {
    const std::string folder = testenv::temp_folder("picture-file");
    const Bytes head = hostile::tiny_jpeg(38, 38);
    ASSERT_TRUE(testenv::write_file(folder + "\\head.png", head));
    EXPECT_EQ(imaging::read_picture_file(folder + "\\head.png", imaging::kHeadBound), head);
    EXPECT_TRUE(imaging::read_picture_file(folder + "\\head.png", imaging::PictureBound{37, 37 * 37}).empty());
    ASSERT_TRUE(hostile::sparse_file(folder + "\\padded.png", head, std::uint64_t(1) << 30));
    EXPECT_TRUE(imaging::read_picture_file(folder + "\\padded.png", imaging::kHeadBound).empty());
    EXPECT_TRUE(imaging::read_picture_file(folder + "\\missing.png", imaging::kHeadBound).empty());
    ASSERT_TRUE(testenv::write_file(folder + "\\empty.png", ""));
    EXPECT_TRUE(imaging::read_picture_file(folder + "\\empty.png", imaging::kHeadBound).empty());
    DeleteFileW(platform::to_wide(folder + "\\padded.png").c_str());
}

}  // namespace

namespace {

// `bytes` followed by zero bytes up to `size`.
Bytes padded_to(const Bytes& bytes, std::uint64_t size) {
    return bytes.size() >= size ? bytes : bytes + Bytes(static_cast<size_t>(size - bytes.size()), '\0');
}

// The most a file of a picture of w x h holds: its pixels at 4 bytes each
// and 1 MiB for what else a file carries.
std::uint64_t file_most(std::uint64_t w, std::uint64_t h) { return w * h * 4 + (1u << 20); }

// A 16-bit RGBA PNG of w x h, stored without compression: 8 bytes a pixel,
// more than 4, as a photograph of 16 bits a channel nearly is.
Bytes png_16bit_stored(std::uint32_t w, std::uint32_t h) {
    Bytes rows;
    rows.reserve(static_cast<size_t>(h) * (1 + w * 8));
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < h; ++y) {
        rows += '\0';
        for (std::uint32_t i = 0; i < w * 8; ++i) rows += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    }
    Bytes packed(compressBound(static_cast<uLong>(rows.size())), '\0');
    uLongf packed_size = static_cast<uLongf>(packed.size());
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
                  static_cast<uLong>(rows.size()), 0) != Z_OK)
        return {};
    packed.resize(packed_size);
    auto chunk = [](const char* type, const Bytes& data) {
        Bytes out(4, '\0');
        put_be(out, 0, static_cast<std::uint32_t>(data.size()), 4);
        const Bytes body = type + data;
        Bytes crc(4, '\0');
        put_be(crc, 0, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                        static_cast<uInt>(body.size()))), 4);
        return out + body + crc;
    };
    Bytes ihdr(13, '\0');
    put_be(ihdr, 0, w, 4);
    put_be(ihdr, 4, h, 4);
    ihdr[8] = 16;
    ihdr[9] = 6;
    return Bytes("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) + chunk("IEND", {});
}

// A GIF of w x h with `frames` frames of its whole size, each with no data.
Bytes gif_frames(std::uint16_t w, std::uint16_t h, int frames) {
    Bytes b = gif_1x1().substr(0, 19);
    put_le(b, 6, w, 2);
    put_le(b, 8, h, 2);
    for (int i = 0; i < frames; ++i) {
        Bytes frame("\x2C\0\0\0\0\0\0\0\0\0\x02\0", 12);
        put_le(frame, 5, w, 2);
        put_le(frame, 7, h, 2);
        b += frame;
    }
    return b + "\x3B";
}

// A baseline JPEG of w x h whose one component comes in `scans` scans,
// each a few bytes: a decoder walks every block of the picture once for
// each.
Bytes jpeg_scans(std::uint32_t w, std::uint32_t h, int scans) {
    Bytes j = hostile::tiny_jpeg(w, h, 200);
    j.resize(j.size() - 2);  // the end marker
    for (int i = 1; i < scans; ++i) j += Bytes("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x00\x00", 12);
    return j + "\xFF\xD9";
}

// What a picture's file may hold beyond its pixels is bounded by its own
// header's sides, not by the largest picture of its kind: a file past its
// pixels at 4 bytes each plus 1 MiB is passed over, whatever its format
// and kind, read whole or seen by its first bytes.
TEST(PictureLength, AFileLongerThanItsOwnSidesNeedIsPassedOver) {
    std::vector<std::uint32_t> px(4, 0xFF336699u);
    const struct {
        const char* format;
        Bytes bytes;
        std::uint32_t w, h;
    } pictures[] = {
        {"BMP", imaging::bmp24_from_argb(px.data(), 2, 2), 2, 2},
        {"PNG", imgtest::make_image(2, 2, pattern), 2, 2},
        {"JPEG", imgtest::make_image(8, 8, pattern, imaging::ImageFormatJPEG), 8, 8},
        {"GIF", gif_1x1(), 1, 1},
        {"TIFF", tiff(0, 2, 2), 2, 2},
    };
    const struct {
        const char* kind;
        const imaging::PictureBound& bound;
    } kinds[] = {{"wallpaper", imaging::kWallpaperBound},
                 {"any picture", imaging::kAnyPictureBound},
                 {"skin", imaging::kSkinBound},
                 {"head", imaging::kHeadBound}};
    for (const auto& p : pictures) {
        ASSERT_TRUE(imaging::picture_header_fits(p.bytes)) << p.format;
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(p.format) + " as a " + k.kind);
            const std::uint64_t most = file_most(p.w, p.h);
            const Bytes at_most = padded_to(p.bytes, most), past = padded_to(p.bytes, most + 1);
            EXPECT_TRUE(imaging::picture_fits_bound(at_most, k.bound));
            EXPECT_FALSE(imaging::picture_fits_bound(past, k.bound));
            const std::string_view lead(at_most.data(), 64 * 1024);
            EXPECT_TRUE(imaging::picture_lead_may_fit(lead, most, k.bound));
            EXPECT_FALSE(imaging::picture_lead_may_fit(lead, most + 1, k.bound));
            EXPECT_FALSE(imaging::picture_lead_may_fit(lead, 140000000, k.bound));
        }
    }
    // A format whose pixels take more than 4 bytes each, stored as they
    // are, is as long as they need.
    const Bytes deep = png_16bit_stored(600, 600);
    ASSERT_GT(deep.size(), file_most(600, 600));
    EXPECT_TRUE(imaging::picture_fits_bound(deep, imaging::kWallpaperBound));
    EXPECT_TRUE(imaging::picture_lead_may_fit(std::string_view(deep).substr(0, 64 * 1024), deep.size(),
                                              imaging::kWallpaperBound));
    EXPECT_FALSE(imaging::picture_fits_bound(deep + Bytes(1u << 20, '\0'), imaging::kWallpaperBound));
}

// Within the length its sides allow, a picture still costs its decoder no
// more than a picture of its kind: its packed rows unpack to its rows, its
// scans and frames are few.
TEST(PictureLength, WhatFitsTheLengthUnpacksToNoMoreThanItsPicture) {
    const Bytes bomb = hostile::deflate_bomb_png(100, 100, 1000);  // 1 MB that unpacks to 1,000 MiB
    ASSERT_FALSE(bomb.empty());
    ASSERT_LE(bomb.size(), file_most(100, 100));
    const struct {
        const char* what;
        Bytes bytes;
        const imaging::PictureBound& bound;
        bool fits;
    } cases[] = {
        {"a 100 x 100 PNG unpacking to 1,000 MiB", bomb, imaging::kWallpaperBound, false},
        {"the same as a head", hostile::deflate_bomb_png(38, 38, 1000), imaging::kHeadBound, false},
        {"a 100 x 100 PNG", imgtest::make_image(100, 100, pattern), imaging::kWallpaperBound, true},
        {"a JPEG of 1000 scans", jpeg_scans(100, 100, 1000), imaging::kWallpaperBound, false},
        {"a JPEG of 10 scans", jpeg_scans(100, 100, 10), imaging::kWallpaperBound, true},
        {"a GIF of 4000 frames of 100 x 100", gif_frames(100, 100, 4000), imaging::kWallpaperBound, false},
        {"a GIF of 3 frames of 100 x 100", gif_frames(100, 100, 3), imaging::kWallpaperBound, true},
        {"a head GIF of 2 frames", gif_frames(100, 100, 2), imaging::kHeadBound, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(imaging::picture_header_fits(c.bytes));
        EXPECT_EQ(imaging::picture_fits_bound(c.bytes, c.bound), c.fits);
    }
}

// Files far longer than their sides need are passed over from their first
// bytes: neither read whole nor held.
TEST(PictureLength, AFileFarLongerThanItsSidesNeedIsNotRead) {
    const std::string folder = testenv::temp_folder("picture-length");
    const std::uint32_t dot = 0xFF336699u;
    // A JPEG of 100 x 100 whose frame lies behind 70 KB of metadata.
    Bytes late = "\xFF\xD8";
    for (int i = 0; i < 2; ++i) late += Bytes("\xFF\xE1\xFF\xFF", 4) + Bytes(0xFFFD, '\0');
    late += hostile::tiny_jpeg(100, 100).substr(2);
    const struct {
        const char* name;
        Bytes head;
    } files[] = {
        {"dot.png", imaging::png24_from_argb(&dot, 1, 1)},
        {"small.jpg", hostile::tiny_jpeg(100, 100)},
        {"late.jpg", late},
        {"small.tif", tiff(0, 2, 2)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = folder + "\\" + f.name;
        ASSERT_TRUE(hostile::sparse_file(path, f.head, 140000000));
        testenv::PeakRise rise;
        EXPECT_TRUE(imaging::read_picture_file(path, imaging::kWallpaperBound).empty());
        const double mb = rise.megabytes();
        EXPECT_LT(mb, 16.0) << "the peak rose " << mb << " MB";
        DeleteFileW(platform::to_wide(path).c_str());
        // Within its length it is read.
        ASSERT_TRUE(testenv::write_file(path, f.head));
        EXPECT_EQ(imaging::read_picture_file(path, imaging::kWallpaperBound), f.head);
    }
}

}  // namespace

namespace {

namespace jpeg = hostile::jpeg;

// A progressive JPEG of 64 x 64 made of the given parts between its head
// and its end.
Bytes jpeg_of(const Bytes& parts, std::uint32_t restart_interval = 0) {
    return jpeg::head(64, 64, restart_interval) + parts + jpeg::kEnd;
}

// A decoder walks every block once for each scan it meets, and it meets
// every scan a file holds up to its end of picture: it passes over stray
// bytes between segments, fill bytes, stuffed zeros and restart markers,
// and a segment length too short to hold itself. The count passes over
// what the decoder passes over, so it is never lower than the decoder's.
TEST(PictureCost, AJpegsScansAreCountedAsItsDecoderMeetsThem) {
    const Bytes dc = jpeg::dc_scan(64, 64), ac = jpeg::ac_scan(64, 64);
    Bytes ac_scans;
    ac_scans.reserve(ac.size() * 200);
    for (int i = 0; i < 200; ++i) ac_scans += ac;
    const Bytes cut = hostile::progressive_jpeg(64, 64, 101);
    const Bytes cut_head = jpeg::head(64, 64) + dc + jpeg::comment("made by a test");
    const struct {
        const char* what;
        Bytes bytes;
        int scans;
        bool decodes;  // a sound file the system decoder reads
    } cases[] = {
        {"a progressive JPEG of 10 scans", hostile::progressive_jpeg(64, 64, 10), 10, true},
        {"99 scans", hostile::progressive_jpeg(64, 64, 99), 99, true},
        {"101 scans", hostile::progressive_jpeg(64, 64, 101), 101, true},
        {"10,000 scans behind a stray zero after a comment", hostile::progressive_jpeg(64, 64, 10000, Bytes(1, '\0')),
         101, false},
        {"10,000 scans behind a stray letter", hostile::progressive_jpeg(64, 64, 10000, "x"), 101, false},
        {"a stray byte before a good scan", jpeg_of(dc + "\x5A" + ac + Bytes("\x00\x13\x00", 3) + ac), 3, true},
        {"fill bytes between markers", jpeg_of(dc + "\xFF\xFF\xFF" + ac + "\xFF\xFF" + ac), 3, true},
        {"a stuffed zero between segments", jpeg_of(dc + Bytes("\xFF\x00", 2) + ac), 2, true},
        {"restart markers in the scan data", jpeg_of(jpeg::dc_scan(64, 64, 4) + ac + ac, 4), 3, true},
        {"a segment length too short to hold itself", jpeg_of(dc + Bytes("\xFF\xFE\x00\x01", 4) + ac + ac), 3, false},
        {"a second start of picture", jpeg_of(dc + "\xFF\xD8" + ac_scans), 101, false},
        {"scans after the end of the picture", hostile::progressive_jpeg(64, 64, 3) + ac_scans, 3, true},
        // The scan whose header was cut counts, though nothing of it is decoded.
        {"a file cut inside a scan's header", cut.substr(0, cut_head.size() + 59 * ac.size() + 6), 61, false},
        {"a file cut inside a length", cut_head + ac + "\xFF\xDA\x00", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(imaging::detail::jpeg_scans(c.bytes, imaging::kMostJpegScans), c.scans);
        // Read whole, a picture of more scans than a JPEG of its kind has is
        // refused, for every kind.
        for (const imaging::PictureBound* bound : {&imaging::kWallpaperBound, &imaging::kHeadBound}) {
            EXPECT_EQ(imaging::picture_fits_bound(c.bytes, *bound), c.scans <= imaging::kMostJpegScans);
        }
        if (c.decodes && c.scans <= imaging::kMostJpegScans) {
            imaging::GfxBitmap bitmap;
            EXPECT_TRUE(bitmap.from_bytes(c.bytes));
            EXPECT_EQ(bitmap.width(), 64u);
        }
    }
}

// The shape at the sizes it came in: a 7000 x 5000 wallpaper, and
// a head of the cache's size, of 10,000 scans behind one stray byte, are
// passed over from the file; a picture of 99 scans is read.
TEST(PictureCost, AJpegOfThousandsOfScansBehindAStrayByteIsPassedOver) {
    const std::string folder = testenv::temp_folder("jpeg-scans");
    const struct {
        const char* name;
        Bytes bytes;
        const imaging::PictureBound& bound;
        bool read;
    } files[] = {
        {"wallpaper.jpg", hostile::progressive_jpeg(7000, 5000, 10000, Bytes(1, '\0')), imaging::kWallpaperBound, false},
        {"head.png", hostile::progressive_jpeg(38, 38, 10000, Bytes(1, '\0')), imaging::kHeadBound, false},
        {"head-99.png", hostile::progressive_jpeg(38, 38, 99, Bytes(1, '\0')), imaging::kHeadBound, true},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = folder + "\\" + f.name;
        ASSERT_TRUE(testenv::write_file(path, f.bytes));
        EXPECT_EQ(imaging::read_picture_file(path, f.bound).empty(), !f.read);
        imaging::GfxBitmap bitmap;
        EXPECT_EQ(bitmap.from_bytes(f.bytes), f.read);
        DeleteFileW(platform::to_wide(path).c_str());
    }
}

// The other kinds' walks: what a check cannot read to its end reads as
// too costly. A PNG's chunk that runs past its bytes (a decoder unpacks
// what of it there is), a zlib stream zlib calls broken (a more lenient
// decoder might unpack on), a compressed text the same; a GIF's block the
// walk does not know, a TIFF's chain of pages that never ends.
TEST(PictureCost, AWalkThatCannotGoOnReadsAsTooCostly) {
    const Bytes bomb = hostile::deflate_bomb_png(100, 100, 64);  // unpacks to 64 MiB
    ASSERT_FALSE(bomb.empty());
    const std::uint64_t rows = 100 * (1 + 100 * 3);
    const size_t idat = bomb.find("IDAT") - 4;
    // zlib's header broken (its check bits no longer divide), the rest as it was.
    auto broken_header = [&] {
        Bytes b = bomb;
        b[idat + 9] = static_cast<char>(b[idat + 9] ^ 1);
        return b;
    };
    // The image data's chunk declared longer than the file.
    auto running_past = [&] {
        Bytes b = bomb.substr(0, bomb.size() - 12);  // without its end chunk
        put_be(b, idat, 0x7FFF0000u, 4);
        return b;
    };
    // A sound 2 x 2 PNG with a compressed text chunk of `text` before its data.
    auto with_text = [](const Bytes& packed) {
        Bytes png = imgtest::make_image(2, 2, pattern);
        const size_t at = png.find("IDAT") - 4;
        Bytes chunk(4, '\0');
        const Bytes body = "zTXtComment" + Bytes(2, '\0') + packed;
        put_be(chunk, 0, static_cast<std::uint32_t>(body.size() - 4), 4);
        Bytes crc(4, '\0');
        put_be(crc, 0, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                        static_cast<uInt>(body.size()))), 4);
        return png.substr(0, at) + chunk + body + crc + png.substr(at);
    };
    Bytes text(1000, 'a');
    Bytes packed(compressBound(static_cast<uLong>(text.size())), '\0');
    uLongf packed_size = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                       reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())),
              Z_OK);
    packed.resize(packed_size);
    Bytes packed_broken = packed;
    packed_broken[1] = static_cast<char>(packed_broken[1] ^ 1);  // zlib's header check fails
    const struct {
        const char* what;
        Bytes bytes;
        std::uint64_t rows;
        bool within;
    } pngs[] = {
        {"the bomb", bomb, rows, false},
        {"the bomb with its zlib header broken", broken_header(), rows, false},
        {"the bomb with its image data running past the file", running_past(), rows, false},
        {"a PNG with a compressed text", with_text(packed), 2 * (1 + 2 * 4), true},
        {"a PNG with a broken compressed text", with_text(packed_broken), 2 * (1 + 2 * 4), false},
        {"a sound PNG", imgtest::make_image(100, 100, pattern), 100 * (1 + 100 * 4), true},
    };
    for (const auto& c : pngs) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(imaging::detail::png_unpacks_within(c.bytes, c.rows), c.within);
        EXPECT_EQ(imaging::picture_fits_bound(c.bytes, imaging::kWallpaperBound), c.within);
    }

    // A GIF with a byte between its frames that is no block; a TIFF whose
    // chain of pages comes back to its first.
    Bytes gif = gif_frames(10, 10, 2);
    gif.insert(gif.size() - 1, 1, '\x00');
    EXPECT_FALSE(imaging::picture_fits_bound(gif, imaging::kWallpaperBound));
    EXPECT_TRUE(imaging::picture_fits_bound(gif_frames(10, 10, 2), imaging::kWallpaperBound));
    Bytes looped = tiff(0, 2, 2);
    put_le(looped, 8 + 2 + 8 * 12, 8, 4);
    EXPECT_FALSE(imaging::picture_fits_bound(looped, imaging::kWallpaperBound));
    EXPECT_TRUE(imaging::picture_fits_bound(tiff(0, 2, 2), imaging::kWallpaperBound));
}

// From its first bytes: a JPEG's stray bytes before its frame are passed
// over as the decoder passes them, a few at most; its sides are still read.
TEST(PictureCost, AJpegsFrameBehindStrayBytesIsStillFoundFromItsFirstBytes) {
    auto stray_before_frame = [](std::uint32_t side, size_t stray) {
        const Bytes j = hostile::tiny_jpeg(side, side);
        const size_t frame = j.find("\xFF\xC0");
        return j.substr(0, frame) + Bytes(stray, '\x5A') + j.substr(frame);
    };
    const struct {
        const char* what;
        Bytes bytes;
        bool may;
    } cases[] = {
        {"a 100 x 100 JPEG with a stray byte before its frame", stray_before_frame(100, 1), true},
        {"a 16000 x 16000 one", stray_before_frame(16000, 1), false},
        {"a 100 x 100 one with 70,000 stray bytes", stray_before_frame(100, 70000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(imaging::picture_lead_may_fit(c.bytes, c.bytes.size(), imaging::kWallpaperBound), c.may);
        EXPECT_TRUE(imaging::picture_header_fits(c.bytes));
    }
}

}  // namespace
