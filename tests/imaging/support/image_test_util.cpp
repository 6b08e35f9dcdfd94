/*
 * Builds test pictures by writing ARGB pixels into a blank GDI+ bitmap and encoding it, and reads
 * encoded bytes back into a flat pixel array through the same bitmap wrapper. A global test
 * environment starts GDI+ before any test runs. Each helper returns empty bytes or false at its
 * first failing step.
 */
#include "imaging/support/image_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/test_env.h"
#include "imaging/gdiplus_image.h"
#include "imaging/gdiplus_startup.h"

namespace imgtest {

namespace {
// GDI+ is started once for the whole program, as start-up does.
class GdiplusEnvironment : public ::testing::Environment {
public:
    // A failed start fails the environment's SetUp, which stops the test run.
    void SetUp() override { ASSERT_TRUE(imaging::ensure_gdiplus_started()); }
};
// Keeping the result at namespace scope registers the environment during static initialisation,
// before the tests run.
const auto* registered = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);
}  // namespace

Bytes make_image(int width, int height, const std::function<std::uint32_t(int, int)>& pixel,
                 const std::string& format) {
    imaging::GdiplusBitmap bitmap;
    if (!bitmap.create_blank(width, height)) return {};
    imaging::BitmapData data;
    if (!bitmap.bitmap_lock_bits(imaging::Rect{0, 0, width, height}, imaging::ImageLockModeWrite,
                                 imaging::PixelFormat32bppARGB, data))
        return {};
    for (int y = 0; y < height; ++y) {
        // Each row starts at scan0 plus y times stride, so padding at the end of a row is never
        // written as pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(data.scan0) + y * data.stride);
        for (int x = 0; x < width; ++x) row[x] = pixel(x, y);
    }
    bitmap.bitmap_unlock_bits(data);
    // Only JPEG gets an encoder parameter list, whose one entry carries quality 100 as four raw
    // bytes. Other formats use the encoder's defaults.
    if (format == imaging::ImageFormatJPEG) {
        std::uint32_t quality = 100;
        imaging::EncoderParameterList list;
        list.count = 1;
        list.entries.push_back({"{1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}", 1, 4,
                                Bytes(reinterpret_cast<const char*>(&quality), 4)});
        return bitmap.save_to_bytes(format, &list);
    }
    return bitmap.save_to_bytes(format);
}

bool decode(const Bytes& bytes, Decoded& out) {
    imaging::GdiplusBitmap bitmap;
    if (!bitmap.from_bytes(bytes)) return false;
    out.width = static_cast<int>(bitmap.get_image_width());
    out.height = static_cast<int>(bitmap.get_image_height());
    out.format = bitmap.get_image_raw_format();
    imaging::BitmapData data;
    if (!bitmap.bitmap_lock_bits(imaging::Rect{0, 0, out.width, out.height}, imaging::ImageLockModeRead,
                                 imaging::PixelFormat32bppARGB, data))
        return false;
    // With a width of 3 and a height of 2, this gives 6 zeroed entries, and row y starts at index
    // y*3.
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.pixels[static_cast<std::size_t>(y) * out.width],
                    static_cast<char*>(data.scan0) + y * data.stride, static_cast<std::size_t>(out.width) * 4);
    bitmap.bitmap_unlock_bits(data);
    return true;
}

// Bytes shorter than the prefix compare unequal, so they give false.
bool starts_with(const Bytes& bytes, const std::string& prefix) { return bytes.compare(0, prefix.size(), prefix) == 0; }

bool is_png(const Bytes& bytes) { return starts_with(bytes, std::string("\x89PNG\r\n\x1a\n", 8)); }

bool save_screenshot(const std::string& file_name, const Bytes& png) {
    // The path is joined with backslashes under the source folder.
    return testenv::write_file(testenv::source_folder() + "\\docs\\screenshots\\" + file_name, png);
}

}  // namespace imgtest
