// Family A texture brushes (conventions in gdiplus_object.h; `delete_` stands for
// the flat Delete call, a C++ keyword).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/gdiplus_object.h"

namespace imaging {

using GdiplusObjectRef = const GdiplusObject&;

// Wraps a GDI+ texture brush. typed_ backs the general brush calls and brush(), while texture_
// backs the texture calls and texture().
class GdiplusTextureBrush : public GdiplusObject {
public:
    ~GdiplusTextureBrush() override;
    // Stores the handle it is given into texture_, the field that T_ casts in the texture calls.
    void on_typed_handle_set(GdipHandle h) override { texture_ = h; }

    bool delete_();
    bool clone_brush(GdiplusObject& destination);
    std::int32_t get_brush_type();
    // wrap_mode defaults to 0 for the create and create_texture2 forms.
    bool create(GdiplusObjectRef image, std::int32_t wrap_mode = 0);
    bool create_texture2(GdiplusObjectRef image, float x, float y, float w, float h, std::int32_t wrap_mode = 0);
    bool create_texture2_i(GdiplusObjectRef image, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                           std::int32_t wrap_mode = 0);
    // The attribute forms take the attributes as a pointer and no wrap mode.
    bool create_texture_ia(GdiplusObjectRef image, float x, float y, float w, float h,
                           const GdiplusObject* attributes);
    bool create_texture_iai(GdiplusObjectRef image, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                            const GdiplusObject* attributes);
    bool get_texture_transform(GdiplusObjectRef matrix);
    bool set_texture_transform(GdiplusObjectRef matrix);
    bool reset_texture_transform();
    // Each transform method takes an order, defaulting to 0.
    bool multiply_texture_transform(GdiplusObjectRef matrix, std::int32_t order = 0);
    bool translate_texture_transform(float dx, float dy, std::int32_t order = 0);
    bool scale_texture_transform(float sx, float sy, std::int32_t order = 0);
    bool scale_texture_transform_about(float sx, float sy, PointF centre, std::int32_t order = 0);
    bool rotate_texture_transform(float angle, std::int32_t order = 0);
    bool rotate_texture_transform_about(float angle, PointF centre, std::int32_t order = 0);
    std::int32_t get_texture_wrap_mode();
    bool set_texture_wrap_mode(std::int32_t wrap_mode);
    bool get_texture_image(GdiplusObject& destination);

    // Returns typed_, the handle that delete_ and clone_brush use.
    GdipHandle brush() const { return typed_; }
    GdipHandle texture() const { return texture_; }

private:
    // 0 until on_typed_handle_set stores a handle.
    GdipHandle texture_ = 0;
};

}  // namespace imaging
