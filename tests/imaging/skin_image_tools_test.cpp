// The image utilities and the skin renders, pixel by pixel.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "imaging/bmp.h"
#include "imaging/skin_image_tools.h"
#include "imaging/stack_blur_library.h"
#include "imaging/support/image_test_util.h"
#include "imaging/wallpaper_tint.h"

using namespace imaging;
using imgtest::argb;

namespace {

// A 64 x `h` skin: transparent, with the front face (8..15, 8..15) in
// colours that name their pixel, the back face in grey, body, arms and
// legs in colours that name the part.
std::uint32_t face_colour(int fx, int fy) { return argb(20 + fx * 25, 20 + fy * 25, 100); }
constexpr std::uint32_t kBody = argb(0, 120, 0), kArm = argb(200, 100, 0), kArmEdge = argb(250, 250, 0);
constexpr std::uint32_t kLeg = argb(0, 0, 160), kLeftArm = argb(150, 0, 150), kBack = argb(90, 90, 90);

Bytes make_skin(int h, const std::function<std::uint32_t(int, int)>& extra = nullptr) {
    return imgtest::make_image(64, h, [&](int x, int y) -> std::uint32_t {
        if (extra) {
            std::uint32_t e = extra(x, y);
            if (e) return e;
        }
        if (x >= 8 && x < 16 && y >= 8 && y < 16) return face_colour(x - 8, y - 8);
        if (x >= 24 && x < 32 && y >= 8 && y < 16) return kBack;
        if (x >= 20 && x < 28 && y >= 20 && y < 32) return kBody;
        if (x >= 44 && x < 48 && y >= 20 && y < 32) return x == 44 ? kArmEdge : kArm;  // right arm front
        if (x >= 4 && x < 8 && y >= 20 && y < 32) return kLeg;
        if (h == 64 && x >= 36 && x < 40 && y >= 52 && y < 64) return kLeftArm;
        if (h == 64 && x >= 20 && x < 24 && y >= 52 && y < 64) return kLeg;
        return 0;
    });
}

// The centre of block k of an 8-block face stretched over `size` pixels.
int block_centre(int k, int size) { return (2 * k + 1) * size / 16; }

}  // namespace

TEST(ImageUtilities, ColourToBgra) {
    EXPECT_EQ(colour_to_bgra(0x00302010), 0xFF102030u);
    EXPECT_EQ(colour_to_bgra(0x00302010, 0x40), 0x40102030u);
}

TEST(ImageUtilities, ReplaceColourTouchesOpaquePixelsOnly) {
    SkinImageTools tools;
    Bytes png = imgtest::make_image(3, 1, [](int x, int) {
        return x == 0 ? argb(0, 0, 0, 255) : x == 1 ? argb(0, 0, 0, 0) : argb(0, 0, 0, 128);
    });
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(tools.replace_colour(png, 0x000000, 0x010101), d));
    EXPECT_EQ(d.at(0, 0), argb(1, 1, 1));
    EXPECT_EQ(d.at(1, 0) >> 24, 0u);
    EXPECT_EQ(d.at(2, 0) >> 24, 128u);
    // To full transparency, even from a picture without an alpha channel.
    Bytes jpeg = imgtest::make_image(4, 4, [](int, int) { return argb(255, 255, 255); }, ImageFormatJPEG);
    ASSERT_TRUE(imgtest::decode(tools.replace_colour(jpeg, 0xFFFFFF, kTransparentColour), d));
    EXPECT_EQ(d.format, ImageFormatPNG);
    EXPECT_EQ(d.at(2, 2), 0u);
}

