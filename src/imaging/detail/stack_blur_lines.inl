// The vector blur, written once against a small set of lane operations and
// included by stack_blur.cpp once per instruction set, inside a namespace
// that defines them:
//   V, kLines                    a vector of kLines 32-bit lanes
//   load, store                  unaligned
//   lo8, hi8, lo16, hi16         interleave with zero: bytes to 16-bit
//                                lanes, 16-bit to 32-bit lanes
//   add16, sub16, add32, sub32, madd16 (pairs of 16-bit lanes, multiplied
//                                and added into 32-bit lanes), splat32
//   scale(sum, mul, shift)       (sum x mul) >> shift in each 32-bit lane
//   pack(a, b, c, d)             32-bit lanes back to bytes, the inverse of
//                                the widening lo8/hi8 then lo16/hi16 does
//   rows_to_items, items_to_rows 4 pixels of each of kLines rows <-> 4 items
//
// kLines lines are blurred side by side: an "item" holds one pixel of each
// line, so one vector step moves every line on by a pixel. A line's pixels
// are first copied into a buffer padded with r copies of its first pixel in
// front and r + 1 of its last behind, so the stack needs no ring: the pixel
// leaving it, the one crossing its centre and the one entering it are items
// x, x + r + 1 and x + 2r + 1 of the buffer, and the blurred item x can go
// into slot x once that slot has been read.
//
// Each byte's weighted sum needs 32 bits; the two running halves of the
// stack (at most 255 x 255) fit in 16, which halves their work.

// buf: n + 2r + 1 padded items; on return items 0 .. n-1 are blurred.
inline void blur_items(V* buf, std::uint32_t n, std::uint32_t r, std::uint32_t mul_value, std::uint32_t shr_value) {
    const V z = zero();
    V s0 = z, s1 = z, s2 = z, s3 = z;                  // 32-bit sums, a quarter of the bytes each
    V in_lo = z, in_hi = z, out_lo = z, out_hi = z;  // 16-bit halves of the stack
    for (std::uint32_t i = 0; i <= 2 * r; ++i) {
        const V v = load(buf + i);
        const V lo = lo8(v, z), hi = hi8(v, z);
        const V w = splat32(i <= r ? i + 1 : 2 * r + 1 - i);
        s0 = add32(s0, madd16(lo16(lo, z), w));
        s1 = add32(s1, madd16(hi16(lo, z), w));
        s2 = add32(s2, madd16(lo16(hi, z), w));
        s3 = add32(s3, madd16(hi16(hi, z), w));
        if (i <= r) {
            out_lo = add16(out_lo, lo);
            out_hi = add16(out_hi, hi);
        } else {
            in_lo = add16(in_lo, lo);
            in_hi = add16(in_hi, hi);
        }
    }
    const V mul = splat32(mul_value);
    const __m128i shr = _mm_cvtsi32_si128(static_cast<int>(shr_value));
    const V* leave = buf;
    const V* centre = buf + r + 1;
    const V* enter = buf + 2 * r + 1;
    for (std::uint32_t x = 0; x < n; ++x) {
        const V result = pack(scale(s0, mul, shr), scale(s1, mul, shr), scale(s2, mul, shr), scale(s3, mul, shr));
        const V l = load(leave++), c = load(centre++), e = load(enter++);
        s0 = sub32(s0, lo16(out_lo, z));
        s1 = sub32(s1, hi16(out_lo, z));
        s2 = sub32(s2, lo16(out_hi, z));
        s3 = sub32(s3, hi16(out_hi, z));
        in_lo = add16(in_lo, lo8(e, z));
        in_hi = add16(in_hi, hi8(e, z));
        s0 = add32(s0, lo16(in_lo, z));
        s1 = add32(s1, hi16(in_lo, z));
        s2 = add32(s2, lo16(in_hi, z));
        s3 = add32(s3, hi16(in_hi, z));
        const V c_lo = lo8(c, z), c_hi = hi8(c, z);
        out_lo = add16(out_lo, sub16(c_lo, lo8(l, z)));
        out_hi = add16(out_hi, sub16(c_hi, hi8(l, z)));
        in_lo = sub16(in_lo, c_lo);
        in_hi = sub16(in_hi, c_hi);
        store(buf + x, result);
    }
}

