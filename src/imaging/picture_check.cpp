#include "imaging/picture_check.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "imaging/detail/picture_cost.h"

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

// What a header tells beside the sides: the bytes of the pixels as the
// format stores them uncompressed, when it says (0: at most 4 a pixel),
// and the pixels of all the frames a decoder makes (0: the picture's).
struct Facts {
    std::uint32_t w = 0, h = 0;
    Size raw = 0;
    Size frame_pixels = 0;
    Size rows = 0;  // a PNG's: what its image data unpacks to
};

// A PNG's or TIFF's rows count for the file's length only when its pixels
// take more than 4 bytes each (16 bits a channel): within that, 4 bytes a
// pixel and the room beside them hold every row's extra byte.
Size raw_beyond_4_bytes(Size rows, Size w, Size h) { return rows > w * h * 4 + h ? rows : 0; }

// The bytes of a PNG's rows (each with its filter byte) for its sides,
// depth, colour type and interlacing: what its image data unpacks to.
Size png_rows_bytes(Size w, Size h, unsigned depth, unsigned colour, unsigned interlace) {
    const unsigned channels = colour == 0 || colour == 3 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : 4;
    const Size bits = Size{depth > 16 ? 16u : depth} * channels;
    auto rows = [&](Size width, Size height) { return width == 0 || height == 0 ? 0 : height * (1 + (width * bits + 7) / 8); };
    if (interlace != 1) return rows(w, h);
    // The seven passes of Adam7: first column and row, and their steps.
    static const unsigned kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Size total = 0;
    for (const auto& p : kPass) {
        const Size pw = w > p[0] ? (w - p[0] + p[2] - 1) / p[2] : 0;
        const Size ph = h > p[1] ? (h - p[1] + p[3] - 1) / p[3] : 0;
        total += rows(pw, ph);
    }
    return total;
}

Size tiff_rows_bytes(Size w, Size h, Size samples, Size bits) {
    if (samples == 0) samples = 1;
    if (bits == 0) bits = 1;
    if (samples > 64 || bits > 64) return 0;  // no decoder takes them: the header's sides decide
    return h * ((w * samples * bits + 7) / 8);
}

bool bmp_fits(std::string_view b, Facts& f) {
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
    f.w = static_cast<std::uint32_t>(width);
    f.h = static_cast<std::uint32_t>(height);
    return true;
}

bool png_fits(std::string_view b, Facts& f) {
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
    f.w = width;
    f.h = height;
    f.rows = png_rows_bytes(width, height, static_cast<unsigned char>(b[24]), static_cast<unsigned char>(b[25]),
                            static_cast<unsigned char>(b[28]));
    f.raw = raw_beyond_4_bytes(f.rows, width, height);
    return true;
}

bool jpeg_fits(std::string_view b, Facts& f) {
    Size at = 2;
    for (;;) {
        // Stray bytes and fill before a marker are passed over, as the
        // decoder passes over them.
        const std::size_t marker_at = detail::jpeg_next_marker(b, at);
        if (marker_at == std::string_view::npos) return false;
        const unsigned marker = static_cast<unsigned char>(b[marker_at + 1]);
        at = marker_at + 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return false;  // no frame before the scan
        if (!inside(b, at, 2)) return false;
        const Size length = be(b, at, 2);
        if (length < 2 || !inside(b, at, length)) return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8) return false;
            const std::uint32_t height = be(b, at + 3, 2), width = be(b, at + 5, 2);
            if (!picture_size_allowed(width, height)) return false;
            f.w = width;
            f.h = height;
            return true;
        }
        at += length;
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

bool gif_fits(std::string_view b, Facts& f) {
    if (!inside(b, 0, 13)) return false;
    const std::uint32_t width = le(b, 6, 2), height = le(b, 8, 2);
    if (!picture_size_allowed(width, height)) return false;
    const unsigned flags = static_cast<unsigned char>(b[10]);
    Size at = 13 + ((flags & 0x80) ? 3u * (2u << (flags & 7)) : 0);
    if (!inside(b, 0, at)) return false;
    int frames = 0;
    Size pixels = 0;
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
            pixels += Size{fw} * fh;
            at += 10 + ((f & 0x80) ? 3u * (2u << (f & 7)) : 0);
            at += 1;  // the code size
            if (!inside(b, 0, at) || !gif_sub_blocks(b, at)) return false;
            ++frames;
        } else {
            return false;
        }
    }
    if (frames == 0) return false;
    f.w = width;
    f.h = height;
    f.frame_pixels = pixels;
    return true;
}