TEST(ImageUtilities, AverageColourAndHandles) {
    SkinImageTools tools;
    Bytes png = imgtest::make_image(5, 3, [](int, int) { return argb(10, 20, 30); });
    EXPECT_EQ(tools.average_colour(png), 0x001E140Au);
    Bytes halves = imgtest::make_image(2, 1, [](int x, int) { return x ? argb(100, 0, 0) : argb(0, 0, 51); });
    EXPECT_EQ(tools.average_colour(halves), 0x00190032u);  // red 50, blue 25
    EXPECT_EQ(tools.average_colour("junk"), 0u);

    GdipHandle h = tools.load_gdiplus_image(png);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(tools.image_width(h), 5u);
    EXPECT_EQ(tools.image_height(h), 3u);
    tools.release_gdiplus_image(h);
    EXPECT_EQ(tools.load_gdiplus_image(""), 0u);
    // The signature put in front of a PNG body that lacks it.
    GdipHandle signed_in = tools.load_gdiplus_image(png.substr(8), true);
    ASSERT_NE(signed_in, 0u);
    EXPECT_EQ(tools.image_width(signed_in), 5u);
    tools.release_gdiplus_image(signed_in);
}

TEST(ImageUtilities, CropKeepsFormatAndPixels) {
    SkinImageTools tools;
    auto pattern = [](int x, int y) { return argb(x * 10, y * 10, 50); };
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(tools.crop(imgtest::make_image(16, 16, pattern), 3, 4, 5, 6), d));
    EXPECT_EQ(d.format, ImageFormatPNG);
    ASSERT_EQ(d.width, 5);
    ASSERT_EQ(d.height, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x) ASSERT_EQ(d.at(x, y), pattern(x + 3, y + 4)) << x << "," << y;
    ASSERT_TRUE(imgtest::decode(tools.crop(imgtest::make_image(16, 16, pattern, ImageFormatJPEG), 0, 0, 8, 8), d));
    EXPECT_EQ(d.format, ImageFormatJPEG);
}

TEST(ImageUtilities, ResizeAndSoftBlur) {
    SkinImageTools tools;
    imgtest::Decoded d;
    Bytes jpeg = imgtest::make_image(8, 8, [](int x, int) { return x < 4 ? argb(200, 0, 0) : argb(0, 0, 0); },
                                     ImageFormatJPEG);
    ASSERT_TRUE(imgtest::decode(tools.resize(jpeg, 16, 4), d));
    EXPECT_EQ(d.format, ImageFormatPNG);
    EXPECT_EQ(d.width, 16);
    EXPECT_EQ(d.height, 4);
    EXPECT_GT((d.at(2, 2) >> 16) & 0xFF, 150u);
    // Pure black becomes transparent (a JPEG's black is seldom pure: a PNG here).
    Bytes png = imgtest::make_image(8, 8, [](int x, int) { return x < 4 ? argb(200, 0, 0) : argb(0, 0, 0); });
    ASSERT_TRUE(imgtest::decode(tools.resize(png, 16, 4), d));
    EXPECT_EQ(d.at(2, 2), argb(200, 0, 0));
    EXPECT_EQ(d.at(14, 2), 0u);

    // Divisor 1 still enlarges the picture by a fifth from its top-left.
    Bytes square = imgtest::make_image(50, 50, [](int x, int) { return x < 40 ? argb(0, 0, 255) : argb(255, 0, 0); });
    ASSERT_TRUE(imgtest::decode(tools.soft_blur(square, 1), d));
    EXPECT_EQ(d.width, 50);
    EXPECT_GT(d.at(45, 25) & 0xFF, 200u);  // column 45 now shows what was column 37
}

TEST(SkinRender, HeadFrontIsTheFaceInsetUnderTheHat) {
    SkinImageTools tools;
    Bytes head = tools.render_head_front(make_skin(64), 38);
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(head, d));
    ASSERT_EQ(d.width, 38);
    ASSERT_EQ(d.height, 38);
    // The face fills (3, 3)-(32, 32); everything else is transparent.
    for (int y = 0; y < 38; ++y)
        for (int x = 0; x < 38; ++x) {
            bool inside = x >= 3 && x <= 32 && y >= 3 && y <= 32;
            ASSERT_EQ(d.at(x, y) >> 24, inside ? 255u : 0u) << x << "," << y;
        }
    for (int by = 0; by < 8; ++by)
        for (int bx = 0; bx < 8; ++bx)
            ASSERT_EQ(d.at(3 + block_centre(bx, 30), 3 + block_centre(by, 30)), face_colour(bx, by)) << bx << "," << by;

    Bytes n105 = tools.render_head_front(make_skin(64), 105);
    ASSERT_TRUE(imgtest::decode(n105, d));
    EXPECT_EQ(d.width, 105);
    EXPECT_EQ(d.at(9, 50) >> 24, 0u);
    EXPECT_EQ(d.at(10, 10), face_colour(0, 0));
    EXPECT_EQ(d.at(93, 93), face_colour(7, 7));
    EXPECT_EQ(d.at(94, 50) >> 24, 0u);

    ASSERT_TRUE(imgtest::decode(tools.render_head_back(make_skin(64), 38), d));
    EXPECT_EQ(d.at(17, 17), kBack);
    EXPECT_TRUE(imgtest::save_screenshot("skin-head.png", tools.render_head_front(make_skin(64), 105)));
}

