// The family-A GDI+ wrappers against the real GDI+ (Wine's gdiplus.dll).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imaging/gdiplus_extras.h"
#include "imaging/gdiplus_graphics.h"
#include "imaging/gdiplus_image.h"
#include "imaging/gdiplus_pen.h"
#include "imaging/gdiplus_region.h"
#include "imaging/gdiplus_texture_brush.h"
#include "imaging/support/image_test_util.h"

using namespace imaging;
using imgtest::argb;

namespace {

std::uint32_t pixel_of(GdiplusBitmap& b, int x, int y) { return b.bitmap_get_pixel(x, y); }

// A 100 x 50 picture: left half red, right half blue.
Bytes two_halves() {
    // Columns 0 to 49 are red and 50 to 99 blue, so the seam sits at x = 50; stretched to twice
    // the size it moves to x = 100, which the graphics test probes at 90 and 110.
    return imgtest::make_image(100, 50, [](int x, int) { return x < 50 ? argb(255, 0, 0) : argb(0, 0, 255); });
}

}  // namespace

// The PNG format GUID goes from text to 16 raw bytes and back to the same upper-case text in
// braces.
TEST(GdiplusShared, GuidTextAndEncoderLookup) {
    unsigned char png[16];
    Bytes raw = clsid_from_text(ImageFormatPNG);
    ASSERT_EQ(raw.size(), 16u);
    std::memcpy(png, raw.data(), 16);
    EXPECT_EQ(guid_to_text(png), "{B96B3CAF-0728-11D3-9D7B-0000F81EF32E}");

    std::string clsid = encoder_clsid_for_format(ImageFormatPNG);
    EXPECT_EQ(clsid.size(), 38u);
    std::vector<ImageEncoderRecord> encoders;
    int n = list_image_encoders(encoders);
    ASSERT_GT(n, 0);
    bool found = false;
    // found is overwritten on every matching record, so the last encoder with this CLSID decides,
    // and that record must also carry the PNG MIME type and format text.
    for (const auto& e : encoders)
        if (e.clsid == clsid) found = e.mime_type == "image/png" && e.format_id == ImageFormatPNG;
    EXPECT_TRUE(found);
    // Case matters: the lower-case form of the same GUID finds nothing.
    EXPECT_EQ(encoder_clsid_for_format("{b96b3caf-0728-11d3-9d7b-0000f81ef32e}"), "");
    // Text that cannot be parsed gives sixteen zero bytes, not an empty result.
    EXPECT_EQ(clsid_from_text("not a guid"), Bytes(16, '\0'));
}

TEST(GdiplusShared, TextToUtf16Bytes) {
    EXPECT_EQ(text_to_utf16_bytes(""), Bytes(2, '\0'));
    // Each ASCII character becomes one little-endian 16-bit unit: 3 characters at 2 bytes each,
    // plus a 2-byte terminator, makes 8 bytes.
    EXPECT_EQ(text_to_utf16_bytes("abc"), Bytes("a\0b\0c\0\0\0", 8));
    // Code page 936 text: 中 is U+4E2D.
    EXPECT_EQ(text_to_utf16_bytes("\xD6\xD0"), Bytes("\x2D\x4E\0\0", 4));
}

