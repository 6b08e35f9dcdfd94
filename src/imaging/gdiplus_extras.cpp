#include "imaging/gdiplus_extras.h"

#include "imaging/detail/family_a.h"
#include "platform/text.h"

namespace imaging {

using namespace detail;

// Each class's create follows the family's rule: GDI+ writes the handle
// into the object's field, which the object then adopts.
#define CREATE_WITH(type, call)            \
    type* p = as<type>(typed_);            \
    GpStatus s = call;                     \
    set_native(handle_of(p));              \
    return ok(s)
#define DELETE_WITH(call)      \
    if (typed_ == 0) return false; \
    bool r = ok(call);         \
    set_native(0);             \
    return r

bool GdiplusSolidBrush::create(std::uint32_t argb) { CREATE_WITH(Gdiplus::GpSolidFill, G::GdipCreateSolidFill(argb, &p)); }
bool GdiplusSolidBrush::delete_() { DELETE_WITH(G::GdipDeleteBrush(as<Gdiplus::GpBrush>(typed_))); }

bool GdiplusFont::create(const std::string& family, float size, std::int32_t style, std::int32_t unit) {
    std::wstring name = platform::to_wide(family);
    Gdiplus::GpFontFamily* f = nullptr;
    if (!ok(G::GdipCreateFontFamilyFromName(name.c_str(), nullptr, &f))) return false;
    Gdiplus::GpFont* p = as<Gdiplus::GpFont>(typed_);
    GpStatus s = G::GdipCreateFont(f, size, style, static_cast<Gdiplus::Unit>(unit), &p);
    G::GdipDeleteFontFamily(f);
    set_native(handle_of(p));
    return ok(s);
}
bool GdiplusFont::delete_() { DELETE_WITH(G::GdipDeleteFont(as<Gdiplus::GpFont>(typed_))); }

#define SF as<Gdiplus::GpStringFormat>(typed_)
bool GdiplusStringFormat::create(std::int32_t flags) {
    CREATE_WITH(Gdiplus::GpStringFormat, G::GdipCreateStringFormat(flags, LANG_NEUTRAL, &p));
}
bool GdiplusStringFormat::set_flags(std::int32_t f) { return ok(G::GdipSetStringFormatFlags(SF, f)); }
bool GdiplusStringFormat::set_measurable_character_ranges(
    const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges) {
    std::vector<Gdiplus::CharacterRange> r;
    for (const auto& [first, length] : ranges) r.emplace_back(first, length);
    return ok(G::GdipSetStringFormatMeasurableCharacterRanges(SF, static_cast<INT>(r.size()), r.data()));
}
bool GdiplusStringFormat::delete_() { DELETE_WITH(G::GdipDeleteStringFormat(SF)); }

#define MX as<Gdiplus::GpMatrix>(typed_)
bool GdiplusMatrix::create() { CREATE_WITH(Gdiplus::GpMatrix, G::GdipCreateMatrix(&p)); }
bool GdiplusMatrix::get_elements(float out[6]) { return ok(G::GdipGetMatrixElements(MX, out)); }
bool GdiplusMatrix::transform_points(std::vector<PointF>& points) {
    return ok(G::GdipTransformMatrixPoints(MX, reinterpret_cast<Gdiplus::PointF*>(points.data()),
                                           static_cast<INT>(points.size())));
}
bool GdiplusMatrix::delete_() { DELETE_WITH(G::GdipDeleteMatrix(MX)); }

#define PA as<Gdiplus::GpPath>(typed_)
bool GdiplusPath::create(std::int32_t fill_mode) {
    CREATE_WITH(Gdiplus::GpPath, G::GdipCreatePath(static_cast<Gdiplus::FillMode>(fill_mode), &p));
}
bool GdiplusPath::add_line(float x1, float y1, float x2, float y2) {
    return ok(G::GdipAddPathLine(PA, x1, y1, x2, y2));
}
bool GdiplusPath::add_arc(float x, float y, float w, float h, float a, float s) {
    return ok(G::GdipAddPathArc(PA, x, y, w, h, a, s));
}
bool GdiplusPath::add_rectangle(float x, float y, float w, float h) {
    return ok(G::GdipAddPathRectangle(PA, x, y, w, h));
}
bool GdiplusPath::add_ellipse(float x, float y, float w, float h) { return ok(G::GdipAddPathEllipse(PA, x, y, w, h)); }
bool GdiplusPath::close_figure() { return ok(G::GdipClosePathFigure(PA)); }
bool GdiplusPath::reset() { return ok(G::GdipResetPath(PA)); }
bool GdiplusPath::delete_() { DELETE_WITH(G::GdipDeletePath(PA)); }

#define IA as<Gdiplus::GpImageAttributes>(typed_)
bool GdiplusImageAttributes::create() { CREATE_WITH(Gdiplus::GpImageAttributes, G::GdipCreateImageAttributes(&p)); }
bool GdiplusImageAttributes::set_color_matrix(const float matrix[25]) {
    Gdiplus::ColorMatrix m;
    for (int i = 0; i < 25; ++i) m.m[i / 5][i % 5] = matrix[i];
    return ok(G::GdipSetImageAttributesColorMatrix(IA, Gdiplus::ColorAdjustTypeDefault, TRUE, &m, nullptr,
                                                   Gdiplus::ColorMatrixFlagsDefault));
}
bool GdiplusImageAttributes::delete_() { DELETE_WITH(G::GdipDisposeImageAttributes(IA)); }

}  // namespace imaging