TEST(SkinRender, BlackStaysVisibleAndTheHatCoversTheFace) {
    SkinImageTools tools;
    // Face pixel (0, 0) pure black; hat pixel (7, 7) pure black, (0, 7) white.
    Bytes skin = make_skin(64, [](int x, int y) -> std::uint32_t {
        if (x == 8 && y == 8) return argb(0, 0, 0);
        if (x == 47 && y == 15) return argb(0, 0, 0);
        if (x == 40 && y == 15) return argb(255, 255, 255);
        return 0;
    });
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(tools.render_head_front(skin, 38), d));
    EXPECT_EQ(d.at(3 + block_centre(0, 30), 3 + block_centre(0, 30)), argb(1, 1, 1));
    // Hat block (7, 7) spans the last 38/8 pixels: opaque (1, 1, 1) over the corner.
    EXPECT_EQ(d.at(block_centre(7, 38), block_centre(7, 38)), argb(1, 1, 1));
    EXPECT_EQ(d.at(block_centre(0, 38), block_centre(7, 38)), argb(255, 255, 255));
}

// The head of every skin shape the game takes: the modern 64 x 64 with a hat,
// the legacy 64 x 32 saved without alpha (its whole hat area opaque: the
// game draws no hat then) or with a hat drawn over transparency, and the
// same layouts at twice the size.
TEST(SkinRender, TheFaceShowsOnEverySkinShape) {
    constexpr std::uint32_t kHatBand = argb(0, 0, 255), kSolid = argb(255, 255, 255);
    // A w x h skin: the face at (8, 8) and the hat at (40, 8), scaled by
    // w / 64; the hat's top row a band when `band`; the rest of the hat
    // area (32..63, 0..15) `fill`.
    auto skin = [&](int w, int h, bool band, std::uint32_t fill) {
        const int k = w / 64;
        return imgtest::make_image(w, h, [=](int x, int y) -> std::uint32_t {
            const int sx = x / k, sy = y / k;
            if (sx >= 8 && sx < 16 && sy >= 8 && sy < 16) return face_colour(sx - 8, sy - 8);
            if (band && sx >= 40 && sx < 48 && sy == 8) return kHatBand;
            if (sx >= 32 && sy < 16) return fill;
            return 0;
        });
    };
    const struct {
        const char* what;
        Bytes skin;
        bool band_shown;
    } cases[] = {
        {"64 x 64 with a hat", skin(64, 64, true, 0), true},
        {"64 x 64 with a solid hat", skin(64, 64, false, kSolid), false},
        {"64 x 32 opaque", skin(64, 32, false, kSolid), false},
        {"64 x 32 opaque with a band", skin(64, 32, true, kSolid), false},
        {"64 x 32 with alpha", skin(64, 32, true, 0), true},
        {"128 x 128 with a hat", skin(128, 128, true, 0), true},
        {"128 x 64 opaque", skin(128, 64, false, kSolid), false},
    };
    SkinImageTools tools;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        imgtest::Decoded d;
        ASSERT_TRUE(imgtest::decode(tools.render_head_front(c.skin, 38), d));
        ASSERT_EQ(d.width, 38);
        if (std::string(c.what) == "64 x 64 with a solid hat") {
            // A modern skin's hat is drawn as it is, solid or not.
            EXPECT_EQ(d.at(19, 19), kSolid);
            continue;
        }
        // Face rows 1..7 lie below the hat's top row: the face shows there.
        for (int by = 1; by < 8; ++by)
            for (int bx = 0; bx < 8; ++bx)
                ASSERT_EQ(d.at(3 + block_centre(bx, 30), 3 + block_centre(by, 30)), face_colour(bx, by))
                    << bx << "," << by;
        // The hat's top row over the face's top row, and beside it nothing.
        EXPECT_EQ(d.at(3 + block_centre(4, 30), 3 + block_centre(0, 30)), c.band_shown ? kHatBand : face_colour(4, 0));
        EXPECT_EQ(d.at(1, 20) >> 24, 0u);
    }
    EXPECT_TRUE(imgtest::save_screenshot("skin-head-legacy-opaque.png", tools.render_head_front(cases[2].skin, 105)));
}