TEST(GdiplusImage, PngDecodesAndEncodesInEveryFormat) {
    Bytes png = two_halves();
    ASSERT_TRUE(imgtest::is_png(png));
    GdiplusImage image;
    ASSERT_TRUE(image.from_bytes(png));
    EXPECT_EQ(image.get_image_width(), 100u);
    EXPECT_EQ(image.get_image_height(), 50u);
    EXPECT_EQ(image.get_image_raw_format(), ImageFormatPNG);
    // Without a format: the image's own.
    Bytes again = image.save_to_bytes();
    EXPECT_TRUE(imgtest::is_png(again));
    Bytes bmp = image.save_to_bytes(ImageFormatBMP);
    ASSERT_TRUE(imgtest::starts_with(bmp, "BM"));
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(bmp, d));
    EXPECT_EQ(d.format, ImageFormatBMP);
    // Point (10, 10) lies in the red half and (90, 40) in the blue half; the mask drops the alpha
    // byte so that only RGB is compared.
    EXPECT_EQ(d.at(10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(d.at(90, 40) & 0xFFFFFF, 0x0000FFu);
    // The encoded file carries no bytes beyond what the encoder wrote.
    std::uint32_t file_size = static_cast<unsigned char>(bmp[2]) | static_cast<unsigned char>(bmp[3]) << 8 |
                              static_cast<unsigned char>(bmp[4]) << 16 | static_cast<unsigned char>(bmp[5]) << 24;
    // Bytes 2 to 5 of a BMP file header hold the file size, little-endian; it must equal the
    // returned length exactly, so nothing may trail the encoded file.
    EXPECT_EQ(file_size, bmp.size());
    // A format no encoder has.
    EXPECT_TRUE(image.save_to_bytes("{00000000-1111-2222-3333-444444444444}").empty());
}

TEST(GdiplusImage, JpegWithEncoderParameters) {
    // The quality parameter travels in the parameter block; on a 64-bit
    // process that block must have the SDK layout or GDI+ reads garbage.
    Bytes jpeg = imgtest::make_image(32, 32, [](int, int) { return argb(200, 40, 40); }, ImageFormatJPEG);
    ASSERT_TRUE(imgtest::starts_with(jpeg, "\xFF\xD8"));
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(jpeg, d));
    EXPECT_EQ(d.format, ImageFormatJPEG);
    std::uint32_t c = d.at(16, 16);
    // Lossy JPEG shifts a flat colour slightly, hence a tolerance of 6 on red and green.
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 200, 6);
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 40, 6);
}

TEST(GdiplusImage, BlankBitmapHasNoEncoderOfItsOwn) {
    GdiplusBitmap blank;
    ASSERT_TRUE(blank.create_blank(4, 4));
    // A bitmap made in memory reports a raw format that no encoder handles, so saving without a
    // format gives empty bytes while naming PNG works.
    EXPECT_TRUE(blank.save_to_bytes().empty());
    EXPECT_TRUE(imgtest::is_png(blank.save_to_bytes(ImageFormatPNG)));
    EXPECT_EQ(blank.get_image_pixel_format(), PixelFormat32bppARGB);
    EXPECT_EQ(pixel_of(blank, 1, 1), 0u);
    EXPECT_TRUE(blank.bitmap_set_pixel(1, 1, argb(1, 2, 3)));
    EXPECT_EQ(pixel_of(blank, 1, 1), argb(1, 2, 3));
}

TEST(GdiplusImage, NoImageAndReleaseTwice) {
    GdiplusImage image;
    EXPECT_FALSE(image.from_bytes("this is no picture"));
    // A failed load leaves a nonzero code in the shared gdiplus_last_status, and disposing an
    // image that never loaded returns false.
    EXPECT_NE(gdiplus_last_status, 0);
    EXPECT_FALSE(image.dispose());

    GdiplusBitmap bitmap;
    ASSERT_TRUE(bitmap.create_blank(2, 2));
    EXPECT_NE(bitmap.get_native(), 0u);
    EXPECT_TRUE(bitmap.dispose());
    EXPECT_EQ(bitmap.get_native(), 0u);
    // The status is preset so the test can see that disposing an already released bitmap returns
    // false without overwriting the last status.
    gdiplus_last_status = 1234;
    EXPECT_FALSE(bitmap.dispose());
    EXPECT_EQ(gdiplus_last_status, 1234);

    GdiplusPen pen;
    ASSERT_TRUE(pen.create(argb(0, 0, 0), 1));
    EXPECT_TRUE(pen.delete_());
    gdiplus_last_status = 99;
    EXPECT_FALSE(pen.delete_());
    EXPECT_EQ(gdiplus_last_status, 99);
}

TEST(GdiplusImage, FrameDelaysAndPropertiesOfPng) {
    GdiplusImage image;
    ASSERT_TRUE(image.from_bytes(two_halves()));
    // Preset to two values so the test can tell the vector is left as it was when a PNG has no
    // frame delays.
    std::vector<std::int32_t> delays{1, 2};
    EXPECT_FALSE(image.get_frame_delays(delays));
    EXPECT_EQ(delays.size(), 2u);  // untouched
    std::vector<std::string> dims;
    EXPECT_GE(image.image_get_frame_dimensions_list(dims), 1u);
    EXPECT_EQ(image.image_get_frame_count(dims.empty() ? "" : dims[0]), 1u);
}

