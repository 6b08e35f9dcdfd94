// GDI+ wrapper family B: the smaller family the skin tools and the canvases
// draw and convert with. Same conventions as family A (gdiplus_object.h),
// with its own status: every operation stores GDI+'s status in
// gfx_last_status and decides its result from the status its own call
// returned. No object passes between the two families.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/gdiplus_types.h"
#include "imaging/memory_stream.h"

namespace imaging {

extern thread_local int gfx_last_status;

class GfxObject {
public:
    GfxObject() = default;
    virtual ~GfxObject() = default;
    GfxObject(const GfxObject&) = delete;
    GfxObject& operator=(const GfxObject&) = delete;

    GdipHandle get_native() const { return native_; }
    void set_native(GdipHandle h) {
        native_ = h;
        on_native_set(h);
    }
    virtual void on_native_set(GdipHandle) {}

protected:
    GdipHandle native_ = 0;
};

class GfxImageBase : public GfxObject {
public:
    void on_native_set(GdipHandle h) override {
        image_ = h;
        on_image_set(h);
    }
    virtual void on_image_set(GdipHandle) {}

    // When an image is held: the load stream's release, GdipDisposeImage,
    // set_native(0). False when there was nothing to dispose.
    virtual bool dispose();
    virtual bool from_file(const std::string& path, bool use_icm = false) = 0;
    bool load_from_file_w(const Bytes& utf16_path, bool use_icm = false);
    virtual bool from_bytes(const Bytes& bytes, bool use_icm = false) = 0;
    std::string raw_format_text();
    bool clone(GfxObject& target);
    bool rotate_flip(std::int32_t type);
    std::int32_t pixel_format();
    // Encoded in `format` (the image's own raw format when empty); empty
    // when no encoder has the format or GDI+ wrote nothing.
    Bytes save_to_bytes(const std::string& format = {}, const EncoderParameterList* parameters = nullptr);
    std::uint32_t width();
    std::uint32_t height();

protected:
    // A decode's end: the status, then the decoded sides checked; an image
    // of sides beyond the bound is let go again.
    bool decoded(int status);
    GdipHandle image_ = 0;
    GfxMemoryStream load_stream_;
};

class GfxBitmap : public GfxImageBase {
public:
    ~GfxBitmap() override { dispose(); }
    void on_image_set(GdipHandle h) override { bitmap_ = h; }

    bool from_file(const std::string& path, bool use_icm = false) override;
    bool from_bytes(const Bytes& bytes, bool use_icm = false) override;
    // A cleared bitmap GDI+ allocates itself.
    bool create_from_scan0(std::int32_t width, std::int32_t height, std::int32_t pixel_format = PixelFormat32bppARGB);
    bool create_from_graphics(std::int32_t width, std::int32_t height, const GfxObject& graphics);
    bool create_from_gdi_dib(const void* bitmap_info, void* pixels);
    bool create_from_hbitmap(void* hbitmap, void* hpalette = nullptr);
    bool lock_bits(const Rect& area, std::uint32_t flags, std::int32_t pixel_format, BitmapData& data);
    bool unlock_bits(BitmapData& data);

    GdipHandle bitmap() const { return bitmap_; }

private:
    GdipHandle bitmap_ = 0;
};

class GfxImage : public GfxImageBase {
public:
    ~GfxImage() override { dispose(); }
    bool from_file(const std::string& path, bool use_icm = false) override;
    bool from_bytes(const Bytes& bytes, bool use_icm = false) override;
};

class GfxGraphics : public GfxObject {
public:
    ~GfxGraphics() override { GfxGraphics::delete_(); }
    void on_native_set(GdipHandle h) override {
        graphics_ = h;
        on_graphics_set(h);
    }
    virtual void on_graphics_set(GdipHandle) {}

