/*
 * Wraps one GDI+ pen handle, kept in typed_ and reached through P_, with one member per flat pen
 * call. Creation hands the new pointer to set_native, which updates both stored handles. Clones,
 * custom caps and the fill brush are handed to a destination object, which adopts them. Each
 * call's status goes through ok, and getters fall back to zero on failure. The array getters ask
 * for a count first and then fill a vector of that size; the about-a-point transforms delegate to
 * transform_about with the pen's own translate, rotate and scale calls.
 */
#include "imaging/gdiplus_pen.h"

#include "imaging/detail/family_a.h"

namespace imaging {

using namespace detail;
using Gdiplus::GpPen;

// Reads typed_ at each use, so every member acts on the handle the object holds at that moment.
#define P_ (as<GpPen>(typed_))
// Destruction goes through delete_, which does nothing when there is no handle.
GdiplusPen::~GdiplusPen() { delete_(); }

bool GdiplusPen::delete_() {
    // With no pen there is nothing to delete, and gdiplus_last_status is left as it was.
    if (typed_ == 0) return false;
    bool r = ok(G::GdipDeletePen(P_));
    // Both handles are cleared whatever the delete status, so the destructor never deletes the
    // same pen twice.
    set_native(0);
    return r;
}
bool GdiplusPen::create(std::uint32_t argb, float width, std::int32_t unit) {
    GpPen* p = P_;
    GpStatus s = G::GdipCreatePen1(argb, width, static_cast<Gdiplus::Unit>(unit), &p);
    // set_native runs whatever the status, so the object adopts whatever p holds after the call;
    // the result tells whether that is a new pen.
    set_native(handle_of(p));
    return ok(s);
}
bool GdiplusPen::create_pen2(GdiplusObjectRef brush, float width, std::int32_t unit) {
    GpPen* p = P_;
    GpStatus s = G::GdipCreatePen2(h<Gdiplus::GpBrush>(brush), width, static_cast<Gdiplus::Unit>(unit), &p);
    set_native(handle_of(p));
    return ok(s);
}
bool GdiplusPen::clone_pen(GdiplusObject& destination) {
    GpPen* c = nullptr;
    bool r = ok(G::GdipClonePen(P_, &c));
    // destination adopts the clone only on success; this pen is unchanged either way.
    if (r) destination.set_native(handle_of(c));
    return r;
}
float GdiplusPen::get_pen_width() {
    float v = 0;
    return ok(G::GdipGetPenWidth(P_, &v)) ? v : 0;
}
bool GdiplusPen::set_pen_width(float w) { return ok(G::GdipSetPenWidth(P_, w)); }
std::int32_t GdiplusPen::get_pen_unit() {
    Gdiplus::Unit u = Gdiplus::UnitWorld;
    // On failure 0 comes back, which is also UnitWorld, so only gdiplus_last_status tells a
    // failure from that unit; the same holds for the other enum getters.
    return ok(G::GdipGetPenUnit(P_, &u)) ? u : 0;
}
bool GdiplusPen::set_pen_unit(std::int32_t u) { return ok(G::GdipSetPenUnit(P_, static_cast<Gdiplus::Unit>(u))); }
bool GdiplusPen::set_pen_line_cap(std::int32_t s, std::int32_t e, std::int32_t d) {
    return ok(G::GdipSetPenLineCap197819(P_, static_cast<Gdiplus::LineCap>(s), static_cast<Gdiplus::LineCap>(e),
                                         static_cast<Gdiplus::DashCap>(d)));
}
bool GdiplusPen::set_pen_line_cap_2(std::int32_t s, std::int32_t e, std::int32_t d) {
    // A second name for set_pen_line_cap, with the same arguments.
    return set_pen_line_cap(s, e, d);
}
bool GdiplusPen::set_pen_start_cap(std::int32_t c) {
    return ok(G::GdipSetPenStartCap(P_, static_cast<Gdiplus::LineCap>(c)));
}
bool GdiplusPen::set_pen_end_cap(std::int32_t c) {
    return ok(G::GdipSetPenEndCap(P_, static_cast<Gdiplus::LineCap>(c)));
}
bool GdiplusPen::set_pen_dash_cap(std::int32_t c) {
    return ok(G::GdipSetPenDashCap197819(P_, static_cast<Gdiplus::DashCap>(c)));
}
std::int32_t GdiplusPen::get_pen_start_cap() {
    Gdiplus::LineCap c = Gdiplus::LineCapFlat;
    return ok(G::GdipGetPenStartCap(P_, &c)) ? c : 0;
}
std::int32_t GdiplusPen::get_pen_end_cap() {
    Gdiplus::LineCap c = Gdiplus::LineCapFlat;
    return ok(G::GdipGetPenEndCap(P_, &c)) ? c : 0;
}
std::int32_t GdiplusPen::get_pen_dash_cap() {
    Gdiplus::DashCap c = Gdiplus::DashCapFlat;
    return ok(G::GdipGetPenDashCap197819(P_, &c)) ? c : 0;
}
// A second name for get_pen_dash_cap.
std::int32_t GdiplusPen::get_pen_dash_cap_2() { return get_pen_dash_cap(); }
bool GdiplusPen::set_pen_line_join(std::int32_t j) {
    return ok(G::GdipSetPenLineJoin(P_, static_cast<Gdiplus::LineJoin>(j)));
}
std::int32_t GdiplusPen::get_pen_line_join() {
    Gdiplus::LineJoin j = Gdiplus::LineJoinMiter;
    return ok(G::GdipGetPenLineJoin(P_, &j)) ? j : 0;
}
bool GdiplusPen::set_pen_custom_start_cap(GdiplusObjectRef cap) {
    return ok(G::GdipSetPenCustomStartCap(P_, h<Gdiplus::GpCustomLineCap>(cap)));
}
bool GdiplusPen::get_pen_custom_start_cap(GdiplusObject& destination) {
    Gdiplus::GpCustomLineCap* c = nullptr;
    bool r = ok(G::GdipGetPenCustomStartCap(P_, &c));
    // destination adopts the cap handle GDI+ returns, and only when the call succeeds; the end-cap
    // getter works the same way.
    if (r) destination.set_native(handle_of(c));
    return r;
}
bool GdiplusPen::set_pen_custom_end_cap(GdiplusObjectRef cap) {
    return ok(G::GdipSetPenCustomEndCap(P_, h<Gdiplus::GpCustomLineCap>(cap)));
}
bool GdiplusPen::get_pen_custom_end_cap(GdiplusObject& destination) {
    Gdiplus::GpCustomLineCap* c = nullptr;
    bool r = ok(G::GdipGetPenCustomEndCap(P_, &c));
    if (r) destination.set_native(handle_of(c));
    return r;
}
bool GdiplusPen::set_pen_miter_limit(float l) { return ok(G::GdipSetPenMiterLimit(P_, l)); }
float GdiplusPen::get_pen_miter_limit() {
    float v = 0;
    return ok(G::GdipGetPenMiterLimit(P_, &v)) ? v : 0;
}
bool GdiplusPen::set_pen_mode(std::int32_t a) {
    return ok(G::GdipSetPenMode(P_, static_cast<Gdiplus::PenAlignment>(a)));
}
std::int32_t GdiplusPen::get_pen_mode() {
    Gdiplus::PenAlignment a = Gdiplus::PenAlignmentCenter;
    return ok(G::GdipGetPenMode(P_, &a)) ? a : 0;
}
bool GdiplusPen::set_pen_transform(GdiplusObjectRef m) {
    return ok(G::GdipSetPenTransform(P_, h<Gdiplus::GpMatrix>(m)));
}
bool GdiplusPen::get_pen_transform(GdiplusObjectRef m) {
    // The pen's transform is written into the matrix that m refers to, so m must hold an existing
    // matrix.
    return ok(G::GdipGetPenTransform(P_, h<Gdiplus::GpMatrix>(m)));
}
bool GdiplusPen::reset_pen_transform() { return ok(G::GdipResetPenTransform(P_)); }
bool GdiplusPen::multiply_pen_transform(GdiplusObjectRef m, std::int32_t order) {
    return ok(G::GdipMultiplyPenTransform(P_, h<Gdiplus::GpMatrix>(m), mo(order)));
}
bool GdiplusPen::rotate_pen_transform(float angle, std::int32_t order) {
    return ok(G::GdipRotatePenTransform(P_, angle, mo(order)));
}
bool GdiplusPen::scale_pen_transform(float sx, float sy, std::int32_t order) {
    return ok(G::GdipScalePenTransform(P_, sx, sy, mo(order)));
}
bool GdiplusPen::translate_pen_transform(float dx, float dy, std::int32_t order) {
    return ok(G::GdipTranslatePenTransform(P_, dx, dy, mo(order)));
}
bool GdiplusPen::rotate_pen_transform_about(float angle, PointF c, std::int32_t order) {
    // transform_about gets the pen's own translate and rotate as callbacks, each taking an order,
    // so the pivot steps are written once for every wrapper.
    return transform_about(c, order, [&](float x, float y, std::int32_t o) { return translate_pen_transform(x, y, o); },
                           [&](std::int32_t o) { return rotate_pen_transform(angle, o); });
}
bool GdiplusPen::scale_pen_transform_about(float sx, float sy, PointF c, std::int32_t order) {
    // Same pattern as the rotation, with the scale step in place of the rotate.
    return transform_about(c, order, [&](float x, float y, std::int32_t o) { return translate_pen_transform(x, y, o); },
                           [&](std::int32_t o) { return scale_pen_transform(sx, sy, o); });
}
std::uint32_t GdiplusPen::get_pen_color() {
    Gdiplus::ARGB c = 0;
    return ok(G::GdipGetPenColor(P_, &c)) ? c : 0;
}
bool GdiplusPen::set_pen_color(std::uint32_t argb) { return ok(G::GdipSetPenColor(P_, argb)); }
bool GdiplusPen::set_pen_brush_fill(GdiplusObjectRef brush) {
    return ok(G::GdipSetPenBrushFill(P_, h<Gdiplus::GpBrush>(brush)));
}
bool GdiplusPen::get_pen_brush_fill(GdiplusObject& destination) {
    Gdiplus::GpBrush* b = nullptr;
    bool r = ok(G::GdipGetPenBrushFill(P_, &b));
    // destination adopts the brush handle only on success.
    if (r) destination.set_native(handle_of(b));
    return r;
}
std::int32_t GdiplusPen::get_pen_fill_type() {
    Gdiplus::PenType t = Gdiplus::PenTypeSolidColor;
    return ok(G::GdipGetPenFillType(P_, &t)) ? t : 0;
}
bool GdiplusPen::set_pen_dash_style(std::int32_t s) {
    return ok(G::GdipSetPenDashStyle(P_, static_cast<Gdiplus::DashStyle>(s)));
}
std::int32_t GdiplusPen::get_pen_dash_style() {
    Gdiplus::DashStyle s = Gdiplus::DashStyleSolid;
    return ok(G::GdipGetPenDashStyle(P_, &s)) ? s : 0;
}
float GdiplusPen::get_pen_dash_offset() {
    float v = 0;
    return ok(G::GdipGetPenDashOffset(P_, &v)) ? v : 0;
}
bool GdiplusPen::set_pen_dash_offset(float o) { return ok(G::GdipSetPenDashOffset(P_, o)); }
std::int32_t GdiplusPen::get_pen_dash_array(std::vector<float>& out) {
    INT count = 0;
    // A failed count leaves out untouched and returns 0, the same result as an empty dash array.
    if (!ok(G::GdipGetPenDashCount(P_, &count))) return 0;
    // A negative count gives an empty vector, but the count itself is returned as GDI+ gave it.
    out.assign(count > 0 ? count : 0, 0.0f);
    // The fill's status is not part of the result; only gdiplus_last_status shows whether the fill
    // succeeded.
    if (count > 0) ok(G::GdipGetPenDashArray(P_, out.data(), count));
    return count;
}
bool GdiplusPen::set_pen_dash_array(const std::vector<float>& d) {
    // An empty vector passes a null array with count 0, and GDI+ decides whether to accept that.
    return ok(G::GdipSetPenDashArray(P_, d.empty() ? nullptr : d.data(), static_cast<INT>(d.size())));
}
bool GdiplusPen::set_pen_compound_array(const std::vector<float>& c) {
    return ok(G::GdipSetPenCompoundArray(P_, c.empty() ? nullptr : c.data(), static_cast<INT>(c.size())));
}
std::int32_t GdiplusPen::get_pen_compound_array(std::vector<float>& out) {
    INT count = 0;
    if (!ok(G::GdipGetPenCompoundCount(P_, &count))) return 0;
    out.assign(count > 0 ? count : 0, 0.0f);
    // As with dash arrays, the returned count does not reflect whether the fill succeeded.
    if (count > 0) ok(G::GdipGetPenCompoundArray(P_, out.data(), count));
    return count;
}

}  // namespace imaging