bool tiff_fits(std::string_view b, Facts& f) {
    if (!inside(b, 0, 8)) return false;
    const bool little = b[0] == 'I';
    auto num = [&](Size at, int n) { return little ? le(b, at, n) : be(b, at, n); };
    Size ifd = num(4, 4);
    if (ifd == 0) return false;  // no page at all
    std::uint32_t first_width = 0, first_height = 0;
    Size first_raw = 0;
    // A few pages at most; a chain that loops ends here too.
    for (int page = 0; ifd != 0; ++page) {
        if (page == 64 || !inside(b, ifd, 2)) return false;
        const Size count = num(ifd, 2);
        if (count == 0 || !inside(b, ifd + 2, count * 12 + 4)) return false;
        std::int64_t width = -1, height = -1;
        Size samples = 1, bits = 1;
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
            if ((tag == 258 || tag == 277) && whole_number && n >= 1)
                (tag == 258 ? bits : samples) = num(where, static_cast<int>(unit));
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
            first_raw = raw_beyond_4_bytes(tiff_rows_bytes(first_width, first_height, samples, bits), first_width,
                                           first_height);
        }
        ifd = num(ifd + 2 + count * 12, 4);
    }
    f.w = first_width;
    f.h = first_height;
    f.raw = first_raw;
    return true;
}

// The header's facts when it agrees with the bytes (picture_header_fits).
bool header_facts(std::string_view b, Facts& f) {
    if (starts_with(b, "BM", 2)) return bmp_fits(b, f);
    if (starts_with(b, "\x89PNG\r\n\x1A\n", 8)) return png_fits(b, f);
    if (starts_with(b, "\xFF\xD8\xFF", 3)) return jpeg_fits(b, f);
    if (starts_with(b, "GIF87a", 6) || starts_with(b, "GIF89a", 6)) return gif_fits(b, f);
    if (starts_with(b, "II*\0", 4) || starts_with(b, "MM\0*", 4)) return tiff_fits(b, f);
    return false;
}

bool within(const PictureBound& bound, std::uint64_t w, std::uint64_t h) {
    return w >= 1 && h >= 1 && w <= static_cast<std::uint64_t>(bound.max_side) &&
           h <= static_cast<std::uint64_t>(bound.max_side) && w * h <= bound.max_pixels;
}

enum class Lead { none, sides, beyond };

// A file's bytes as far as they are looked at: the lead in hand, and
// pieces further on read through the caller's reader, a few hundred
// bytes at a time.
class Source {
public:
    Source(std::string_view lead, Size size, const PictureReader& more) : lead_(lead), size_(size), more_(more) {}

    // `count` bytes at `at`: `sides` when they are here (view() shows
    // them), `beyond` when they lie past the lead and nothing reads
    // further, `none` past the file's end or when they could not be read.
    Lead get(Size at, Size count) {
        if (at <= lead_.size() && count <= lead_.size() - at) {
            data_ = lead_.data() + at;
            return Lead::sides;
        }
        if (at > size_ || count > size_ - at) return Lead::none;
        if (!more_) return Lead::beyond;
        if (at < window_at_ || at - window_at_ > window_.size() || count > window_.size() - (at - window_at_)) {
            const Size want = std::min<Size>(std::max<Size>(count, kWindow), size_ - at);
            if (!more_(at, static_cast<std::size_t>(want), window_) || window_.size() < count) {
                window_.clear();
                return Lead::none;
            }
            window_at_ = at;
        }
        data_ = window_.data() + (at - window_at_);
        return Lead::sides;
    }
    // The bytes get() found, as a view for the readers above.
    std::string_view view(Size count) const { return {data_, static_cast<std::size_t>(count)}; }

private:
    static constexpr Size kWindow = 512;
    std::string_view lead_;
    Size size_;
    const PictureReader& more_;
    std::string window_;
    Size window_at_ = 0;
    const char* data_ = nullptr;
};