TEST(SkinRender, BodyViewsAndSizes) {
    SkinImageTools tools;
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(tools.render_body_front(make_skin(32), 0), d));
    ASSERT_EQ(d.width, 157);
    ASSERT_EQ(d.height, 333);
    // The right arm at the viewer's left: its first column (the edge colour)
    // outermost; its mirror at the right with the edge colour outermost too.
    EXPECT_EQ(d.at(4, 150), kArmEdge);
    EXPECT_EQ(d.at(20, 150), kArm);
    EXPECT_EQ(d.at(152, 150), kArmEdge);
    EXPECT_EQ(d.at(135, 150), kArm);
    EXPECT_EQ(d.at(78, 150), kBody);
    EXPECT_EQ(d.at(60, 300), kLeg);
    EXPECT_EQ(d.at(27 + 10 + block_centre(3, 84), 10 + block_centre(4, 84)), face_colour(3, 4));  // the head at x = 27
    EXPECT_EQ(d.at(5, 50) >> 24, 0u);
    EXPECT_TRUE(imgtest::save_screenshot("skin-body.png", tools.render_body_front(make_skin(64), 1)));

    // Back view of the classic skin: the right arm's back face, unmirrored, at the viewer's right.
    Bytes back_skin = make_skin(32, [](int x, int y) -> std::uint32_t {
        if (x >= 52 && x < 56 && y >= 20 && y < 32) return x == 52 ? kArmEdge : kArm;
        return 0;
    });
    ASSERT_TRUE(imgtest::decode(tools.render_body_back(back_skin, 1), d));
    EXPECT_EQ(d.at(124, 150), kArmEdge);
    EXPECT_EQ(d.at(4, 150), kArm);

    // The modern layout has a left arm of its own.
    ASSERT_TRUE(imgtest::decode(tools.render_body_front(make_skin(64), 2), d));
    EXPECT_EQ(d.width, 314);
    EXPECT_EQ(d.height, 666);
    EXPECT_EQ(d.at(2 * 135, 2 * 150), kLeftArm);

    // A 128 x 128 skin is the 64 x 64 layout at twice the size: the same
    // body. Undecodable bytes give a transparent one.
    imgtest::Decoded modern;
    ASSERT_TRUE(imgtest::decode(make_skin(64), modern));
    Bytes hd = imgtest::make_image(128, 128, [&](int x, int y) { return modern.at(x / 2, y / 2); });
    imgtest::Decoded small;
    ASSERT_TRUE(imgtest::decode(tools.render_body_front(make_skin(64), 1), small));
    ASSERT_TRUE(imgtest::decode(tools.render_body_front(hd, 1), d));
    EXPECT_EQ(d.pixels, small.pixels);
    ASSERT_TRUE(imgtest::decode(tools.render_body_front(Bytes("junk"), 1), d));
    for (std::uint32_t p : d.pixels) ASSERT_EQ(p >> 24, 0u);
    ASSERT_TRUE(imgtest::decode(tools.render_head_front(Bytes(), 38), d));
    EXPECT_EQ(d.width, 38);
    for (std::uint32_t p : d.pixels) ASSERT_EQ(p >> 24, 0u);
}

