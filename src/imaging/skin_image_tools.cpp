/*
 * Implements SkinImageTools over GDI+ and GDI: each call decodes its bytes into a bitmap, works
 * either on locked 32bpp ARGB pixels or by drawing onto a canvas, then encodes the result again.
 * For head and body renders, replace_colour first turns the skin's opaque black into 0x010101.
 * skin_shape then reads the layout, and draw_part cuts and stretches each part onto a
 * LayeredCanvas. A last replace_colour makes the canvas's opaque black transparent, so only black
 * the skin did not paint is cleared. render_body draws its head through render_head and scales the
 * whole figure with resize. A handle from load_gdiplus_image owns its stream and goes back through
 * release_gdiplus_image.
 */
#include "imaging/skin_image_tools.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/bmp.h"
#include "imaging/canvas.h"
#include "imaging/detail/argb.h"
#include "imaging/detail/gdiplus_flat.h"
#include "imaging/gfx.h"
#include "imaging/picture_check.h"
#include "imaging/stack_blur.h"
#include "imaging/wallpaper_tint.h"
#include "core/util/threads.h"
#include "platform/drawing_scope.h"

namespace imaging {

using namespace detail;

namespace {

// Read and write together, so pixels changed in place are stored back by unlock_bits.
constexpr std::uint32_t kReadWrite = ImageLockModeRead | ImageLockModeWrite;
// The GDI+ RotateFlipType for a left-right mirror with no rotation; draw_part uses it for mirrored
// parts.
constexpr std::int32_t RotateNoneFlipX = 4;

// One piece of a render. The source is in 64-pixel layout units, the destination in canvas pixels.
// Mirrored parts are the classic layout's right arm and leg, which reuse the left ones' pixels.
struct Part {
    Rect source;
    Rect destination;
    bool mirrored = false;
};

// Cuts one part out of the working copy (its rectangle in 64-pixel
// layout units, times `scale`) and blends it, stretched without smoothing,
// into the destination rectangle of the canvas.
void draw_part(LayeredCanvas& canvas, const Bytes& work, Part part, std::int32_t scale = 1) {
    // Only the source is scaled; the destination stays in canvas pixels. Example: on a 128-pixel
    // skin (scale 2) the face (8, 8, 8, 8) becomes (16, 16, 16, 16).
    part.source = Rect{part.source.x * scale, part.source.y * scale, part.source.width * scale,
                       part.source.height * scale};
    std::string format;
    // A failed crop gives empty bytes, which from_bytes then rejects, so the part is skipped.
    Bytes cut = crop_image(work, part.source.x, part.source.y, part.source.width, part.source.height, format);
    GfxImage image;
    if (!image.from_bytes(cut)) return;
    GfxBitmap flipped;
    const GfxImageBase* drawn = &image;
    if (part.mirrored) {
        // The mirror is made on a clone. If the clone or the flip fails, the part is dropped
        // rather than drawn unmirrored.
        if (!image.clone(flipped) || !flipped.rotate_flip(RotateNoneFlipX)) return;
        drawn = &flipped;
    }
    MemoryCanvas piece;
    if (!piece.create(part.source.width, part.source.height)) return;
    // The piece is drawn at its own size; draw_dc then stretches it into the destination
    // rectangle.
    piece.draw_image_scaled(*drawn, 0, 0, static_cast<float>(part.source.width),
                            static_cast<float>(part.source.height));
    canvas.draw_dc(piece.hdc(), 0, 0, part.source.width, part.source.height, part.destination.x,
                   part.destination.y, part.destination.width, part.destination.height, 255, true);
}

// An already rendered picture drawn 1:1 with its own transparency.
void draw_picture(LayeredCanvas& canvas, const Bytes& picture, std::int32_t x, std::int32_t y) {
    GfxImage image;
    if (!image.from_bytes(picture)) return;
    // Source and destination sizes are equal here, so draw_dc copies without stretching.
    std::int32_t w = static_cast<std::int32_t>(image.width()), h = static_cast<std::int32_t>(image.height());
    MemoryCanvas piece;
    if (!piece.create(w, h)) return;
    piece.draw_image_scaled(image, 0, 0, static_cast<float>(w), static_cast<float>(h));
    canvas.draw_dc(piece.hdc(), 0, 0, w, h, x, y, w, h, 255, true);
}

// Truncates a mean to a channel value; zero or less gives 0. Example: 127.9 gives 127.
std::uint32_t trunc_u(double v) { return v <= 0 ? 0 : static_cast<std::uint32_t>(v); }

// How a skin's parts are cut: the scale of its layout (its width over 64:
// 2 for a 128-pixel skin), whether it has the legacy layout (half as tall
// as wide) and whether its hat layer is drawn.
struct SkinShape {
    std::int32_t scale = 1;
    bool known = false;  // a 64-multiple width with one of the two layouts
    // Set when the height is 32 times the scale, the 64 x 32 layout, which has no separate right
    // arm or leg.
    bool legacy = false;
    // False only for a legacy skin whose whole hat area has alpha of 128 or more.
    bool hat = true;
};

// Any decode failure, or a size that is not a skin's, gives the default shape: scale 1 and not
// known, so renders draw no parts. Example: 128 x 64 gives scale 2 and legacy; 128 x 128 gives
// scale 2 and not legacy.
SkinShape skin_shape(const Bytes& skin) {
    SkinShape shape;
    GfxBitmap bitmap;
    if (!detail::load_argb_bitmap(skin, bitmap)) return shape;
    const std::int32_t w = static_cast<std::int32_t>(bitmap.width()), h = static_cast<std::int32_t>(bitmap.height());
    if (w < 64 || w % 64 != 0) return shape;
    const std::int32_t k = w / 64;
    if (h != 32 * k && h != 64 * k) return shape;
    shape = SkinShape{k, true, h == 32 * k, true};
    if (!shape.legacy) return shape;
    // A legacy skin saved without transparency has its whole hat area
    // (32, 0)-(64, 16) opaque; the game then draws no hat, so the face shows.
    BitmapData data;
    // The area is in skin pixels: at scale 2 it is (64, 0, 64, 32). If the lock fails, the hat
    // stays drawn.
    if (!bitmap.lock_bits(Rect{32 * k, 0, 32 * k, 16 * k}, ImageLockModeRead, PixelFormat32bppARGB, data)) return shape;
    bool opaque = true;
    for (std::uint32_t y = 0; opaque && y < data.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(data.scan0) +
                                                                  static_cast<std::ptrdiff_t>(y) * data.stride);
        for (std::uint32_t x = 0; x < data.width; ++x)
            if ((row[x] >> 24) < 128) {
                opaque = false;
                break;
            }
    }
    bitmap.unlock_bits(data);
    shape.hat = !opaque;
    return shape;
}

}  // namespace

