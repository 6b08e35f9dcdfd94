/*
 * Implements the Gfx wrappers for images, bitmaps, graphics and image attributes over the flat
 * GDI+ API, each method being a short call on the handle its object holds. Every status goes
 * through ok, which stores it in the thread-local gfx_last_status, so a caller can read why the
 * last call on its thread failed. Loading paths run the picture checks before GDI+ sees a file or
 * bytes, then pass through decoded, which disposes images that fail decoded_sides_allowed. Images
 * loaded from bytes keep their stream in load_stream_ until dispose, which frees the image first.
 */
#include "imaging/gfx.h"

#include "imaging/detail/gdiplus_flat.h"
#include "imaging/gdiplus_object.h"
#include "imaging/picture_check.h"
#include "platform/text.h"

namespace imaging {

using namespace detail;
using Gdiplus::GpBitmap;
using Gdiplus::GpGraphics;
using Gdiplus::GpImage;

// Kept per thread, so calls on other threads never overwrite it; 0 equals Gdiplus::Ok.
thread_local int gfx_last_status = 0;

namespace {
// Records every status, success included, before comparing it with Ok.
bool ok(GpStatus s) {
    gfx_last_status = s;
    return s == Gdiplus::Ok;
}
// Reads any wrapper's native handle as a pointer to the GDI+ type T.
template <class T>
T* h(const GfxObject& o) {
    return as<T>(o.get_native());
}
// Reads the UTF-16 bytes as wide text; GDI+ reads it up to a zero wide character.
const wchar_t* wide_of(const Bytes& utf16) { return reinterpret_cast<const wchar_t*>(utf16.c_str()); }
// An empty vector yields nullptr, which the drawing callers pass with a count of 0.
Gdiplus::PointF* pts(std::vector<PointF>& v) {
    return v.empty() ? nullptr : reinterpret_cast<Gdiplus::PointF*>(v.data());
}
}  // namespace

// The helpers write their status into gfx_last_status directly instead of through ok.
int gfx_list_image_encoders(std::vector<ImageEncoderRecord>& out) {
    return detail::list_image_encoders(out, gfx_last_status);
}
std::string gfx_encoder_clsid_for_format(const std::string& format) {
    return detail::encoder_clsid_for_format(format, gfx_last_status);
}

// ---- images ----

#define IM_ (as<GpImage>(image_))
// A failed status returns false unchanged. A successful decode that fails decoded_sides_allowed is
// disposed and its status replaced by InvalidParameter, so the call fails and the object holds no
// image.
bool GfxImageBase::decoded(int s) {
    if (!ok(static_cast<GpStatus>(s))) return false;
    if (decoded_sides_allowed(image_)) return true;
    dispose();
    return ok(Gdiplus::InvalidParameter);
}

// Returns false without touching gfx_last_status when no image is held.
bool GfxImageBase::dispose() {
    if (image_ == 0) return false;
    // The image first: it may read its stream until it is gone.
    bool r = ok(G::GdipDisposeImage(IM_));
    load_stream_.release();
    set_native(0);
    return r;
}

// A refused path sets InvalidParameter and returns before GDI+ opens the file, leaving the held
// image as it was.
bool GfxImageBase::load_from_file_w(const Bytes& path, bool use_icm) {
    if (!picture_file_may_decode(wide_of(path))) return ok(Gdiplus::InvalidParameter);
    GpImage* img = IM_;
    GpStatus s = use_icm ? G::GdipLoadImageFromFileICM(wide_of(path), &img)
                         : G::GdipLoadImageFromFile(wide_of(path), &img);
    set_native(handle_of(img));
    return decoded(s);
}

std::string GfxImageBase::raw_format_text() { return image_raw_format(image_, gfx_last_status); }

// target receives the copy only on success.
bool GfxImageBase::clone(GfxObject& target) {
    GpImage* c = nullptr;
    bool r = ok(G::GdipCloneImage(IM_, &c));
    if (r) target.set_native(handle_of(c));
    return r;
}

bool GfxImageBase::rotate_flip(std::int32_t type) {
    return ok(G::GdipImageRotateFlip(IM_, static_cast<Gdiplus::RotateFlipType>(type)));
}

// 0 on failure.
std::int32_t GfxImageBase::pixel_format() {
    Gdiplus::PixelFormat f = 0;
    return ok(G::GdipGetImagePixelFormat(IM_, &f)) ? f : 0;
}

// Encoding is delegated; its status lands in gfx_last_status.
Bytes GfxImageBase::save_to_bytes(const std::string& format, const EncoderParameterList* parameters) {
    return save_image_to_bytes(image_, format, parameters, gfx_last_status);
}

// 0 on failure; height follows the same rule.
std::uint32_t GfxImageBase::width() {
    UINT w = 0;
    return ok(G::GdipGetImageWidth(IM_, &w)) ? w : 0;
}

std::uint32_t GfxImageBase::height() {
    UINT hh = 0;
    return ok(G::GdipGetImageHeight(IM_, &hh)) ? hh : 0;
}

// The path is converted to UTF-16 bytes once, and both the check and the load use that same
// buffer.
bool GfxBitmap::from_file(const std::string& path, bool use_icm) {
    Bytes name = text_to_utf16_bytes(path);
    if (!picture_file_may_decode(wide_of(name))) return ok(Gdiplus::InvalidParameter);
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus s = use_icm ? G::GdipCreateBitmapFromFileICM(wide_of(name), &b)
                         : G::GdipCreateBitmapFromFile(wide_of(name), &b);
    set_native(handle_of(b));
    return decoded(s);
}

// When load_stream_ yields no stream, the status is OutOfMemory and b still holds the current
// bitmap handle, which set_native stores back before decoded reports the failure.
bool GfxBitmap::from_bytes(const Bytes& bytes, bool use_icm) {
    // Refused before the decoder sees it; what the object held stays.
    if (!picture_may_decode(bytes)) return ok(Gdiplus::InvalidParameter);
    IStream* s = load_stream_.from_bytes(bytes);
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus r = Gdiplus::OutOfMemory;
    if (s) r = use_icm ? G::GdipCreateBitmapFromStreamICM(s, &b) : G::GdipCreateBitmapFromStream(s, &b);
    set_native(handle_of(b));
    return decoded(r);
}

// Stride 0 and a null scan0 let GDI+ allocate and own the pixel memory; sizes that
// picture_size_allowed rejects fail with InvalidParameter first.
bool GfxBitmap::create_from_scan0(std::int32_t width, std::int32_t height, std::int32_t pixel_format) {
    if (!picture_size_allowed(width, height)) return ok(Gdiplus::InvalidParameter);
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus s = G::GdipCreateBitmapFromScan0(width, height, 0, pixel_format, nullptr, &b);
    set_native(handle_of(b));
    return ok(s);
}

// Same size check as create_from_scan0; the new bitmap takes its resolution from the graphics
// object.
bool GfxBitmap::create_from_graphics(std::int32_t width, std::int32_t height, const GfxObject& graphics) {
    if (!picture_size_allowed(width, height)) return ok(Gdiplus::InvalidParameter);
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus s = G::GdipCreateBitmapFromGraphics(width, height, h<GpGraphics>(graphics), &b);
    set_native(handle_of(b));
    return ok(s);
}

// info is read as a BITMAPINFO and pixels as the bits it describes.
bool GfxBitmap::create_from_gdi_dib(const void* info, void* pixels) {
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus s = G::GdipCreateBitmapFromGdiDib(static_cast<const BITMAPINFO*>(info), pixels, &b);
    set_native(handle_of(b));
    return ok(s);
}

bool GfxBitmap::create_from_hbitmap(void* hbitmap, void* hpalette) {
    GpBitmap* b = as<GpBitmap>(bitmap_);
    GpStatus s = G::GdipCreateBitmapFromHBITMAP(static_cast<HBITMAP>(hbitmap), static_cast<HPALETTE>(hpalette), &b);
    set_native(handle_of(b));
    return ok(s);
}

// The area is copied into an SDK rectangle, and data is handed over in place to receive stride and
// scan0. Each successful lock must be followed by unlock_bits with the same data before the bitmap
// is used again.
bool GfxBitmap::lock_bits(const Rect& area, std::uint32_t flags, std::int32_t pixel_format, BitmapData& data) {
    Gdiplus::Rect r(area.x, area.y, area.width, area.height);
    return ok(G::GdipBitmapLockBits(as<GpBitmap>(bitmap_), &r, flags, pixel_format, sdk(&data)));
}

bool GfxBitmap::unlock_bits(BitmapData& data) { return ok(G::GdipBitmapUnlockBits(as<GpBitmap>(bitmap_), sdk(&data))); }

bool GfxImage::from_file(const std::string& path, bool use_icm) {
    return load_from_file_w(text_to_utf16_bytes(path), use_icm);
}

// Same checks and stream handling as GfxBitmap::from_bytes, but it loads a general image instead
// of a bitmap.
bool GfxImage::from_bytes(const Bytes& bytes, bool use_icm) {
    if (!picture_may_decode(bytes)) return ok(Gdiplus::InvalidParameter);
    IStream* s = load_stream_.from_bytes(bytes);
    GpImage* img = IM_;
    GpStatus r = Gdiplus::OutOfMemory;
    if (s) r = use_icm ? G::GdipLoadImageFromStreamICM(s, &img) : G::GdipLoadImageFromStream(s, &img);
    set_native(handle_of(img));
    return decoded(r);
}

// ---- graphics ----

#define GG_ (as<GpGraphics>(graphics_))
// Returns false when no graphics is held; the handle is cleared whatever the delete status.
bool GfxGraphics::delete_() {
    if (graphics_ == 0) return false;
    bool r = ok(G::GdipDeleteGraphics(GG_));
    set_native(0);
    return r;
}
// The status does not pass through ok, so gfx_last_status keeps the value from the previous call.
void GfxGraphics::flush(std::int32_t intention) {
    G::GdipFlush(GG_, static_cast<Gdiplus::FlushIntention>(intention));
}
bool GfxGraphics::create_from_hwnd(void* hwnd, bool use_icm) {
    GpGraphics* g = GG_;
    GpStatus s = use_icm ? G::GdipCreateFromHWNDICM(static_cast<HWND>(hwnd), &g)
                         : G::GdipCreateFromHWND(static_cast<HWND>(hwnd), &g);
    set_native(handle_of(g));
    return ok(s);
}
// A non-null device selects the form that also takes a device handle.
bool GfxGraphics::create_from_hdc(void* hdc, void* device) {
    GpGraphics* g = GG_;
    GpStatus s = device ? G::GdipCreateFromHDC2(static_cast<HDC>(hdc), static_cast<HANDLE>(device), &g)
                        : G::GdipCreateFromHDC(static_cast<HDC>(hdc), &g);
    set_native(handle_of(g));
    return ok(s);
}
bool GfxGraphics::create_from_image(const GfxObject& image) {
    GpGraphics* g = GG_;
    GpStatus s = G::GdipGetImageGraphicsContext(h<GpImage>(image), &g);
    set_native(handle_of(g));
    return ok(s);
}
// While the DC is out, GDI+ refuses other calls on this graphics, so release_dc must come first.
void* GfxGraphics::get_dc() {
    HDC dc = nullptr;
    return ok(G::GdipGetDC(GG_, &dc)) ? dc : nullptr;
}
bool GfxGraphics::release_dc(void* hdc) { return ok(G::GdipReleaseDC(GG_, static_cast<HDC>(hdc))); }
bool GfxGraphics::set_smoothing_mode(std::int32_t m) {
    return ok(G::GdipSetSmoothingMode(GG_, static_cast<Gdiplus::SmoothingMode>(m)));
}
bool GfxGraphics::set_interpolation_mode(std::int32_t m) {
    return ok(G::GdipSetInterpolationMode(GG_, static_cast<Gdiplus::InterpolationMode>(m)));
}
bool GfxGraphics::set_compositing_quality(std::int32_t q) {
    return ok(G::GdipSetCompositingQuality(GG_, static_cast<Gdiplus::CompositingQuality>(q)));
}
// 0 on failure, which equals SmoothingModeDefault.
std::int32_t GfxGraphics::get_smoothing_mode() {
    Gdiplus::SmoothingMode m = Gdiplus::SmoothingModeDefault;
    return ok(G::GdipGetSmoothingMode(GG_, &m)) ? m : 0;
}
// A null attributes pointer passes none; the abort callback and its data are always null.
bool GfxGraphics::draw_image_rect_rect(const GfxObject& image, float x, float y, float w, float hh, float sx,
                                       float sy, float sw, float sh, std::int32_t unit, const GfxObject* attributes) {
    return ok(G::GdipDrawImageRectRect(GG_, h<GpImage>(image), x, y, w, hh, sx, sy, sw, sh,
                                       static_cast<Gdiplus::Unit>(unit),
                                       attributes ? h<Gdiplus::GpImageAttributes>(*attributes) : nullptr, nullptr,
                                       nullptr));
}
bool GfxGraphics::set_pixel_offset_mode(std::int32_t m) {
    return ok(G::GdipSetPixelOffsetMode(GG_, static_cast<Gdiplus::PixelOffsetMode>(m)));
}
bool GfxGraphics::draw_line(const GfxObject& pen, float x1, float y1, float x2, float y2) {
    return ok(G::GdipDrawLine(GG_, h<Gdiplus::GpPen>(pen), x1, y1, x2, y2));
}
// p is taken by non-const reference only so that pts can take its data pointer; the other
// point-list methods do the same.
bool GfxGraphics::draw_lines(const GfxObject& pen, std::vector<PointF>& p) {
    return ok(G::GdipDrawLines(GG_, h<Gdiplus::GpPen>(pen), pts(p), static_cast<INT>(p.size())));
}
bool GfxGraphics::draw_ellipse(const GfxObject& pen, float x, float y, float w, float hh) {
    return ok(G::GdipDrawEllipse(GG_, h<Gdiplus::GpPen>(pen), x, y, w, hh));
}
bool GfxGraphics::draw_polygon(const GfxObject& pen, std::vector<PointF>& p) {
    return ok(G::GdipDrawPolygon(GG_, h<Gdiplus::GpPen>(pen), pts(p), static_cast<INT>(p.size())));
}
bool GfxGraphics::draw_path(const GfxObject& pen, const GfxObject& path) {
    return ok(G::GdipDrawPath(GG_, h<Gdiplus::GpPen>(pen), h<Gdiplus::GpPath>(path)));
}
bool GfxGraphics::clear(std::uint32_t argb) { return ok(G::GdipGraphicsClear(GG_, argb)); }
bool GfxGraphics::fill_polygon(const GfxObject& brush, std::vector<PointF>& p, std::int32_t mode) {
    return ok(G::GdipFillPolygon(GG_, h<Gdiplus::GpBrush>(brush), pts(p), static_cast<INT>(p.size()),
                                 static_cast<Gdiplus::FillMode>(mode)));
}
bool GfxGraphics::fill_path(const GfxObject& brush, const GfxObject& path) {
    return ok(G::GdipFillPath(GG_, h<Gdiplus::GpBrush>(brush), h<Gdiplus::GpPath>(path)));
}
bool GfxGraphics::draw_image(const GfxObject& image, float x, float y) {
    return ok(G::GdipDrawImage(GG_, h<GpImage>(image), x, y));
}
bool GfxGraphics::fill_ellipse(const GfxObject& brush, float x, float y, float w, float hh) {
    return ok(G::GdipFillEllipse(GG_, h<Gdiplus::GpBrush>(brush), x, y, w, hh));
}
// The source rectangle is the whole image. Its width and height are read first, their statuses are
// not kept, and they stay 0 if those reads fail. A 640x480 image drawn with w 320 and hh 240 comes
// out at half size.
bool GfxGraphics::draw_image_scaled(const GfxObject& image, float x, float y, float w, float hh, std::int32_t unit) {
    UINT iw = 0, ih = 0;
    G::GdipGetImageWidth(h<GpImage>(image), &iw);
    G::GdipGetImageHeight(h<GpImage>(image), &ih);
    return ok(G::GdipDrawImageRectRect(GG_, h<GpImage>(image), x, y, w, hh, 0, 0, static_cast<float>(iw),
                                       static_cast<float>(ih), static_cast<Gdiplus::Unit>(unit), nullptr, nullptr,
                                       nullptr));
}

// ---- image attributes ----

#define IA_ (as<Gdiplus::GpImageAttributes>(attributes_))
#define CAT(t) static_cast<Gdiplus::ColorAdjustType>(t)
// The native handle is cleared whatever the dispose status.
bool GfxImageAttributes::dispose() {
    bool r = ok(G::GdipDisposeImageAttributes(IA_));
    set_native(0);
    return r;
}
bool GfxImageAttributes::create() {
    Gdiplus::GpImageAttributes* a = IA_;
    GpStatus s = G::GdipCreateImageAttributes(&a);
    set_native(handle_of(a));
    return ok(s);
}
bool GfxImageAttributes::clone(GfxObject& target) {
    Gdiplus::GpImageAttributes* c = nullptr;
    bool r = ok(G::GdipCloneImageAttributes(IA_, &c));
    if (r) target.set_native(handle_of(c));
    return r;
}
bool GfxImageAttributes::set_to_identity(std::int32_t t) {
    return ok(G::GdipSetImageAttributesToIdentity(IA_, CAT(t)));
}
bool GfxImageAttributes::reset(std::int32_t t) { return ok(G::GdipResetImageAttributes(IA_, CAT(t))); }
// Each set_ method passes TRUE to enable the adjustment for colour-adjust type t; its clear_
// partner passes FALSE with placeholder values.
bool GfxImageAttributes::set_threshold(float v, std::int32_t t) {
    return ok(G::GdipSetImageAttributesThreshold(IA_, CAT(t), TRUE, v));
}
bool GfxImageAttributes::clear_threshold(std::int32_t t) {
    return ok(G::GdipSetImageAttributesThreshold(IA_, CAT(t), FALSE, 0));
}
bool GfxImageAttributes::set_no_op(std::int32_t t) { return ok(G::GdipSetImageAttributesNoOp(IA_, CAT(t), TRUE)); }
bool GfxImageAttributes::clear_no_op(std::int32_t t) {
    return ok(G::GdipSetImageAttributesNoOp(IA_, CAT(t), FALSE));
}
bool GfxImageAttributes::set_gamma(float g, std::int32_t t) {
    return ok(G::GdipSetImageAttributesGamma(IA_, CAT(t), TRUE, g));
}
bool GfxImageAttributes::clear_gamma(std::int32_t t) {
    return ok(G::GdipSetImageAttributesGamma(IA_, CAT(t), FALSE, 0));
}
bool GfxImageAttributes::set_color_keys(std::uint32_t low, std::uint32_t high, std::int32_t t) {
    return ok(G::GdipSetImageAttributesColorKeys(IA_, CAT(t), TRUE, low, high));
}
bool GfxImageAttributes::clear_color_keys(std::int32_t t) {
    return ok(G::GdipSetImageAttributesColorKeys(IA_, CAT(t), FALSE, 0, 0));
}
bool GfxImageAttributes::set_output_channel(std::int32_t flags, std::int32_t t) {
    return ok(G::GdipSetImageAttributesOutputChannel(IA_, CAT(t), TRUE, static_cast<Gdiplus::ColorChannelFlags>(flags)));
}
bool GfxImageAttributes::clear_output_channel(std::int32_t t) {
    // The disabling call still needs a flag argument, which ColorChannelFlagsC fills.
    return ok(G::GdipSetImageAttributesOutputChannel(IA_, CAT(t), FALSE, Gdiplus::ColorChannelFlagsC));
}
bool GfxImageAttributes::set_output_channel_color_profile(const std::string& file_name, std::int32_t t) {
    Bytes name = text_to_utf16_bytes(file_name);
    return ok(G::GdipSetImageAttributesOutputChannelColorProfile(IA_, CAT(t), TRUE, wide_of(name)));
}
bool GfxImageAttributes::clear_output_channel_color_profile(std::int32_t t) {
    // An empty wide string fills the profile argument of the disabling call.
    return ok(G::GdipSetImageAttributesOutputChannelColorProfile(IA_, CAT(t), FALSE, L""));
}
// Each pair maps its first ARGB colour to its second; an empty list passes a count of 0 with
// nullptr.
bool GfxImageAttributes::set_remap_table(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs,
                                         std::int32_t t) {
    std::vector<Gdiplus::ColorMap> map(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        map[i].oldColor = Gdiplus::Color(pairs[i].first);
        map[i].newColor = Gdiplus::Color(pairs[i].second);
    }
    return ok(G::GdipSetImageAttributesRemapTable(IA_, CAT(t), TRUE, static_cast<UINT>(map.size()),
                                                  map.empty() ? nullptr : map.data()));
}
bool GfxImageAttributes::clear_remap_table(std::int32_t t) {
    return ok(G::GdipSetImageAttributesRemapTable(IA_, CAT(t), FALSE, 0, nullptr));
}
// FALSE is the clamp argument, and argb is the colour used outside the image.
bool GfxImageAttributes::set_wrap_mode(std::int32_t wrap, std::uint32_t argb) {
    return ok(G::GdipSetImageAttributesWrapMode(IA_, static_cast<Gdiplus::WrapMode>(wrap), argb, FALSE));
}
// Builds a ColorPalette-shaped block of flags, count, then entries, with at least one entry slot.
// For example, count 4 with 2 entries gives n 2, a block of 4 words and a count field of 2. On
// success flags and the first n entries are copied back; palette.count is left unchanged.
bool GfxImageAttributes::get_adjusted_palette(ImagePalette& palette, std::int32_t t) {
    std::size_t n = std::min<std::size_t>(palette.count, palette.entries.size());
    std::vector<std::uint32_t> block(2 + std::max<std::size_t>(n, 1), 0);
    block[0] = palette.flags;
    block[1] = static_cast<std::uint32_t>(n);
    for (std::size_t i = 0; i < n; ++i) block[2 + i] = palette.entries[i];
    bool r = ok(G::GdipGetImageAttributesAdjustedPalette(IA_, reinterpret_cast<Gdiplus::ColorPalette*>(block.data()),
                                                        CAT(t)));
    if (r) {
        palette.flags = block[0];
        for (std::size_t i = 0; i < n; ++i) palette.entries[i] = block[2 + i];
    }
    return r;
}
// The 25 values are read row by row, five per row, so matrix[7] lands in row 1, column 2. With
// grey null, no grey matrix reaches GDI+ and g stays zeroed.
bool GfxImageAttributes::set_color_matrix(const float matrix[25], const float* grey, std::int32_t flags,
                                          std::int32_t t) {
    Gdiplus::ColorMatrix m, g;
    for (int i = 0; i < 25; ++i) {
        m.m[i / 5][i % 5] = matrix[i];
        g.m[i / 5][i % 5] = grey ? grey[i] : 0;
    }
    return ok(G::GdipSetImageAttributesColorMatrix(IA_, CAT(t), TRUE, &m, grey ? &g : nullptr,
                                                   static_cast<Gdiplus::ColorMatrixFlags>(flags)));
}
// Disabling passes no matrices and the default flags.
bool GfxImageAttributes::clear_color_matrix(std::int32_t t) {
    return ok(G::GdipSetImageAttributesColorMatrix(IA_, CAT(t), FALSE, nullptr, nullptr,
                                                   Gdiplus::ColorMatrixFlagsDefault));
}

}  // namespace imaging