    // GdipDeleteGraphics, then set_native(0); false without a graphics.
    virtual bool delete_();
    void flush(std::int32_t intention = 0);
    bool create_from_hwnd(void* hwnd, bool use_icm = false);
    bool create_from_hdc(void* hdc, void* device = nullptr);
    bool create_from_image(const GfxObject& image);
    void* get_dc();
    bool release_dc(void* hdc);
    bool set_smoothing_mode(std::int32_t mode);
    bool set_interpolation_mode(std::int32_t mode);
    bool set_compositing_quality(std::int32_t quality);
    std::int32_t get_smoothing_mode();
    // attributes: null (handle 0) draws without attributes.
    bool draw_image_rect_rect(const GfxObject& image, float x, float y, float w, float h, float sx, float sy, float sw,
                              float sh, std::int32_t unit = 2, const GfxObject* attributes = nullptr);
    bool set_pixel_offset_mode(std::int32_t mode);
    bool draw_line(const GfxObject& pen, float x1, float y1, float x2, float y2);
    bool draw_lines(const GfxObject& pen, std::vector<PointF>& points);
    bool draw_ellipse(const GfxObject& pen, float x, float y, float w, float h);
    bool draw_polygon(const GfxObject& pen, std::vector<PointF>& points);
    bool draw_path(const GfxObject& pen, const GfxObject& path);
    bool clear(std::uint32_t argb = 0);
    bool fill_polygon(const GfxObject& brush, std::vector<PointF>& points, std::int32_t fill_mode = 0);
    bool fill_path(const GfxObject& brush, const GfxObject& path);
    bool draw_image(const GfxObject& image, float x, float y);
    bool fill_ellipse(const GfxObject& brush, float x, float y, float w, float h);
    // The whole image into the rectangle, without attributes.
    bool draw_image_scaled(const GfxObject& image, float x, float y, float w, float h, std::int32_t unit = 2);

    GdipHandle graphics() const { return graphics_; }

protected:
    GdipHandle graphics_ = 0;
};

class GfxImageAttributes : public GfxObject {
public:
    ~GfxImageAttributes() override { dispose(); }
    void on_native_set(GdipHandle h) override { attributes_ = h; }

    // Calls GDI+ whatever the handle and reports its status.
    bool dispose();
    bool create();
    bool clone(GfxObject& target);
    bool set_to_identity(std::int32_t type);
    bool reset(std::int32_t type = 0);
    bool set_threshold(float threshold, std::int32_t type = 0);
    bool clear_threshold(std::int32_t type = 0);
    bool set_no_op(std::int32_t type = 0);
    bool clear_no_op(std::int32_t type = 0);
    bool set_gamma(float gamma, std::int32_t type = 0);
    bool clear_gamma(std::int32_t type = 0);
    bool set_color_keys(std::uint32_t low, std::uint32_t high, std::int32_t type = 0);
    bool clear_color_keys(std::int32_t type = 0);
    bool set_output_channel(std::int32_t flags, std::int32_t type = 0);
    bool clear_output_channel(std::int32_t type = 0);
    bool set_output_channel_color_profile(const std::string& file_name, std::int32_t type = 0);
    bool clear_output_channel_color_profile(std::int32_t type = 0);
    // Pairs of (old colour, new colour), ARGB.
    bool set_remap_table(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, std::int32_t type = 0);
    bool clear_remap_table(std::int32_t type = 0);
    bool set_wrap_mode(std::int32_t wrap_mode, std::uint32_t argb = 0);
    bool get_adjusted_palette(ImagePalette& palette, std::int32_t type = 0);
    bool set_color_matrix(const float matrix[25], const float* grey_matrix = nullptr, std::int32_t flags = 0,
                          std::int32_t type = 0);
    bool clear_color_matrix(std::int32_t type = 0);

    GdipHandle attributes() const { return attributes_; }

private:
    GdipHandle attributes_ = 0;
};

// The family's own copies of the shared routines (status in gfx_last_status).
int gfx_list_image_encoders(std::vector<ImageEncoderRecord>& out);
std::string gfx_encoder_clsid_for_format(const std::string& format);

}  // namespace imaging
