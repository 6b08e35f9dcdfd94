#include "imaging/picture_check.h"

#include <cstddef>
#include <cstring>

namespace imaging {

namespace {

using Size = std::uint64_t;

std::uint32_t le(std::string_view b, Size at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::uint32_t be(std::string_view b, Size at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// `count` bytes at `at` lie inside the bytes (no overflow on hostile figures).
bool inside(std::string_view b, Size at, Size count) { return at <= b.size() && count <= b.size() - at; }

bool starts_with(std::string_view b, const char* sig, Size n) { return b.size() >= n && std::memcmp(b.data(), sig, n) == 0; }

bool bmp_fits(std::string_view b, std::uint32_t& w, std::uint32_t& h) {
    if (!inside(b, 0, 18)) return false;
    const Size offset = le(b, 10, 4), dib = le(b, 14, 4);
    if (dib != 12 && dib != 40 && dib != 52 && dib != 56 && dib != 64 && dib != 108 && dib != 124) return false;
    if (!inside(b, 0, 14 + dib)) return false;
    std::int64_t width, height;
    std::uint32_t planes, bits, compression = 0, colours = 0;
    if (dib == 12) {
        width = le(b, 18, 2);
        height = le(b, 20, 2);
        planes = le(b, 22, 2);
        bits = le(b, 24, 2);
    } else {
        width = static_cast<std::int32_t>(le(b, 18, 4));
        height = static_cast<std::int32_t>(le(b, 22, 4));
        planes = le(b, 26, 2);
        bits = le(b, 28, 2);
        compression = le(b, 30, 4);
        colours = le(b, 46, 4);
    }
    if (height < 0) height = -height;
    if (planes != 1 || !picture_size_allowed(width, height)) return false;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // Plain, run-length (8 and 4 bits) and bit fields; an embedded JPEG or PNG is no BMP we take.
    const bool run_length = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
    if (compression != 0 && compression != 3 && compression != 6 && !run_length) return false;
    if (bits <= 8 && colours > (1u << bits)) return false;
    const Size palette_entries = colours != 0 ? colours : bits <= 8 ? (1u << bits) : 0;
    const Size masks = dib == 40 && (compression == 3 || compression == 6) ? (compression == 3 ? 12 : 16) : 0;
    if (!inside(b, 14 + dib, masks + palette_entries * (dib == 12 ? 3 : 4))) return false;
    if (offset < 14 + dib || offset > b.size()) return false;
    if (run_length) {
        if (offset >= b.size()) return false;
    } else {
        const Size row = ((static_cast<Size>(width) * bits + 31) / 32) * 4;
        if ((b.size() - offset) / row < static_cast<Size>(height)) return false;
    }
    w = static_cast<std::uint32_t>(width);
    h = static_cast<std::uint32_t>(height);
    return true;
}

bool png_fits(std::string_view b, std::uint32_t& w, std::uint32_t& h) {
    if (!inside(b, 0, 33) || be(b, 8, 4) != 13 || b.substr(12, 4) != "IHDR") return false;
    const std::uint32_t width = be(b, 16, 4), height = be(b, 20, 4);
    if (!picture_size_allowed(width, height)) return false;
    // Every chunk lies inside the bytes, up to the end chunk.
    Size at = 8;
    while (at < b.size()) {
        if (!inside(b, at, 8)) return false;
        const Size length = be(b, at, 4);
        if (length > 0x7FFFFFFFu || !inside(b, at + 8, length + 4)) return false;
        const bool last = b.substr(at + 4, 4) == "IEND";
        at += 12 + length;
        if (last) break;
    }
    w = width;
    h = height;
    return true;
}

bool jpeg_fits(std::string_view b, std::uint32_t& w, std::uint32_t& h) {
    Size at = 2;
    for (;;) {
        if (!inside(b, at, 2)) return false;
        if (static_cast<unsigned char>(b[at]) != 0xFF) return false;
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return false;  // no frame before the scan
        if (!inside(b, at + 2, 2)) return false;
        const Size length = be(b, at + 2, 2);
        if (length < 2 || !inside(b, at + 2, length)) return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8) return false;
            const std::uint32_t height = be(b, at + 5, 2), width = be(b, at + 7, 2);
            if (!picture_size_allowed(width, height)) return false;
            w = width;
            h = height;
            return true;
        }
        at += 2 + length;
    }
}

// A run of GIF data sub-blocks from `at`; false when one runs past the end.
bool gif_sub_blocks(std::string_view b, Size& at) {
    for (;;) {
        if (!inside(b, at, 1)) return false;
        const Size n = static_cast<unsigned char>(b[at]);
        if (!inside(b, at + 1, n)) return false;
        at += 1 + n;
        if (n == 0) return true;
    }
}

bool gif_fits(std::string_view b, std::uint32_t& w, std::uint32_t& h) {
    if (!inside(b, 0, 13)) return false;
    const std::uint32_t width = le(b, 6, 2), height = le(b, 8, 2);
    if (!picture_size_allowed(width, height)) return false;
    const unsigned flags = static_cast<unsigned char>(b[10]);
    Size at = 13 + ((flags & 0x80) ? 3u * (2u << (flags & 7)) : 0);
    if (!inside(b, 0, at)) return false;
    int frames = 0;
    while (at < b.size()) {
        const unsigned block = static_cast<unsigned char>(b[at]);
        if (block == 0x3B) break;  // trailer
        if (block == 0x21) {
            at += 2;
            if (!gif_sub_blocks(b, at)) return false;
        } else if (block == 0x2C) {
            if (!inside(b, at, 10)) return false;
            const std::uint32_t fw = le(b, at + 5, 2), fh = le(b, at + 7, 2);
            const unsigned f = static_cast<unsigned char>(b[at + 9]);
            if (!picture_size_allowed(fw, fh)) return false;
            at += 10 + ((f & 0x80) ? 3u * (2u << (f & 7)) : 0);
            at += 1;  // the code size
            if (!inside(b, 0, at) || !gif_sub_blocks(b, at)) return false;
            ++frames;
        } else {
            return false;
        }
    }
    if (frames == 0) return false;
    w = width;
    h = height;
    return true;
}

bool tiff_fits(std::string_view b, std::uint32_t& w, std::uint32_t& h) {
    if (!inside(b, 0, 8)) return false;
    const bool little = b[0] == 'I';
    auto num = [&](Size at, int n) { return little ? le(b, at, n) : be(b, at, n); };
    Size ifd = num(4, 4);
    if (ifd == 0) return false;  // no page at all
    std::uint32_t first_width = 0, first_height = 0;
    // A few pages at most; a chain that loops ends here too.
    for (int page = 0; ifd != 0; ++page) {
        if (page == 64 || !inside(b, ifd, 2)) return false;
        const Size count = num(ifd, 2);
        if (count == 0 || !inside(b, ifd + 2, count * 12 + 4)) return false;
        std::int64_t width = -1, height = -1;
        // Offsets and byte counts of the strips (0, 1) or tiles (2, 3).
        Size arrays[4][3] = {};  // where, count, value size; count 0: absent
        bool seen[4] = {};
        for (Size i = 0; i < count; ++i) {
            const Size e = ifd + 2 + i * 12;
            const std::uint32_t tag = num(e, 2), type = num(e + 2, 2);
            const Size n = num(e + 4, 4);
            static const unsigned kTypeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
            if (type == 0 || type > 12) return false;
            const Size unit = kTypeSize[type];
            if (n > (Size{1} << 32) / unit) return false;
            const Size bytes = n * unit;
            const Size where = bytes <= 4 ? e + 8 : num(e + 8, 4);
            if (!inside(b, where, bytes)) return false;
            const bool whole_number = type == 3 || type == 4;
            if ((tag == 256 || tag == 257) && whole_number && n >= 1) {
                (tag == 256 ? width : height) = num(where, static_cast<int>(unit));
            }
            const int slot = tag == 273 ? 0 : tag == 279 ? 1 : tag == 324 ? 2 : tag == 325 ? 3 : -1;
            if (slot >= 0) {
                if (!whole_number || n == 0) return false;
                arrays[slot][0] = where;
                arrays[slot][1] = n;
                arrays[slot][2] = unit;
                seen[slot] = true;
            }
        }
        if (!picture_size_allowed(width, height)) return false;
        // Strips or tiles, each with a byte count, every piece inside the bytes.
        const int base = seen[0] ? 0 : seen[2] ? 2 : -1;
        if (base < 0 || !seen[base + 1] || arrays[base][1] != arrays[base + 1][1]) return false;
        for (Size i = 0; i < arrays[base][1]; ++i) {
            const Size at = num(arrays[base][0] + i * arrays[base][2], static_cast<int>(arrays[base][2]));
            const Size length = num(arrays[base + 1][0] + i * arrays[base + 1][2], static_cast<int>(arrays[base + 1][2]));
            if (!inside(b, at, length)) return false;
        }
        if (page == 0) {
            first_width = static_cast<std::uint32_t>(width);
            first_height = static_cast<std::uint32_t>(height);
        }
        ifd = num(ifd + 2 + count * 12, 4);
    }
    w = first_width;
    h = first_height;
    return true;
}

bool within(const PictureBound& bound, std::uint64_t w, std::uint64_t h) {
    return w >= 1 && h >= 1 && w <= static_cast<std::uint64_t>(bound.max_side) &&
           h <= static_cast<std::uint64_t>(bound.max_side) && w * h <= bound.max_pixels;
}

enum class Lead { none, sides, beyond };

// The sides a picture's first bytes declare. `beyond`: they lie past the
// lead (the file goes on), or the format keeps them anywhere (TIFF).
Lead sides_in_lead(std::string_view b, std::uint64_t file_size, std::uint64_t& w, std::uint64_t& h) {
    const Lead cut = b.size() < file_size ? Lead::beyond : Lead::none;
    if (starts_with(b, "BM", 2)) {
        if (!inside(b, 0, 26)) return cut;
        const Size dib = le(b, 14, 4);
        if (dib == 12) {
            w = le(b, 18, 2);
            h = le(b, 20, 2);
            return Lead::sides;
        }
        const std::int32_t width = static_cast<std::int32_t>(le(b, 18, 4));
        const std::int32_t height = static_cast<std::int32_t>(le(b, 22, 4));
        if (width <= 0 || height == 0) return Lead::none;
        w = static_cast<std::uint64_t>(width);
        h = height < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(height))
                       : static_cast<std::uint64_t>(height);
        return Lead::sides;
    }
    if (starts_with(b, "\x89PNG\r\n\x1A\n", 8)) {
        if (!inside(b, 0, 24)) return cut;
        if (b.substr(12, 4) != "IHDR") return Lead::none;
        w = be(b, 16, 4);
        h = be(b, 20, 4);
        return Lead::sides;
    }
    if (starts_with(b, "GIF87a", 6) || starts_with(b, "GIF89a", 6)) {
        if (!inside(b, 0, 10)) return cut;
        w = le(b, 6, 2);
        h = le(b, 8, 2);
        return Lead::sides;
    }
    if (starts_with(b, "II*\0", 4) || starts_with(b, "MM\0*", 4)) return Lead::beyond;
    if (!starts_with(b, "\xFF\xD8\xFF", 3)) return Lead::none;
    // JPEG: the segments up to the frame's header.
    Size at = 2;
    for (;;) {
        if (!inside(b, at, 2)) return cut;
        if (static_cast<unsigned char>(b[at]) != 0xFF) return Lead::none;
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return Lead::none;
        if (!inside(b, at + 2, 2)) return cut;
        const Size length = be(b, at + 2, 2);
        if (length < 2) return Lead::none;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!inside(b, at + 2, 7)) return cut;
            h = be(b, at + 5, 2);
            w = be(b, at + 7, 2);
            return Lead::sides;
        }
        at += 2 + length;
    }
}

}  // namespace

