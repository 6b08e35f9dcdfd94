#include "imaging/wallpaper_tint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/bmp.h"
#include "imaging/gdiplus_extras.h"
#include "imaging/gdiplus_graphics.h"
#include "imaging/gdiplus_image.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/skin_image_tools.h"
#include "imaging/stack_blur.h"
#include "imaging/stack_blur_library.h"

#include <zlib.h>

namespace imaging {

Bytes wallpaper_image;
Bytes panel_wallpaper;
Bytes page_wallpaper;

namespace {
PageWallpaperPresenter presenter = nullptr;

// The blur library's pass, after the level's.
constexpr std::uint32_t kSecondBlurRadius = 10;

// Our own PNG ------------------------------------------------------------

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kStoredBlock = 65535;

std::uint32_t crc32_of(const unsigned char* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

void put_be(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}
std::uint32_t get_be(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The layout png24_from_argb writes: signature, IHDR, one IDAT, IEND.
struct Png24Layout {
    std::size_t raw = 0;      // unfiltered rows with their filter bytes
    std::size_t blocks = 0;   // stored blocks
    std::size_t idat = 0;     // IDAT data length
    std::size_t total = 0;
};
Png24Layout png24_layout(std::uint32_t width, std::uint32_t height) {
    Png24Layout l;
    l.raw = (static_cast<std::size_t>(width) * 3 + 1) * height;
    l.blocks = (l.raw + kStoredBlock - 1) / kStoredBlock;
    l.idat = 2 + l.blocks * 5 + l.raw + 4;
    l.total = 8 + (12 + 13) + (12 + l.idat) + 12;
    return l;
}
constexpr std::size_t kIdatData = 8 + 25 + 8;  // where the IDAT's data starts

std::string png24_header(std::uint32_t width, std::uint32_t height) {
    std::string out(8 + 25, '\0');
    std::memcpy(out.data(), kPngSignature, 8);
    put_be(out, 8, 13);
    std::memcpy(out.data() + 12, "IHDR", 4);
    put_be(out, 16, width);
    put_be(out, 20, height);
    out[24] = 8;  // bits per sample
    out[25] = 2;  // truecolour
    put_be(out, 29, crc32_of(reinterpret_cast<const unsigned char*>(out.data()) + 12, 17));
    return out;
}

}  // namespace

std::string png24_from_argb(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) {
    if (pixels == nullptr || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return {};
    const Png24Layout l = png24_layout(width, height);
    std::string out = png24_header(width, height);
    out.resize(l.total, '\0');
    put_be(out, 33, static_cast<std::uint32_t>(l.idat));
    std::memcpy(out.data() + 37, "IDAT", 4);
    auto* idat = reinterpret_cast<unsigned char*>(out.data()) + kIdatData;
    idat[0] = 0x78;  // deflate, 32 KB window, no dictionary
    idat[1] = 0x01;
    // Each row is made in a buffer of its own and copied into the stored
    // blocks, each block's five-byte head placed as the running offset
    // reaches it.
    unsigned char* at = idat + 2;
    std::size_t left_in_block = 0, written = 0, blocks = 0;
    uLong adler = adler32(0, nullptr, 0);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3 + 1);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* from = pixels + static_cast<std::size_t>(y) * width;
        unsigned char* to = row.data();
        *to++ = 0;  // no filter
        for (std::uint32_t x = 0; x < width; ++x, to += 3) {
            const std::uint32_t c = from[x];
            to[0] = static_cast<unsigned char>(c >> 16);
            to[1] = static_cast<unsigned char>(c >> 8);
            to[2] = static_cast<unsigned char>(c);
        }
        adler = adler32(adler, row.data(), static_cast<uInt>(row.size()));
        const unsigned char* p = row.data();
        std::size_t n = row.size();
        while (n > 0) {
            if (left_in_block == 0) {
                const std::size_t size = std::min(kStoredBlock, l.raw - written);
                at[0] = (++blocks == l.blocks) ? 1 : 0;
                at[1] = static_cast<unsigned char>(size & 0xFF);
                at[2] = static_cast<unsigned char>(size >> 8);
                at[3] = static_cast<unsigned char>(~size & 0xFF);
                at[4] = static_cast<unsigned char>((~size >> 8) & 0xFF);
                at += 5;
                left_in_block = size;
            }
            const std::size_t k = std::min(n, left_in_block);
            std::memcpy(at, p, k);
            at += k;
            p += k;
            n -= k;
            left_in_block -= k;
            written += k;
        }
    }
    at[0] = static_cast<unsigned char>(adler >> 24);
    at[1] = static_cast<unsigned char>(adler >> 16);
    at[2] = static_cast<unsigned char>(adler >> 8);
    at[3] = static_cast<unsigned char>(adler);
    const std::size_t idat_end = kIdatData + l.idat;
    put_be(out, idat_end, crc32_of(reinterpret_cast<const unsigned char*>(out.data()) + 37, 4 + l.idat));
    put_be(out, idat_end + 4, 0);
    std::memcpy(out.data() + idat_end + 8, "IEND", 4);
    put_be(out, idat_end + 12, 0xAE426082u);
    return out;
}

bool png24_size(std::string_view bytes, std::uint32_t& width, std::uint32_t& height) {
    if (bytes.size() < kIdatData + 2) return false;
    const std::uint32_t w = get_be(bytes, 16), h = get_be(bytes, 20);
    if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF) return false;
    if (bytes.substr(0, 33) != png24_header(w, h)) return false;
    const Png24Layout l = png24_layout(w, h);
    if (bytes.size() != l.total || get_be(bytes, 33) != l.idat || bytes.substr(37, 4) != "IDAT" ||
        static_cast<unsigned char>(bytes[kIdatData]) != 0x78 || static_cast<unsigned char>(bytes[kIdatData + 1]) != 0x01)
        return false;
    width = w;
    height = h;
    return true;
}

namespace {

// The rows' bytes of one of our PNGs, read straight out of its stored
// blocks (each block's head checked as it is reached).
class StoredRows {
public:
    StoredRows(std::string_view bytes, const Png24Layout& l)
        : at_(reinterpret_cast<const unsigned char*>(bytes.data()) + kIdatData + 2), l_(l) {}
    // The next `n` bytes into `to`; false when a block's head is not what
    // png24_from_argb writes.
    bool read(unsigned char* to, std::size_t n) {
        while (n > 0) {
            if (left_ == 0) {
                const std::size_t size = std::min(kStoredBlock, l_.raw - got_);
                const std::size_t len = at_[1] | (static_cast<std::size_t>(at_[2]) << 8);
                const std::size_t nlen = at_[3] | (static_cast<std::size_t>(at_[4]) << 8);
                ++blocks_;
                if (size == 0 || (at_[0] & 0x07) != (blocks_ == l_.blocks ? 1 : 0) || len != size ||
                    (len ^ nlen) != 0xFFFF)
                    return false;
                at_ += 5;
                left_ = size;
            }
            const std::size_t k = std::min(n, left_);
            std::memcpy(to, at_, k);
            at_ += k;
            to += k;
            n -= k;
            left_ -= k;
            got_ += k;
        }
        return true;
    }

private:
    const unsigned char* at_;
    const Png24Layout& l_;
    std::size_t left_ = 0, got_ = 0, blocks_ = 0;
};

// Visits every row of one of our PNGs as 0xFFRRGGBB pixels; false (at the
// first fault, or when `visit` says so) for any other bytes.
template <class Visit>
bool each_png24_row(std::string_view bytes, std::uint32_t width, std::uint32_t height, Visit visit) {
    const Png24Layout l = png24_layout(width, height);
    StoredRows rows(bytes, l);
    std::vector<unsigned char> raw(static_cast<std::size_t>(width) * 3 + 1);
    std::vector<std::uint32_t> row(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (!rows.read(raw.data(), raw.size()) || raw[0] != 0) return false;  // a filtered row: not ours
        const unsigned char* from = raw.data() + 1;
        for (std::uint32_t x = 0; x < width; ++x, from += 3)
            row[x] = 0xFF000000u | (static_cast<std::uint32_t>(from[0]) << 16) |
                     (static_cast<std::uint32_t>(from[1]) << 8) | from[2];
        if (!visit(y, row.data())) return false;
    }
    return true;
}

}  // namespace

bool argb_from_png24(std::string_view bytes, std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                     std::uint32_t& height) {
    std::uint32_t w = 0, h = 0;
    if (!png24_size(bytes, w, h)) return false;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    if (!each_png24_row(bytes, w, h, [&](std::uint32_t y, const std::uint32_t* row) {
            std::memcpy(out.data() + static_cast<std::size_t>(y) * w, row, static_cast<std::size_t>(w) * 4);
            return true;
        }))
        return false;
    pixels = std::move(out);
    width = w;
    height = h;
    return true;
}

bool png24_matches(std::string_view bytes, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) {
    // Compared in place through the pixels, without the checksums (which
    // follow from them): a picture is matched on every show of a wallpaper.
    std::uint32_t w = 0, h = 0;
    if (pixels == nullptr || !png24_size(bytes, w, h) || w != width || h != height) return false;
    return each_png24_row(bytes, w, h, [&](std::uint32_t y, const std::uint32_t* row) {
        const std::uint32_t* want = pixels + static_cast<std::size_t>(y) * w;
        for (std::uint32_t x = 0; x < w; ++x)
            if (row[x] != (0xFF000000u | want[x])) return false;
        return true;
    });
}

bool read_own_picture(std::string_view bytes, std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                      std::uint32_t& height, bool* png) {
    if (argb_from_bmp24(bytes, pixels, width, height)) {
        if (png) *png = false;
        return true;
    }
    if (argb_from_png24(bytes, pixels, width, height)) {
        if (png) *png = true;
        return true;
    }
    return false;
}

namespace {

// One uniform layer of `colour` at `alpha` over opaque pixels, as a fill
// of the whole picture lays it.
void lay_layer(std::vector<std::uint32_t>& px, std::uint32_t colour, std::uint32_t alpha) {
    const std::uint32_t keep = 255 - alpha;
    const std::uint32_t add = (colour & 0xFF) * alpha;  // the same in every channel (black or white)
    for (std::uint32_t& c : px) {
        const std::uint32_t r = ((c >> 16) & 255) * keep + add, g = ((c >> 8) & 255) * keep + add,
                            b = (c & 255) * keep + add;
        c = 0xFF000000u | (((r + 127) / 255) << 16) | (((g + 127) / 255) << 8) | ((b + 127) / 255);
    }
}

// The layer tint_image lays for `amount`: black or white, and its alpha.
struct Tint {
    std::uint32_t colour;
    std::uint32_t alpha;
};
Tint tint_of(float amount) {
    const std::int32_t a =
        std::isfinite(amount) ? static_cast<std::int32_t>(std::fmax(-255.f, std::fmin(255.f, amount))) : 0;
    return {a < 0 ? 0x000000u : 0xFFFFFFu, static_cast<std::uint32_t>(a < 0 ? -a : a)};
}

// What the two blurs of blur_wallpaper_twice make of our own picture's
// pixels, in place: each pass's result is opaque, as the 24-bit picture
// written between the passes keeps it.
void blur_pixels_twice(std::vector<std::uint32_t>& px, std::uint32_t w, std::uint32_t h, std::int32_t level) {
    if (level == 0) return;
    auto opaque = [&px] {
        for (std::uint32_t& c : px) c |= 0xFF000000u;
    };
    stack_blur_pixels(px.data(), w, h, static_cast<std::uint32_t>(level < 0 ? 0 : level));
    opaque();
    stack_blur_pixels(px.data(), w, h, kSecondBlurRadius);
    opaque();
}

}  // namespace

Bytes tint_image(const Bytes& bytes, float amount) {
    const auto [colour, alpha] = tint_of(amount);
    // Our own opaque pictures (the wallpaper and its copies) are read and
    // written without a coder, so without GDI+; the layer is the same.
    {
        std::vector<std::uint32_t> own;
        std::uint32_t ow = 0, oh = 0;
        if (read_own_picture(bytes, own, ow, oh)) {
            if (alpha) lay_layer(own, colour, alpha);
            return png24_from_argb(own.data(), ow, oh);
        }
    }
    // A nested start of our own: its shutdown leaves the program's start in force.
    std::uintptr_t token = gdiplus_startup(1);
    Bytes result;
    {
        GdiplusImage image;
        if (image.from_bytes(bytes)) {
            std::uint32_t w = image.get_image_width(), h = image.get_image_height();
            GdiplusBitmap bitmap;
            GdiplusGraphics g;
            if (w && h && bitmap.create_blank(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)) &&
                g.create_from_image(bitmap)) {
                g.set_smoothing_mode(2);
                g.draw_image_scaled(image, 0, 0, static_cast<float>(w), static_cast<float>(h));
                // One uniform layer over every pixel: a fill of the whole
                // picture does it exactly.
                GdiplusSolidBrush veil;
                if (alpha && veil.create((alpha << 24) | colour))
                    g.fill_rectangle(veil, 0, 0, static_cast<float>(w), static_cast<float>(h));
                g.delete_();
                result = bitmap.save_to_bytes(ImageFormatPNG);
            }
        }
    }
    gdiplus_shutdown(token);
    return result;
}