// A JPEG's metadata before its frame is a few segments; fill or stray
// bytes between them a few at most.
constexpr Size kMostJpegSegmentsBeforeFrame = 4096;
constexpr Size kMostJpegFillBytes = 64 * 1024;

// The sides (and raw figure) a picture file declares, looked for from its
// first bytes on. `beyond`: they lie past the lead and nothing reads there.
Lead lead_facts(Source& s, Facts& f) {
    Lead got = s.get(0, 8);
    if (got != Lead::sides) return got;
    const std::string_view sig = s.view(8);
    if (starts_with(sig, "BM", 2)) {
        if ((got = s.get(0, 26)) != Lead::sides) return got;
        const std::string_view b = s.view(26);
        if (le(b, 14, 4) == 12) {
            f.w = le(b, 18, 2);
            f.h = le(b, 20, 2);
            return Lead::sides;
        }
        const std::int32_t width = static_cast<std::int32_t>(le(b, 18, 4));
        const std::int32_t height = static_cast<std::int32_t>(le(b, 22, 4));
        if (width <= 0 || height == 0 || height == INT32_MIN) return Lead::none;
        f.w = static_cast<std::uint32_t>(width);
        f.h = static_cast<std::uint32_t>(height < 0 ? -height : height);
        return Lead::sides;
    }
    if (starts_with(sig, "\x89PNG\r\n\x1A\n", 8)) {
        if ((got = s.get(0, 29)) != Lead::sides) return got;
        const std::string_view b = s.view(29);
        if (b.substr(12, 4) != "IHDR") return Lead::none;
        f.w = be(b, 16, 4);
        f.h = be(b, 20, 4);
        f.raw = raw_beyond_4_bytes(png_rows_bytes(f.w, f.h, static_cast<unsigned char>(b[24]),
                                                  static_cast<unsigned char>(b[25]), static_cast<unsigned char>(b[28])),
                                   f.w, f.h);
        return Lead::sides;
    }
    if (starts_with(sig, "GIF87a", 6) || starts_with(sig, "GIF89a", 6)) {
        if ((got = s.get(0, 10)) != Lead::sides) return got;
        const std::string_view b = s.view(10);
        f.w = le(b, 6, 2);
        f.h = le(b, 8, 2);
        return Lead::sides;
    }
    if (starts_with(sig, "II*\0", 4) || starts_with(sig, "MM\0*", 4)) {
        const bool little = sig[0] == 'I';
        auto num = [&](std::string_view b, Size at, int n) { return little ? le(b, at, n) : be(b, at, n); };
        const Size ifd = num(sig, 4, 4);
        if ((got = s.get(ifd, 2)) != Lead::sides) return got;
        const Size count = num(s.view(2), 0, 2);
        if (count == 0) return Lead::none;
        if ((got = s.get(ifd + 2, count * 12)) != Lead::sides) return got;
        const std::string entries(s.view(count * 12));
        std::int64_t width = -1, height = -1;
        Size samples = 1, bits = 1;
        for (Size i = 0; i < count; ++i) {
            const Size e = i * 12;
            const std::uint32_t tag = num(entries, e, 2), type = num(entries, e + 2, 2);
            const Size n = num(entries, e + 4, 4);
            if ((type != 3 && type != 4) || n == 0) continue;
            const int unit = type == 3 ? 2 : 4;
            Size value = 0;
            if (n * unit <= 4) {
                value = num(entries, e + 8, unit);
            } else if (tag == 258) {
                // Bits per sample, one for each: the first stands for all.
                if ((got = s.get(num(entries, e + 8, 4), 2)) != Lead::sides) return got;
                value = num(s.view(2), 0, 2);
            } else {
                continue;
            }
            if (tag == 256) width = static_cast<std::int64_t>(value);
            if (tag == 257) height = static_cast<std::int64_t>(value);
            if (tag == 258) bits = value;
            if (tag == 277) samples = value;
        }
        if (width < 1 || height < 1) return Lead::none;
        f.w = static_cast<std::uint32_t>(std::min<std::int64_t>(width, UINT32_MAX));
        f.h = static_cast<std::uint32_t>(std::min<std::int64_t>(height, UINT32_MAX));
        f.raw = raw_beyond_4_bytes(tiff_rows_bytes(f.w, f.h, samples, bits), f.w, f.h);
        return Lead::sides;
    }
    if (!starts_with(sig, "\xFF\xD8\xFF", 3)) return Lead::none;
    // JPEG: the segments up to the frame's header, read a few bytes each.
    Size at = 2, passed = 0, segments = 0;
    for (;;) {
        if ((got = s.get(at, 2)) != Lead::sides) return got;
        const std::string_view m = s.view(2);
        const bool ff = static_cast<unsigned char>(m[0]) == 0xFF;
        const unsigned marker = static_cast<unsigned char>(m[1]);
        if (!ff || marker == 0xFF || marker == 0x00) {
            // What the decoder passes over between segments: a stray byte,
            // a fill byte, a stuffed zero.
            if (++passed > kMostJpegFillBytes) return Lead::none;
            at += ff && marker == 0x00 ? 2 : 1;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return Lead::none;
        if (++segments > kMostJpegSegmentsBeforeFrame) return Lead::none;
        if ((got = s.get(at + 2, 2)) != Lead::sides) return got;
        const Size length = be(s.view(2), 0, 2);
        if (length < 2) return Lead::none;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if ((got = s.get(at + 2, 7)) != Lead::sides) return got;
            const std::string_view b = s.view(7);
            f.h = be(b, 3, 2);
            f.w = be(b, 5, 2);
            return Lead::sides;
        }
        at += 2 + length;
    }
}

}  // namespace