// Decodes any format and redraws it into a fresh 32bpp ARGB bitmap, so later lock_bits calls read
// a known pixel layout. It fails on a zero-sized image.
bool detail::load_argb_bitmap(const Bytes& bytes, GfxBitmap& out) {
    GfxImage image;
    if (!image.from_bytes(bytes)) return false;
    std::int32_t w = static_cast<std::int32_t>(image.width()), h = static_cast<std::int32_t>(image.height());
    if (w < 1 || h < 1 || !out.create_from_scan0(w, h, PixelFormat32bppARGB)) return false;
    GfxGraphics g;
    if (!g.create_from_image(out)) return false;
    // Copy, not blend: half-transparent pixels keep their own alpha.
    G::GdipSetCompositingMode(as<Gdiplus::GpGraphics>(g.get_native()), Gdiplus::CompositingModeSourceCopy);
    g.set_interpolation_mode(5);  // nearest neighbour: a 1:1 copy stays exact
    g.set_pixel_offset_mode(2);   // half: pixel centres on pixel centres
    return g.draw_image_rect_rect(image, 0, 0, static_cast<float>(w), static_cast<float>(h), 0, 0,
                                  static_cast<float>(w), static_cast<float>(h));
}

// Swaps red and blue and adds alpha. Example: 0x00336699 with alpha 255 gives 0xFFAA... no:
// r=0x99, g=0x66, b=0x33, giving 0xFF996633.
std::uint32_t colour_to_bgra(std::uint32_t colour, std::uint32_t alpha) {
    std::uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return ((alpha & 0xFF) << 24) | (r << 16) | (g << 8) | b;
}

