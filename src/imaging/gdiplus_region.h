// Family A regions (conventions in gdiplus_object.h; `delete_` stands for
// the flat Delete call, a C++ keyword).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/gdiplus_object.h"

namespace imaging {

using GdiplusObjectRef = const GdiplusObject&;

// Holds one GDI+ region handle in typed_; each method is a single flat region call with plain
// records and wrapper references.
class GdiplusRegion : public GdiplusObject {
public:
    ~GdiplusRegion() override;
    // Stores each handle it is given into typed_, which R_ and region() read.
    void on_native_set(GdipHandle h) override { typed_ = h; }

    bool delete_();
    bool create();
    bool create_region_rect(const RectF& rect);
    bool create_region_rect_i(const Rect& rect);
    bool create_region_path(GdiplusObjectRef path);
    bool create_region_hrgn(void* hrgn);
    // size is clamped to the range from 0 to data.size() before it reaches GDI+.
    bool create_region_rgn_data(const Bytes& data, std::int32_t size);
    bool clone_region(GdiplusObject& destination);
    bool set_infinite();
    bool set_empty();
    // The default mode 1 is cast to CombineMode intersect; the other combine methods share the
    // same default.
    bool combine_region_rect(const RectF& rect, std::int32_t mode = 1);
    bool combine_region_rect_i(const Rect& rect, std::int32_t mode = 1);
    bool combine_region_region(GdiplusObjectRef region, std::int32_t mode = 1);
    bool combine_region_path(GdiplusObjectRef path, std::int32_t mode = 1);
    bool translate_region(float dx, float dy);
    bool translate_region_i(std::int32_t dx, std::int32_t dy);
    bool transform_region(GdiplusObjectRef matrix);
    // The graphics argument supplies the world transform that GDI+ uses for the bounds; on failure
    // an all-zero rectangle comes back.
    RectF get_region_bounds(GdiplusObjectRef graphics);
    Rect get_region_bounds_i(GdiplusObjectRef graphics);
    std::uint32_t get_region_data_size();
    // filled may be left null when the caller does not need the count that GDI+ reports.
    Bytes get_region_data(std::uint32_t buffer_size, std::uint32_t* filled = nullptr);
    void* get_region_hrgn(GdiplusObjectRef graphics);
    bool is_empty_region(GdiplusObjectRef graphics);
    bool is_infinite_region(GdiplusObjectRef graphics);
    bool is_equal_region(GdiplusObjectRef region, GdiplusObjectRef graphics);
    // These four visibility tests take the graphics object as a pointer rather than a reference.
    bool is_visible_region_point(const PointF& point, const GdiplusObject* graphics);
    bool is_visible_region_point_i(const Point& point, const GdiplusObject* graphics);
    bool is_visible_region_rect(const RectF& rect, const GdiplusObject* graphics);
    bool is_visible_region_rect_i(const Rect& rect, const GdiplusObject* graphics);
    // A failed query and a region with no scans both return 0.
    std::uint32_t get_region_scans_count(GdiplusObjectRef matrix);
    std::uint32_t get_region_scans(GdiplusObjectRef matrix, std::vector<RectF>& out);
    std::uint32_t get_region_scans_i(GdiplusObjectRef matrix, std::vector<Rect>& out);

    // Returns typed_, 0 when no region is held.
    GdipHandle region() const { return typed_; }
};

}  // namespace imaging