std::uint64_t picture_file_most(std::uint64_t width, std::uint64_t height, std::uint64_t raw_bytes) {
    return std::max(width * height * 4, raw_bytes) + kPictureHeaderRoom;
}

bool picture_fits_bound(std::string_view bytes, const PictureBound& bound, std::uint32_t* width,
                        std::uint32_t* height) {
    Facts f;
    if (bytes.size() > bound.max_file_bytes() || !header_facts(bytes, f) || !within(bound, f.w, f.h) ||
        bytes.size() > picture_file_most(f.w, f.h, f.raw) || f.frame_pixels > bound.max_pixels)
        return false;
    if (starts_with(bytes, "\x89PNG", 4) && !detail::png_unpacks_within(bytes, f.rows)) return false;
    if (starts_with(bytes, "\xFF\xD8\xFF", 3) && detail::jpeg_scans(bytes, kMostJpegScans) > kMostJpegScans)
        return false;
    if (width) *width = f.w;
    if (height) *height = f.h;
    return true;
}

bool picture_lead_may_fit(std::string_view lead, std::uint64_t file_size, const PictureBound& bound,
                          const PictureReader& more, std::uint64_t* most_bytes) {
    if (file_size < lead.size()) file_size = lead.size();
    if (file_size > bound.max_file_bytes()) return false;
    Source source(lead, file_size, more);
    Facts f;
    std::uint64_t most = bound.max_file_bytes();
    switch (lead_facts(source, f)) {
    case Lead::none: return false;
    case Lead::beyond: break;
    case Lead::sides:
        if (!within(bound, f.w, f.h)) return false;
        most = std::min(most, picture_file_most(f.w, f.h, f.raw));
        if (file_size > most) return false;
        break;
    }
    if (most_bytes) *most_bytes = most;
    return true;
}

bool picture_size_allowed(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

bool picture_header_fits(std::string_view b, std::uint32_t* width, std::uint32_t* height) {
    Facts f;
    if (!header_facts(b, f)) return false;
    if (width) *width = f.w;
    if (height) *height = f.h;
    return true;
}

}  // namespace imaging
