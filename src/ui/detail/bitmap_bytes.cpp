#include "ui/detail/bitmap_bytes.h"

#include <cstring>


namespace ui::detail {

namespace {
void put32(std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); }
void put16(std::string& s, size_t at, uint16_t v) { std::memcpy(&s[at], &v, 2); }
}  // namespace

std::string bmp_bytes(const std::vector<uint32_t>& pixels, int width, int height) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) return {};
    const size_t header = 14 + 40;
    size_t data = static_cast<size_t>(width) * height * 4;
    std::string out(header + data, '\0');
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<uint32_t>(out.size()));
    put32(out, 10, static_cast<uint32_t>(header));
    put32(out, 14, 40);
    put32(out, 18, static_cast<uint32_t>(width));
    put32(out, 22, static_cast<uint32_t>(-height));  // top-down rows
    put16(out, 26, 1);
    put16(out, 28, 32);
    put32(out, 34, static_cast<uint32_t>(data));
    std::memcpy(&out[header], pixels.data(), data);
    return out;
}

}  // namespace ui::detail
