// Stack Blur against a plain reference of the same algorithm, and the two
// encoded-image blurs built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "imaging/detail/stack_blur_paths.h"
#include "imaging/skin_image_tools.h"
#include "imaging/stack_blur.h"
#include "imaging/stack_blur_library.h"
#include "imaging/support/image_test_util.h"

using namespace imaging;
using imgtest::argb;

namespace {

// The algorithm written the obvious way: every output byte is the
// triangle-weighted sum of its 2r + 1 neighbours along the line (edge
// pixels repeated), times the table multiplier, shifted; rows first, then
// columns of the result.
std::vector<std::uint32_t> reference_blur(std::vector<std::uint32_t> px, int w, int h, int r) {
    if (r > 254) r = 254;
    const std::uint32_t mul = stack_blur_multiplier(r), shr = stack_blur_shift(r);
    auto pass = [&](int lines, int length, auto index) {
        std::vector<std::uint32_t> out(px.size());
        for (int l = 0; l < lines; ++l)
            for (int i = 0; i < length; ++i) {
                std::uint32_t result = 0;
                for (int c = 0; c < 4; ++c) {
                    std::uint32_t sum = 0;
                    for (int k = -r; k <= r; ++k) {
                        int j = std::clamp(i + k, 0, length - 1);
                        sum += ((px[index(l, j)] >> (8 * c)) & 0xFF) * static_cast<std::uint32_t>(r + 1 - std::abs(k));
                    }
                    result |= ((sum * mul) >> shr) << (8 * c);
                }
                out[index(l, i)] = result;
            }
        px = out;
    };
    pass(h, w, [&](int y, int x) { return static_cast<std::size_t>(y) * w + x; });
    pass(w, h, [&](int x, int y) { return static_cast<std::size_t>(y) * w + x; });
    return px;
}

std::vector<std::uint32_t> random_pixels(int n, unsigned seed) {
    std::mt19937 g(seed);
    std::vector<std::uint32_t> v(n);
    for (auto& p : v) p = g();
    return v;
}

}  // namespace

TEST(StackBlur, TablesStartAsPublished) {
    const std::uint32_t mul[] = {512, 512, 456, 512, 328}, shr[] = {9, 11, 12, 13, 13};
    for (std::uint32_t r = 0; r < 5; ++r) {
        EXPECT_EQ(stack_blur_multiplier(r), mul[r]);
        EXPECT_EQ(stack_blur_shift(r), shr[r]);
    }
}

TEST(StackBlur, EqualsTheReferenceByteForByte) {
    struct Case {
        int w, h, r;
    } cases[] = {{17, 13, 1}, {17, 13, 2}, {31, 7, 5}, {40, 40, 10}, {9, 23, 20}, {6, 5, 40}, {64, 3, 254}, {1, 9, 3}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        auto px = random_pixels(c.w * c.h, seed++);
        auto want = reference_blur(px, c.w, c.h, c.r);
        stack_blur_pixels(px.data(), c.w, c.h, c.r);
        ASSERT_EQ(px, want) << c.w << "x" << c.h << " radius " << c.r;
    }
}

// Every way through the blur core that this machine can take (the vector
// ones work on several lines side by side, so sizes that are not a whole
// number of those bands, and lines shorter than the radius, are the risky
// ones) gives the reference's bytes.
TEST(StackBlur, EveryPathEqualsTheReference) {
    using detail::StackBlurPath;
#if defined(__x86_64__)
    EXPECT_TRUE(detail::stack_blur_path_available(StackBlurPath::Sse2));
#endif
    struct Case {
        int w, h, r;
    } cases[] = {{1, 1, 5},   {1, 37, 3},   {37, 1, 3},   {1, 20, 254}, {20, 1, 254}, {2, 2, 1},
                 {5, 3, 1},   {9, 11, 2},   {16, 16, 7},  {23, 17, 40}, {3, 70, 12},  {70, 3, 12},
                 {13, 9, 30}, {33, 29, 254}, {64, 48, 200}, {41, 35, 1}};
    // Random bytes, and near-white pictures whose sums come closest to the
    // 32-bit limit at the largest radius.
    auto near_white = [](int n, unsigned seed) {
        std::mt19937 g(seed);
        std::vector<std::uint32_t> v(n, 0xFFFFFFFFu);
        for (auto& p : v)
            if (g() % 7 == 0) p = 0xFF000000u | (g() & 0x00FFFFFFu);
        return v;
    };
    for (StackBlurPath path : {StackBlurPath::Portable, StackBlurPath::Sse2, StackBlurPath::Avx2}) {
        if (!detail::stack_blur_path_available(path)) continue;
        unsigned seed = 100;
        for (const Case& c : cases)
            for (int kind = 0; kind < 2; ++kind) {
                auto px = kind == 0 ? random_pixels(c.w * c.h, seed++) : near_white(c.w * c.h, seed++);
                auto want = reference_blur(px, c.w, c.h, c.r);
                detail::stack_blur_pixels_on(path, px.data(), c.w, c.h, c.r);
                ASSERT_EQ(px, want) << "path " << static_cast<int>(path) << ", " << c.w << "x" << c.h << " radius "
                                    << c.r << (kind ? ", near white" : ", random");
            }
    }
}