TEST(GdiplusImage, RotatedSizeAndRotation) {
    float w = 0, h = 0;
    // Each result is one less than the side it maps to: at 90 degrees, 10 x 20 swaps to 20 x 10
    // and comes back as 19 x 9; at 0 degrees it stays 10 x 20 and comes back as 9 x 19.
    GdiplusBitmap::rotated_size(10, 20, 90, w, h);
    EXPECT_NEAR(w, 19, 0.01);
    EXPECT_NEAR(h, 9, 0.01);
    GdiplusBitmap::rotated_size(10, 20, 0, w, h);
    EXPECT_NEAR(w, 9, 0.01);
    EXPECT_NEAR(h, 19, 0.01);

    GdiplusBitmap source, turned;
    ASSERT_TRUE(source.from_bytes(imgtest::make_image(100, 100, [](int, int) { return argb(0, 200, 0); })));
    ASSERT_TRUE(source.rotate_into(45, turned));
    // A 100 x 100 square turned 45 degrees needs a box about 100 times root 2, roughly 141, which
    // is checked to within 2 of 140.
    EXPECT_NEAR(static_cast<double>(turned.get_image_width()), 140, 2);
    EXPECT_NEAR(static_cast<double>(turned.get_image_height()), 140, 2);
    // Corner (1, 1) falls outside the turned square and keeps alpha 0, while the centre (70, 70)
    // keeps the exact source green.
    EXPECT_EQ(turned.bitmap_get_pixel(1, 1) >> 24, 0u);  // a corner stays transparent
    EXPECT_EQ(turned.bitmap_get_pixel(70, 70), argb(0, 200, 0));
}

TEST(GdiplusMemoryStream, BlockSizeAndContent) {
    GdiplusMemoryStream stream;
    ASSERT_NE(stream.from_bytes("abc", 8), nullptr);
    EXPECT_EQ(stream.size(), 8u);
    EXPECT_EQ(stream.to_bytes(), Bytes("abc\0\0\0\0\0", 8));
    // A second from_bytes without a size replaces the content and sizes the stream to the text,
    // here 2 bytes.
    ASSERT_NE(stream.from_bytes("xy"), nullptr);
    EXPECT_EQ(stream.to_bytes(), "xy");
    stream.release();
    EXPECT_EQ(stream.stream(), nullptr);
    EXPECT_TRUE(stream.to_bytes().empty());
}

TEST(GdiplusGraphics, ClearScaleAndPoints) {
    GdiplusImage image;
    ASSERT_TRUE(image.from_bytes(two_halves()));
    GdiplusBitmap canvas;
    ASSERT_TRUE(canvas.create_blank(200, 100));
    GdiplusGraphics g;
    ASSERT_TRUE(g.create_from_image(canvas));
    // Clearing with a colour and then with no argument leaves 0, so the default clear is fully
    // transparent black.
    ASSERT_TRUE(g.clear(argb(9, 9, 9)));
    ASSERT_TRUE(g.clear());
    EXPECT_EQ(canvas.bitmap_get_pixel(5, 5), 0u);

    // The whole 100 x 50 picture stretched to twice its size.
    ASSERT_TRUE(g.draw_image_scaled(image, 0, 0, 200, 100));
    // The probes sit 10 pixels either side of the scaled seam at x = 100, away from the blended
    // columns.
    EXPECT_EQ(canvas.bitmap_get_pixel(90, 50), argb(255, 0, 0));
    EXPECT_EQ(canvas.bitmap_get_pixel(110, 50), argb(0, 0, 255));
    EXPECT_EQ(canvas.bitmap_get_pixel(196, 96), argb(0, 0, 255));  // the very edge is smoothed

    // Upright onto three points, then sheared to the right.
    g.clear();
    // The three points place the image's upper-left, upper-right and lower-left corners; (0,0),
    // (100,0) and (0,50) reproduce it at its own size, so x = 120 stays transparent.
    ASSERT_TRUE(g.draw_image_points(image, 0, 0, 100, 0, 0, 50));
    EXPECT_EQ(canvas.bitmap_get_pixel(10, 45), argb(255, 0, 0));
    EXPECT_EQ(canvas.bitmap_get_pixel(120, 25) >> 24, 0u);
    g.clear();
    // Moving the lower-left corner to (20, 50) shears each row right by 20 * y / 50: at y = 45 the
    // picture spans x = 18 to 118, with blue from x = 68, so x = 2 is empty and x = 112 is blue.
    ASSERT_TRUE(g.draw_image_points(image, 0, 0, 100, 0, 20, 50));
    EXPECT_EQ(canvas.bitmap_get_pixel(2, 45) >> 24, 0u);          // left of the sheared edge
    EXPECT_EQ(canvas.bitmap_get_pixel(112, 45), argb(0, 0, 255));  // pushed right at the bottom
}