Bytes blur_wallpaper_twice(const Bytes& wallpaper, std::int32_t level) {
    if (level == 0) return wallpaper;
    SkinImageTools tools;
    Bytes first = tools.stack_blur_image(wallpaper, static_cast<std::uint32_t>(level < 0 ? 0 : level));
    if (first.empty()) first = wallpaper;
    Bytes second = first;
    StackBlurLibrary library;
    library.blur(second, kSecondBlurRadius);
    return second.empty() ? first : second;
}

Bytes blur_and_tint_wallpaper(const Bytes& wallpaper, std::int32_t level, float amount) {
    std::vector<std::uint32_t> px;
    std::uint32_t w = 0, h = 0;
    if (!read_own_picture(wallpaper, px, w, h)) return tint_image(blur_wallpaper_twice(wallpaper, level), amount);
    blur_pixels_twice(px, w, h, level);
    const auto [colour, alpha] = tint_of(amount);
    if (alpha) lay_layer(px, colour, alpha);
    return png24_from_argb(px.data(), w, h);
}

PageWallpapers make_page_wallpapers(const Bytes& wallpaper, std::int32_t level) {
    PageWallpapers out;
    // Our own picture: blurred as pixels, and both layers laid on one copy
    // of them, each written out as tint_image writes it.
    std::vector<std::uint32_t> px;
    std::uint32_t w = 0, h = 0;
    if (read_own_picture(wallpaper, px, w, h)) {
        blur_pixels_twice(px, w, h, level);
        lay_layer(px, 0x000000u, 20);
        out.panel = png24_from_argb(px.data(), w, h);
        lay_layer(px, 0x000000u, 70);
        out.page = png24_from_argb(px.data(), w, h);
        return out;
    }
    const Bytes source = blur_wallpaper_twice(wallpaper, level);
    out.panel = tint_image(source, -20);
    out.page = tint_image(out.panel, -70);
    return out;
}

void set_page_wallpaper_presenter(PageWallpaperPresenter p) { presenter = p; }
PageWallpaperPresenter page_wallpaper_presenter() { return presenter; }

void present_page_wallpapers() {
    if (presenter) presenter(panel_wallpaper, page_wallpaper);
}

void apply_page_wallpaper_blur(std::int32_t level) {
    PageWallpapers made = make_page_wallpapers(wallpaper_image, level);
    panel_wallpaper = std::move(made.panel);
    page_wallpaper = std::move(made.page);
    if (presenter) presenter(panel_wallpaper, page_wallpaper);
}

}  // namespace imaging