TEST(StackBlur, EdgeCases) {
    auto px = random_pixels(12 * 9, 7);
    auto same = px;
    stack_blur_pixels(px.data(), 12, 9, 0);
    EXPECT_EQ(px, same);  // radius 0: unchanged
    stack_blur_pixels(nullptr, 12, 9, 3);

    auto a = random_pixels(30 * 20, 8), b = a;
    stack_blur_pixels(a.data(), 30, 20, 300);
    stack_blur_pixels(b.data(), 30, 20, 254);
    EXPECT_EQ(a, b);  // above 254 counts as 254

    std::uint32_t one = 0x80402010;
    stack_blur_pixels(&one, 1, 1, 100);
    EXPECT_EQ(one, 0x80402010u);

    std::vector<std::uint32_t> flat(25 * 25, argb(12, 200, 255));
    for (std::uint32_t r : {1u, 7u, 60u, 254u}) {
        auto f = flat;
        stack_blur_pixels(f.data(), 25, 25, r);
        EXPECT_EQ(f, flat) << "radius " << r;
    }
}

TEST(StackBlurImage, KeepsTheFormatAndBlurs) {
    SkinImageTools tools;
    // A sharp black and white edge.
    auto edge = [](int x, int) { return x < 16 ? argb(0, 0, 0) : argb(255, 255, 255); };
    Bytes png = imgtest::make_image(32, 8, edge);
    Bytes blurred = tools.stack_blur_image(png, 4);
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(blurred, d));
    EXPECT_EQ(d.format, ImageFormatPNG);
    int mid = static_cast<int>((d.at(15, 4) >> 16) & 0xFF);
    EXPECT_GT(mid, 40);
    EXPECT_LT(mid, 215);
    EXPECT_EQ(d.at(0, 0) & 0xFFFFFF, 0u);

    Bytes jpeg = imgtest::make_image(32, 8, edge, ImageFormatJPEG);
    ASSERT_TRUE(imgtest::decode(tools.stack_blur_image(jpeg, 3), d));
    EXPECT_EQ(d.format, ImageFormatJPEG);
    EXPECT_TRUE(tools.stack_blur_image("junk", 3).empty());
}

TEST(StackBlurLibrary, BlurGivesBmpAndReplacesTheBytes) {
    StackBlurLibrary library;
    // A transparent PNG comes back as a BMP of the same size.
    Bytes bytes = imgtest::make_image(20, 10, [](int x, int) { return x < 10 ? argb(255, 0, 0, 0) : argb(0, 0, 255); });
    Bytes result = library.blur(bytes);
    EXPECT_TRUE(imgtest::starts_with(result, "BM"));
    EXPECT_EQ(bytes, result);
    imgtest::Decoded d;
    ASSERT_TRUE(imgtest::decode(result, d));
    EXPECT_EQ(d.width, 20);
    EXPECT_EQ(d.height, 10);

    // Radius 10 by default: the same as the blur core at 10.
    std::vector<std::uint32_t> px(20 * 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) px[y * 20 + x] = (x * 13 + y * 7) % 2 ? argb(255, 255, 255) : argb(0, 0, 0);
    Bytes pattern = imgtest::make_image(20, 10, [&](int x, int y) { return px[y * 20 + x]; });
    auto want = px;
    stack_blur_pixels(want.data(), 20, 10, 10);
    ASSERT_TRUE(imgtest::decode(library.blur(pattern), d));
    for (int i = 0; i < 200; ++i) ASSERT_EQ(d.pixels[i] & 0xFFFFFF, want[i] & 0xFFFFFF) << i;

    Bytes junk = "not a picture";
    EXPECT_TRUE(library.blur(junk).empty());
    EXPECT_TRUE(junk.empty());
}

// A rectangle is blurred as a picture of its own (its edges stand in for
// what lies beyond them) and nothing outside it changes.
TEST(StackBlurLibrary, BlursOnlyTheRectangle) {
    StackBlurLibrary library;
    const int w = 24, h = 16, radius = 6;
    auto px = random_pixels(w * h, 42);
    for (auto& p : px) p |= 0xFF000000u;  // opaque, so the colours come back exactly
    const Bytes png = imgtest::make_image(w, h, [&](int x, int y) { return px[y * w + x]; });
    const Rect areas[] = {{5, 3, 11, 9}, {0, 0, w, h}, {7, 0, 1, h}, {0, 6, w, 1}, {23, 15, 1, 1}, {1, 2, 9, 13}};
    for (const Rect& area : areas) {
        std::vector<std::uint32_t> part;
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x) part.push_back(px[(area.y + y) * w + area.x + x]);
        part = reference_blur(part, area.width, area.height, radius);
        auto want = px;
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x) want[(area.y + y) * w + area.x + x] = part[y * area.width + x];

        Bytes bytes = png;
        library.blur(bytes, radius, &area);
        imgtest::Decoded d;
        ASSERT_TRUE(imgtest::decode(bytes, d));
        ASSERT_EQ(d.width, w);
        ASSERT_EQ(d.height, h);
        for (int i = 0; i < w * h; ++i)
            ASSERT_EQ(d.pixels[i] & 0xFFFFFF, want[i] & 0xFFFFFF)
                << "area " << area.x << "," << area.y << " " << area.width << "x" << area.height << ", pixel "
                << i % w << "," << i / w;
    }
}