TEST(WallpaperTint, UniformLayerOfTheAmount) {
    Bytes picture = imgtest::make_image(6, 4, [](int x, int) { return x < 3 ? argb(200, 100, 50) : argb(0, 0, 0); });
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(tint_image(picture, 0), d));
    EXPECT_EQ(d.format, ImageFormatPNG);
    EXPECT_EQ(d.at(0, 0), argb(200, 100, 50));
    EXPECT_EQ(d.at(5, 3), argb(0, 0, 0));
    // -20.7 lays black at alpha 20 everywhere, 20.7 white at alpha 20.
    ASSERT_TRUE(imgtest::decode(tint_image(picture, -20.7f), d));
    for (int y = 0; y < 4; ++y) {
        EXPECT_NEAR(static_cast<int>((d.at(1, y) >> 16) & 0xFF), 200 * 235 / 255, 1);
        EXPECT_EQ(d.at(4, y), argb(0, 0, 0));
    }
    ASSERT_TRUE(imgtest::decode(tint_image(picture, 20.7f), d));
    EXPECT_NEAR(static_cast<int>(d.at(4, 2) & 0xFF), 20, 1);
    EXPECT_NEAR(static_cast<int>((d.at(0, 0) >> 8) & 0xFF), 100 + (255 - 100) * 20 / 255, 1);
    EXPECT_TRUE(tint_image("junk", -20).empty());
}

