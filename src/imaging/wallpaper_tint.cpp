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
#include "imaging/stack_blur_library.h"

namespace imaging {

Bytes wallpaper_image;
Bytes panel_wallpaper;
Bytes page_wallpaper;

namespace {
PageWallpaperPresenter presenter = nullptr;

// Our own PNG ------------------------------------------------------------

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kStoredBlock = 65535;

std::uint32_t crc_table_entry(std::uint32_t n) {
    for (int k = 0; k < 8; ++k) n = (n & 1) ? 0xEDB88320u ^ (n >> 1) : n >> 1;
    return n;
}

std::uint32_t crc32_of(const unsigned char* data, std::size_t size) {
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t n = 0; n < 256; ++n) t[n] = crc_table_entry(n);
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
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
    // The rows are written straight into the stored blocks, each block's
    // five-byte head placed as the running offset reaches it.
    unsigned char* at = idat + 2;
    std::size_t left_in_block = 0, written = 0, blocks = 0;
    std::uint32_t a = 1, b = 0;
    auto emit = [&](unsigned char v) {
        if (left_in_block == 0) {
            const std::size_t n = std::min(kStoredBlock, l.raw - written);
            at[0] = (++blocks == l.blocks) ? 1 : 0;
            at[1] = static_cast<unsigned char>(n & 0xFF);
            at[2] = static_cast<unsigned char>(n >> 8);
            at[3] = static_cast<unsigned char>(~n & 0xFF);
            at[4] = static_cast<unsigned char>((~n >> 8) & 0xFF);
            at += 5;
            left_in_block = n;
        }
        *at++ = v;
        --left_in_block;
        ++written;
        a += v;
        if (a >= 65521) a -= 65521;
        b += a;
        if (b >= 65521) b -= 65521;
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        emit(0);
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t c = row[x];
            emit(static_cast<unsigned char>(c >> 16));
            emit(static_cast<unsigned char>(c >> 8));
            emit(static_cast<unsigned char>(c));
        }
    }
    const std::uint32_t adler = (b << 16) | a;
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
// blocks (each block's head checked as it is reached): nothing is copied
// or allocated on the way.
class StoredRows {
public:
    StoredRows(std::string_view bytes, const Png24Layout& l)
        : at_(reinterpret_cast<const unsigned char*>(bytes.data()) + kIdatData + 2), l_(l) {}
    // False when a block's head is not what png24_from_argb writes.
    bool next(unsigned char& v) {
        if (left_ == 0) {
            const std::size_t n = std::min(kStoredBlock, l_.raw - got_);
            const std::size_t len = at_[1] | (static_cast<std::size_t>(at_[2]) << 8);
            const std::size_t nlen = at_[3] | (static_cast<std::size_t>(at_[4]) << 8);
            ++blocks_;
            if (n == 0 || (at_[0] & 0x07) != (blocks_ == l_.blocks ? 1 : 0) || len != n || (len ^ nlen) != 0xFFFF)
                return false;
            at_ += 5;
            left_ = n;
        }
        v = *at_++;
        --left_;
        ++got_;
        return true;
    }

private:
    const unsigned char* at_;
    const Png24Layout& l_;
    std::size_t left_ = 0, got_ = 0, blocks_ = 0;
};

// Visits every pixel of one of our PNGs as 0xFFRRGGBB, row by row; false
// (at the first fault, or when `visit` says so) for any other bytes.
template <class Visit>
bool each_png24_pixel(std::string_view bytes, std::uint32_t width, std::uint32_t height, Visit visit) {
    const Png24Layout l = png24_layout(width, height);
    StoredRows rows(bytes, l);
    unsigned char filter = 0, r = 0, g = 0, b = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        if (!rows.next(filter) || filter != 0) return false;  // a filtered row: not ours
        for (std::uint32_t x = 0; x < width; ++x) {
            if (!rows.next(r) || !rows.next(g) || !rows.next(b)) return false;
            if (!visit(static_cast<std::size_t>(y) * width + x, 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) |
                                                                    (static_cast<std::uint32_t>(g) << 8) | b))
                return false;
        }
    }
    return true;
}

}  // namespace

bool argb_from_png24(std::string_view bytes, std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                     std::uint32_t& height) {
    std::uint32_t w = 0, h = 0;
    if (!png24_size(bytes, w, h)) return false;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    if (!each_png24_pixel(bytes, w, h, [&](std::size_t i, std::uint32_t c) {
            out[i] = c;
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
    return each_png24_pixel(bytes, w, h,
                            [&](std::size_t i, std::uint32_t c) { return c == (0xFF000000u | pixels[i]); });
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

}  // namespace

Bytes tint_image(const Bytes& bytes, float amount) {
    const std::int32_t a =
        std::isfinite(amount) ? static_cast<std::int32_t>(std::fmax(-255.f, std::fmin(255.f, amount))) : 0;
    const std::uint32_t colour = a < 0 ? 0x000000u : 0xFFFFFFu;
    const std::uint32_t alpha = static_cast<std::uint32_t>(a < 0 ? -a : a);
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
    library.blur(second);
    return second.empty() ? first : second;
}

PageWallpapers make_page_wallpapers(const Bytes& wallpaper, std::int32_t level) {
    const Bytes source = blur_wallpaper_twice(wallpaper, level);
    PageWallpapers out;
    // Our own picture: both layers laid on one copy of its pixels, each
    // written out as tint_image writes it.
    std::vector<std::uint32_t> px;
    std::uint32_t w = 0, h = 0;
    if (read_own_picture(source, px, w, h)) {
        lay_layer(px, 0x000000u, 20);
        out.panel = png24_from_argb(px.data(), w, h);
        lay_layer(px, 0x000000u, 70);
        out.page = png24_from_argb(px.data(), w, h);
        return out;
    }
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
