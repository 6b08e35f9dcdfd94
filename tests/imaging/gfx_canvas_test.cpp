// Wrapper family B and the two canvases against the real GDI+ and GDI.
#include <gtest/gtest.h>

#include <windows.h>

#include "imaging/canvas.h"
#include "imaging/gfx.h"
#include "imaging/support/image_test_util.h"

using namespace imaging;
using imgtest::argb;

TEST(GfxImage, SaveToBytesFollowsTheRawFormat) {
    GfxBitmap loaded;
    ASSERT_TRUE(loaded.from_bytes(imgtest::make_image(3, 2, [](int, int) { return argb(1, 2, 3); })));
    // A loaded PNG reports PNG as its raw format, so save_to_bytes with no format writes PNG; an
    // unknown format GUID gives empty bytes.
    EXPECT_EQ(loaded.raw_format_text(), ImageFormatPNG);
    EXPECT_TRUE(imgtest::is_png(loaded.save_to_bytes()));
    EXPECT_TRUE(loaded.save_to_bytes("{00000000-1111-2222-3333-444444444444}").empty());

    GfxBitmap blank;
    ASSERT_TRUE(blank.create_from_scan0(38, 38));
    // create_from_scan0 gives this fixed pixel format, and the new pixels decode to all zeros.
    EXPECT_EQ(blank.pixel_format(), 0x26200A);
    EXPECT_TRUE(blank.save_to_bytes().empty());  // the memory-bitmap format has no encoder
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(blank.save_to_bytes(ImageFormatPNG), d));
    EXPECT_EQ(d.width, 38);
    for (std::uint32_t p : d.pixels) ASSERT_EQ(p, 0u);
}

TEST(GfxImage, HandlesAndDisposeTwice) {
    GfxImage image;
    // The native handle is 0 before a load and again after dispose, and dispose then returns false
    // on a second call.
    EXPECT_EQ(image.get_native(), 0u);
    ASSERT_TRUE(image.from_bytes(imgtest::make_image(2, 2, [](int, int) { return argb(0, 0, 0); })));
    EXPECT_NE(image.get_native(), 0u);
    EXPECT_TRUE(image.dispose());
    EXPECT_EQ(image.get_native(), 0u);
    EXPECT_FALSE(image.dispose());
    EXPECT_FALSE(image.from_bytes("not a picture"));

    GfxGraphics g;
    // A graphics that was never created cannot be deleted, and flush on it leaves gfx_last_status
    // at its preset value.
    EXPECT_FALSE(g.delete_());
    gfx_last_status = 77;
    g.flush();
    EXPECT_EQ(gfx_last_status, 77);
}

TEST(GfxGraphics, DrawImageScaledFillsTheRectangle) {
    GfxImage image;
    ASSERT_TRUE(image.from_bytes(imgtest::make_image(64, 32, [](int, int) { return argb(10, 200, 30); })));
    GfxBitmap target;
    ASSERT_TRUE(target.create_from_scan0(128, 128));
    GfxGraphics g;
    ASSERT_TRUE(g.create_from_image(target));
    ASSERT_TRUE(g.draw_image_scaled(image, 0, 0, 128, 128));
    g.delete_();
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(target.save_to_bytes(ImageFormatPNG), d));
    // The 64 x 32 source is a single colour, so every point inside the unevenly stretched 128 x
    // 128 target holds that exact colour.
    EXPECT_EQ(d.at(5, 5), argb(10, 200, 30));
    EXPECT_EQ(d.at(64, 120), argb(10, 200, 30));
    EXPECT_EQ(d.at(120, 64), argb(10, 200, 30));
}

TEST(GfxImageAttributes, CreateCloneDispose) {
    GfxImageAttributes a, b;
    ASSERT_TRUE(a.create());
    ASSERT_TRUE(a.set_gamma(1.5f));
    ASSERT_TRUE(a.clone(b));
    // The clone gets a nonzero handle, and disposing the original zeroes the original's handle.
    EXPECT_NE(b.get_native(), 0u);
    EXPECT_TRUE(a.dispose());
    EXPECT_EQ(a.get_native(), 0u);
}

TEST(LayeredCanvas, WindowZeroStartsEmptyAndResizes) {
    LayeredCanvas canvas;
    // alpha() is -1 while no window is attached, and there is nothing to export.
    EXPECT_EQ(canvas.alpha(), -1);
    EXPECT_TRUE(canvas.to_image_bytes(ImageFormatPNG).empty());
    // Window zero is accepted: the canvas starts at width 0 and alpha becomes 255.
    ASSERT_TRUE(canvas.attach(nullptr));
    EXPECT_EQ(canvas.canvas().width(), 0);
    EXPECT_EQ(canvas.alpha(), 255);
    // Once attached, a further attach returns false and hwnd() keeps the null window.
    EXPECT_FALSE(canvas.attach(reinterpret_cast<void*>(1)));  // a second attach changes nothing
    EXPECT_EQ(canvas.hwnd(), nullptr);
    ASSERT_TRUE(canvas.resize(38, 38));
    EXPECT_EQ(canvas.canvas().width(), 38);
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(canvas.to_image_bytes(ImageFormatPNG), d));
    EXPECT_EQ(d.width, 38);
    EXPECT_EQ(d.height, 38);
    EXPECT_TRUE(canvas.detach());
    EXPECT_EQ(canvas.alpha(), -1);
}

