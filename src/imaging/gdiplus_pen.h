// Family A pens (conventions in gdiplus_object.h; `delete_` stands for
// the flat Delete call, a C++ keyword).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/gdiplus_object.h"

namespace imaging {

using GdiplusObjectRef = const GdiplusObject&;

// Holds one GDI+ pen handle in typed_; its methods take and return plain integers, floats, records
// and wrapper references instead of SDK types.
class GdiplusPen : public GdiplusObject {
public:
    ~GdiplusPen() override;
    // Stores each handle it is given into typed_, the value that pen() returns.
    void on_native_set(GdipHandle h) override { typed_ = h; }

    // Named with a trailing underscore because delete is a C++ keyword.
    bool delete_();
    // unit defaults to 0 here and in create_pen2.
    bool create(std::uint32_t argb, float width, std::int32_t unit = 0);
    // Builds the pen from an existing brush wrapper instead of a single ARGB colour.
    bool create_pen2(GdiplusObjectRef brush, float width, std::int32_t unit = 0);
    bool clone_pen(GdiplusObject& destination);
    float get_pen_width();
    bool set_pen_width(float width);
    std::int32_t get_pen_unit();
    bool set_pen_unit(std::int32_t unit);
    bool set_pen_line_cap(std::int32_t start_cap, std::int32_t end_cap, std::int32_t dash_cap);
    bool set_pen_line_cap_2(std::int32_t start_cap, std::int32_t end_cap, std::int32_t dash_cap);
    bool set_pen_start_cap(std::int32_t cap);
    bool set_pen_end_cap(std::int32_t cap);
    bool set_pen_dash_cap(std::int32_t dash_cap);
    std::int32_t get_pen_start_cap();
    std::int32_t get_pen_end_cap();
    std::int32_t get_pen_dash_cap();
    std::int32_t get_pen_dash_cap_2();
    bool set_pen_line_join(std::int32_t join);
    std::int32_t get_pen_line_join();
    bool set_pen_custom_start_cap(GdiplusObjectRef cap);
    // The custom-cap getters write into destination, so it is taken by non-const reference.
    bool get_pen_custom_start_cap(GdiplusObject& destination);
    bool set_pen_custom_end_cap(GdiplusObjectRef cap);
    bool get_pen_custom_end_cap(GdiplusObject& destination);
    bool set_pen_miter_limit(float limit);
    float get_pen_miter_limit();
    bool set_pen_mode(std::int32_t alignment);
    std::int32_t get_pen_mode();
    bool set_pen_transform(GdiplusObjectRef matrix);
    // Takes the matrix by const reference even though it is a getter.
    bool get_pen_transform(GdiplusObjectRef matrix);
    bool reset_pen_transform();
    // Each transform method takes an order, defaulting to 0.
    bool multiply_pen_transform(GdiplusObjectRef matrix, std::int32_t order = 0);
    bool rotate_pen_transform(float angle, std::int32_t order = 0);
    // The about forms take a centre point as well as the angle or scale factors.
    bool rotate_pen_transform_about(float angle, PointF centre, std::int32_t order = 0);
    bool scale_pen_transform(float sx, float sy, std::int32_t order = 0);
    bool scale_pen_transform_about(float sx, float sy, PointF centre, std::int32_t order = 0);
    bool translate_pen_transform(float dx, float dy, std::int32_t order = 0);
    std::uint32_t get_pen_color();
    bool set_pen_color(std::uint32_t argb);
    bool set_pen_brush_fill(GdiplusObjectRef brush);
    bool get_pen_brush_fill(GdiplusObject& destination);
    std::int32_t get_pen_fill_type();
    bool set_pen_dash_style(std::int32_t style);
    std::int32_t get_pen_dash_style();
    float get_pen_dash_offset();
    bool set_pen_dash_offset(float offset);
    // Fills out and returns an int32 result.
    std::int32_t get_pen_dash_array(std::vector<float>& out);
    bool set_pen_dash_array(const std::vector<float>& dashes);
    // Takes a vector of floats, like set_pen_dash_array.
    bool set_pen_compound_array(const std::vector<float>& compounds);
    std::int32_t get_pen_compound_array(std::vector<float>& out);

    GdipHandle pen() const { return typed_; }
};

}  // namespace imaging