TEST(GdiplusGraphics, TransformsWriteBackAndAboutAPoint) {
    GdiplusBitmap canvas;
    ASSERT_TRUE(canvas.create_blank(10, 10));
    GdiplusGraphics g;
    ASSERT_TRUE(g.create_from_image(canvas));
    // Scaling by 2 and 3 about (5, 5) keeps that point fixed: (6, 5) maps to x = 5 + 2 * 1 = 7,
    // and (5, 6) maps to y = 5 + 3 * 1 = 8.
    ASSERT_TRUE(g.scale_world_transform_about(2, 3, PointF{5, 5}));
    std::vector<PointF> points{{5, 5}, {6, 5}, {5, 6}};
    // World to device.
    ASSERT_TRUE(g.transform_points(2, 0, points));
    EXPECT_NEAR(points[0].x, 5, 1e-4);
    EXPECT_NEAR(points[0].y, 5, 1e-4);
    EXPECT_NEAR(points[1].x, 7, 1e-4);
    EXPECT_NEAR(points[2].y, 8, 1e-4);

    // About (0, 0) is the plain transform.
    ASSERT_TRUE(g.reset_world_transform());
    // Rotating 90 degrees about the origin must match the plain rotate; the transform is reset
    // before each run so the two rotations do not compound.
    ASSERT_TRUE(g.rotate_world_transform_about(90, PointF{0, 0}));
    std::vector<PointF> a{{1, 0}};
    g.transform_points(2, 0, a);
    g.reset_world_transform();
    g.rotate_world_transform(90);
    std::vector<PointF> b{{1, 0}};
    g.transform_points(2, 0, b);
    EXPECT_NEAR(a[0].x, b[0].x, 1e-4);
    EXPECT_NEAR(a[0].y, b[0].y, 1e-4);
}

TEST(GdiplusGraphics, MeasureRangesAndClipWithoutGraphics) {
    GdiplusBitmap canvas;
    ASSERT_TRUE(canvas.create_blank(10, 10));
    GdiplusGraphics g;
    ASSERT_TRUE(g.create_from_image(canvas));
    GdiplusFont font;
    font.create("Tahoma", 12);
    std::vector<std::unique_ptr<GdiplusRegion>> regions;
    regions.push_back(std::make_unique<GdiplusRegion>());
    // With no string format and zero ranges the call fails with status 2 and leaves the caller's
    // region list at its single entry.
    EXPECT_FALSE(g.measure_character_ranges("abc", font, RectF{0, 0, 100, 20}, nullptr, 0, regions));
    EXPECT_EQ(gdiplus_last_status, 2);
    EXPECT_EQ(regions.size(), 1u);

    GdiplusGraphics none;
    // A graphics that was never created gives a zero-size clip rectangle and a nonzero status, and
    // delete_ on it returns false.
    RectF r = none.get_clip_bounds();
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    EXPECT_NE(gdiplus_last_status, 0);
    EXPECT_FALSE(none.delete_());
}

TEST(GdiplusGraphics, ScreenGraphicsReleasesItsDeviceContext) {
    GdiplusGraphics screen;
    ASSERT_TRUE(screen.create_from_window(nullptr));
    EXPECT_GT(screen.get_dpi_x(), 0.f);
    EXPECT_TRUE(screen.delete_());
    EXPECT_FALSE(screen.delete_());
}

