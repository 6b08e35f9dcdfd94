// A 32-bit picture as the bytes of a BMP file, for picture boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui::detail {

// `pixels` are 0xAARRGGBB, top-down, width x height; the alpha is kept
// (an opaque pixel needs 0xFF in its top byte).
std::string bmp_bytes(const std::vector<uint32_t>& pixels, int width, int height);

}  // namespace ui::detail
