/*
 * Wraps a GDI memory device context, a 32-bit DIB selected into it and a GDI+ graphics drawing on
 * it (MemoryCanvas), and uses one to paint a layered window (LayeredCanvas). MemoryCanvas::create
 * makes the DC, bitmap and graphics, delete_ releases them, and the blit methods copy from other
 * DCs passed as raw handles, negative sizes standing for the canvas's own. LayeredCanvas::attach
 * marks the window layered and sizes its canvas to the window; drawing goes into that canvas and
 * reaches the screen when update pushes it with the stored alpha, and detach restores the style.
 */
#include "imaging/canvas.h"

#include <cstring>

#include "imaging/detail/gdiplus_flat.h"

namespace imaging {

using namespace detail;

namespace {
// GDI handles are kept as void* and turned back into an HDC here.
HDC dc_of(void* p) { return static_cast<HDC>(p); }
// Little-endian BMP header fields; `b` must already be long enough.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

bool MemoryCanvas::create(std::int32_t width, std::int32_t height) {
    // A memory DC compatible with the screen.
    HDC dc = CreateCompatibleDC(nullptr);
    dc_ = dc;
    width_ = width;
    height_ = height;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // positive: rows bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // With a zero or negative size no bitmap is made, yet the DC and graphics still are. create
    // does not release what an earlier call made, so resize calls delete_ first.
    HBITMAP dib = (width > 0 && height > 0) ? CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                                            : nullptr;
    dib_ = dib;
    // The DC's original bitmap is remembered so delete_ can put it back.
    previous_ = dib ? SelectObject(dc, dib) : nullptr;
    // Text drawn on the canvas leaves the background as it is.
    SetBkMode(dc, TRANSPARENT);
    Gdiplus::GpGraphics* g = nullptr;
    GpStatus s = G::GdipCreateFromHDC(dc, &g);
    gfx_last_status = s;
    canvas_graphics_ = handle_of(g);
    set_native(canvas_graphics_);
    // Success means only that the GDI+ graphics was made.
    return s == Gdiplus::Ok;
}

bool MemoryCanvas::delete_() {
    // A zero handle means create's graphics failed or the canvas was already released; the result
    // is then GfxGraphics::delete_'s.
    if (canvas_graphics_ == 0) {
        // A canvas whose graphics was never made may still hold GDI objects.
        if (dc_) {
            if (previous_) SelectObject(dc_of(dc_), static_cast<HGDIOBJ>(previous_));
            if (dib_) DeleteObject(static_cast<HGDIOBJ>(dib_));
            DeleteDC(dc_of(dc_));
            dc_ = dib_ = previous_ = nullptr;
        }
        return GfxGraphics::delete_();
    }
    // The graphics goes first, while the DC it draws on still exists.
    GpStatus s = G::GdipDeleteGraphics(as<Gdiplus::GpGraphics>(canvas_graphics_));
    gfx_last_status = s;
    // The original bitmap is selected back so the DIB is out of the DC, since GDI does not delete
    // a bitmap still selected into one.
    if (previous_) SelectObject(dc_of(dc_), static_cast<HGDIOBJ>(previous_));
    if (dib_) DeleteObject(static_cast<HGDIOBJ>(dib_));
    DeleteDC(dc_of(dc_));
    dc_ = dib_ = previous_ = nullptr;
    set_native(0);
    canvas_graphics_ = 0;
    width_ = height_ = 0;
    return s == Gdiplus::Ok;
}

bool MemoryCanvas::clear(std::int32_t pen_style) {
    if (!dc_) return true;
    HDC dc = dc_of(dc_);
    // Width 0 gives one-pixel lines; the outline in pen_style and the black fill cover the whole
    // canvas.
    HPEN pen = CreatePen(pen_style, 0, RGB(0, 0, 0));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 0, 0, width_, height_);
    // Old pen and brush are put back before the pen is deleted; the stock brush is never deleted.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    return true;
}

bool MemoryCanvas::bit_blt(void* src, std::int32_t sx, std::int32_t sy, std::int32_t dx, std::int32_t dy,
                           std::int32_t w, std::int32_t h, std::uint32_t rop) {
    // A negative width or height means the canvas's own; `src` is an HDC.
    if (w < 0) w = width_;
    if (h < 0) h = height_;
    return BitBlt(dc_of(dc_), dx, dy, w, h, dc_of(src), sx, sy, rop) != FALSE;
}

bool MemoryCanvas::stretch_blt(void* src, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                               std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh,
                               std::uint32_t rop) {
    if (sw < 0) sw = width_;
    if (sh < 0) sh = height_;
    if (dw < 0) dw = width_;
    if (dh < 0) dh = height_;
    return StretchBlt(dc_of(dc_), dx, dy, dw, dh, dc_of(src), sx, sy, sw, sh, rop) != FALSE;
}

bool MemoryCanvas::alpha_blend(void* src, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                               std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh,
                               std::int32_t alpha, bool per_pixel) {
    if (sw < 0) sw = width_;
    if (sh < 0) sh = height_;
    if (dw < 0) dw = width_;
    if (dh < 0) dh = height_;
    // The constant alpha is cast to a byte, so 0 to 255; with per_pixel the source's own alpha
    // counts too, which GDI expects premultiplied.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), static_cast<BYTE>(per_pixel ? AC_SRC_ALPHA : 0)};
    return AlphaBlend(dc_of(dc_), dx, dy, dw, dh, dc_of(src), sx, sy, sw, sh, blend) != FALSE;
}

bool MemoryCanvas::transparent_blt(void* src, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                                   std::uint32_t transparent, std::int32_t dx, std::int32_t dy, std::int32_t dw,
                                   std::int32_t dh) {
    if (sw < 0) sw = width_;
    if (sh < 0) sh = height_;
    if (dw < 0) dw = width_;
    if (dh < 0) dh = height_;
    // Source pixels of the colour `transparent` (a COLORREF) are not copied.
    return GdiTransparentBlt(dc_of(dc_), dx, dy, dw, dh, dc_of(src), sx, sy, sw, sh, transparent) != FALSE;
}

bool MemoryCanvas::update_layered_window(void* hwnd, std::int32_t x, std::int32_t y, std::int32_t w,
                                         std::int32_t h, std::int32_t alpha, std::int32_t sx, std::int32_t sy) {
    HWND window = static_cast<HWND>(hwnd);
    // The window's DC serves as the destination DC and is released afterwards.
    HDC screen = GetDC(window);
    POINT position{x, y};
    SIZE size{w, h};
    POINT source{sx, sy};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), AC_SRC_ALPHA};
    // The window is moved to x,y and sized w×h, drawn from the canvas at sx,sy; ULW_ALPHA combines
    // each pixel's alpha with the constant one.
    BOOL r = UpdateLayeredWindow(window, screen, &position, &size, dc_of(dc_), &source, 0, &blend, ULW_ALPHA);
    ReleaseDC(window, screen);
    return r != FALSE;
}