Bytes crop_image(const Bytes& image, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                 std::string& format) {
    // The size is checked before any bitmap of that size is made.
    if (!picture_size_allowed(width, height)) return {};
    GfxBitmap target;
    if (!target.create_from_scan0(width, height, PixelFormat32bppARGB)) return {};
    GfxGraphics g;
    if (!g.create_from_image(target)) return {};
    GfxBitmap source;
    if (!source.from_bytes(image)) return {};
    // At the same scale every target pixel is one source pixel; nearest
    // neighbour with centred pixels keeps the cut exact at its edges.
    g.set_interpolation_mode(5);
    g.set_pixel_offset_mode(2);
    g.draw_image_rect_rect(source, 0, 0, static_cast<float>(width), static_cast<float>(height),
                           static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                           static_cast<float>(height));
    g.delete_();
    // Filled only when empty, so a caller that names a format gets that format. The chosen
    // format's text also comes back to the caller.
    if (format.empty()) format = source.raw_format_text();
    return target.save_to_bytes(format);
}

void SkinImageTools::stack_blur_pixels(void* pixels, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t radius) const {
    // `pixels` must hold width x height 32-bit values with no padding between rows.
    imaging::stack_blur_pixels(static_cast<std::uint32_t*>(pixels), width, height, radius);
}

Bytes SkinImageTools::stack_blur_image(const Bytes& image, std::uint32_t radius) const {
    // Our own opaque pictures (a 24-bit BMP, our own PNG) are read and
    // written again in their form without a coder.
    std::vector<std::uint32_t> own;
    std::uint32_t ow = 0, oh = 0;
    bool png = false;
    // The png flag picks the encoder, so the picture keeps its own kind.
    if (read_own_picture(image, own, ow, oh, &png)) {
        imaging::stack_blur_pixels(own.data(), ow, oh, radius);
        return png ? png24_from_argb(own.data(), ow, oh) : bmp24_from_argb(own.data(), ow, oh);
    }
    GfxBitmap bitmap;
    if (!bitmap.from_bytes(image)) return {};
    std::uint32_t w = bitmap.width(), h = bitmap.height();
    BitmapData data;
    if (!bitmap.lock_bits(Rect{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)}, kReadWrite,
                          PixelFormat32bppARGB, data))
        return {};
    // The locked rows are width x 4 bytes apart for this format, as the
    // blur expects; check rather than trust it.
    if (data.stride == static_cast<std::int32_t>(data.width * 4))
        stack_blur_pixels(data.scan0, data.width, data.height, radius);
    bitmap.unlock_bits(data);
    return bitmap.save_to_bytes();
}

// Draws a small copy of the picture back over itself with smoothing, which blurs it. Example: 200
// x 100 with divisor 4 makes a 50 x 25 copy, drawn back at 240 x 120 from the top-left corner.
Bytes SkinImageTools::soft_blur(const Bytes& image, double divisor) const {
    GfxBitmap s;
    if (!s.from_bytes(image)) return {};
    GfxGraphics gs;
    gs.create_from_image(s);
    gs.set_smoothing_mode(4);
    gs.set_compositing_quality(3);
    gs.set_interpolation_mode(6);
    gs.set_pixel_offset_mode(3);
    double w = s.width(), h = s.height();
    double sw = w / divisor, sh = h / divisor;
    GfxBitmap t;
    // A divisor that leaves no pixel (0, negative, or not a number) makes
    // no small copy; the image then comes back re-encoded.
    bool small = std::isfinite(sw) && std::isfinite(sh) && sw >= 1 && sh >= 1 && sw < 65536 && sh < 65536;
    if (small && t.create_from_scan0(static_cast<std::int32_t>(sw), static_cast<std::int32_t>(sh), s.pixel_format())) {
        GfxGraphics gt;
        if (gt.create_from_image(t)) gt.draw_image_scaled(s, 0, 0, static_cast<float>(sw), static_cast<float>(sh));
        gt.delete_();
        // The copy is drawn 1.2 times the full size, so its outer part falls beyond the picture's
        // edges and is cut off.
        gs.draw_image_scaled(t, 0, 0, static_cast<float>(w + 0.2 * w), static_cast<float>(h + 0.2 * h));
    }
    gs.delete_();
    return s.save_to_bytes();
}

Bytes SkinImageTools::crop(const Bytes& image, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height) const {
    std::string format;
    // A fresh empty format, so the result keeps the source's own format.
    return crop_image(image, x, y, width, height, format);
}