namespace {
// A memory canvas filled with one premultiplied 32-bit pixel value.
void fill(MemoryCanvas& c, std::uint32_t bgra) {
    DIBSECTION s{};
    // Reads the DIB section behind the canvas and writes the value directly into each of its width
    // * height 32-bit pixels.
    GetObjectW(static_cast<HGDIOBJ>(c.hbitmap()), sizeof s, &s);
    auto* p = static_cast<std::uint32_t*>(s.dsBm.bmBits);
    for (int i = 0; i < c.width() * c.height(); ++i) p[i] = bgra;
}
std::uint32_t pixel(MemoryCanvas& c, int x, int y) {
    DIBSECTION s{};
    GetObjectW(static_cast<HGDIOBJ>(c.hbitmap()), sizeof s, &s);
    // GdiFlush makes batched GDI drawing reach the bits before they are read; for a canvas 2
    // pixels high, y = 0 reads row 1 of the buffer.
    GdiFlush();
    // Bottom-up rows.
    return static_cast<std::uint32_t*>(s.dsBm.bmBits)[(c.height() - 1 - y) * c.width() + x];
}
}  // namespace

TEST(LayeredCanvas, ConstantAlphaIgnoresTheSourceAlphaAndPerPixelUsesIt) {
    MemoryCanvas source;
    ASSERT_TRUE(source.create(4, 4));
    // As BGRA bytes this value is red 200, green 0, blue 0 and alpha 0.
    fill(source, 0x00C80000);  // red 200 with alpha 0
    LayeredCanvas canvas;
    canvas.attach(nullptr);
    canvas.resize(4, 4);
    fill(canvas.canvas(), 0xFF000000);
    // A constant alpha of 128 scales the source by about 128 / 255 whatever its own alpha, so red
    // 200 over black lands near 100.
    ASSERT_TRUE(canvas.draw_canvas(source, 0, 0, -1, -1, 128));
    std::uint32_t half = pixel(canvas.canvas(), 1, 1);
    EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 100, 2);  // half strength whatever the source alpha

    fill(canvas.canvas(), 0xFF000000);
    // The final true selects the per-pixel path, with the constant alpha at 255.
    ASSERT_TRUE(canvas.draw_dc(source.hdc(), 0, 0, 4, 4, 0, 0, 4, 4, 255, true));
    // Premultiplied red 200 over black with source alpha 0: added as it is.
    EXPECT_NEAR(static_cast<int>((pixel(canvas.canvas(), 1, 1) >> 16) & 0xFF), 200, 2);
    fill(source, 0x00000000);
    fill(canvas.canvas(), 0xFF102030);
    ASSERT_TRUE(canvas.draw_dc(source.hdc(), 0, 0, 4, 4, 0, 0, 4, 4, 255, true));
    EXPECT_EQ(pixel(canvas.canvas(), 2, 2) & 0xFFFFFF, 0x102030u);  // transparent leaves the canvas
}

TEST(MemoryCanvas, ExportsAndBlocks) {
    MemoryCanvas c;
    ASSERT_TRUE(c.create(2, 1));
    Bytes bmp = c.to_bmp_bytes();
    // A 2 x 1 canvas makes 14 bytes of file header, 40 bytes of info header and 2 pixels of 4
    // bytes each: 62 in all.
    EXPECT_EQ(bmp.size(), 62u);
    EXPECT_TRUE(imgtest::starts_with(bmp, "BM"));

    MemoryCanvas tall;
    ASSERT_TRUE(tall.create(1, 2));
    fill(tall, 0xFF000000);
    // Top pixel red, drawn through GDI; the BMP must come out upright.
    SetPixel(static_cast<HDC>(tall.hdc()), 0, 0, RGB(255, 0, 0));
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(tall.to_bmp_bytes(), d));
    // Red set at row 0 through GDI must decode at the top, so the bottom-up buffer has to be
    // written out upright.
    EXPECT_EQ(d.at(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(d.at(0, 1) & 0xFFFFFF, 0x000000u);

    EXPECT_TRUE(imgtest::starts_with(tall.to_image_bytes(), "\xFF\xD8"));  // empty format: JPEG
    fill(tall, 0x00000000);
    ASSERT_TRUE(imgtest::decode(tall.to_image_bytes(ImageFormatPNG), d));
    EXPECT_EQ(d.at(0, 0) >> 24, 255u);  // taken without the alpha bytes: opaque

    // bit_blt with only a source copies a canvas-sized block from the origin.
    MemoryCanvas from;
    ASSERT_TRUE(from.create(1, 2));
    fill(from, 0xFF00FF00);
    ASSERT_TRUE(tall.bit_blt(from.hdc()));
    EXPECT_EQ(pixel(tall, 0, 1) & 0xFFFFFF, 0x00FF00u);

    ASSERT_TRUE(tall.clear());
    EXPECT_EQ(pixel(tall, 0, 0) & 0xFFFFFF, 0u);
    EXPECT_TRUE(tall.delete_());
    EXPECT_FALSE(tall.delete_());
    // After delete_, a second delete_ fails and the width reads 0.
    EXPECT_EQ(tall.width(), 0);
}