Bytes MemoryCanvas::to_bmp_bytes() const {
    // Negative sizes give an empty picture with a valid header.
    std::size_t w = width_ > 0 ? static_cast<std::size_t>(width_) : 0;
    std::size_t h = height_ > 0 ? static_cast<std::size_t>(height_) : 0;
    std::size_t pixels = w * h * 4;
    Bytes out(54 + pixels, '\0');
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<std::uint32_t>(54 + pixels));
    put32(out, 10, 54);
    put32(out, 14, 40);
    put32(out, 18, static_cast<std::uint32_t>(w));
    put32(out, 22, static_cast<std::uint32_t>(h));
    put16(out, 26, 1);
    put16(out, 28, 32);
    put32(out, 34, static_cast<std::uint32_t>(pixels));
    // The DIB section is bottom-up already: its rows are in BMP file order.
    DIBSECTION section{};
    // Without a DIB, or when its bits cannot be found, the pixels stay zero.
    if (dib_ && pixels && GetObjectW(static_cast<HGDIOBJ>(dib_), sizeof section, &section) == sizeof section &&
        section.dsBm.bmBits) {
        // Pending GDI drawing is flushed so the copied bits are current.
        GdiFlush();
        // 32-bit rows need no padding, so w*h*4 is the whole pixel buffer: 3×2 gives 24 bytes and
        // a 78-byte file.
        std::memcpy(out.data() + 54, section.dsBm.bmBits, pixels);
    }
    return out;
}

Bytes MemoryCanvas::to_image_bytes(const std::string& format) const {
    GfxBitmap bitmap;
    // Empty bytes when no GDI+ bitmap can be made from the DIB.
    if (!bitmap.create_from_hbitmap(dib_, nullptr)) return {};
    // An empty format means JPEG.
    return bitmap.save_to_bytes(format.empty() ? ImageFormatJPEG : format);
}

// ---- LayeredCanvas ----

