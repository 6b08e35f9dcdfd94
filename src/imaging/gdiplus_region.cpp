/*
 * Implements GdiplusRegion by forwarding each method to the matching flat GDI+ region call on the
 * handle kept in typed_. Creators hand GDI+ a local pointer and store whatever it leaves there
 * through set_native, then return the call's status. Queries turn a failed call into a zeroed
 * rectangle, a count of 0, nullptr or false. The destructor runs delete_, which does nothing once
 * the handle is 0, so a region can be deleted early and then destroyed.
 */
#include "imaging/gdiplus_region.h"

#include "imaging/detail/family_a.h"

namespace imaging {

using namespace detail;
using Gdiplus::GpRegion;

// R_ reads typed_ as a GpRegion pointer and GR(g) reads a graphics object's handle, so each
// wrapper below stays a single flat call.
#define R_ (as<GpRegion>(typed_))
#define GR(g) h<Gdiplus::GpGraphics>(g)
GdiplusRegion::~GdiplusRegion() { delete_(); }

// Returns false when no region is held; otherwise reports the delete status and clears the handle
// even when the delete failed, so a second call does nothing.
bool GdiplusRegion::delete_() {
    if (typed_ == 0) return false;
    bool r = ok(G::GdipDeleteRegion(R_));
    set_native(0);
    return r;
}
// The local pointer starts as the current handle; the value GDI+ leaves in it is stored whether or
// not creation succeeded, and only the status decides the return. The other creators follow the
// same steps.
bool GdiplusRegion::create() {
    GpRegion* r = R_;
    GpStatus s = G::GdipCreateRegion(&r);
    set_native(handle_of(r));
    return ok(s);
}
bool GdiplusRegion::create_region_rect(const RectF& rect) {
    GpRegion* r = R_;
    GpStatus s = G::GdipCreateRegionRect(&sdk(rect), &r);
    set_native(handle_of(r));
    return ok(s);
}
bool GdiplusRegion::create_region_rect_i(const Rect& rect) {
    GpRegion* r = R_;
    GpStatus s = G::GdipCreateRegionRectI(&sdk(rect), &r);
    set_native(handle_of(r));
    return ok(s);
}
bool GdiplusRegion::create_region_path(GdiplusObjectRef path) {
    GpRegion* r = R_;
    GpStatus s = G::GdipCreateRegionPath(h<Gdiplus::GpPath>(path), &r);
    set_native(handle_of(r));
    return ok(s);
}
bool GdiplusRegion::create_region_hrgn(void* hrgn) {
    GpRegion* r = R_;
    GpStatus s = G::GdipCreateRegionHrgn(static_cast<HRGN>(hrgn), &r);
    set_native(handle_of(r));
    return ok(s);
}
// Worked clamp: with 40 bytes of data and size 64, n is 40; with size -5, n is 0; with size 16, n
// is 16.
bool GdiplusRegion::create_region_rgn_data(const Bytes& data, std::int32_t size) {
    GpRegion* r = R_;
    // Never let GDI+ read past the caller's bytes.
    INT n = static_cast<INT>(std::min<std::size_t>(size < 0 ? 0 : size, data.size()));
    GpStatus s = G::GdipCreateRegionRgnData(reinterpret_cast<const BYTE*>(data.data()), n, &r);
    set_native(handle_of(r));
    return ok(s);
}
// Only a successful clone gives destination the new handle; on failure destination keeps what it
// had.
bool GdiplusRegion::clone_region(GdiplusObject& destination) {
    GpRegion* c = nullptr;
    bool r = ok(G::GdipCloneRegion(R_, &c));
    if (r) destination.set_native(handle_of(c));
    return r;
}
bool GdiplusRegion::set_infinite() { return ok(G::GdipSetInfinite(R_)); }
bool GdiplusRegion::set_empty() { return ok(G::GdipSetEmpty(R_)); }
// The mode is cast straight to CombineMode, so 1, the header default, means intersect and 0 means
// replace.
bool GdiplusRegion::combine_region_rect(const RectF& rect, std::int32_t m) {
    return ok(G::GdipCombineRegionRect(R_, &sdk(rect), static_cast<Gdiplus::CombineMode>(m)));
}
bool GdiplusRegion::combine_region_rect_i(const Rect& rect, std::int32_t m) {
    return ok(G::GdipCombineRegionRectI(R_, &sdk(rect), static_cast<Gdiplus::CombineMode>(m)));
}
bool GdiplusRegion::combine_region_region(GdiplusObjectRef region, std::int32_t m) {
    return ok(G::GdipCombineRegionRegion(R_, h<GpRegion>(region), static_cast<Gdiplus::CombineMode>(m)));
}
bool GdiplusRegion::combine_region_path(GdiplusObjectRef path, std::int32_t m) {
    return ok(G::GdipCombineRegionPath(R_, h<Gdiplus::GpPath>(path), static_cast<Gdiplus::CombineMode>(m)));
}
bool GdiplusRegion::translate_region(float dx, float dy) { return ok(G::GdipTranslateRegion(R_, dx, dy)); }
bool GdiplusRegion::translate_region_i(std::int32_t dx, std::int32_t dy) {
    return ok(G::GdipTranslateRegionI(R_, dx, dy));
}
bool GdiplusRegion::transform_region(GdiplusObjectRef m) {
    return ok(G::GdipTransformRegion(R_, h<Gdiplus::GpMatrix>(m)));
}
// The wrapper's record is passed in place as the SDK rectangle, relying on matching layouts; a
// failed call returns an all-zero rectangle in place of any partial output.
RectF GdiplusRegion::get_region_bounds(GdiplusObjectRef g) {
    RectF r;
    if (!ok(G::GdipGetRegionBounds(R_, GR(g), reinterpret_cast<Gdiplus::RectF*>(&r)))) r = RectF{};
    return r;
}
Rect GdiplusRegion::get_region_bounds_i(GdiplusObjectRef g) {
    Rect r;
    if (!ok(G::GdipGetRegionBoundsI(R_, GR(g), reinterpret_cast<Gdiplus::Rect*>(&r)))) r = Rect{};
    return r;
}
// Returns 0 on failure.
std::uint32_t GdiplusRegion::get_region_data_size() {
    UINT n = 0;
    return ok(G::GdipGetRegionDataSize(R_, &n)) ? n : 0;
}
// The returned string always holds buffer_size bytes, zero where GDI+ wrote nothing; filled, when
// given, receives the byte count GDI+ reported and stays 0 if it set none.
Bytes GdiplusRegion::get_region_data(std::uint32_t buffer_size, std::uint32_t* filled) {
    Bytes out(buffer_size, '\0');
    UINT f = 0;
    ok(G::GdipGetRegionData(R_, reinterpret_cast<BYTE*>(out.data()), buffer_size, &f));
    if (filled) *filled = f;
    return out;
}
// The GDI region handle on success, nullptr on failure.
void* GdiplusRegion::get_region_hrgn(GdiplusObjectRef g) {
    HRGN r = nullptr;
    return ok(G::GdipGetRegionHRgn(R_, GR(g), &r)) ? r : nullptr;
}
// True only when the query succeeds and GDI+ answers yes, so a failed call reads as not empty; the
// other yes-or-no queries follow the same rule.
bool GdiplusRegion::is_empty_region(GdiplusObjectRef g) {
    BOOL b = FALSE;
    return ok(G::GdipIsEmptyRegion(R_, GR(g), &b)) && b;
}
bool GdiplusRegion::is_infinite_region(GdiplusObjectRef g) {
    BOOL b = FALSE;
    return ok(G::GdipIsInfiniteRegion(R_, GR(g), &b)) && b;
}
bool GdiplusRegion::is_equal_region(GdiplusObjectRef region, GdiplusObjectRef g) {
    BOOL b = FALSE;
    return ok(G::GdipIsEqualRegion(R_, h<GpRegion>(region), GR(g), &b)) && b;
}
// The visibility tests take the graphics object by pointer, converted with hp, where the other
// queries take a reference.
bool GdiplusRegion::is_visible_region_point(const PointF& p, const GdiplusObject* g) {
    BOOL b = FALSE;
    return ok(G::GdipIsVisibleRegionPoint(R_, p.x, p.y, hp<Gdiplus::GpGraphics>(g), &b)) && b;
}
bool GdiplusRegion::is_visible_region_point_i(const Point& p, const GdiplusObject* g) {
    BOOL b = FALSE;
    return ok(G::GdipIsVisibleRegionPointI(R_, p.x, p.y, hp<Gdiplus::GpGraphics>(g), &b)) && b;
}
bool GdiplusRegion::is_visible_region_rect(const RectF& r, const GdiplusObject* g) {
    BOOL b = FALSE;
    return ok(G::GdipIsVisibleRegionRect(R_, r.x, r.y, r.width, r.height, hp<Gdiplus::GpGraphics>(g), &b)) && b;
}
bool GdiplusRegion::is_visible_region_rect_i(const Rect& r, const GdiplusObject* g) {
    BOOL b = FALSE;
    return ok(G::GdipIsVisibleRegionRectI(R_, r.x, r.y, r.width, r.height, hp<Gdiplus::GpGraphics>(g), &b)) && b;
}
// 0 on failure as well as for a region with no scans.
std::uint32_t GdiplusRegion::get_region_scans_count(GdiplusObjectRef m) {
    UINT n = 0;
    return ok(G::GdipGetRegionScansCount(R_, &n, h<Gdiplus::GpMatrix>(m))) ? n : 0;
}
// Asks for the count first, sizes out to that many zero rectangles, then lets GDI+ fill them. The
// first call's count is returned, and got, which GDI+ may change, is not read back. A failed count
// returns 0 and leaves out untouched; a count of 0 skips the fill and leaves out empty.
std::uint32_t GdiplusRegion::get_region_scans(GdiplusObjectRef m, std::vector<RectF>& out) {
    UINT n = 0;
    if (!ok(G::GdipGetRegionScansCount(R_, &n, h<Gdiplus::GpMatrix>(m)))) return 0;
    out.assign(n, RectF{});
    INT got = static_cast<INT>(n);
    if (n) ok(G::GdipGetRegionScans(R_, reinterpret_cast<Gdiplus::RectF*>(out.data()), &got, h<Gdiplus::GpMatrix>(m)));
    return n;
}
// Integer-rectangle form of get_region_scans, with the same steps and results.
std::uint32_t GdiplusRegion::get_region_scans_i(GdiplusObjectRef m, std::vector<Rect>& out) {
    UINT n = 0;
    if (!ok(G::GdipGetRegionScansCount(R_, &n, h<Gdiplus::GpMatrix>(m)))) return 0;
    out.assign(n, Rect{});
    INT got = static_cast<INT>(n);
    if (n) ok(G::GdipGetRegionScansI(R_, reinterpret_cast<Gdiplus::Rect*>(out.data()), &got, h<Gdiplus::GpMatrix>(m)));
    return n;
}

}  // namespace imaging