Bytes SkinImageTools::replace_colour(const Bytes& image, std::uint32_t from, std::uint32_t to) const {
    util::pump_if_input_waiting();
    const std::uint32_t from_px = colour_to_bgra(from, 255);
    // kTransparentColour becomes 0, transparent black; any other target is fully opaque.
    const std::uint32_t to_px = to == kTransparentColour ? 0 : colour_to_bgra(to, 255);
    GfxBitmap bitmap;
    if (!load_argb_bitmap(image, bitmap)) return {};
    std::int32_t w = static_cast<std::int32_t>(bitmap.width()), h = static_cast<std::int32_t>(bitmap.height());
    BitmapData data;
    if (!bitmap.lock_bits(Rect{0, 0, w, h}, kReadWrite, PixelFormat32bppARGB, data)) return {};
    for (std::int32_t y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(data.scan0) +
                                                     static_cast<std::ptrdiff_t>(y) * data.stride);
        for (std::int32_t x = 0; x < w; ++x)
            if (row[x] == from_px) row[x] = to_px;
    }
    bitmap.unlock_bits(data);
    // Always PNG, so the pixels made transparent keep their alpha.
    return bitmap.save_to_bytes(ImageFormatPNG);
}

Bytes SkinImageTools::resize(const Bytes& image, std::int32_t width, std::int32_t height) const {
    LayeredCanvas canvas;
    canvas.attach(nullptr);
    canvas.resize(width, height);
    GfxImage source;
    if (source.from_bytes(image)) {
        std::int32_t w = static_cast<std::int32_t>(source.width()), h = static_cast<std::int32_t>(source.height());
        MemoryCanvas piece;
        if (piece.create(w, h)) {
            piece.draw_image_scaled(source, 0, 0, static_cast<float>(w), static_cast<float>(h));
            // Stretches the w x h piece into the whole width x height canvas. If decoding fails,
            // the canvas is returned without the image.
            canvas.draw_dc(piece.hdc(), 0, 0, w, h, 0, 0, width, height, 255, true);
        }
    }
    canvas.update();
    return replace_colour(canvas.to_image_bytes(ImageFormatPNG), 0x000000, kTransparentColour);
}

Bytes SkinImageTools::render_head(const Bytes& skin, std::int32_t n, bool back) const {
    // Anything but a skin's size draws nothing of it.
    Bytes work = picture_fits_bound(skin, kSkinBound) ? replace_colour(skin, 0x000000, 0x010101) : Bytes{};
    LayeredCanvas canvas;
    canvas.attach(nullptr);
    canvas.resize(n, n);
    // Example: n = 100 gives inset 10 and face 80. The face sits inside, and the hat layer covers
    // the full n x n square.
    const std::int32_t inset = static_cast<std::int32_t>(0.1 * n), face = static_cast<std::int32_t>(0.8 * n);
    // Face, then hat layer: the front at (8, 8) and (40, 8), the back at (24, 8) and (56, 8), each
    // 8 x 8 layout pixels.
    const Part parts[] = {
        {back ? Rect{24, 8, 8, 8} : Rect{8, 8, 8, 8}, Rect{inset, inset, face, face}},
        {back ? Rect{56, 8, 8, 8} : Rect{40, 8, 8, 8}, Rect{0, 0, n, n}},
    };
    const SkinShape shape = work.empty() ? SkinShape{} : skin_shape(work);
    if (!work.empty()) {
        draw_part(canvas, work, parts[0], shape.scale);
        // The hat is drawn after the face, so it covers it.
        if (shape.hat) draw_part(canvas, work, parts[1], shape.scale);
    }
    canvas.update();
    return replace_colour(canvas.to_image_bytes(ImageFormatPNG), 0x000000, kTransparentColour);
}

Bytes SkinImageTools::render_head_front(const Bytes& skin, std::int32_t size) const {
    return render_head(skin, size, false);
}
Bytes SkinImageTools::render_head_back(const Bytes& skin, std::int32_t size) const {
    return render_head(skin, size, true);
}