bool LayeredCanvas::attach(void* hwnd) {
    // A second attach before detach is refused; the style saved here is what detach puts back.
    if (attached_) return false;
    attached_ = true;
    hwnd_ = hwnd;
    HWND window = static_cast<HWND>(hwnd);
    saved_style_ = GetWindowLongA(window, GWL_EXSTYLE);
    SetWindowLongA(window, GWL_EXSTYLE, saved_style_ | WS_EX_LAYERED);
    alpha_ = 255;
    std::int32_t w = 0, h = 0, x = 0, y = 0;
    // The canvas covers the whole window rectangle, frame included; when the size cannot be read
    // it is 0×0 and has no bitmap.
    if (!window_size(w, h)) w = h = 0;
    canvas_.create(w, h);
    if (!window_position(x, y)) x = y = 0;
    // The first push shows the canvas fully opaque; attach gives true even if the canvas failed.
    canvas_.update_layered_window(hwnd, x, y, w, h, 255, 0, 0);
    return true;
}

bool LayeredCanvas::detach() {
    if (!attached_) return false;
    // The canvas is released before the original style returns.
    canvas_.delete_();
    SetWindowLongA(static_cast<HWND>(hwnd_), GWL_EXSTYLE, saved_style_);
    saved_style_ = 0;
    attached_ = false;
    hwnd_ = nullptr;
    return true;
}

bool LayeredCanvas::draw_canvas(MemoryCanvas& source, std::int32_t x, std::int32_t y, std::int32_t w,
                                std::int32_t h, std::int32_t alpha) {
    if (!attached_) return false;
    if (w < 0) w = source.width();
    if (h < 0) h = source.height();
    // Constant alpha only; the whole source is stretched into x,y,w,h, sizes defaulting to the
    // source's. AlphaBlend's result is not checked, so true whenever attached.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0};
    AlphaBlend(static_cast<HDC>(canvas_.hdc()), x, y, w, h, static_cast<HDC>(source.hdc()), 0, 0, source.width(),
               source.height(), blend);
    return true;
}

bool LayeredCanvas::draw_dc(void* src, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                            std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh, std::int32_t alpha,
                            bool per_pixel) {
    if (!attached_) return false;
    // Negative sizes take the layered canvas's own.
    return canvas_.alpha_blend(src, sx, sy, sw, sh, dx, dy, dw, dh, alpha, per_pixel);
}

bool LayeredCanvas::update() {
    if (!attached_) return false;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    // Results are not checked; a failed query leaves zeros. Position and size are read afresh each
    // time, alpha_ is what set_alpha stored.
    window_position(x, y);
    window_size(w, h);
    canvas_.update_layered_window(hwnd_, x, y, w, h, alpha_, 0, 0);
    return true;
}

bool LayeredCanvas::resize(std::int32_t width, std::int32_t height) {
    if (!attached_) return false;
    // A new canvas: the earlier drawing is gone, and the window shows it only at the next update.
    canvas_.delete_();
    canvas_.create(width, height);
    return true;
}

bool LayeredCanvas::set_alpha(std::int32_t alpha) {
    if (!attached_) return false;
    // Takes effect at the next update.
    alpha_ = alpha;
    return true;
}

bool LayeredCanvas::window_size(std::int32_t& width, std::int32_t& height) const {
    if (!attached_) return false;
    RECT r{};
    // The window rectangle, frame included.
    if (!GetWindowRect(static_cast<HWND>(hwnd_), &r)) return false;
    width = r.right - r.left;
    height = r.bottom - r.top;
    return true;
}

bool LayeredCanvas::client_size(std::int32_t& width, std::int32_t& height) const {
    if (!attached_) return false;
    RECT r{};
    if (!GetClientRect(static_cast<HWND>(hwnd_), &r)) return false;
    // The client rectangle starts at 0,0, so its right and bottom are the size.
    width = r.right;
    height = r.bottom;
    return true;
}

bool LayeredCanvas::window_position(std::int32_t& x, std::int32_t& y) const {
    if (!attached_) return false;
    RECT r{};
    if (!GetWindowRect(static_cast<HWND>(hwnd_), &r)) return false;
    x = r.left;
    y = r.top;
    return true;
}

bool LayeredCanvas::clear() {
    if (!attached_) return false;
    // MemoryCanvas::clear with its default pen style.
    canvas_.clear();
    return true;
}

Bytes LayeredCanvas::to_image_bytes(const std::string& format) const {
    // Empty bytes when not attached.
    if (!attached_) return {};
    return canvas_.to_image_bytes(format);
}

}  // namespace imaging
