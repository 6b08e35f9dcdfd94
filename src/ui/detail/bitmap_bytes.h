// A 32-bit picture as the bytes of a BMP file, for picture boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui::detail {

// `pixels` are 0xAARRGGBB, top-down, width x height.
std::string bmp_bytes(const std::vector<uint32_t>& pixels, int width, int height);
// The same as a PNG file, which keeps the alpha channel (picture boxes
// draw a BMP's pixels opaque).
std::string png_bytes(const std::vector<uint32_t>& pixels, int width, int height);

}  // namespace ui::detail
