// Family A pens, regions and texture brushes (conventions in
// gdiplus_object.h; `delete_` stands for the flat Delete call, a C++ keyword).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/gdiplus_object.h"

namespace imaging {

using GdiplusObjectRef = const GdiplusObject&;

class GdiplusPen : public GdiplusObject {
public:
    ~GdiplusPen() override;
    void on_native_set(GdipHandle h) override { typed_ = h; }

    bool delete_();
    bool create(std::uint32_t argb, float width, std::int32_t unit = 0);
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
    bool get_pen_custom_start_cap(GdiplusObject& destination);
    bool set_pen_custom_end_cap(GdiplusObjectRef cap);
    bool get_pen_custom_end_cap(GdiplusObject& destination);
    bool set_pen_miter_limit(float limit);
    float get_pen_miter_limit();
    bool set_pen_mode(std::int32_t alignment);
    std::int32_t get_pen_mode();
    bool set_pen_transform(GdiplusObjectRef matrix);
    bool get_pen_transform(GdiplusObjectRef matrix);
    bool reset_pen_transform();
    bool multiply_pen_transform(GdiplusObjectRef matrix, std::int32_t order = 0);
    bool rotate_pen_transform(float angle, std::int32_t order = 0);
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
    std::int32_t get_pen_dash_array(std::vector<float>& out);
    bool set_pen_dash_array(const std::vector<float>& dashes);
    bool set_pen_compound_array(const std::vector<float>& compounds);
    std::int32_t get_pen_compound_array(std::vector<float>& out);

    GdipHandle pen() const { return typed_; }
};

class GdiplusRegion : public GdiplusObject {
public:
    ~GdiplusRegion() override;
    void on_native_set(GdipHandle h) override { typed_ = h; }

    bool delete_();
    bool create();
    bool create_region_rect(const RectF& rect);
    bool create_region_rect_i(const Rect& rect);
    bool create_region_path(GdiplusObjectRef path);
    bool create_region_hrgn(void* hrgn);
    bool create_region_rgn_data(const Bytes& data, std::int32_t size);
    bool clone_region(GdiplusObject& destination);
    bool set_infinite();
    bool set_empty();
    bool combine_region_rect(const RectF& rect, std::int32_t mode = 1);
    bool combine_region_rect_i(const Rect& rect, std::int32_t mode = 1);
    bool combine_region_region(GdiplusObjectRef region, std::int32_t mode = 1);
    bool combine_region_path(GdiplusObjectRef path, std::int32_t mode = 1);
    bool translate_region(float dx, float dy);
    bool translate_region_i(std::int32_t dx, std::int32_t dy);
    bool transform_region(GdiplusObjectRef matrix);
    RectF get_region_bounds(GdiplusObjectRef graphics);
    Rect get_region_bounds_i(GdiplusObjectRef graphics);
    std::uint32_t get_region_data_size();
    Bytes get_region_data(std::uint32_t buffer_size, std::uint32_t* filled = nullptr);
    void* get_region_hrgn(GdiplusObjectRef graphics);
    bool is_empty_region(GdiplusObjectRef graphics);
    bool is_infinite_region(GdiplusObjectRef graphics);
    bool is_equal_region(GdiplusObjectRef region, GdiplusObjectRef graphics);
    bool is_visible_region_point(const PointF& point, const GdiplusObject* graphics);
    bool is_visible_region_point_i(const Point& point, const GdiplusObject* graphics);
    bool is_visible_region_rect(const RectF& rect, const GdiplusObject* graphics);
    bool is_visible_region_rect_i(const Rect& rect, const GdiplusObject* graphics);
    std::uint32_t get_region_scans_count(GdiplusObjectRef matrix);
    std::uint32_t get_region_scans(GdiplusObjectRef matrix, std::vector<RectF>& out);
    std::uint32_t get_region_scans_i(GdiplusObjectRef matrix, std::vector<Rect>& out);

    GdipHandle region() const { return typed_; }
};

class GdiplusTextureBrush : public GdiplusObject {
public:
    ~GdiplusTextureBrush() override;
    void on_typed_handle_set(GdipHandle h) override { texture_ = h; }

    bool delete_();
    bool clone_brush(GdiplusObject& destination);
    std::int32_t get_brush_type();
    bool create(GdiplusObjectRef image, std::int32_t wrap_mode = 0);
    bool create_texture2(GdiplusObjectRef image, float x, float y, float w, float h, std::int32_t wrap_mode = 0);
    bool create_texture2_i(GdiplusObjectRef image, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                           std::int32_t wrap_mode = 0);
    bool create_texture_ia(GdiplusObjectRef image, float x, float y, float w, float h,
                           const GdiplusObject* attributes);
    bool create_texture_iai(GdiplusObjectRef image, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                            const GdiplusObject* attributes);
    bool get_texture_transform(GdiplusObjectRef matrix);
    bool set_texture_transform(GdiplusObjectRef matrix);
    bool reset_texture_transform();
    bool multiply_texture_transform(GdiplusObjectRef matrix, std::int32_t order = 0);
    bool translate_texture_transform(float dx, float dy, std::int32_t order = 0);
    bool scale_texture_transform(float sx, float sy, std::int32_t order = 0);
    bool scale_texture_transform_about(float sx, float sy, PointF centre, std::int32_t order = 0);
    bool rotate_texture_transform(float angle, std::int32_t order = 0);
    bool rotate_texture_transform_about(float angle, PointF centre, std::int32_t order = 0);
    std::int32_t get_texture_wrap_mode();
    bool set_texture_wrap_mode(std::int32_t wrap_mode);
    bool get_texture_image(GdiplusObject& destination);

    GdipHandle brush() const { return typed_; }
    GdipHandle texture() const { return texture_; }

private:
    GdipHandle texture_ = 0;
};

}  // namespace imaging
