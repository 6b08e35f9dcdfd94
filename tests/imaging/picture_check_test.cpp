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
#include "imaging/gdiplus_image.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/gfx.h"
#include "imaging/picture.h"
#include "imaging/picture_check.h"
#include "imaging/picture_file.h"
#include "imaging/skin_image_tools.h"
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
