// Family A images and bitmaps: encoded bytes in, GDI+ images, encoded bytes
// or files out (conventions in gdiplus_object.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/gdiplus_object.h"
#include "imaging/memory_stream.h"

namespace imaging {

// What bitmap_apply_effect needs of an effect: its GDI+ handle and the
// auxiliary data GDI+ hands back (freed with GdipFree on the next use).
struct GdiplusEffect {
    GdipHandle handle = 0;
    bool use_auxiliary_data = false;
    void* auxiliary_data = nullptr;
    std::int32_t auxiliary_size = 0;
};

class GdiplusImage : public GdiplusObject {
public:
    ~GdiplusImage() override;

    // Releases the member stream, then GdipDisposeImage; false without an image.
    virtual bool dispose();
    bool load_image_from_file(const std::string& file_name, bool use_icm = false);
    bool load_image_from_file_w(const Bytes& utf16_name, bool use_icm = false);
    // The bytes go into the member stream, which GDI+ reads while the image lives.
    virtual bool from_bytes(const Bytes& bytes, bool use_icm = false);
    bool clone_image(GdiplusObject& destination);
    bool get_encoder_parameter_list(const std::string& format, EncoderParameterList& out);
    bool save_image_to_file(const std::string& file_name, const std::string& format = ImageFormatBMP,
                            const EncoderParameterList* parameters = nullptr);
    bool save_image_to_file_w(const Bytes& utf16_name, const std::string& format = ImageFormatBMP,
                              const EncoderParameterList* parameters = nullptr);
    // Encoded in `format` (the image's own raw format when empty); empty
    // bytes when no encoder has that format or GDI+ wrote nothing.
    Bytes save_to_bytes(const std::string& format = {}, const EncoderParameterList* parameters = nullptr);
    bool save_add(const EncoderParameterList& parameters);
    bool save_add_image(const GdiplusObject& image, const EncoderParameterList& parameters);
    std::int32_t get_image_type();
    SizeF get_image_dimension();
    // The only operation that returns the raw status (0 on success).
    int get_image_bounds(RectF& bounds, std::int32_t& unit);
    std::uint32_t get_image_width();
    std::uint32_t get_image_height();
    float get_image_horizontal_resolution();
    float get_image_vertical_resolution();
    std::uint32_t get_image_flags();
    std::string get_image_raw_format();
    std::int32_t get_image_pixel_format();
    bool get_image_palette(ImagePalette& out);
    bool set_image_palette(const ImagePalette& palette);
    bool get_image_thumbnail(std::uint32_t width, std::uint32_t height, GdiplusObject& destination);
    std::uint32_t image_get_frame_count(const std::string& dimension);
    std::uint32_t image_get_frame_dimensions_list(std::vector<std::string>& out);
    bool image_select_active_frame(const std::string& dimension, std::uint32_t index);
    bool image_rotate_flip(std::int32_t type);
    bool get_frame_delays(std::vector<std::int32_t>& out);
    bool get_property_item(std::uint32_t id, ImagePropertyItem& out);
    bool set_property_item(const ImagePropertyItem& item);
    bool remove_property_item(std::uint32_t id);
    std::uint32_t get_property_id_list(std::vector<std::uint32_t>& out);

protected:
    GdipHandle image() const { return typed_; }
    // A decode's end: the status, then the decoded sides checked; an image
    // of sides beyond the bound is let go again.
    bool decoded(int status);
    GdiplusMemoryStream stream_;
};

class GdiplusBitmap : public GdiplusImage {
public:
    ~GdiplusBitmap() override;

    void on_typed_handle_set(GdipHandle h) override { bitmap_ = h; }
    bool dispose() override;
    bool create_bitmap_from_file(const std::string& file_name, bool use_icm = false);
    bool create_bitmap_from_file_w(const Bytes& utf16_name, bool use_icm = false);
    bool from_bytes(const Bytes& bytes, bool use_icm = false) override;

    bool create_bitmap_from_scan0(std::int32_t width, std::int32_t height, std::int32_t stride,
                                  std::int32_t pixel_format, void* pixels = nullptr);
    bool create_blank(std::int32_t width, std::int32_t height, std::int32_t pixel_format = PixelFormat32bppARGB);
    bool create_bitmap_from_graphics(std::int32_t width, std::int32_t height, const GdiplusObject& graphics);
    bool create_bitmap_from_gdi_dib(const void* bitmap_info, void* pixels);
    bool create_bitmap_from_hbitmap(void* hbitmap, void* hpalette = nullptr);
    bool create_bitmap_from_hicon(void* hicon);
    bool create_bitmap_from_resource(void* instance, const wchar_t* name);
    // A GDI bitmap of the bitmap over the background (0 on failure).
    void* create_hbitmap_from_bitmap(std::uint32_t background = 0);
    void* create_hicon_from_bitmap();
    bool clone_bitmap_area(const RectF& area, std::int32_t pixel_format, GdiplusObject& destination);
    bool clone_bitmap_area_i(const Rect& area, std::int32_t pixel_format, GdiplusObject& destination);
    bool bitmap_lock_bits(const Rect& area, std::uint32_t flags, std::int32_t pixel_format, BitmapData& data);
    bool bitmap_unlock_bits(BitmapData& data);
    std::uint32_t bitmap_get_pixel(std::int32_t x, std::int32_t y);
    bool bitmap_set_pixel(std::int32_t x, std::int32_t y, std::uint32_t argb);
    bool bitmap_set_resolution(float dpi_x, float dpi_y);
    // area: a RECT of left, top, right, bottom; null for the whole bitmap.
    bool bitmap_apply_effect(GdiplusEffect& effect, const Rect* area_ltrb = nullptr);
    // A new bitmap, the source turned by `angle` degrees about its centre.
    bool rotate_into(float angle, GdiplusObject& destination, const std::uint32_t* background = nullptr,
                     const std::int32_t* interpolation_mode = nullptr, const SizeF* size = nullptr);
    static void rotated_size(float width, float height, std::int32_t angle, float& out_width, float& out_height);

    GdipHandle bitmap() const { return bitmap_; }

private:
    GdipHandle bitmap_ = 0;
    GdiplusMemoryStream bitmap_stream_;
};

}  // namespace imaging
