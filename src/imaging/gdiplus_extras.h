// Small owning family-A classes for the GDI+ objects the drawing operations
// take but the core family does not define: solid brushes, fonts, string
// formats, matrices, paths and image attributes. Each owns its handle and
// releases it when destroyed; `delete_` releases it early.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/gdiplus_object.h"

namespace imaging {

class GdiplusSolidBrush : public GdiplusObject {
public:
    ~GdiplusSolidBrush() override { delete_(); }
    bool create(std::uint32_t argb);
    bool delete_();
};

// A font of a family by name (code page 936), size in `unit` (2 pixel, 3 point).
class GdiplusFont : public GdiplusObject {
public:
    ~GdiplusFont() override { delete_(); }
    bool create(const std::string& family, float size, std::int32_t style = 0, std::int32_t unit = 2);
    bool delete_();
};

class GdiplusStringFormat : public GdiplusObject {
public:
    ~GdiplusStringFormat() override { delete_(); }
    bool create(std::int32_t flags = 0);
    bool set_flags(std::int32_t flags);
    // Ranges (first, length) for measure_character_ranges.
    bool set_measurable_character_ranges(const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges);
    bool delete_();
};

class GdiplusMatrix : public GdiplusObject {
public:
    ~GdiplusMatrix() override { delete_(); }
    bool create();  // identity
    // m11, m12, m21, m22, dx, dy.
    bool get_elements(float out[6]);
    bool transform_points(std::vector<PointF>& points);
    bool delete_();
};

class GdiplusPath : public GdiplusObject {
public:
    ~GdiplusPath() override { delete_(); }
    bool create(std::int32_t fill_mode = 0);
    bool add_line(float x1, float y1, float x2, float y2);
    bool add_arc(float x, float y, float w, float h, float start, float sweep);
    bool add_rectangle(float x, float y, float w, float h);
    bool add_ellipse(float x, float y, float w, float h);
    bool close_figure();
    bool reset();
    bool delete_();
};

class GdiplusImageAttributes : public GdiplusObject {
public:
    ~GdiplusImageAttributes() override { delete_(); }
    bool create();
    // A 5 x 5 colour matrix, row by row.
    bool set_color_matrix(const float matrix[25]);
    bool delete_();
};

}  // namespace imaging
