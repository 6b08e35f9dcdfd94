// Off-screen 32-bit drawing surfaces of wrapper family B.
//
// MemoryCanvas: a GfxGraphics drawing into a 32-bit DIB section selected
// into a memory device context, so GDI and GDI+ both draw on it; it adds
// the GDI block transfers, the layered-window update and the export to BMP
// or encoded bytes. LayeredCanvas: one MemoryCanvas tied to a window made
// layered (window 0 for a canvas that is never shown).
#pragma once

#include <cstdint>
#include <string>

#include "imaging/gfx.h"

namespace imaging {

class MemoryCanvas : public GfxGraphics {
public:
    ~MemoryCanvas() override { MemoryCanvas::delete_(); }

    // Builds the canvas; true when GDI+ made the graphics. A canvas made
    // before is not released (delete_ it first).
    bool create(std::int32_t width, std::int32_t height);
    // Releases what create made; false when there is no canvas graphics.
    bool delete_() override;
    // GDI Rectangle over the canvas with a black pen of this style and the
    // stock black brush: the canvas becomes black. Always true.
    bool clear(std::int32_t pen_style = 0);
    // Negative sizes stand for "the canvas size" (the defaults).
    bool bit_blt(void* source_dc, std::int32_t sx = 0, std::int32_t sy = 0, std::int32_t dx = 0, std::int32_t dy = 0,
                 std::int32_t w = -1, std::int32_t h = -1, std::uint32_t rop = 0xCC0020);
    bool stretch_blt(void* source_dc, std::int32_t sx = 0, std::int32_t sy = 0, std::int32_t sw = -1,
                     std::int32_t sh = -1, std::int32_t dx = 0, std::int32_t dy = 0, std::int32_t dw = -1,
                     std::int32_t dh = -1, std::uint32_t rop = 0xCC0020);
    bool alpha_blend(void* source_dc, std::int32_t sx = 0, std::int32_t sy = 0, std::int32_t sw = -1,
                     std::int32_t sh = -1, std::int32_t dx = 0, std::int32_t dy = 0, std::int32_t dw = -1,
                     std::int32_t dh = -1, std::int32_t alpha = 255, bool per_pixel_alpha = false);
    bool transparent_blt(void* source_dc, std::int32_t sx = 0, std::int32_t sy = 0, std::int32_t sw = -1,
                         std::int32_t sh = -1, std::uint32_t transparent = 0, std::int32_t dx = 0,
                         std::int32_t dy = 0, std::int32_t dw = -1, std::int32_t dh = -1);
    bool update_layered_window(void* hwnd, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                               std::int32_t alpha = 255, std::int32_t sx = 0, std::int32_t sy = 0);
    void* hdc() const { return dc_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    // The canvas as an upright 32-bit BMP file.
    Bytes to_bmp_bytes() const;
    void* hbitmap() const { return dib_; }
    // Encoded by GDI+ from the DIB section (without its alpha bytes); an
    // empty format means JPEG.
    Bytes to_image_bytes(const std::string& format = {}) const;

private:
    void* dc_ = nullptr;
    void* dib_ = nullptr;
    void* previous_ = nullptr;
    GdipHandle canvas_graphics_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

class LayeredCanvas {
public:
    LayeredCanvas() = default;
    LayeredCanvas(const LayeredCanvas&) = delete;
    LayeredCanvas& operator=(const LayeredCanvas&) = delete;

    // False when already attached.
    bool attach(void* hwnd);
    bool detach();
    bool draw_canvas(MemoryCanvas& source, std::int32_t x = 0, std::int32_t y = 0, std::int32_t w = -1,
                     std::int32_t h = -1, std::int32_t alpha = 255);
    bool draw_dc(void* source_dc, std::int32_t sx = 0, std::int32_t sy = 0, std::int32_t sw = -1,
                 std::int32_t sh = -1, std::int32_t dx = 0, std::int32_t dy = 0, std::int32_t dw = -1,
                 std::int32_t dh = -1, std::int32_t alpha = 255, bool per_pixel_alpha = false);
    bool update();
    bool resize(std::int32_t width, std::int32_t height);
    void* hdc() const { return canvas_.hdc(); }
    bool set_alpha(std::int32_t alpha);
    std::int32_t alpha() const { return attached_ ? alpha_ : -1; }
    bool window_size(std::int32_t& width, std::int32_t& height) const;
    bool client_size(std::int32_t& width, std::int32_t& height) const;
    bool window_position(std::int32_t& x, std::int32_t& y) const;
    void* hwnd() const { return hwnd_; }
    bool clear();
    Bytes to_image_bytes(const std::string& format) const;

    MemoryCanvas& canvas() { return canvas_; }

private:
    std::int32_t saved_style_ = 0;
    bool attached_ = false;
    MemoryCanvas canvas_;
    void* hwnd_ = nullptr;
    std::int32_t alpha_ = 0;
};

}  // namespace imaging
