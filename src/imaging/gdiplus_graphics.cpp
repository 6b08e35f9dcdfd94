/*
 * Wraps a GDI+ graphics of family A: nearly every method forwards one flat call on the handle G_
 * and reports through ok, which stores the status in the family's last-status global and turns it
 * into a bool. Getters give 0, a zero rectangle or false on failure, so only the stored status
 * tells a failure from a real zero. A graphics is made from a window, a DC or an image; when a
 * window goes through GetDC, that DC is kept and delete_ releases it. Vectors of records go to
 * GDI+ in place, and text is turned into NUL-terminated UTF-16 before drawing or measuring.
 */
#include "imaging/gdiplus_graphics.h"

#include <cwchar>

#include "imaging/detail/family_a.h"
#include "imaging/gdiplus_region.h"

namespace imaging {

using namespace detail;
using Gdiplus::GpBrush;
using Gdiplus::GpGraphics;
using Gdiplus::GpImage;
using Gdiplus::GpPen;

namespace {
// The bytes are read as UTF-16 in place; wide_length then stops at the first two-byte zero, so the
// bytes must hold one and any text after it is not seen.
const wchar_t* wide_of(const Bytes& utf16) { return reinterpret_cast<const wchar_t*>(utf16.c_str()); }
// The length GDI+ is given, counted in UTF-16 units up to the terminating zero; a zero inside the
// text cuts it short.
INT wide_length(const wchar_t* text) { return static_cast<INT>(std::wcslen(text)); }

// Arrays of records go to GDI+ as they are (the records have its layout);
// points a call writes come back in the caller's records.
Gdiplus::PointF* pts(std::vector<PointF>& v) {
    // An empty vector goes out as a null array with a count of 0, so no pointer into an empty
    // vector reaches GDI+.
    return v.empty() ? nullptr : reinterpret_cast<Gdiplus::PointF*>(v.data());
}
Gdiplus::Point* pts(std::vector<Point>& v) {
    return v.empty() ? nullptr : reinterpret_cast<Gdiplus::Point*>(v.data());
}
Gdiplus::RectF* rcs(std::vector<RectF>& v) {
    return v.empty() ? nullptr : reinterpret_cast<Gdiplus::RectF*>(v.data());
}
Gdiplus::Rect* rcs(std::vector<Rect>& v) {
    return v.empty() ? nullptr : reinterpret_cast<Gdiplus::Rect*>(v.data());
}
// Sizes are narrowed to the INT count GDI+ takes.
template <class V>
INT n(const V& v) {
    return static_cast<INT>(v.size());
}
// The caller's callback address is handed to GDI+ as its metafile callback type, unchanged.
Gdiplus::EnumerateMetafileProc proc(void* p) { return reinterpret_cast<Gdiplus::EnumerateMetafileProc>(p); }
using Gdiplus::GpImageAttributes;
using Gdiplus::GpMetafile;
}  // namespace

// The object's current handle read as a graphics; each method below uses it.
#define G_ (as<GpGraphics>(typed_))

GdiplusGraphics::~GdiplusGraphics() { delete_(); }

// The graphics is deleted first and only then the window DC it was drawing on is released; a
// window_ other than -1 marks a DC that create_from_window got with GetDC. The result is the
// delete's status alone.
bool GdiplusGraphics::delete_() {
    if (typed_ == 0) return false;
    bool r = ok(G::GdipDeleteGraphics(G_));
    if (window_ != -1) {
        ReleaseDC(reinterpret_cast<HWND>(window_), static_cast<HDC>(dc_));
        window_ = -1;
        dc_ = nullptr;
    }
    set_native(0);
    return r;
}

// The flush intention is passed through as given; its status is not stored.
void GdiplusGraphics::flush(std::int32_t intention) {
    G::GdipFlush(G_, static_cast<Gdiplus::FlushIntention>(intention));
}

// A new graphics is written over the handle; one held before is not deleted.
bool GdiplusGraphics::create_from_window(void* hwnd, bool use_icm) {
    GpGraphics* g = G_;
    GpStatus s;
    auto value = reinterpret_cast<std::intptr_t>(hwnd);
    // For a null window or that one other value, the graphics is made on a DC from GetDC (for
    // null, the screen's DC), and window_ and dc_ keep what delete_ must release. Any other handle
    // goes to GDI+ as a window, with colour management when use_icm is set.
    if (value == 0 || value == 0x10014) {
        HDC dc = GetDC(static_cast<HWND>(hwnd));
        window_ = value;
        dc_ = dc;
        s = G::GdipCreateFromHDC(dc, &g);
    } else {
        s = use_icm ? G::GdipCreateFromHWNDICM(static_cast<HWND>(hwnd), &g)
                    : G::GdipCreateFromHWND(static_cast<HWND>(hwnd), &g);
    }
    set_native(handle_of(g));
    return ok(s);
}

// With a device handle the graphics is made for the DC together with that device; without one,
// from the DC alone. The DC stays the caller's.
bool GdiplusGraphics::create_from_hdc(void* hdc, void* device) {
    GpGraphics* g = G_;
    GpStatus s = device ? G::GdipCreateFromHDC2(static_cast<HDC>(hdc), static_cast<HANDLE>(device), &g)
                        : G::GdipCreateFromHDC(static_cast<HDC>(hdc), &g);
    set_native(handle_of(g));
    return ok(s);
}

// A graphics that draws into the given image.
bool GdiplusGraphics::create_from_image(const GdiplusObject& image) {
    GpGraphics* g = G_;
    GpStatus s = G::GdipGetImageGraphicsContext(h<GpImage>(image), &g);
    set_native(handle_of(g));
    return ok(s);
}

// Null on failure. A DC got here is to be handed back through release_dc before this graphics
// draws again.
void* GdiplusGraphics::get_dc() {
    HDC dc = nullptr;
    return ok(G::GdipGetDC(G_, &dc)) ? dc : nullptr;
}
bool GdiplusGraphics::release_dc(void* hdc) { return ok(G::GdipReleaseDC(G_, static_cast<HDC>(hdc))); }
// Both outputs are 0 when the call fails, not left as they were.
bool GdiplusGraphics::get_rendering_origin(std::int32_t& x, std::int32_t& y) {
    INT a = 0, b = 0;
    bool r = ok(G::GdipGetRenderingOrigin(G_, &a, &b));
    x = r ? a : 0;
    y = r ? b : 0;
    return r;
}
bool GdiplusGraphics::set_rendering_origin(std::int32_t x, std::int32_t y) {
    return ok(G::GdipSetRenderingOrigin(G_, x, y));
}

// Each getter returns the mode as an int32; the initial value is never returned, since a failure
// gives 0, and 0 is also a real value of several of these modes, so the stored status tells them
// apart.
#define GETTER(name, flat, type, init)          \
    std::int32_t GdiplusGraphics::name() {      \
        type v = init;                          \
        return ok(G::flat(G_, &v)) ? v : 0;     \
    }
GETTER(get_compositing_mode, GdipGetCompositingMode, Gdiplus::CompositingMode, Gdiplus::CompositingModeSourceOver)
GETTER(get_compositing_quality, GdipGetCompositingQuality, Gdiplus::CompositingQuality,
       Gdiplus::CompositingQualityDefault)
GETTER(get_text_rendering_hint, GdipGetTextRenderingHint, Gdiplus::TextRenderingHint,
       Gdiplus::TextRenderingHintSystemDefault)
GETTER(get_interpolation_mode, GdipGetInterpolationMode, Gdiplus::InterpolationMode,
       Gdiplus::InterpolationModeDefault)
GETTER(get_smoothing_mode, GdipGetSmoothingMode, Gdiplus::SmoothingMode, Gdiplus::SmoothingModeDefault)
GETTER(get_pixel_offset_mode, GdipGetPixelOffsetMode, Gdiplus::PixelOffsetMode, Gdiplus::PixelOffsetModeDefault)
GETTER(get_page_unit, GdipGetPageUnit, Gdiplus::Unit, Gdiplus::UnitWorld)
#undef GETTER

bool GdiplusGraphics::set_compositing_mode(std::int32_t m) {
    return ok(G::GdipSetCompositingMode(G_, static_cast<Gdiplus::CompositingMode>(m)));
}
bool GdiplusGraphics::set_compositing_quality(std::int32_t q) {
    return ok(G::GdipSetCompositingQuality(G_, static_cast<Gdiplus::CompositingQuality>(q)));
}
bool GdiplusGraphics::set_text_rendering_hint(std::int32_t hint) {
    return ok(G::GdipSetTextRenderingHint(G_, static_cast<Gdiplus::TextRenderingHint>(hint)));
}
bool GdiplusGraphics::set_text_contrast(std::uint32_t c) { return ok(G::GdipSetTextContrast(G_, c)); }
// 0 on failure, which is also a valid contrast.
std::uint32_t GdiplusGraphics::get_text_contrast() {
    UINT c = 0;
    return ok(G::GdipGetTextContrast(G_, &c)) ? c : 0;
}
bool GdiplusGraphics::set_interpolation_mode(std::int32_t m) {
    return ok(G::GdipSetInterpolationMode(G_, static_cast<Gdiplus::InterpolationMode>(m)));
}
bool GdiplusGraphics::set_smoothing_mode(std::int32_t m) {
    return ok(G::GdipSetSmoothingMode(G_, static_cast<Gdiplus::SmoothingMode>(m)));
}
bool GdiplusGraphics::set_pixel_offset_mode(std::int32_t m) {
    return ok(G::GdipSetPixelOffsetMode(G_, static_cast<Gdiplus::PixelOffsetMode>(m)));
}
// The matrix's values are copied into the graphics' world transform.
bool GdiplusGraphics::set_world_transform(GdiplusObjectRef m) {
    return ok(G::GdipSetWorldTransform(G_, h<Gdiplus::GpMatrix>(m)));
}
// The current world transform is written into a matrix the caller has already made.
bool GdiplusGraphics::get_world_transform(GdiplusObjectRef m) {
    return ok(G::GdipGetWorldTransform(G_, h<Gdiplus::GpMatrix>(m)));
}
bool GdiplusGraphics::reset_world_transform() { return ok(G::GdipResetWorldTransform(G_)); }
// The order is passed as a GDI+ matrix order: 0 prepends the matrix to the current transform, 1
// appends it.
bool GdiplusGraphics::multiply_world_transform(GdiplusObjectRef m, std::int32_t order) {
    return ok(G::GdipMultiplyWorldTransform(G_, h<Gdiplus::GpMatrix>(m), static_cast<Gdiplus::MatrixOrder>(order)));
}
bool GdiplusGraphics::translate_world_transform(float dx, float dy, std::int32_t order) {
    return ok(G::GdipTranslateWorldTransform(G_, dx, dy, static_cast<Gdiplus::MatrixOrder>(order)));
}
bool GdiplusGraphics::scale_world_transform(float sx, float sy, std::int32_t order) {
    return ok(G::GdipScaleWorldTransform(G_, sx, sy, static_cast<Gdiplus::MatrixOrder>(order)));
}
bool GdiplusGraphics::rotate_world_transform(float angle, std::int32_t order) {
    return ok(G::GdipRotateWorldTransform(G_, angle, static_cast<Gdiplus::MatrixOrder>(order)));
}
// Worked through with order 0, scale 2 and centre (10,20): the point (11,20) is moved by (-10,-20)
// to (1,0), scaled to (2,0) and moved back to (12,20), while the centre itself stays at (10,20).
bool GdiplusGraphics::scale_world_transform_about(float sx, float sy, PointF c, std::int32_t order) {
    return transform_about(c, order, [&](float x, float y, std::int32_t o) { return translate_world_transform(x, y, o); },
                           [&](std::int32_t o) { return scale_world_transform(sx, sy, o); });
}
// The same three steps as the scale about a point, with a rotation in degrees in the middle, so
// the centre stays in place.
bool GdiplusGraphics::rotate_world_transform_about(float angle, PointF c, std::int32_t order) {
    return transform_about(c, order, [&](float x, float y, std::int32_t o) { return translate_world_transform(x, y, o); },
                           [&](std::int32_t o) { return rotate_world_transform(angle, o); });
}
bool GdiplusGraphics::set_page_unit(std::int32_t unit) {
    return ok(G::GdipSetPageUnit(G_, static_cast<Gdiplus::Unit>(unit)));
}
bool GdiplusGraphics::set_page_scale(float scale) { return ok(G::GdipSetPageScale(G_, scale)); }
// 0 on failure; GDI+ gives no scale of 0 on success, so 0 here means the call failed.
float GdiplusGraphics::get_page_scale() {
    float v = 0;
    return ok(G::GdipGetPageScale(G_, &v)) ? v : 0;
}
// Both DPI getters give 0 on failure.
float GdiplusGraphics::get_dpi_x() {
    float v = 0;
    return ok(G::GdipGetDpiX(G_, &v)) ? v : 0;
}
float GdiplusGraphics::get_dpi_y() {
    float v = 0;
    return ok(G::GdipGetDpiY(G_, &v)) ? v : 0;
}
// The destination space comes first and the source second, as GDI+ takes them; every point is
// rewritten in place.
bool GdiplusGraphics::transform_points(std::int32_t d, std::int32_t s, std::vector<PointF>& p) {
    return ok(G::GdipTransformPoints(G_, static_cast<Gdiplus::CoordinateSpace>(d),
                                     static_cast<Gdiplus::CoordinateSpace>(s), pts(p), n(p)));
}
bool GdiplusGraphics::transform_points_i(std::int32_t d, std::int32_t s, std::vector<Point>& p) {
    return ok(G::GdipTransformPointsI(G_, static_cast<Gdiplus::CoordinateSpace>(d),
                                      static_cast<Gdiplus::CoordinateSpace>(s), pts(p), n(p)));
}
// The colour goes in and comes out through `argb`: when the call fails, `c` keeps the value passed
// in, so the input is returned unchanged and only the stored status shows the failure.
std::uint32_t GdiplusGraphics::get_nearest_color(std::uint32_t& argb) {
    Gdiplus::ARGB c = argb;
    ok(G::GdipGetNearestColor(G_, &c));
    argb = c;
    return c;
}

// ---- lines and shapes ----

#define PEN h<GpPen>(pen)
// The pen and brush arguments are read as handles of those GDI+ types; the handle's kind is not
// checked.
#define BRUSH h<GpBrush>(brush)
bool GdiplusGraphics::draw_line(GdiplusObjectRef pen, float x1, float y1, float x2, float y2) {
    return ok(G::GdipDrawLine(G_, PEN, x1, y1, x2, y2));
}
bool GdiplusGraphics::draw_line_i(GdiplusObjectRef pen, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                  std::int32_t y2) {
    return ok(G::GdipDrawLineI(G_, PEN, x1, y1, x2, y2));
}
// Each drawing call that takes a vector passes it in place with its size; an empty vector reaches
// GDI+ as a null array with a count of 0.
bool GdiplusGraphics::draw_lines(GdiplusObjectRef pen, std::vector<PointF>& p) {
    return ok(G::GdipDrawLines(G_, PEN, pts(p), n(p)));
}
bool GdiplusGraphics::draw_lines_i(GdiplusObjectRef pen, std::vector<Point>& p) {
    return ok(G::GdipDrawLinesI(G_, PEN, pts(p), n(p)));
}
// `a` is the start angle and `s` the sweep, both in degrees, of the ellipse bounded by the
// rectangle.
bool GdiplusGraphics::draw_arc(GdiplusObjectRef pen, float x, float y, float w, float hh, float a, float s) {
    return ok(G::GdipDrawArc(G_, PEN, x, y, w, hh, a, s));
}
bool GdiplusGraphics::draw_arc_i(GdiplusObjectRef pen, std::int32_t x, std::int32_t y, std::int32_t w,
                                 std::int32_t hh, float a, float s) {
    return ok(G::GdipDrawArcI(G_, PEN, x, y, w, hh, a, s));
}
bool GdiplusGraphics::draw_bezier(GdiplusObjectRef pen, float x1, float y1, float x2, float y2, float x3, float y3,
                                  float x4, float y4) {
    return ok(G::GdipDrawBezier(G_, PEN, x1, y1, x2, y2, x3, y3, x4, y4));
}
bool GdiplusGraphics::draw_bezier_i(GdiplusObjectRef pen, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                    std::int32_t y2, std::int32_t x3, std::int32_t y3, std::int32_t x4,
                                    std::int32_t y4) {
    return ok(G::GdipDrawBezierI(G_, PEN, x1, y1, x2, y2, x3, y3, x4, y4));
}
// GDI+ takes the points as a start point followed by three points for each Bezier segment.
bool GdiplusGraphics::draw_beziers(GdiplusObjectRef pen, std::vector<PointF>& p) {
    return ok(G::GdipDrawBeziers(G_, PEN, pts(p), n(p)));
}
bool GdiplusGraphics::draw_beziers_i(GdiplusObjectRef pen, std::vector<Point>& p) {
    return ok(G::GdipDrawBeziersI(G_, PEN, pts(p), n(p)));
}
bool GdiplusGraphics::draw_rectangle(GdiplusObjectRef pen, float x, float y, float w, float hh) {
    return ok(G::GdipDrawRectangle(G_, PEN, x, y, w, hh));
}
bool GdiplusGraphics::draw_rectangle_i(GdiplusObjectRef pen, std::int32_t x, std::int32_t y, std::int32_t w,
                                       std::int32_t hh) {
    return ok(G::GdipDrawRectangleI(G_, PEN, x, y, w, hh));
}
bool GdiplusGraphics::draw_rectangles(GdiplusObjectRef pen, std::vector<RectF>& r) {
    return ok(G::GdipDrawRectangles(G_, PEN, rcs(r), n(r)));
}
bool GdiplusGraphics::draw_rectangles_i(GdiplusObjectRef pen, std::vector<Rect>& r) {
    return ok(G::GdipDrawRectanglesI(G_, PEN, rcs(r), n(r)));
}
bool GdiplusGraphics::draw_ellipse(GdiplusObjectRef pen, float x, float y, float w, float hh) {
    return ok(G::GdipDrawEllipse(G_, PEN, x, y, w, hh));
}
bool GdiplusGraphics::draw_ellipse_i(GdiplusObjectRef pen, std::int32_t x, std::int32_t y, std::int32_t w,
                                     std::int32_t hh) {
    return ok(G::GdipDrawEllipseI(G_, PEN, x, y, w, hh));
}
bool GdiplusGraphics::draw_pie(GdiplusObjectRef pen, float x, float y, float w, float hh, float a, float s) {
    return ok(G::GdipDrawPie(G_, PEN, x, y, w, hh, a, s));
}
bool GdiplusGraphics::draw_pie_i(GdiplusObjectRef pen, std::int32_t x, std::int32_t y, std::int32_t w,
                                 std::int32_t hh, float a, float s) {
    return ok(G::GdipDrawPieI(G_, PEN, x, y, w, hh, a, s));
}
bool GdiplusGraphics::draw_polygon(GdiplusObjectRef pen, std::vector<PointF>& p) {
    return ok(G::GdipDrawPolygon(G_, PEN, pts(p), n(p)));
}
bool GdiplusGraphics::draw_polygon_i(GdiplusObjectRef pen, std::vector<Point>& p) {
    return ok(G::GdipDrawPolygonI(G_, PEN, pts(p), n(p)));
}
bool GdiplusGraphics::draw_path(GdiplusObjectRef pen, GdiplusObjectRef path) {
    return ok(G::GdipDrawPath(G_, PEN, h<Gdiplus::GpPath>(path)));
}
bool GdiplusGraphics::draw_curve(GdiplusObjectRef pen, std::vector<PointF>& p) {
    return ok(G::GdipDrawCurve(G_, PEN, pts(p), n(p)));
}
bool GdiplusGraphics::draw_curve_i(GdiplusObjectRef pen, std::vector<Point>& p) {
    return ok(G::GdipDrawCurveI(G_, PEN, pts(p), n(p)));
}
// `t` is the tension of the cardinal spline through the points.
bool GdiplusGraphics::draw_curve2(GdiplusObjectRef pen, std::vector<PointF>& p, float t) {
    return ok(G::GdipDrawCurve2(G_, PEN, pts(p), n(p), t));
}
bool GdiplusGraphics::draw_curve2_i(GdiplusObjectRef pen, std::vector<Point>& p, float t) {
    return ok(G::GdipDrawCurve2I(G_, PEN, pts(p), n(p), t));
}
// Only `seg` segments of the curve are drawn, starting at the point with index `off`; the whole
// point list still shapes the curve.
bool GdiplusGraphics::draw_curve3(GdiplusObjectRef pen, std::vector<PointF>& p, std::int32_t off, std::int32_t seg,
                                  float t) {
    return ok(G::GdipDrawCurve3(G_, PEN, pts(p), n(p), off, seg, t));
}
bool GdiplusGraphics::draw_curve3_i(GdiplusObjectRef pen, std::vector<Point>& p, std::int32_t off,
                                    std::int32_t seg, float t) {
    return ok(G::GdipDrawCurve3I(G_, PEN, pts(p), n(p), off, seg, t));
}
bool GdiplusGraphics::draw_closed_curve(GdiplusObjectRef pen, std::vector<PointF>& p) {
    return ok(G::GdipDrawClosedCurve(G_, PEN, pts(p), n(p)));
}
bool GdiplusGraphics::draw_closed_curve_i(GdiplusObjectRef pen, std::vector<Point>& p) {
    return ok(G::GdipDrawClosedCurveI(G_, PEN, pts(p), n(p)));
}
bool GdiplusGraphics::draw_closed_curve2(GdiplusObjectRef pen, std::vector<PointF>& p, float t) {
    return ok(G::GdipDrawClosedCurve2(G_, PEN, pts(p), n(p), t));
}
bool GdiplusGraphics::draw_closed_curve2_i(GdiplusObjectRef pen, std::vector<Point>& p, float t) {
    return ok(G::GdipDrawClosedCurve2I(G_, PEN, pts(p), n(p), t));
}
// The whole drawing surface is filled with one ARGB colour.
bool GdiplusGraphics::clear(std::uint32_t argb) { return ok(G::GdipGraphicsClear(G_, argb)); }
bool GdiplusGraphics::fill_rectangle(GdiplusObjectRef brush, float x, float y, float w, float hh) {
    return ok(G::GdipFillRectangle(G_, BRUSH, x, y, w, hh));
}
// The record's four fields are passed as the separate values GDI+ takes.
bool GdiplusGraphics::fill_rectangle_rect(GdiplusObjectRef brush, const RectF& r) {
    return ok(G::GdipFillRectangle(G_, BRUSH, r.x, r.y, r.width, r.height));
}
bool GdiplusGraphics::fill_rectangle_i(GdiplusObjectRef brush, std::int32_t x, std::int32_t y, std::int32_t w,
                                       std::int32_t hh) {
    return ok(G::GdipFillRectangleI(G_, BRUSH, x, y, w, hh));
}
bool GdiplusGraphics::fill_rectangles(GdiplusObjectRef brush, std::vector<RectF>& r) {
    return ok(G::GdipFillRectangles(G_, BRUSH, rcs(r), n(r)));
}
bool GdiplusGraphics::fill_rectangles_i(GdiplusObjectRef brush, std::vector<Rect>& r) {
    return ok(G::GdipFillRectanglesI(G_, BRUSH, rcs(r), n(r)));
}
// `mode` is the fill mode: 0 alternate, 1 winding.
bool GdiplusGraphics::fill_polygon(GdiplusObjectRef brush, std::vector<PointF>& p, std::int32_t mode) {
    return ok(G::GdipFillPolygon(G_, BRUSH, pts(p), n(p), static_cast<Gdiplus::FillMode>(mode)));
}
bool GdiplusGraphics::fill_polygon_i(GdiplusObjectRef brush, std::vector<Point>& p, std::int32_t mode) {
    return ok(G::GdipFillPolygonI(G_, BRUSH, pts(p), n(p), static_cast<Gdiplus::FillMode>(mode)));
}
bool GdiplusGraphics::fill_ellipse(GdiplusObjectRef brush, float x, float y, float w, float hh) {
    return ok(G::GdipFillEllipse(G_, BRUSH, x, y, w, hh));
}
bool GdiplusGraphics::fill_ellipse_i(GdiplusObjectRef brush, std::int32_t x, std::int32_t y, std::int32_t w,
                                     std::int32_t hh) {
    return ok(G::GdipFillEllipseI(G_, BRUSH, x, y, w, hh));
}
bool GdiplusGraphics::fill_pie(GdiplusObjectRef brush, float x, float y, float w, float hh, float a, float s) {
    return ok(G::GdipFillPie(G_, BRUSH, x, y, w, hh, a, s));
}
bool GdiplusGraphics::fill_pie_i(GdiplusObjectRef brush, std::int32_t x, std::int32_t y, std::int32_t w,
                                 std::int32_t hh, float a, float s) {
    return ok(G::GdipFillPieI(G_, BRUSH, x, y, w, hh, a, s));
}
bool GdiplusGraphics::fill_path(GdiplusObjectRef brush, GdiplusObjectRef path) {
    return ok(G::GdipFillPath(G_, BRUSH, h<Gdiplus::GpPath>(path)));
}
bool GdiplusGraphics::fill_closed_curve(GdiplusObjectRef brush, std::vector<PointF>& p) {
    return ok(G::GdipFillClosedCurve(G_, BRUSH, pts(p), n(p)));
}
bool GdiplusGraphics::fill_closed_curve2(GdiplusObjectRef brush, std::vector<PointF>& p, float t, std::int32_t mode) {
    return ok(G::GdipFillClosedCurve2(G_, BRUSH, pts(p), n(p), t, static_cast<Gdiplus::FillMode>(mode)));
}
bool GdiplusGraphics::fill_closed_curve_i(GdiplusObjectRef brush, std::vector<Point>& p) {
    return ok(G::GdipFillClosedCurveI(G_, BRUSH, pts(p), n(p)));
}
bool GdiplusGraphics::fill_closed_curve2_i(GdiplusObjectRef brush, std::vector<Point>& p, float t,
                                           std::int32_t mode) {
    return ok(G::GdipFillClosedCurve2I(G_, BRUSH, pts(p), n(p), t, static_cast<Gdiplus::FillMode>(mode)));
}
bool GdiplusGraphics::fill_region(GdiplusObjectRef brush, GdiplusObjectRef region) {
    return ok(G::GdipFillRegion(G_, BRUSH, h<Gdiplus::GpRegion>(region)));
}

// ---- text ----

bool GdiplusGraphics::draw_string_utf16(const wchar_t* text, GdiplusObjectRef font, GdiplusObjectRef brush,
                                        const RectF& layout, const GdiplusObject* format) {
    return ok(G::GdipDrawString(G_, text, wide_length(text), h<Gdiplus::GpFont>(font), &sdk(layout),
                                hp<Gdiplus::GpStringFormat>(format), BRUSH));
}
// The text is converted to UTF-16 bytes first; those bytes stay alive in `w` until the drawing
// call returns.
bool GdiplusGraphics::draw_string(const std::string& text, GdiplusObjectRef font, GdiplusObjectRef brush,
                                  const RectF& layout, const GdiplusObject* format) {
    Bytes w = text_to_utf16_bytes(text);
    return draw_string_utf16(wide_of(w), font, brush, layout, format);
}
// `text` is already UTF-16; the two zero bytes added make the terminating zero that wide_of and
// wide_length need.
bool GdiplusGraphics::draw_string_w(const Bytes& text, GdiplusObjectRef font, GdiplusObjectRef brush,
                                    const RectF& layout, const GdiplusObject* format) {
    Bytes w = text + std::string(2, '\0');  // a terminating NUL even if the caller left it out
    return draw_string_utf16(wide_of(w), font, brush, layout, format);
}
// Only the bounding box is asked for; how many characters fitted and how many lines were filled
// are not requested.
bool GdiplusGraphics::measure_string_utf16(const wchar_t* text, GdiplusObjectRef font, const RectF& layout,
                                           const GdiplusObject* format, RectF& box) {
    return ok(G::GdipMeasureString(G_, text, wide_length(text), h<Gdiplus::GpFont>(font), &sdk(layout),
                                   hp<Gdiplus::GpStringFormat>(format), reinterpret_cast<Gdiplus::RectF*>(&box),
                                   nullptr, nullptr));
}
bool GdiplusGraphics::measure_string(const std::string& text, GdiplusObjectRef font, const RectF& layout,
                                     const GdiplusObject* format, RectF& box) {
    Bytes w = text_to_utf16_bytes(text);
    return measure_string_utf16(wide_of(w), font, layout, format, box);
}
bool GdiplusGraphics::measure_string_w(const Bytes& text, GdiplusObjectRef font, const RectF& layout,
                                       const GdiplusObject* format, RectF& box) {
    Bytes w = text + std::string(2, '\0');
    return measure_string_utf16(wide_of(w), font, layout, format, box);
}
// GDI+ fills one region for each character range set on the format, so `count` is expected to
// match the number of those ranges.
bool GdiplusGraphics::measure_ranges_utf16(const wchar_t* text, GdiplusObjectRef font, const RectF& layout,
                                           const GdiplusObject* format, std::int32_t count,
                                           std::vector<std::unique_ptr<GdiplusRegion>>& regions) {
    // A count below 1 fails before any region is made, with the status set by hand.
    if (count < 1) {
        gdiplus_last_status = Gdiplus::InvalidParameter;
        return false;
    }
    // One region is made for each slot; when any creation fails, every region made so far is
    // deleted, the slots still null being skipped, and `regions` is left as it was.
    std::vector<Gdiplus::GpRegion*> native(count, nullptr);
    for (auto& r : native) {
        if (!ok(G::GdipCreateRegion(&r))) {
            for (auto* made : native)
                if (made) G::GdipDeleteRegion(made);
            return false;
        }
    }
    // When the measuring fails, all the regions made are deleted and `regions` keeps what it held
    // before.
    if (!ok(G::GdipMeasureCharacterRanges(G_, text, wide_length(text), h<Gdiplus::GpFont>(font), sdk(layout),
                                          hp<Gdiplus::GpStringFormat>(format), count, native.data()))) {
        for (auto* made : native) G::GdipDeleteRegion(made);
        return false;
    }
    // Only on success are the caller's regions replaced; each new wrapper adopts one handle, so
    // the unique_ptr frees it.
    regions.clear();
    for (auto* r : native) {
        auto region = std::make_unique<GdiplusRegion>();
        region->set_native(handle_of(r));
        regions.push_back(std::move(region));
    }
    return true;
}
bool GdiplusGraphics::measure_character_ranges(const std::string& text, GdiplusObjectRef font, const RectF& layout,
                                               const GdiplusObject* format, std::int32_t count,
                                               std::vector<std::unique_ptr<GdiplusRegion>>& regions) {
    Bytes w = text_to_utf16_bytes(text);
    return measure_ranges_utf16(wide_of(w), font, layout, format, count, regions);
}
bool GdiplusGraphics::measure_character_ranges_w(const Bytes& text, GdiplusObjectRef font, const RectF& layout,
                                                 const GdiplusObject* format, std::int32_t count,
                                                 std::vector<std::unique_ptr<GdiplusRegion>>& regions) {
    Bytes w = text + std::string(2, '\0');
    return measure_ranges_utf16(wide_of(w), font, layout, format, count, regions);
}
// As with the string calls, `text` must end in a two-byte zero; its length in UTF-16 units sets
// how many positions GDI+ reads.
bool GdiplusGraphics::draw_driver_utf16(const wchar_t* text, GdiplusObjectRef font, GdiplusObjectRef brush,
                                        std::vector<PointF>& positions, std::int32_t flags,
                                        const GdiplusObject* matrix) {
    INT len = wide_length(text);
    // GDI+ reads one position per character.
    if (positions.size() < static_cast<std::size_t>(len)) {
        gdiplus_last_status = Gdiplus::InvalidParameter;
        return false;
    }
    // The wide text is passed as UINT16 units, which relies on wchar_t being 16 bits wide on
    // Windows; `flags` and the optional matrix go through as given.
    return ok(G::GdipDrawDriverString(G_, reinterpret_cast<const UINT16*>(text), len, h<Gdiplus::GpFont>(font),
                                      BRUSH, pts(positions), flags, hp<Gdiplus::GpMatrix>(matrix)));
}
bool GdiplusGraphics::draw_driver_string(const std::string& text, GdiplusObjectRef font, GdiplusObjectRef brush,
                                         std::vector<PointF>& positions, std::int32_t flags,
                                         const GdiplusObject* matrix) {
    Bytes w = text_to_utf16_bytes(text);
    return draw_driver_utf16(wide_of(w), font, brush, positions, flags, matrix);
}
bool GdiplusGraphics::draw_driver_string_w(const Bytes& text, GdiplusObjectRef font, GdiplusObjectRef brush,
                                           std::vector<PointF>& positions, std::int32_t flags,
                                           const GdiplusObject* matrix) {
    Bytes w = text + std::string(2, '\0');
    return draw_driver_utf16(wide_of(w), font, brush, positions, flags, matrix);
}

// ---- images ----

#define IMG h<GpImage>(image)
#define ATTR hp<GpImageAttributes>(attributes)
bool GdiplusGraphics::draw_image(GdiplusObjectRef image, float x, float y) {
    return ok(G::GdipDrawImage(G_, IMG, x, y));
}
bool GdiplusGraphics::draw_image_i(GdiplusObjectRef image, std::int32_t x, std::int32_t y) {
    return ok(G::GdipDrawImageI(G_, IMG, x, y));
}
// The float position is truncated toward zero into integers: 3.9 becomes 3 and -0.5 becomes 0.
bool GdiplusGraphics::draw_cached_bitmap(GdiplusObjectRef cached, float x, float y) {
    return ok(G::GdipDrawCachedBitmap(G_, h<Gdiplus::GpCachedBitmap>(cached), static_cast<INT>(x),
                                      static_cast<INT>(y)));
}
// The whole image is the source rectangle. Its size is read first and those two calls store no
// status; if either fails its side stays 0 and the source is empty. No image attributes or abort
// callback are passed.
bool GdiplusGraphics::draw_image_scaled(GdiplusObjectRef image, float x, float y, float w, float hh,
                                        std::int32_t unit) {
    UINT iw = 0, ih = 0;
    G::GdipGetImageWidth(IMG, &iw);
    G::GdipGetImageHeight(IMG, &ih);
    return ok(G::GdipDrawImageRectRect(G_, IMG, x, y, w, hh, 0, 0, static_cast<float>(iw), static_cast<float>(ih),
                                       static_cast<Gdiplus::Unit>(unit), nullptr, nullptr, nullptr));
}
bool GdiplusGraphics::draw_image_scaled_i(GdiplusObjectRef image, std::int32_t x, std::int32_t y, std::int32_t w,
                                          std::int32_t hh, std::int32_t unit) {
    UINT iw = 0, ih = 0;
    G::GdipGetImageWidth(IMG, &iw);
    G::GdipGetImageHeight(IMG, &ih);
    return ok(G::GdipDrawImageRectRectI(G_, IMG, x, y, w, hh, 0, 0, static_cast<INT>(iw), static_cast<INT>(ih),
                                        static_cast<Gdiplus::Unit>(unit), nullptr, nullptr, nullptr));
}
// The three points are where the image's upper-left, upper-right and lower-left corners go; the
// fourth corner follows from them, so the image can be skewed or rotated.
bool GdiplusGraphics::draw_image_points(GdiplusObjectRef image, float x1, float y1, float x2, float y2, float x3,
                                        float y3) {
    Gdiplus::PointF p[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    return ok(G::GdipDrawImagePoints(G_, IMG, p, 3));
}
bool GdiplusGraphics::draw_image_points_i(GdiplusObjectRef image, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                          std::int32_t y2, std::int32_t x3, std::int32_t y3) {
    Gdiplus::Point p[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    return ok(G::GdipDrawImagePointsI(G_, IMG, p, 3));
}
// The source rectangle, in `unit`, is drawn at (x, y) at its own size, not stretched.
bool GdiplusGraphics::draw_image_point_rect(GdiplusObjectRef image, float x, float y, float sx, float sy, float sw,
                                            float sh, std::int32_t unit) {
    return ok(G::GdipDrawImagePointRect(G_, IMG, x, y, sx, sy, sw, sh, static_cast<Gdiplus::Unit>(unit)));
}
bool GdiplusGraphics::draw_image_point_rect_i(GdiplusObjectRef image, std::int32_t x, std::int32_t y,
                                              std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                                              std::int32_t unit) {
    return ok(G::GdipDrawImagePointRectI(G_, IMG, x, y, sx, sy, sw, sh, static_cast<Gdiplus::Unit>(unit)));
}
// The source rectangle is stretched onto the destination one; `attributes` may be null and no
// abort callback is given.
bool GdiplusGraphics::draw_image_rect_rect(GdiplusObjectRef image, float x, float y, float w, float hh, float sx,
                                           float sy, float sw, float sh, std::int32_t unit,
                                           const GdiplusObject* attributes) {
    return ok(G::GdipDrawImageRectRect(G_, IMG, x, y, w, hh, sx, sy, sw, sh, static_cast<Gdiplus::Unit>(unit), ATTR,
                                       nullptr, nullptr));
}
bool GdiplusGraphics::draw_image_rect_rect_i(GdiplusObjectRef image, std::int32_t x, std::int32_t y, std::int32_t w,
                                             std::int32_t hh, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                                             std::int32_t sh, std::int32_t unit, const GdiplusObject* attributes) {
    return ok(G::GdipDrawImageRectRectI(G_, IMG, x, y, w, hh, sx, sy, sw, sh, static_cast<Gdiplus::Unit>(unit), ATTR,
                                        nullptr, nullptr));
}
// The source rectangle is mapped onto the parallelogram set by the three points, in the same
// corner order as draw_image_points.
bool GdiplusGraphics::draw_image_points_rect(GdiplusObjectRef image, float x1, float y1, float x2, float y2,
                                             float x3, float y3, float sx, float sy, float sw, float sh,
                                             std::int32_t unit, const GdiplusObject* attributes) {
    Gdiplus::PointF p[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    return ok(G::GdipDrawImagePointsRect(G_, IMG, p, 3, sx, sy, sw, sh, static_cast<Gdiplus::Unit>(unit), ATTR,
                                         nullptr, nullptr));
}
bool GdiplusGraphics::draw_image_points_rect_i(GdiplusObjectRef image, std::int32_t x1, std::int32_t y1,
                                               std::int32_t x2, std::int32_t y2, std::int32_t x3, std::int32_t y3,
                                               std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                                               std::int32_t unit, const GdiplusObject* attributes) {
    Gdiplus::Point p[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    return ok(G::GdipDrawImagePointsRectI(G_, IMG, p, 3, sx, sy, sw, sh, static_cast<Gdiplus::Unit>(unit), ATTR,
                                          nullptr, nullptr));
}

// ---- metafiles ----

#define MF h<GpMetafile>(metafile)
// Each record of the metafile, played at the given point, is handed to `cb` together with `data`;
// `attributes` may be null.
bool GdiplusGraphics::enumerate_metafile_dest_point(GdiplusObjectRef metafile, const PointF& d, void* cb, void* data,
                                                    const GdiplusObject* attributes) {
    return ok(G::GdipEnumerateMetafileDestPoint(G_, MF, sdk(d), proc(cb), data, ATTR));
}
bool GdiplusGraphics::enumerate_metafile_dest_point_i(GdiplusObjectRef metafile, const Point& d, void* cb,
                                                      void* data, const GdiplusObject* attributes) {
    return ok(G::GdipEnumerateMetafileDestPointI(G_, MF, sdk(d), proc(cb), data, ATTR));
}
bool GdiplusGraphics::enumerate_metafile_dest_points(GdiplusObjectRef metafile, std::vector<PointF>& p, void* cb,
                                                     void* data, const GdiplusObject* attributes) {
    return ok(G::GdipEnumerateMetafileDestPoints(G_, MF, pts(p), n(p), proc(cb), data, ATTR));
}
bool GdiplusGraphics::enumerate_metafile_dest_points_i(GdiplusObjectRef metafile, std::vector<Point>& p, void* cb,
                                                       void* data, const GdiplusObject* attributes) {
    return ok(G::GdipEnumerateMetafileDestPointsI(G_, MF, pts(p), n(p), proc(cb), data, ATTR));
}
bool GdiplusGraphics::enumerate_metafile_dest_rect(GdiplusObjectRef metafile, const RectF& d, void* cb, void* data,
                                                   const GdiplusObject* attributes) {
    return ok(G::GdipEnumerateMetafileDestRect(G_, MF, sdk(d), proc(cb), data, ATTR));
}
bool GdiplusGraphics::enumerate_metafile_dest_rect_i(GdiplusObjectRef metafile, const Rect& d, void* cb, void* data,
                                                     const GdiplusObject* attributes) {
    return ok(G::GdipEnumerateMetafileDestRectI(G_, MF, sdk(d), proc(cb), data, ATTR));
}
// Only the part of the metafile inside the source rectangle, measured in unit `u`, is enumerated.
bool GdiplusGraphics::enumerate_metafile_src_rect_dest_point(GdiplusObjectRef metafile, const PointF& d,
                                                             const RectF& s, std::int32_t u, void* cb, void* data,
                                                             const GdiplusObject* attributes) {
    return ok(G::GdipEnumerateMetafileSrcRectDestPoint(G_, MF, sdk(d), sdk(s), static_cast<Gdiplus::Unit>(u),
                                                       proc(cb), data, ATTR));
}
bool GdiplusGraphics::enumerate_metafile_src_rect_dest_point_i(GdiplusObjectRef metafile, const Point& d,
                                                               const Rect& s, std::int32_t u, void* cb, void* data,
                                                               const GdiplusObject* attributes) {
    return ok(G::GdipEnumerateMetafileSrcRectDestPointI(G_, MF, sdk(d), sdk(s), static_cast<Gdiplus::Unit>(u),
                                                        proc(cb), data, ATTR));
}
bool GdiplusGraphics::enumerate_metafile_src_rect_dest_points(GdiplusObjectRef metafile, std::vector<PointF>& p,
                                                              const RectF& s, std::int32_t u, void* cb, void* data,
                                                              const GdiplusObject* attributes) {
    return ok(G::GdipEnumerateMetafileSrcRectDestPoints(G_, MF, pts(p), n(p), sdk(s), static_cast<Gdiplus::Unit>(u),
                                                        proc(cb), data, ATTR));
}
bool GdiplusGraphics::enumerate_metafile_src_rect_dest_points_i(GdiplusObjectRef metafile, std::vector<Point>& p,
                                                                const Rect& s, std::int32_t u, void* cb, void* data,
                                                                const GdiplusObject* attributes) {
    return ok(G::GdipEnumerateMetafileSrcRectDestPointsI(G_, MF, pts(p), n(p), sdk(s), static_cast<Gdiplus::Unit>(u),
                                                         proc(cb), data, ATTR));
}
bool GdiplusGraphics::enumerate_metafile_src_rect_dest_rect(GdiplusObjectRef metafile, const RectF& d,
                                                            const RectF& s, std::int32_t u, void* cb, void* data,
                                                            const GdiplusObject* attributes) {
    return ok(G::GdipEnumerateMetafileSrcRectDestRect(G_, MF, sdk(d), sdk(s), static_cast<Gdiplus::Unit>(u),
                                                      proc(cb), data, ATTR));
}
bool GdiplusGraphics::enumerate_metafile_src_rect_dest_rect_i(GdiplusObjectRef metafile, const Rect& d,
                                                              const Rect& s, std::int32_t u, void* cb, void* data,
                                                              const GdiplusObject* attributes) {
    return ok(G::GdipEnumerateMetafileSrcRectDestRectI(G_, MF, sdk(d), sdk(s), static_cast<Gdiplus::Unit>(u),
                                                       proc(cb), data, ATTR));
}

// ---- clipping and containers ----

#define CM(m) static_cast<Gdiplus::CombineMode>(m)
// The clip is taken from another graphics and combined with this one's by mode `m`, as are the
// other set_clip calls.
bool GdiplusGraphics::set_clip_graphics(GdiplusObjectRef g, std::int32_t m) {
    return ok(G::GdipSetClipGraphics(G_, h<GpGraphics>(g), CM(m)));
}
bool GdiplusGraphics::set_clip_path(GdiplusObjectRef path, std::int32_t m) {
    return ok(G::GdipSetClipPath(G_, h<Gdiplus::GpPath>(path), CM(m)));
}
bool GdiplusGraphics::set_clip_rect(float x, float y, float w, float hh, std::int32_t m) {
    return ok(G::GdipSetClipRect(G_, x, y, w, hh, CM(m)));
}
bool GdiplusGraphics::set_clip_rect_i(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t hh,
                                      std::int32_t m) {
    return ok(G::GdipSetClipRectI(G_, x, y, w, hh, CM(m)));
}
bool GdiplusGraphics::set_clip_region(GdiplusObjectRef region, std::int32_t m) {
    return ok(G::GdipSetClipRegion(G_, h<Gdiplus::GpRegion>(region), CM(m)));
}
// The GDI region is read for the new clip; it stays the caller's to free.
bool GdiplusGraphics::set_clip_hrgn(void* hrgn, std::int32_t m) {
    return ok(G::GdipSetClipHrgn(G_, static_cast<HRGN>(hrgn), CM(m)));
}
bool GdiplusGraphics::reset_clip() { return ok(G::GdipResetClip(G_)); }
bool GdiplusGraphics::translate_clip(float dx, float dy) { return ok(G::GdipTranslateClip(G_, dx, dy)); }
bool GdiplusGraphics::translate_clip_i(std::int32_t dx, std::int32_t dy) {
    return ok(G::GdipTranslateClipI(G_, dx, dy));
}
// The current clip is written into a region the caller has already made.
bool GdiplusGraphics::get_clip(GdiplusObjectRef region) {
    return ok(G::GdipGetClip(G_, h<Gdiplus::GpRegion>(region)));
}
// A zero rectangle is returned when the call fails, whatever GDI+ may have written.
RectF GdiplusGraphics::get_clip_bounds() {
    RectF r;
    if (!ok(G::GdipGetClipBounds(G_, reinterpret_cast<Gdiplus::RectF*>(&r)))) r = RectF{};
    return r;
}
Rect GdiplusGraphics::get_clip_bounds_i() {
    Rect r;
    if (!ok(G::GdipGetClipBoundsI(G_, reinterpret_cast<Gdiplus::Rect*>(&r)))) r = Rect{};
    return r;
}
RectF GdiplusGraphics::get_visible_clip_bounds() {
    RectF r;
    if (!ok(G::GdipGetVisibleClipBounds(G_, reinterpret_cast<Gdiplus::RectF*>(&r)))) r = RectF{};
    return r;
}
Rect GdiplusGraphics::get_visible_clip_bounds_i() {
    Rect r;
    if (!ok(G::GdipGetVisibleClipBoundsI(G_, reinterpret_cast<Gdiplus::Rect*>(&r)))) r = Rect{};
    return r;
}
// False both when the clip is not empty and when the call fails; the stored status tells them
// apart, as for each of the tests below.
bool GdiplusGraphics::is_clip_empty() {
    BOOL b = FALSE;
    return ok(G::GdipIsClipEmpty(G_, &b)) && b;
}
bool GdiplusGraphics::is_visible_clip_empty() {
    BOOL b = FALSE;
    return ok(G::GdipIsVisibleClipEmpty(G_, &b)) && b;
}
bool GdiplusGraphics::is_visible_point(float x, float y) {
    BOOL b = FALSE;
    return ok(G::GdipIsVisiblePoint(G_, x, y, &b)) && b;
}
bool GdiplusGraphics::is_visible_point_i(std::int32_t x, std::int32_t y) {
    BOOL b = FALSE;
    return ok(G::GdipIsVisiblePointI(G_, x, y, &b)) && b;
}
bool GdiplusGraphics::is_visible_rect(float x, float y, float w, float hh) {
    BOOL b = FALSE;
    return ok(G::GdipIsVisibleRect(G_, x, y, w, hh, &b)) && b;
}
bool GdiplusGraphics::is_visible_rect_i(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t hh) {
    BOOL b = FALSE;
    return ok(G::GdipIsVisibleRectI(G_, x, y, w, hh, &b)) && b;
}
// The state token is 0 on failure; on success it is handed back to restore_graphics.
std::uint32_t GdiplusGraphics::save_graphics() {
    Gdiplus::GraphicsState s = 0;
    return ok(G::GdipSaveGraphics(G_, &s)) ? s : 0;
}
bool GdiplusGraphics::restore_graphics(std::uint32_t state) { return ok(G::GdipRestoreGraphics(G_, state)); }
// The source rectangle, in `unit`, is mapped onto the destination one inside the container; the
// token, 0 on failure, is what end_container takes.
std::uint32_t GdiplusGraphics::begin_container(const RectF& d, const RectF& s, std::int32_t unit) {
    Gdiplus::GraphicsContainer c = 0;
    return ok(G::GdipBeginContainer(G_, &sdk(d), &sdk(s), static_cast<Gdiplus::Unit>(unit), &c)) ? c : 0;
}
std::uint32_t GdiplusGraphics::begin_container_i(const Rect& d, const Rect& s, std::int32_t unit) {
    Gdiplus::GraphicsContainer c = 0;
    return ok(G::GdipBeginContainerI(G_, &sdk(d), &sdk(s), static_cast<Gdiplus::Unit>(unit), &c)) ? c : 0;
}
// A container with no mapping, keeping the current transform.
std::uint32_t GdiplusGraphics::begin_container2() {
    Gdiplus::GraphicsContainer c = 0;
    return ok(G::GdipBeginContainer2(G_, &c)) ? c : 0;
}
bool GdiplusGraphics::end_container(std::uint32_t state) { return ok(G::GdipEndContainer(G_, state)); }
// The bytes are passed as a comment record with their size, which GDI+ writes only when drawing
// into a metafile.
bool GdiplusGraphics::comment(const Bytes& data) {
    return ok(G::GdipComment(G_, static_cast<UINT>(data.size()), reinterpret_cast<const BYTE*>(data.data())));
}

}  // namespace imaging
