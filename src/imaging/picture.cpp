/*
 * Keeps a picture as a row-major vector of COLORREF values, top row first: create fills it, load
 * decodes through a GfxBitmap locked as 32bpp ARGB and converts each pixel, and to_bmp_bytes
 * writes a bottom-up BMP after bmp_header's 54 bytes.
 */
#include "imaging/picture.h"

#include "imaging/bmp.h"

#include "imaging/gfx.h"

namespace imaging {

bool Picture::create(std::int32_t width, std::int32_t height, std::int32_t bits_per_pixel, std::uint32_t background) {
    if (width < 1 || height < 1) return false;
    width_ = width;
    height_ = height;
    // Any depth other than 32 is stored as 24; it only changes the BMP export.
    bits_ = bits_per_pixel == 32 ? 32 : 24;
    // The background's top byte is masked off, so every pixel stays 0x00BBGGRR.
    pixels_.assign(static_cast<std::size_t>(width) * height, background & 0xFFFFFF);
    return true;
}

std::uint32_t Picture::get_pixel(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Picture::set_pixel(std::int32_t x, std::int32_t y, std::uint32_t colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = colour & 0xFFFFFF;
}

bool Picture::load(const Bytes& encoded) {
    GfxBitmap bitmap;
    if (!bitmap.from_bytes(encoded)) return false;
    std::int32_t w = static_cast<std::int32_t>(bitmap.width()), h = static_cast<std::int32_t>(bitmap.height());
    if (w < 1 || h < 1) return false;
    BitmapData data;
    // The lock asks GDI+ for 32bpp ARGB whatever the source format, so each row reads as uint32
    // values; stride is added in bytes because rows may be padded.
    if (!bitmap.lock_bits(Rect{0, 0, w, h}, ImageLockModeRead, PixelFormat32bppARGB, data)) return false;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (std::int32_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(data.scan0) +
                                                                  static_cast<std::ptrdiff_t>(y) * data.stride);
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint32_t argb = row[x];
            // ARGB to COLORREF: red to the low byte.
            pixels[static_cast<std::size_t>(y) * w + x] =
                ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
        }
    }
    bitmap.unlock_bits(data);
    // The picture is replaced only after decoding fully succeeded, and a loaded picture exports at
    // 24 bits.
    width_ = w;
    height_ = h;
    bits_ = 24;
    pixels_.swap(pixels);
    return true;
}

Bytes Picture::to_bmp_bytes() const {
    if (width_ < 1 || height_ < 1) return {};
    const std::size_t bpp = bits_ / 8;
    // BMP rows pad to a multiple of 4 bytes: width 5 at 24 bits gives 15 bytes, rounded up to 16.
    const std::size_t row = (static_cast<std::size_t>(width_) * bpp + 3) & ~std::size_t{3};
    const std::size_t image = row * height_;
    Bytes out = bmp_header(static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_),
                           static_cast<std::uint32_t>(bits_));
    out.resize(54 + image, '\0');
    for (std::int32_t y = 0; y < height_; ++y) {
        // Row y goes to file row height-1-y, since a bottom-up BMP stores its last row first.
        std::size_t at = 54 + static_cast<std::size_t>(height_ - 1 - y) * row;
        for (std::int32_t x = 0; x < width_; ++x) {
            std::uint32_t c = pixels_[static_cast<std::size_t>(y) * width_ + x];
            out[at++] = static_cast<char>((c >> 16) & 0xFF);  // blue
            out[at++] = static_cast<char>((c >> 8) & 0xFF);   // green
            out[at++] = static_cast<char>(c & 0xFF);          // red
            // A 32-bit export gets an opaque alpha byte.
            if (bpp == 4) out[at++] = static_cast<char>(0xFF);
        }
    }
    return out;
}

}  // namespace imaging