bool picture_fits_bound(std::string_view bytes, const PictureBound& bound, std::uint32_t* width,
                        std::uint32_t* height) {
    std::uint32_t w = 0, h = 0;
    if (bytes.size() > bound.max_file_bytes() || !picture_header_fits(bytes, &w, &h) || !within(bound, w, h))
        return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

bool picture_lead_may_fit(std::string_view lead, std::uint64_t file_size, const PictureBound& bound) {
    if (file_size < lead.size()) file_size = lead.size();
    if (file_size > bound.max_file_bytes()) return false;
    std::uint64_t w = 0, h = 0;
    switch (sides_in_lead(lead, file_size, w, h)) {
    case Lead::none: return false;
    case Lead::beyond: return true;
    case Lead::sides: return within(bound, w, h);
    }
    return false;
}

bool picture_size_allowed(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

bool picture_header_fits(std::string_view b, std::uint32_t* width, std::uint32_t* height) {
    std::uint32_t w = 0, h = 0;
    bool fits = false;
    if (starts_with(b, "BM", 2))
        fits = bmp_fits(b, w, h);
    else if (starts_with(b, "\x89PNG\r\n\x1A\n", 8))
        fits = png_fits(b, w, h);
    else if (starts_with(b, "\xFF\xD8\xFF", 3))
        fits = jpeg_fits(b, w, h);
    else if (starts_with(b, "GIF87a", 6) || starts_with(b, "GIF89a", 6))
        fits = gif_fits(b, w, h);
    else if (starts_with(b, "II*\0", 4) || starts_with(b, "MM\0*", 4))
        fits = tiff_fits(b, w, h);
    if (!fits) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

}  // namespace imaging