TEST(WallpaperTint, PageWallpapersAndTheScreenshot) {
    // A test picture: a sky gradient, a sun and hills.
    auto scene = [](int x, int y) -> std::uint32_t {
        int dx = x - 260, dy = y - 70;
        if (dx * dx + dy * dy < 900) return argb(255, 220, 90);
        if (y > 150 + (x % 120 < 60 ? x % 60 : 60 - x % 60)) return argb(40, 140 - y / 4, 60);
        return argb(60 + y / 2, 120 + y / 3, 230);
    };
    Bytes wallpaper = imgtest::make_image(400, 240, scene);
    PageWallpapers level0 = make_page_wallpapers(wallpaper, 0);
    imgtest::Decoded panel, page;
    ASSERT_TRUE(imgtest::decode(level0.panel, panel));
    ASSERT_TRUE(imgtest::decode(level0.page, page));
    std::uint32_t sun = scene(260, 70);
    EXPECT_NEAR(static_cast<int>((panel.at(260, 70) >> 16) & 0xFF), 255 * 235 / 255, 1);
    EXPECT_NEAR(static_cast<int>((page.at(260, 70) >> 16) & 0xFF), 255 * 235 / 255 * 185 / 255, 2);
    EXPECT_EQ(sun >> 24, 255u);

    PageWallpapers blurred = make_page_wallpapers(wallpaper, 30);
    ASSERT_TRUE(imgtest::decode(blurred.panel, panel));
    EXPECT_EQ(panel.width, 400);
    // The sun's edge is soft now: a pixel just outside it took some of its light.
    EXPECT_GT((panel.at(260, 104) >> 16) & 0xFF, (scene(260, 104) >> 16) & 0xFF);
    EXPECT_TRUE(imgtest::save_screenshot("wallpaper-blurred-tinted.png", blurred.page));

    // A picture that does not decode leaves nothing to show; a blur never blanks one.
    EXPECT_TRUE(make_page_wallpapers("junk", 10).panel.empty());
    wallpaper_image = wallpaper;
    static int shown = 0;
    set_page_wallpaper_presenter([](const Bytes& p, const Bytes& q) { shown += !p.empty() && !q.empty(); });
    apply_page_wallpaper_blur(5);
    set_page_wallpaper_presenter(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(panel_wallpaper.empty());
}

// The start's copies are made from our own pictures as pixels, in one go;
// the bytes are those of the steps one after the other, through the coded
// forms between them, at every level the settings can hold and past it.
TEST(WallpaperTint, OneGoGivesTheBytesOfTheStepsInTurn) {
    const std::uint32_t w = 157, h = 93;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            px[static_cast<std::size_t>(y) * w + x] =
                ((x * 7 + y * 3) % 41 < 3) ? 0xFFFFF0C0u : argb(40 + y, 90 + (x % 97), 200 - y);
    const Bytes bmp = bmp24_from_argb(px.data(), w, h);
    const Bytes png = png24_from_argb(px.data(), w, h);
    const Bytes coded = imgtest::make_image(64, 40, [](int x, int y) { return argb(x * 3, y * 5, 120); });
    struct Case {
        const char* what;
        const Bytes* picture;
    };
    for (const Case& c : {Case{"24-bit BMP", &bmp}, Case{"our PNG", &png}, Case{"a coder's PNG", &coded}}) {
        for (std::int32_t level : {-5, 0, 1, 10, 40, 254, 400}) {
            const Bytes steps = tint_image(blur_wallpaper_twice(*c.picture, level), -60);
            ASSERT_FALSE(steps.empty());
            EXPECT_EQ(blur_and_tint_wallpaper(*c.picture, level, -60), steps) << c.what << ", level " << level;
            const Bytes blurred = blur_wallpaper_twice(*c.picture, level);
            const PageWallpapers pages = make_page_wallpapers(*c.picture, level);
            const Bytes panel = tint_image(blurred, -20);
            EXPECT_EQ(pages.panel, panel) << c.what << ", level " << level;
            EXPECT_EQ(pages.page, tint_image(panel, -70)) << c.what << ", level " << level;
        }
    }
    EXPECT_TRUE(blur_and_tint_wallpaper("junk", 10, -60).empty());
}

// Our own PNG: any decoder reads the pixels back, ours reads only its own
// form (several stored blocks, a width with no padding to hide in), and the
// steps of the wallpaper keep our pictures in their form without a coder.
TEST(WallpaperTint, OwnPngIsReadByTheSystemAndByUs) {
    for (const auto& size : {std::pair<std::uint32_t, std::uint32_t>{1, 1}, {97, 61}, {300, 200}}) {
        const std::uint32_t w = size.first, h = size.second;
        std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
        const Bytes png = png24_from_argb(px.data(), w, h);
        imgtest::Decoded d;
        ASSERT_TRUE(imgtest::decode(png, d)) << w << "x" << h;
        EXPECT_EQ(d.format, ImageFormatPNG);
        EXPECT_EQ(d.pixels, px) << "the system's decoder, " << w << "x" << h;
        std::vector<std::uint32_t> back;
        std::uint32_t bw = 0, bh = 0;
        ASSERT_TRUE(argb_from_png24(png, back, bw, bh));
        EXPECT_EQ(back, px);
        EXPECT_TRUE(png24_matches(png, px.data(), w, h));
        px[px.size() / 2] ^= 1;
        EXPECT_FALSE(png24_matches(png, px.data(), w, h));
    }
    // Anything else is left to the system's decoder: a PNG of the coder,
    // a cut or damaged one of ours.
    std::vector<std::uint32_t> back;
    std::uint32_t bw = 7, bh = 7;
    const Bytes coded = imgtest::make_image(8, 8, [](int x, int y) { return argb(x * 30, y * 30, 90); });
    EXPECT_FALSE(argb_from_png24(coded, back, bw, bh));
    std::vector<std::uint32_t> flat(64, 0xFF336699u);
    const Bytes ours = png24_from_argb(flat.data(), 8, 8);
    EXPECT_FALSE(argb_from_png24(ours.substr(0, ours.size() - 1), back, bw, bh));
    Bytes filtered = ours;
    filtered[8 + 25 + 8 + 2 + 5] = 1;  // the first row's filter byte
    EXPECT_FALSE(argb_from_png24(filtered, back, bw, bh));
    EXPECT_EQ(bw, 7u) << "outputs unchanged";

    // Through the wallpaper's steps, our forms stay what they are.
    SkinImageTools tools;
    EXPECT_EQ(tools.stack_blur_image(ours, 3), ours) << "a flat picture blurs to itself";
    Bytes bmp_in = std::string(tools.stack_blur_image(ours, 3));
    StackBlurLibrary library;
    EXPECT_TRUE(imgtest::starts_with(library.blur(bmp_in), "BM"));
    EXPECT_TRUE(imgtest::starts_with(tint_image(ours, -20), "\x89PNG"));
    EXPECT_EQ(tools.average_colour(ours), 0x00996633u);
}
