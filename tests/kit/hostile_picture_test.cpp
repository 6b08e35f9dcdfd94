// A picture from outside (a cached head, a wallpaper) whose header points
// past its bytes or gives sides beyond the bound is never handed to the
// system decoder by the kit: it shows nothing instead of ending the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/hostile_pictures.h"
#include "common/peak_memory.h"
#include "imaging/bmp.h"
#include "imaging/gdiplus_startup.h"
#include "kit/controls.h"

namespace {

void put_le(std::string& b, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(KitPicture, AHeaderThatDoesNotFitItsBytesIsNeverDecoded) {
    ASSERT_TRUE(imaging::ensure_gdiplus_started());
    std::vector<std::uint32_t> px(4, 0xFF336699u);
    // The kit reads sound BMPs of these forms itself; one it refuses goes
    // on to the system decoder, which must not see these.
    std::string sound = imaging::bmp_header(2, 2, 32);
    for (std::uint32_t c : px) sound.append(reinterpret_cast<const char*>(&c), 4);
    put_le(sound, 30, 0);
    std::string wide_open = sound;
    put_le(wide_open, 10, 100000);  // the data past the end of the file
    std::string huge = sound;
    put_le(huge, 18, 100000);
    put_le(huge, 22, 100000);
    EXPECT_TRUE(static_cast<bool>(kit::prepare_picture(imaging::bmp24_from_argb(px.data(), 2, 2))));
    EXPECT_FALSE(static_cast<bool>(kit::prepare_picture(wide_open)));
    EXPECT_FALSE(static_cast<bool>(kit::prepare_picture(huge)));
}

// A control shows at most a window-sized picture: one declaring more pixels
// (a 512-byte JPEG of 16000 x 16000, within the side bound) is not decoded.
TEST(KitPicture, APictureDeclaringMorePixelsThanAnyControlShowsIsNeverDecoded) {
    ASSERT_TRUE(imaging::ensure_gdiplus_started());
    EXPECT_TRUE(static_cast<bool>(kit::prepare_picture(hostile::tiny_jpeg(64, 64))));
    testenv::PeakRise rise;
    EXPECT_FALSE(static_cast<bool>(kit::prepare_picture(hostile::tiny_jpeg(16000, 16000))));
    const double mb = rise.megabytes();
    // The margin: anything but the picture's 1 GB of pixels.
    EXPECT_LT(mb, 64.0) << "the peak rose " << mb << " MB";
}

}  // namespace
