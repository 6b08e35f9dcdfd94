/*
 * Builds and reads uncompressed BMP files in memory as byte strings. Writers size a header, fill
 * its fields with put and copy pixel rows in; readers pull little-endian fields back with get and
 * check them before touching any pixel. The 24-bit path writes bottom-up rows padded to four bytes
 * and reads either row order through layout_of, which bmp24_size shares so a file can be checked
 * from its headers alone. The 32-bit path writes a top-down version-5 header whose bit-field masks
 * make each stored word the 0xAARRGGBB pixel itself, and reads only files with those masks or with
 * none.
 */
#include "imaging/bmp.h"

namespace imaging {

namespace {

// Bytes in one pixel row, rounded up to a multiple of four as BMP rows are: a 5-pixel 24-bit row
// is 15 bytes, stored in 16.
std::size_t row_bytes(std::uint32_t width, std::uint32_t bits_per_pixel) {
    return (static_cast<std::size_t>(width) * (bits_per_pixel / 8) + 3) & ~std::size_t{3};
}

// Writes the n low bytes of v little-endian at `at`; `out` must already be long enough, as each
// caller sizes it first.
void put(std::string& out, std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The little-endian number of n bytes at `at`.
std::uint32_t get(std::string_view b, std::size_t at, int n) {
    std::uint32_t v = 0;
    // Works from the highest byte down, so the bytes 36 00 00 00 give 54.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

}  // namespace

// Only the fields a plain file needs are set; compression, resolution and palette counts stay
// zero, and the positive height marks rows bottom-up. For 5×2 at 24 bits: rows of 16 bytes, an
// image of 32, a file of 86.
std::string bmp_header(std::uint32_t width, std::uint32_t height, std::uint32_t bits_per_pixel) {
    const std::size_t image = row_bytes(width, bits_per_pixel) * height;
    std::string out(54, '\0');
    out[0] = 'B';
    out[1] = 'M';
    put(out, 2, static_cast<std::uint32_t>(54 + image), 4);
    put(out, 10, 54, 4);
    put(out, 14, 40, 4);
    put(out, 18, width, 4);
    put(out, 22, height, 4);
    put(out, 26, 1, 2);
    put(out, 28, bits_per_pixel, 2);
    put(out, 34, static_cast<std::uint32_t>(image), 4);
    return out;
}

std::string bmp24_from_argb(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) {
    // An empty string for null pixels or a zero dimension.
    if (pixels == nullptr || width == 0 || height == 0) return {};
    const std::size_t row = row_bytes(width, 24);
    std::string out = bmp_header(width, height, 24);
    // The padding bytes stay zero from this resize, which bmp24_matches relies on.
    out.resize(54 + row * height, '\0');
    for (std::uint32_t y = 0; y < height; ++y) {
        // Source row y (top-down) lands in file row height-1-y because the file stores rows
        // bottom-up.
        auto* to = reinterpret_cast<unsigned char*>(out.data()) + 54 + row * (height - 1 - y);
        const std::uint32_t* from = pixels + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x, to += 3) {
            const std::uint32_t c = from[x];
            // Low byte first: blue, green, red; the alpha byte is never written.
            to[0] = static_cast<unsigned char>(c);
            to[1] = static_cast<unsigned char>(c >> 8);
            to[2] = static_cast<unsigned char>(c >> 16);
        }
    }
    return out;
}

bool bmp24_matches(std::string_view bytes, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) {
    if (pixels == nullptr || width == 0 || height == 0) return false;
    const std::size_t row = row_bytes(width, 24);
    // The header is compared with a freshly built one, so any other header or length counts as a
    // mismatch.
    if (bytes.size() != 54 + row * height || bytes.substr(0, 54) != bmp_header(width, height, 24)) return false;
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) + 54 + row * (height - 1 - y);
        const std::uint32_t* from = pixels + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x, at += 3) {
            const std::uint32_t c = from[x];
            if (at[0] != static_cast<unsigned char>(c) || at[1] != static_cast<unsigned char>(c >> 8) ||
                at[2] != static_cast<unsigned char>(c >> 16))
                return false;
        }
        // The row's padding is zero in what bmp24_from_argb makes.
        for (std::size_t pad = static_cast<std::size_t>(width) * 3; pad < row; ++pad)
            if (at[pad - static_cast<std::size_t>(width) * 3] != 0) return false;
    }
    return true;
}

