// The wallpaper's resamplers and the picture they read and write.
#include <gtest/gtest.h>

#include "imaging/picture.h"
#include "imaging/pixel_array.h"
#include "imaging/support/image_test_util.h"

using namespace imaging;
using Colours = PixelArray::Colours;

namespace {
// Element k of a w x h array holds k (1-based), so a result names its sources.
Colours numbered(int w, int h) {
    Colours c(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<std::int32_t>(i + 1);
    return c;
}
}  // namespace

TEST(PixelArray, ResizeNearestTakesTheFarEndOfEachSpan) {
    PixelArray pa;
    Colours out;
    ASSERT_TRUE(pa.resize_nearest(numbered(2, 2), 2, 2, 4, 4, out));
    // Columns 1, 1, 1, 2 and rows likewise.
    EXPECT_EQ(out, (Colours{1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 3, 3, 3, 4}));
    ASSERT_TRUE(pa.resize_nearest(numbered(4, 1), 4, 1, 2, 1, out));
    EXPECT_EQ(out, (Colours{2, 4}));
}

TEST(PixelArray, BoxAverageSampleTable) {
    PixelArray pa;
    Colours out;
    // Equal size: each pixel sampled four times, top byte cleared.
    ASSERT_TRUE(pa.resize_box_average(Colours{0x7F123456, 0x00ABCDEF}, 2, 1, 2, 1, out));
    EXPECT_EQ(out, (Colours{0x00123456, 0x00ABCDEF}));

    // 4 x 4 to 2 x 2: target (1, 1) samples columns 1, 2, 2 and rows 1, 2, 2,
    // so pixel (2, 2) counts four times, (1, 2) and (2, 1) twice, (1, 1) once.
    Colours src(16, 0);
    src[0] = 9;          // (1, 1)
    src[1] = 18;         // (2, 1)
    src[4] = 27;         // (1, 2)
    src[5] = 36;         // (2, 2)
    ASSERT_TRUE(pa.resize_box_average(src, 4, 4, 2, 2, out));
    EXPECT_EQ(out[0], (9 + 2 * 18 + 2 * 27 + 4 * 36) / 9);

    // 4 x 4 to 1 x 1: columns and rows 1, 2, 3, 4 and 4: 25 samples.
    Colours one(16, 0);
    one[15] = 25 * 4;  // (4, 4) weighs 4 of 25
    ASSERT_TRUE(pa.resize_box_average(one, 4, 4, 1, 1, out));
    EXPECT_EQ(out, (Colours{16}));

    // Enlarging 2 x 2 to 4 x 4 takes the end column and row only: as nearest.
    Colours nearest;
    Colours small{0x10, 0x20, 0x30, 0x40};
    ASSERT_TRUE(pa.resize_box_average(small, 2, 2, 4, 4, out));
    ASSERT_TRUE(pa.resize_nearest(small, 2, 2, 4, 4, nearest));
    EXPECT_EQ(out, nearest);

    // 3 to 2 columns: target 1 samples 1 and 1, target 2 samples 2 and 3.
    ASSERT_TRUE(pa.resize_box_average(Colours{10, 20, 40}, 3, 1, 2, 1, out));
    EXPECT_EQ(out, (Colours{10, 30}));

    // Channels are averaged apart: no carry between bytes.
    ASSERT_TRUE(pa.resize_box_average(Colours{0x0000FF, 0x000001}, 2, 1, 1, 1, out));
    EXPECT_EQ(out, (Colours{(0xFF + 2 * 0x01) / 3}));
}

TEST(PixelArray, FailuresLeaveTheDestination) {
    PixelArray pa;
    const Colours keep{42};
    struct Case {
        Colours src;
        int w, h, nw, nh;
    } cases[] = {
        {numbered(2, 2), 0, 2, 1, 1},                 // no source size
        {Colours{1, 2, 3}, 2, 2, 1, 1},               // one value short
        {numbered(2, 2), 2, 2, 0, 3},                 // no target size
    };
    for (const Case& c : cases) {
        Colours out = keep;
        EXPECT_FALSE(pa.resize_nearest(c.src, c.w, c.h, c.nw, c.nh, out));
        EXPECT_EQ(out, keep);
        EXPECT_FALSE(pa.resize_box_average(c.src, c.w, c.h, c.nw, c.nh, out));
        EXPECT_EQ(out, keep);
    }
}

TEST(PixelArray, GetSetAndPictures) {
    PixelArray pa;
    Colours c = numbered(3, 2);
    EXPECT_EQ(pa.get(c, 3, 3, 2), 6);
    EXPECT_EQ(pa.get(c, 3, 4, 2), 0);  // just past the end
    EXPECT_EQ(pa.get(Colours{}, 3, 1, 1), 0);
    pa.set(c, 3, 2, 1, 99);
    EXPECT_EQ(c[1], 99);
    pa.set(c, 3, 1, 3, 5);  // beyond: nothing
    EXPECT_EQ(c.size(), 6u);

    Picture picture;
    ASSERT_TRUE(picture.create(2, 2));
    EXPECT_FALSE(pa.to_picture(picture, c, 0, 2));
    EXPECT_EQ(picture.width(), 2);
    Colours longer{0x0000FF, 0x00FF00, 0xFF0000, 0x010203, 0x777777};
    ASSERT_TRUE(pa.to_picture(picture, longer, 2, 2));
    Colours back;
    ASSERT_TRUE(pa.from_picture(picture, back));
    EXPECT_EQ(back, (Colours{0x0000FF, 0x00FF00, 0xFF0000, 0x010203}));

    // Through a BMP and back: COLORREF red is the low byte.
    Picture decoded;
    ASSERT_TRUE(decoded.load(picture.to_bmp_bytes()));
    EXPECT_EQ(decoded.get_pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(decoded.get_pixel(1, 1), 0x010203u);
    Picture empty;
    Colours untouched{7};
    EXPECT_FALSE(pa.from_picture(empty, untouched));
    EXPECT_EQ(untouched, Colours{7});
}