Bytes SkinImageTools::render_body(const Bytes& skin, double scale, bool back) const {
    Bytes work = picture_fits_bound(skin, kSkinBound) ? replace_colour(skin, 0x000000, 0x010101) : Bytes{};
    const SkinShape shape = work.empty() ? SkinShape{} : skin_shape(work);
    LayeredCanvas canvas;
    canvas.attach(nullptr);
    // Each layout pixel of the body is 10 canvas pixels: the 8 x 12 torso becomes 80 x 120, a
    // 4-wide limb 40 wide. The head is 105 pixels wide at (27, 0).
    canvas.resize(157, 333);
    const Rect body{39, 94, 80, 120}, arm_left_side{0, 94, 40, 120}, arm_right_side{119, 94, 40, 120};
    const Rect leg_left_side{40, 214, 40, 120}, leg_right_side{79, 214, 40, 120};
    // A skin of unknown shape draws no parts, so a transparent figure comes back at the requested
    // scale.
    const bool classic = shape.known && shape.legacy, modern = shape.known && !shape.legacy;
    if (classic || modern) {
        std::vector<Part> before_head, after_head;
        if (!back) {
            before_head = {
                {Rect{20, 20, 8, 12}, body},
                {Rect{44, 20, 4, 12}, arm_left_side},
                {modern ? Rect{36, 52, 4, 12} : Rect{44, 20, 4, 12}, arm_right_side, classic},
                {Rect{4, 20, 4, 12}, leg_left_side},
                {modern ? Rect{20, 52, 4, 12} : Rect{4, 20, 4, 12}, leg_right_side, classic},
            };
            // Drawn after the head, over the legs: two further 4 x 10 pieces from rows that only
            // the 64 x 64 layout has.
            if (modern) after_head = {{Rect{4, 37, 4, 10}, leg_left_side}, {Rect{4, 53, 4, 10}, leg_right_side}};
        } else {
            // Seen from behind, the skin's right-side parts land on the canvas's left and the
            // left-side parts on its right.
            before_head = {
                {Rect{32, 20, 8, 12}, body},
                {Rect{52, 20, 4, 12}, arm_right_side},
                {modern ? Rect{44, 52, 4, 12} : Rect{52, 20, 4, 12}, arm_left_side, classic},
                {Rect{12, 20, 4, 12}, leg_right_side},
                {modern ? Rect{28, 52, 4, 12} : Rect{12, 20, 4, 12}, leg_left_side, classic},
            };
            if (modern) after_head = {{Rect{12, 37, 4, 10}, leg_right_side}, {Rect{12, 53, 4, 10}, leg_left_side}};
        }
        for (const Part& p : before_head) draw_part(canvas, work, p, shape.scale);
        // render_head gets the already nudged skin and returns its blank area transparent, so it
        // is overlaid with its own transparency.
        draw_picture(canvas, render_head(work, 105, back), 27, 0);
        for (const Part& p : after_head) draw_part(canvas, work, p, shape.scale);
    }
    canvas.update();
    Bytes composed = canvas.to_image_bytes(ImageFormatPNG);
    // Scales near zero count as 1. A negative scale makes w and h negative, which gives empty
    // bytes.
    if (std::fabs(scale) <= 1e-7) scale = 1;
    // Example: scale 0.5 gives 78 x 166, since the cast truncates 78.5 and 166.5.
    std::int32_t w = static_cast<std::int32_t>(157 * scale), h = static_cast<std::int32_t>(333 * scale);
    if (w < 1 || h < 1) return {};
    return replace_colour(resize(composed, w, h), 0x000000, kTransparentColour);
}

Bytes SkinImageTools::render_body_front(const Bytes& skin, double scale) const {
    return render_body(skin, scale, false);
}
Bytes SkinImageTools::render_body_back(const Bytes& skin, double scale) const {
    return render_body(skin, scale, true);
}

