// A plain in-memory picture (the window runtime's bitmap library as the
// wallpaper code uses it): a size and COLORREF pixels 0x00BBGGRR, counted
// from (0, 0) at the top left. Encoded images come in and BMP bytes go out
// through GDI+.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/gdiplus_types.h"

namespace imaging {

class Picture {
public:
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    // A new picture of the size, every pixel the background; bits per pixel
    // is kept for the BMP export (24 or 32). False for a size below 1 x 1.
    bool create(std::int32_t width, std::int32_t height, std::int32_t bits_per_pixel = 24,
                std::uint32_t background = 0xFFFFFF);
    // 0 outside the picture.
    std::uint32_t get_pixel(std::int32_t x, std::int32_t y) const;
    // Nothing outside the picture.
    void set_pixel(std::int32_t x, std::int32_t y, std::uint32_t colour);
    // Decodes an encoded image (GDI+ must run); false when it does not
    // decode, the picture then unchanged.
    bool load(const Bytes& encoded);
    // The picture as a bottom-up BMP file of its bits per pixel.
    Bytes to_bmp_bytes() const;

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t bits_ = 24;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace imaging