TEST(GdiplusGraphics, TextDrawsPixels) {
    GdiplusBitmap canvas;
    ASSERT_TRUE(canvas.create_blank(120, 30));
    GdiplusGraphics g;
    ASSERT_TRUE(g.create_from_image(canvas));
    GdiplusFont font;
    ASSERT_TRUE(font.create("Tahoma", 16));
    GdiplusSolidBrush brush;
    ASSERT_TRUE(brush.create(argb(0, 0, 0)));
    RectF box;
    ASSERT_TRUE(g.measure_string("Tavro", font, RectF{0, 0, 120, 30}, nullptr, box));
    EXPECT_GT(box.width, 10);
    ASSERT_TRUE(g.draw_string("Tavro", font, brush, RectF{0, 0, 120, 30}, nullptr));
    // The canvas starts at 0, so any pixel with nonzero alpha was inked by the string; more than
    // 20 such pixels pass.
    int inked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) inked += (canvas.bitmap_get_pixel(x, y) >> 24) != 0;
    EXPECT_GT(inked, 20);
}

TEST(GdiplusPen, DashArraysAndWidth) {
    GdiplusPen pen;
    ASSERT_TRUE(pen.create(argb(1, 2, 3), 2.5f));
    EXPECT_FLOAT_EQ(pen.get_pen_width(), 2.5f);
    EXPECT_EQ(pen.get_pen_color(), argb(1, 2, 3));
    // Preset to one value so the test shows that a solid pen clears the vector and returns 0
    // dashes.
    std::vector<float> dashes{7};
    EXPECT_EQ(pen.get_pen_dash_array(dashes), 0);
    EXPECT_TRUE(dashes.empty());
    ASSERT_TRUE(pen.set_pen_dash_array({2, 1, 3, 1}));
    EXPECT_EQ(pen.get_pen_dash_array(dashes), 4);
    EXPECT_EQ(dashes, (std::vector<float>{2, 1, 3, 1}));
}

TEST(GdiplusRegion, CombineIntersectsAndEmptyScans) {
    GdiplusRegion region;
    ASSERT_TRUE(region.create_region_rect(RectF{0, 0, 10, 10}));
    // Intersecting x 0..10 with 5..15 leaves 5..10, so the bounds start at 5 with width 5; the 1 x
    // 1 canvas exists only to supply the graphics that get_region_bounds takes.
    ASSERT_TRUE(region.combine_region_rect(RectF{5, 5, 10, 10}));  // default mode: intersect
    GdiplusBitmap canvas;
    canvas.create_blank(1, 1);
    GdiplusGraphics g;
    g.create_from_image(canvas);
    RectF bounds = region.get_region_bounds(g);
    EXPECT_FLOAT_EQ(bounds.x, 5);
    EXPECT_FLOAT_EQ(bounds.width, 5);

    GdiplusMatrix identity;
    ASSERT_TRUE(identity.create());
    ASSERT_TRUE(region.set_empty());
    // Preset to one rectangle so the test sees an empty region return 0 scans and clear the
    // vector.
    std::vector<RectF> scans{RectF{}};
    EXPECT_EQ(region.get_region_scans(identity, scans), 0u);
    EXPECT_TRUE(scans.empty());
}

TEST(GdiplusTextureBrush, ScaleAboutAPointKeepsTheCentre) {
    GdiplusImage image;
    ASSERT_TRUE(image.from_bytes(two_halves()));
    GdiplusTextureBrush brush;
    ASSERT_TRUE(brush.create(image));
    EXPECT_EQ(brush.texture(), brush.brush());
    // Scaling by 2 about (10, 10) keeps that point fixed and sends (11, 10) to (12, 10).
    ASSERT_TRUE(brush.scale_texture_transform_about(2, 2, PointF{10, 10}));
    GdiplusMatrix m;
    ASSERT_TRUE(m.create());
    ASSERT_TRUE(brush.get_texture_transform(m));
    std::vector<PointF> p{{10, 10}, {11, 10}};
    ASSERT_TRUE(m.transform_points(p));
    EXPECT_NEAR(p[0].x, 10, 1e-4);
    EXPECT_NEAR(p[0].y, 10, 1e-4);
    EXPECT_NEAR(p[1].x, 12, 1e-4);
    EXPECT_NEAR(p[1].y, 10, 1e-4);
    EXPECT_TRUE(brush.delete_());
    EXPECT_FALSE(brush.delete_());
}