// Items r .. r+n-1 are filled; the edge items go into the padding.
inline void pad_items(V* buf, std::uint32_t n, std::uint32_t r) {
    const V first = load(buf + r), last = load(buf + r + n - 1);
    for (std::uint32_t i = 0; i < r; ++i) store(buf + i, first);
    for (std::uint32_t i = 0; i <= r; ++i) store(buf + r + n + i, last);
}

// Pixel x of each of the lines at row[0..kLines) as one item, and back
// (only the first k lines are written).
inline V gather_item(std::uint32_t* const* row, std::size_t x) {
    std::uint32_t lanes[kLines];
    for (std::uint32_t j = 0; j < kLines; ++j) lanes[j] = row[j][x];
    return load(reinterpret_cast<const V*>(lanes));
}
inline void scatter_item(V item, std::uint32_t* const* row, std::uint32_t k, std::size_t x) {
    std::uint32_t lanes[kLines];
    store(reinterpret_cast<V*>(lanes), item);
    for (std::uint32_t j = 0; j < k; ++j) row[j][x] = lanes[j];
}

// `buf` has room for max(width, height) + 2r + 1 items. Rows go kLines at a
// time; a last band of fewer rows repeats its last row in the spare lanes
// and writes only its own rows back.
inline void blur_rows(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t r, V* buf) {
    const std::uint32_t mul = kTables.mul[r], shr = kTables.shr[r];
    V* line = buf + r;
    for (std::uint32_t y0 = 0; y0 < height; y0 += kLines) {
        const std::uint32_t k = height - y0 < kLines ? height - y0 : kLines;
        std::uint32_t* row[kLines];
        for (std::uint32_t j = 0; j < kLines; ++j)
            row[j] = pixels + static_cast<std::size_t>(y0 + (j < k ? j : k - 1)) * width;
        std::uint32_t x = 0;
        for (; x + 4 <= width; x += 4) rows_to_items(row, x, line + x);
        for (; x < width; ++x) store(line + x, gather_item(row, x));
        pad_items(buf, width, r);
        blur_items(buf, width, r, mul, shr);
        x = 0;
        for (; x + 4 <= width; x += 4) items_to_rows(buf + x, row, k, x);
        for (; x < width; ++x) scatter_item(load(buf + x), row, k, x);
    }
}

// Columns go kLines side by side, read and written straight from the rows;
// a last strip of fewer columns repeats its last column in the spare lanes.
inline void blur_columns(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t r, V* buf) {
    const std::uint32_t mul = kTables.mul[r], shr = kTables.shr[r];
    const std::size_t w = width;
    V* line = buf + r;
    for (std::uint32_t x0 = 0; x0 < width; x0 += kLines) {
        const std::uint32_t k = width - x0 < kLines ? width - x0 : kLines;
        std::uint32_t* top = pixels + x0;
        std::uint32_t* column[kLines];
        for (std::uint32_t j = 0; j < kLines; ++j) column[j] = top + (j < k ? j : k - 1);
        if (k == kLines) {
            for (std::uint32_t y = 0; y < height; ++y) store(line + y, load(reinterpret_cast<const V*>(top + y * w)));
        } else {
            for (std::uint32_t y = 0; y < height; ++y) store(line + y, gather_item(column, y * w));
        }
        pad_items(buf, height, r);
        blur_items(buf, height, r, mul, shr);
        if (k == kLines) {
            for (std::uint32_t y = 0; y < height; ++y) store(reinterpret_cast<V*>(top + y * w), load(buf + y));
        } else {
            for (std::uint32_t y = 0; y < height; ++y) scatter_item(load(buf + y), column, k, y * w);
        }
    }
}

// False, with the pixels untouched, when there is no memory for the line
// buffer.
bool blur(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t r) {
    const std::size_t items = static_cast<std::size_t>(width > height ? width : height) + 2 * r + 1;
    std::unique_ptr<std::uint32_t[]> room(new (std::nothrow) std::uint32_t[kLines * items]);
    if (!room) return false;
    V* buf = reinterpret_cast<V*>(room.get());
    blur_rows(pixels, width, height, r, buf);
    blur_columns(pixels, width, height, r, buf);
    return true;
}