namespace {

// The layout of a 24-bit uncompressed BMP whose pixels are all there.
struct Bmp24Layout {
    // Byte offset of the first stored pixel row.
    std::uint32_t offset = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: top-down rows
    // Number of rows: the height's magnitude.
    std::uint32_t rows = 0;
    // Padded bytes per row.
    std::size_t row = 0;
};

// `b` holds at least the file's headers; `total` is the whole file's size.
bool layout_of(std::string_view b, std::uint64_t total, Bmp24Layout& out) {
    // A total below b.size() would make the headers longer than the file.
    if (b.size() < 54 || total < b.size() || b[0] != 'B' || b[1] != 'M') return false;
    const std::uint32_t offset = get(b, 10, 4), header = get(b, 14, 4);
    const std::int32_t w = static_cast<std::int32_t>(get(b, 18, 4)), h = static_cast<std::int32_t>(get(b, 22, 4));
    // Accepts only one plane, 24 bits, compression 0, an info header of at least 40 bytes not past
    // the pixel offset, and dimensions up to 65535 either way.
    if (header < 40 || header > offset || get(b, 26, 2) != 1 || get(b, 28, 2) != 24 || get(b, 30, 4) != 0 || w < 1 ||
        w > 0xFFFF || h == 0 || h < -0xFFFF || h > 0xFFFF)
        return false;
    const std::uint32_t rows = static_cast<std::uint32_t>(h < 0 ? -h : h);
    const std::size_t row = row_bytes(static_cast<std::uint32_t>(w), 24);
    // Dividing instead of multiplying keeps the check free of overflow: width 5, two rows and
    // offset 54 need a total of 86; at 85, 31/16 is 1 and the file is refused.
    if (offset > total || (total - offset) / row < rows) return false;
    out = {offset, w, h, rows, row};
    return true;
}

}  // namespace

bool argb_from_bmp24(std::string_view b, std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                     std::uint32_t& height) {
    Bmp24Layout l;
    // The whole file is in `b`, so layout_of's length check guarantees every pixel byte read below
    // is there.
    if (!layout_of(b, b.size(), l)) return false;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(l.width) * l.rows);
    for (std::uint32_t y = 0; y < l.rows; ++y) {
        const auto* from =
            reinterpret_cast<const unsigned char*>(b.data()) + l.offset + l.row * (l.height < 0 ? y : l.rows - 1 - y);
        std::uint32_t* to = out.data() + static_cast<std::size_t>(y) * static_cast<std::uint32_t>(l.width);
        for (std::int32_t x = 0; x < l.width; ++x, from += 3)
            *to++ = 0xFF000000u | (std::uint32_t{from[2]} << 16) | (std::uint32_t{from[1]} << 8) | from[0];
    }
    // Outputs change only here, after every check passed, so a refused file leaves them as they
    // were.
    pixels.swap(out);
    width = static_cast<std::uint32_t>(l.width);
    height = l.rows;
    return true;
}

bool bmp24_size(std::string_view bytes, std::uint32_t& width, std::uint32_t& height) {
    return bmp24_size(bytes, bytes.size(), width, height);
}

// layout_of gets file_size as the total, so only the headers need be in `head` and no pixel is
// read.
bool bmp24_size(std::string_view head, std::uint64_t file_size, std::uint32_t& width, std::uint32_t& height) {
    Bmp24Layout l;
    if (!layout_of(head, file_size, l)) return false;
    width = static_cast<std::uint32_t>(l.width);
    height = l.rows;
    return true;
}

namespace {

// Size of a version-5 info header; pixels start after it and the 14-byte file header, at 138.
constexpr std::uint32_t kV5HeaderSize = 124;
// Compression value for bit fields: the masks say where each channel sits.
constexpr std::uint32_t kBitFields = 3;
// With these masks a pixel's little-endian word is the 0xAARRGGBB value itself, so pixels are
// copied unchanged.
constexpr std::uint32_t kMasks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};  // R, G, B, A

}  // namespace

