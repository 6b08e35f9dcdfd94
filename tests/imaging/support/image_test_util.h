// Pictures made at test time and read back through GDI+, for the imaging tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/gdiplus_types.h"

namespace imgtest {

using imaging::Bytes;

// 0xAARRGGBB of (r, g, b, a).
constexpr std::uint32_t argb(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A picture whose pixel (x, y) is pixel(x, y) (ARGB), encoded in `format`
// (a GUID text; JPEG takes quality 100).
Bytes make_image(int width, int height, const std::function<std::uint32_t(int, int)>& pixel,
                 const std::string& format = imaging::ImageFormatPNG);

// Decoded pixels (ARGB, rows from the top); false when the bytes do not decode.
struct Decoded {
    int width = 0;
    int height = 0;
    std::string format;  // raw format GUID text
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
bool decode(const Bytes& bytes, Decoded& out);

bool starts_with(const Bytes& bytes, const std::string& prefix);
bool is_png(const Bytes& bytes);

// Writes a picture under docs/screenshots/ of the source tree.
bool save_screenshot(const std::string& file_name, const Bytes& png);

}  // namespace imgtest
