#include "ui/detail/bitmap_bytes.h"

#include "imaging/bmp.h"

namespace ui::detail {

std::string bmp_bytes(const std::vector<uint32_t>& pixels, int width, int height) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) return {};
    // With its alpha: a plain 32-bit BMP's fourth byte is no alpha to any
    // reader, and the pictures' transparent corners would show black.
    return imaging::bmp32_from_argb(pixels.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

}  // namespace ui::detail
