// Small owning family-A classes for the GDI+ objects the drawing operations
// take but the core family does not define: solid brushes, fonts and
// matrices. Each owns its handle and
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

class GdiplusMatrix : public GdiplusObject {
public:
    ~GdiplusMatrix() override { delete_(); }
    bool create();  // identity
    bool transform_points(std::vector<PointF>& points);
    bool delete_();
};

}  // namespace imaging