std::string bmp32_from_argb(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) {
    // The 65535 bound matches what argb_from_bmp32 accepts.
    if (pixels == nullptr || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return {};
    const std::size_t offset = 14 + kV5HeaderSize;
    const std::size_t image = static_cast<std::size_t>(width) * height * 4;
    // Header fields not set below stay zero.
    std::string out(offset + image, '\0');
    out[0] = 'B';
    out[1] = 'M';
    put(out, 2, static_cast<std::uint32_t>(out.size()), 4);
    put(out, 10, static_cast<std::uint32_t>(offset), 4);
    put(out, 14, kV5HeaderSize, 4);
    put(out, 18, width, 4);
    // The negative height lets pixels go in their given order, with no row reversal.
    put(out, 22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(height)), 4);  // top-down rows
    put(out, 26, 1, 2);
    put(out, 28, 32, 2);
    put(out, 30, kBitFields, 4);
    put(out, 34, static_cast<std::uint32_t>(image), 4);
    put(out, 38, 2835, 4);  // 72 dpi
    put(out, 42, 2835, 4);
    for (int i = 0; i < 4; ++i) put(out, 54 + 4 * i, kMasks[i], 4);
    put(out, 70, 0x73524742u, 4);  // colour space "sRGB"
    put(out, 122, 4, 4);            // rendering intent: pictures
    // Four bytes per pixel need no row padding: a 2×1 picture is 8 image bytes in a 146-byte file.
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) put(out, offset + 4 * i, pixels[i], 4);
    return out;
}

bool argb_from_bmp32(std::string_view b, std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                     std::uint32_t& height) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const std::uint32_t offset = get(b, 10, 4), header = get(b, 14, 4), compression = get(b, 30, 4);
    const std::int32_t w = static_cast<std::int32_t>(get(b, 18, 4)), h = static_cast<std::int32_t>(get(b, 22, 4));
    // Plain (no bit fields): the fourth byte is not alpha, and the pixels
    // are opaque, as decoders read them.
    const bool plain = compression == 0;
    // Bit fields need a header of at least 108 bytes, which holds all four masks, and the header
    // must end at or before the pixel offset.
    if (header < (plain ? 40u : 108u) || 14 + header > offset || get(b, 26, 2) != 1 || get(b, 28, 2) != 32 ||
        (!plain && compression != kBitFields) || w < 1 || w > 0xFFFF || h == 0 || h < -0xFFFF || h > 0xFFFF)
        return false;
    // The masks sit inside the header, past the first 54 bytes: the file
    // must hold its whole header before they are read.
    if (offset > b.size()) return false;
    // Only the masks bmp32_from_argb writes are accepted, so each word read is already 0xAARRGGBB.
    if (!plain)
        for (int i = 0; i < 4; ++i)
            if (get(b, 54 + 4 * i, 4) != kMasks[i]) return false;
    const std::uint32_t opaque = plain ? 0xFF000000u : 0;
    const std::uint32_t rows = static_cast<std::uint32_t>(h < 0 ? -h : h);
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    // Division again avoids overflow: width 2, three rows and offset 138 need at least 162 bytes.
    if ((b.size() - offset) / row < rows) return false;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * rows);
    for (std::uint32_t y = 0; y < rows; ++y) {
        // Top-down files read row y in place; bottom-up ones from the end.
        const std::size_t from = offset + row * (h < 0 ? y : rows - 1 - y);
        for (std::int32_t x = 0; x < w; ++x)
            out[static_cast<std::size_t>(y) * static_cast<std::uint32_t>(w) + static_cast<std::uint32_t>(x)] =
                get(b, from + 4 * static_cast<std::size_t>(x), 4) | opaque;
    }
    // Outputs change only after every check passed.
    pixels.swap(out);
    width = static_cast<std::uint32_t>(w);
    height = rows;
    return true;
}

}  // namespace imaging
