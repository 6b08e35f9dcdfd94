/*
 * Converts pictures to and from flat colour arrays, and shrinks or enlarges those arrays using
 * integer arithmetic only. from_picture and to_picture walk the picture with 0-based coordinates,
 * row by row. get, set and both resizes use the 1-based element numbering instead. Both resizes
 * run the checks in resize_allowed, keep the scale as thousandths of a source pixel, and build
 * into a fresh array that is swapped into the destination only when it is complete, so a false
 * return leaves the destination as it was.
 */
#include "imaging/pixel_array.h"

#include <cstdint>

#include "imaging/picture.h"

namespace imaging {

namespace {
// Index (from 0) of element (y - 1) * width + x; -1 outside the array.
std::int64_t element(const PixelArray::Colours& c, std::int32_t width, std::int32_t x, std::int32_t y) {
    // Only the flat number is checked against the array length, not x against width: with width 4,
    // x 5 in row 1 gives element 5, the first pixel of row 2.
    std::int64_t k = (static_cast<std::int64_t>(y) - 1) * width + x;
    if (k < 1 || k > static_cast<std::int64_t>(c.size())) return -1;
    return k - 1;
}

// The shared checks of both resizes, in their order.
bool resize_allowed(const PixelArray::Colours& source, std::int32_t w, std::int32_t h, std::int32_t nw,
                    std::int32_t nh) {
    // The area is taken in 64 bits so two large sides cannot wrap before it is compared with the
    // source length.
    std::int64_t area = static_cast<std::int64_t>(w) * h;
    if (w < 1 || h < 1 || area < 1) return false;
    if (static_cast<std::int64_t>(source.size()) < area) return false;
    if (nw < 1 || nh < 1) return false;
    return true;
}
}  // namespace

bool PixelArray::from_picture(const Picture& picture, Colours& colours) const {
    std::int32_t w = picture.width(), h = picture.height();
    if (w < 1 || h < 1) return false;
    // Filled locally and then swapped in, so `colours` takes the new contents whole and its old
    // buffer is freed with `out`.
    Colours out(static_cast<std::size_t>(w) * h, 0);
    std::size_t k = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) out[k++] = static_cast<std::int32_t>(picture.get_pixel(x, y));
    colours.swap(out);
    return true;
}

bool PixelArray::to_picture(Picture& picture, const Colours& colours, std::int32_t w, std::int32_t h) const {
    if (w < 1 || h < 1) return false;
    std::int64_t n = static_cast<std::int64_t>(w) * h;
    if (static_cast<std::int64_t>(colours.size()) < n) return false;
    if (!picture.create(w, h, 24, 0xFFFFFF)) return false;
    std::size_t k = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) picture.set_pixel(x, y, static_cast<std::uint32_t>(colours[k++]));
    return true;
}

std::int32_t PixelArray::get(const Colours& colours, std::int32_t width, std::int32_t x, std::int32_t y) const {
    std::int64_t i = element(colours, width, x, y);
    return i < 0 ? 0 : colours[static_cast<std::size_t>(i)];
}

void PixelArray::set(Colours& colours, std::int32_t width, std::int32_t x, std::int32_t y,
                     std::int32_t colour) const {
    std::int64_t i = element(colours, width, x, y);
    if (i >= 0) colours[static_cast<std::size_t>(i)] = colour;
}

bool PixelArray::resize_nearest(const Colours& src, std::int32_t w, std::int32_t h, std::int32_t nw,
                                std::int32_t nh, Colours& dst) const {
    if (!resize_allowed(src, w, h, nw, nh)) return false;
    // Scale in thousandths: w 100 to nw 30 gives 3333, so target x 1 takes px 3 and x 30 takes
    // 99990 / 1000 = 99. px never passes w, since nw * (1000 w / nw) / 1000 is at most w.
    const std::int64_t sx = 1000LL * w / nw, sy = 1000LL * h / nh;
    Colours out(static_cast<std::size_t>(nw) * nh, 0);
    for (std::int64_t y = 1; y <= nh; ++y) {
        std::int64_t py = y * sy / 1000;
        // When enlarging, early targets fall below 1: w 2 to nw 5 gives sx 400, so x 1 and 2
        // compute 0 and are held at the first row or column.
        if (py < 1) py = 1;
        for (std::int64_t x = 1; x <= nw; ++x) {
            std::int64_t px = x * sx / 1000;
            if (px < 1) px = 1;
            out[static_cast<std::size_t>((y - 1) * nw + x - 1)] = src[static_cast<std::size_t>((py - 1) * w + px - 1)];
        }
    }
    dst.swap(out);
    return true;
}

bool PixelArray::resize_box_average(const Colours& src, std::int32_t w, std::int32_t h, std::int32_t nw,
                                    std::int32_t nh, Colours& dst) const {
    if (!resize_allowed(src, w, h, nw, nh)) return false;
    const std::int64_t sx = 1000LL * w / nw, sy = 1000LL * h / nh;
    // Whole source pixels per target pixel. This is 0 when enlarging, so each box holds only its
    // end row and column, the same pixel resize_nearest picks.
    const std::int64_t kx = sx / 1000, ky = sy / 1000;
    Colours out(static_cast<std::size_t>(nw) * nh, 0);
    std::vector<std::int64_t> columns, rows;
    for (std::int64_t y = 1; y <= nh; ++y) {
        std::int64_t y0 = (y - 1) * sy / 1000;
        if (y0 < 1) y0 = 0;
        std::int64_t ye = y * sy / 1000;
        if (ye < 1) ye = 1;
        rows.clear();
        for (std::int64_t i = 1; i <= ky; ++i) rows.push_back(y0 + i);
        rows.push_back(ye);
        for (std::int64_t x = 1; x <= nw; ++x) {
            std::int64_t x0 = (x - 1) * sx / 1000;
            if (x0 < 1) x0 = 0;
            std::int64_t xe = x * sx / 1000;
            if (xe < 1) xe = 1;
            columns.clear();
            // With w 100 and nw 30, target x 2 has x0 3, xe 6 and columns 4, 5, 6, 6, so the end
            // column is counted twice. x0 + kx never passes xe.
            for (std::int64_t i = 1; i <= kx; ++i) columns.push_back(x0 + i);
            columns.push_back(xe);
            std::uint64_t s0 = 0, s1 = 0, s2 = 0, samples = 0;
            for (std::int64_t r : rows) {
                for (std::int64_t c : columns) {
                    // The lists never leave the source (the box ends at xe, ye).
                    std::uint32_t v = static_cast<std::uint32_t>(src[static_cast<std::size_t>((r - 1) * w + c - 1)]);
                    s0 += v & 0xFF;
                    s1 += (v >> 8) & 0xFF;
                    s2 += (v >> 16) & 0xFF;
                    ++samples;
                }
            }
            // samples is at least 1, since the end row and column are always listed.
            std::uint32_t value = static_cast<std::uint32_t>(s0 / samples) |
                                  (static_cast<std::uint32_t>(s1 / samples) << 8) |
                                  (static_cast<std::uint32_t>(s2 / samples) << 16);
            out[static_cast<std::size_t>((y - 1) * nw + x - 1)] = static_cast<std::int32_t>(value);
        }
    }
    dst.swap(out);
    return true;
}

}  // namespace imaging