GdipHandle SkinImageTools::load_gdiplus_image(const Bytes& image, bool add_png_signature) const {
    if (image.empty()) return 0;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::size_t extra = add_png_signature ? 8 : 0;
    // The signed copy is built only when asked for, so picture_may_decode checks the exact bytes
    // GDI+ will read.
    const Bytes whole = add_png_signature ? Bytes(reinterpret_cast<const char*>(kSignature), 8) + image : Bytes();
    if (!picture_may_decode(add_png_signature ? whole : image)) {
        gfx_last_status = Gdiplus::InvalidParameter;
        return 0;
    }
    // A movable global block, as CreateStreamOnHGlobal takes; it holds the signature and the
    // image.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, image.size() + extra);
    if (!block) return 0;
    auto* p = static_cast<unsigned char*>(GlobalLock(block));
    if (!p) {
        GlobalFree(block);
        return 0;
    }
    if (extra) std::memcpy(p, kSignature, 8);
    std::memcpy(p + extra, image.data(), image.size());
    GlobalUnlock(block);
    // The stream frees its block when the image lets it go, so releasing
    // the image releases both.
    IStream* stream = nullptr;
    // When the stream was not made, it never took the block, so the block is freed here.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return 0;
    }
    Gdiplus::GpImage* img = nullptr;
    GpStatus s = G::GdipLoadImageFromStream(stream, &img);
    gfx_last_status = s;
    // The loaded image keeps its own reference to the stream. Dropping this one leaves the image
    // as the stream's only holder.
    stream->Release();
    if (s != Gdiplus::Ok) return 0;
    // The decoded size is checked as well as the bytes, before the handle goes out.
    if (!decoded_sides_allowed(handle_of(img))) {
        G::GdipDisposeImage(img);
        gfx_last_status = Gdiplus::InvalidParameter;
        return 0;
    }
    return handle_of(img);
}

void SkinImageTools::release_gdiplus_image(GdipHandle image) const {
    // A zero handle is ignored.
    if (image) G::GdipDisposeImage(as<Gdiplus::GpImage>(image));
}

std::uint32_t SkinImageTools::image_width(GdipHandle image) const {
    UINT w = 0;
    // A failed call gives 0 and leaves its status in gfx_last_status for the caller.
    gfx_last_status = G::GdipGetImageWidth(as<Gdiplus::GpImage>(image), &w);
    return gfx_last_status == Gdiplus::Ok ? w : 0;
}

std::uint32_t SkinImageTools::image_height(GdipHandle image) const {
    UINT h = 0;
    gfx_last_status = G::GdipGetImageHeight(as<Gdiplus::GpImage>(image), &h);
    return gfx_last_status == Gdiplus::Ok ? h : 0;
}

std::uint32_t SkinImageTools::average_colour(const Bytes& image) const {
    // Our own opaque pictures: the same means, without a coder.
    std::vector<std::uint32_t> own;
    std::uint32_t ow = 0, oh = 0;
    if (read_own_picture(image, own, ow, oh)) {
        double b = 0, g = 0, r = 0;
        for (std::uint32_t c : own) {
            b += c & 255;
            g += (c >> 8) & 255;
            r += (c >> 16) & 255;
        }
        double n = static_cast<double>(ow) * oh;
        // Packed as 0x00BBGGRR. Example: means r 10, g 20, b 30 give 0x001E140A.
        return trunc_u(r / n) | (trunc_u(g / n) << 8) | (trunc_u(b / n) << 16);
    }
    GdipHandle img = load_gdiplus_image(image, false);
    if (!img) return 0;
    std::uint32_t w = image_width(img), h = image_height(img);
    HBITMAP made = nullptr;
    // A failed conversion leaves `made` null; the check below then returns 0.
    G::GdipCreateHBITMAPFromBitmap(as<Gdiplus::GpBitmap>(img), &made, 0);
    release_gdiplus_image(img);
    // Deleted however the reading ends (the pixels' room may run short).
    const platform::GdiObject bitmap(made);
    const HBITMAP hbitmap = made;
    if (!hbitmap || w == 0 || h == 0) return 0;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(w);
    // A positive height asks for bottom-up rows. The order does not change a sum over all pixels.
    info.bmiHeader.biHeight = static_cast<LONG>(h);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // 32-bit BI_RGB rows hold B, G, R and an unused byte per pixel with no padding, which fits the
    // stride of 4 in the loop.
    info.bmiHeader.biCompression = BI_RGB;
    // GetDIBits wants the bitmap not selected into any device context.
    const platform::MemoryDc dc;
    const int rows = GetDIBits(dc.get(), hbitmap, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
    // When no row is read, the function returns 0 rather than averaging zeroed pixels.
    if (rows == 0) return 0;
    double b = 0, g = 0, r = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        b += pixels[i];
        g += pixels[i + 1];
        r += pixels[i + 2];
    }
    // Both pixel counts are at least 1 here, so the division is never by zero.
    double n = static_cast<double>(w) * h;
    return trunc_u(r / n) | (trunc_u(g / n) << 8) | (trunc_u(b / n) << 16);
}

}  // namespace imaging
