#include "imaging/gdiplus_pen.h"

#include "imaging/detail/family_a.h"

namespace imaging {

using namespace detail;
using Gdiplus::GpPen;
using Gdiplus::GpRegion;
using Gdiplus::GpTexture;

namespace {
Gdiplus::MatrixOrder mo(std::int32_t order) { return static_cast<Gdiplus::MatrixOrder>(order); }
}  // namespace

// ---- GdiplusPen ----

#define P_ (as<GpPen>(typed_))
GdiplusPen::~GdiplusPen() { delete_(); }

bool GdiplusPen::delete_() {
    if (typed_ == 0) return false;
    bool r = ok(G::GdipDeletePen(P_));
    set_native(0);
    return r;
}
bool GdiplusPen::create(std::uint32_t argb, float width, std::int32_t unit) {
    GpPen* p = P_;
    GpStatus s = G::GdipCreatePen1(argb, width, static_cast<Gdiplus::Unit>(unit), &p);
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
    return ok(G::GdipGetPenUnit(P_, &u)) ? u : 0;
}
bool GdiplusPen::set_pen_unit(std::int32_t u) { return ok(G::GdipSetPenUnit(P_, static_cast<Gdiplus::Unit>(u))); }
bool GdiplusPen::set_pen_line_cap(std::int32_t s, std::int32_t e, std::int32_t d) {
    return ok(G::GdipSetPenLineCap197819(P_, static_cast<Gdiplus::LineCap>(s), static_cast<Gdiplus::LineCap>(e),
                                         static_cast<Gdiplus::DashCap>(d)));
}
bool GdiplusPen::set_pen_line_cap_2(std::int32_t s, std::int32_t e, std::int32_t d) {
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
    return transform_about(c, order, [&](float x, float y, std::int32_t o) { return translate_pen_transform(x, y, o); },
                           [&](std::int32_t o) { return rotate_pen_transform(angle, o); });
}
bool GdiplusPen::scale_pen_transform_about(float sx, float sy, PointF c, std::int32_t order) {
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
    if (!ok(G::GdipGetPenDashCount(P_, &count))) return 0;
    out.assign(count > 0 ? count : 0, 0.0f);
    if (count > 0) ok(G::GdipGetPenDashArray(P_, out.data(), count));
    return count;
}
bool GdiplusPen::set_pen_dash_array(const std::vector<float>& d) {
    return ok(G::GdipSetPenDashArray(P_, d.empty() ? nullptr : d.data(), static_cast<INT>(d.size())));
}
bool GdiplusPen::set_pen_compound_array(const std::vector<float>& c) {
    return ok(G::GdipSetPenCompoundArray(P_, c.empty() ? nullptr : c.data(), static_cast<INT>(c.size())));
}
std::int32_t GdiplusPen::get_pen_compound_array(std::vector<float>& out) {
    INT count = 0;
    if (!ok(G::GdipGetPenCompoundCount(P_, &count))) return 0;
    out.assign(count > 0 ? count : 0, 0.0f);
    if (count > 0) ok(G::GdipGetPenCompoundArray(P_, out.data(), count));
    return count;
}

// ---- GdiplusRegion ----

#define R_ (as<GpRegion>(typed_))
#define GR(g) h<Gdiplus::GpGraphics>(g)
GdiplusRegion::~GdiplusRegion() { delete_(); }

bool GdiplusRegion::delete_() {
    if (typed_ == 0) return false;
    bool r = ok(G::GdipDeleteRegion(R_));
    set_native(0);
    return r;
}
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
bool GdiplusRegion::create_region_rgn_data(const Bytes& data, std::int32_t size) {
    GpRegion* r = R_;
    // Never let GDI+ read past the caller's bytes.
    INT n = static_cast<INT>(std::min<std::size_t>(size < 0 ? 0 : size, data.size()));
    GpStatus s = G::GdipCreateRegionRgnData(reinterpret_cast<const BYTE*>(data.data()), n, &r);
    set_native(handle_of(r));
    return ok(s);
}
bool GdiplusRegion::clone_region(GdiplusObject& destination) {
    GpRegion* c = nullptr;
    bool r = ok(G::GdipCloneRegion(R_, &c));
    if (r) destination.set_native(handle_of(c));
    return r;
}
bool GdiplusRegion::set_infinite() { return ok(G::GdipSetInfinite(R_)); }
bool GdiplusRegion::set_empty() { return ok(G::GdipSetEmpty(R_)); }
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
std::uint32_t GdiplusRegion::get_region_data_size() {
    UINT n = 0;
    return ok(G::GdipGetRegionDataSize(R_, &n)) ? n : 0;
}
Bytes GdiplusRegion::get_region_data(std::uint32_t buffer_size, std::uint32_t* filled) {
    Bytes out(buffer_size, '\0');
    UINT f = 0;
    ok(G::GdipGetRegionData(R_, reinterpret_cast<BYTE*>(out.data()), buffer_size, &f));
    if (filled) *filled = f;
    return out;
}
void* GdiplusRegion::get_region_hrgn(GdiplusObjectRef g) {
    HRGN r = nullptr;
    return ok(G::GdipGetRegionHRgn(R_, GR(g), &r)) ? r : nullptr;
}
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
std::uint32_t GdiplusRegion::get_region_scans_count(GdiplusObjectRef m) {
    UINT n = 0;
    return ok(G::GdipGetRegionScansCount(R_, &n, h<Gdiplus::GpMatrix>(m))) ? n : 0;
}
std::uint32_t GdiplusRegion::get_region_scans(GdiplusObjectRef m, std::vector<RectF>& out) {
    UINT n = 0;
    if (!ok(G::GdipGetRegionScansCount(R_, &n, h<Gdiplus::GpMatrix>(m)))) return 0;
    out.assign(n, RectF{});
    INT got = static_cast<INT>(n);
    if (n) ok(G::GdipGetRegionScans(R_, reinterpret_cast<Gdiplus::RectF*>(out.data()), &got, h<Gdiplus::GpMatrix>(m)));
    return n;
}
std::uint32_t GdiplusRegion::get_region_scans_i(GdiplusObjectRef m, std::vector<Rect>& out) {
    UINT n = 0;
    if (!ok(G::GdipGetRegionScansCount(R_, &n, h<Gdiplus::GpMatrix>(m)))) return 0;
    out.assign(n, Rect{});
    INT got = static_cast<INT>(n);
    if (n) ok(G::GdipGetRegionScansI(R_, reinterpret_cast<Gdiplus::Rect*>(out.data()), &got, h<Gdiplus::GpMatrix>(m)));
    return n;
}

// ---- GdiplusTextureBrush ----

#define T_ (as<GpTexture>(texture_))
GdiplusTextureBrush::~GdiplusTextureBrush() { delete_(); }

bool GdiplusTextureBrush::delete_() {
    if (typed_ == 0) return false;
    bool r = ok(G::GdipDeleteBrush(as<Gdiplus::GpBrush>(typed_)));
    set_native(0);
    return r;
}
bool GdiplusTextureBrush::clone_brush(GdiplusObject& destination) {
    Gdiplus::GpBrush* c = nullptr;
    bool r = ok(G::GdipCloneBrush(as<Gdiplus::GpBrush>(typed_), &c));
    if (r) destination.set_native(handle_of(c));
    return r;
}
std::int32_t GdiplusTextureBrush::get_brush_type() {
    Gdiplus::BrushType t = Gdiplus::BrushTypeSolidColor;
    return ok(G::GdipGetBrushType(as<Gdiplus::GpBrush>(typed_), &t)) ? t : 0;
}
bool GdiplusTextureBrush::create(GdiplusObjectRef image, std::int32_t wrap) {
    GpTexture* t = T_;
    GpStatus s = G::GdipCreateTexture(h<Gdiplus::GpImage>(image), static_cast<Gdiplus::WrapMode>(wrap), &t);
    set_native(handle_of(t));
    return ok(s);
}
bool GdiplusTextureBrush::create_texture2(GdiplusObjectRef image, float x, float y, float w, float hh,
                                          std::int32_t wrap) {
    GpTexture* t = T_;
    GpStatus s =
        G::GdipCreateTexture2(h<Gdiplus::GpImage>(image), static_cast<Gdiplus::WrapMode>(wrap), x, y, w, hh, &t);
    set_native(handle_of(t));
    return ok(s);
}
bool GdiplusTextureBrush::create_texture2_i(GdiplusObjectRef image, std::int32_t x, std::int32_t y, std::int32_t w,
                                            std::int32_t hh, std::int32_t wrap) {
    GpTexture* t = T_;
    GpStatus s =
        G::GdipCreateTexture2I(h<Gdiplus::GpImage>(image), static_cast<Gdiplus::WrapMode>(wrap), x, y, w, hh, &t);
    set_native(handle_of(t));
    return ok(s);
}
bool GdiplusTextureBrush::create_texture_ia(GdiplusObjectRef image, float x, float y, float w, float hh,
                                            const GdiplusObject* attributes) {
    GpTexture* t = T_;
    GpStatus s = G::GdipCreateTextureIA(h<Gdiplus::GpImage>(image), hp<Gdiplus::GpImageAttributes>(attributes), x, y,
                                        w, hh, &t);
    set_native(handle_of(t));
    return ok(s);
}
bool GdiplusTextureBrush::create_texture_iai(GdiplusObjectRef image, std::int32_t x, std::int32_t y, std::int32_t w,
                                             std::int32_t hh, const GdiplusObject* attributes) {
    GpTexture* t = T_;
    GpStatus s = G::GdipCreateTextureIAI(h<Gdiplus::GpImage>(image), hp<Gdiplus::GpImageAttributes>(attributes), x,
                                         y, w, hh, &t);
    set_native(handle_of(t));
    return ok(s);
}
bool GdiplusTextureBrush::get_texture_transform(GdiplusObjectRef m) {
    return ok(G::GdipGetTextureTransform(T_, h<Gdiplus::GpMatrix>(m)));
}
bool GdiplusTextureBrush::set_texture_transform(GdiplusObjectRef m) {
    return ok(G::GdipSetTextureTransform(T_, h<Gdiplus::GpMatrix>(m)));
}
bool GdiplusTextureBrush::reset_texture_transform() { return ok(G::GdipResetTextureTransform(T_)); }
bool GdiplusTextureBrush::multiply_texture_transform(GdiplusObjectRef m, std::int32_t order) {
    return ok(G::GdipMultiplyTextureTransform(T_, h<Gdiplus::GpMatrix>(m), mo(order)));
}
bool GdiplusTextureBrush::translate_texture_transform(float dx, float dy, std::int32_t order) {
    return ok(G::GdipTranslateTextureTransform(T_, dx, dy, mo(order)));
}
bool GdiplusTextureBrush::scale_texture_transform(float sx, float sy, std::int32_t order) {
    return ok(G::GdipScaleTextureTransform(T_, sx, sy, mo(order)));
}
bool GdiplusTextureBrush::rotate_texture_transform(float angle, std::int32_t order) {
    return ok(G::GdipRotateTextureTransform(T_, angle, mo(order)));
}
bool GdiplusTextureBrush::scale_texture_transform_about(float sx, float sy, PointF c, std::int32_t order) {
    return transform_about(c, order, [&](float x, float y, std::int32_t o) { return translate_texture_transform(x, y, o); },
                           [&](std::int32_t o) { return scale_texture_transform(sx, sy, o); });
}
bool GdiplusTextureBrush::rotate_texture_transform_about(float angle, PointF c, std::int32_t order) {
    return transform_about(c, order, [&](float x, float y, std::int32_t o) { return translate_texture_transform(x, y, o); },
                           [&](std::int32_t o) { return rotate_texture_transform(angle, o); });
}
std::int32_t GdiplusTextureBrush::get_texture_wrap_mode() {
    Gdiplus::WrapMode w = Gdiplus::WrapModeTile;
    return ok(G::GdipGetTextureWrapMode(T_, &w)) ? w : 0;
}
bool GdiplusTextureBrush::set_texture_wrap_mode(std::int32_t w) {
    return ok(G::GdipSetTextureWrapMode(T_, static_cast<Gdiplus::WrapMode>(w)));
}
bool GdiplusTextureBrush::get_texture_image(GdiplusObject& destination) {
    Gdiplus::GpImage* i = nullptr;
    bool r = ok(G::GdipGetTextureImage(T_, &i));
    if (r) destination.set_native(handle_of(i));
    return r;
}

}  // namespace imaging
