/*
 * Creates and releases the solid brushes, fonts and matrices of family A through the GDI+ flat
 * API, the main call's status going through ok into the family's last-status global. Two macros
 * give each create and delete_ the same shape: GDI+ writes a new handle that the object then
 * adopts, and delete_ frees that handle and clears it. A font also makes a font family by name
 * around its own creation and frees it again.
 */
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
// With no handle this is false and GDI+ is not called; otherwise the handle is cleared whatever
// the delete returned, so a failed delete still leaves the object empty.
#define DELETE_WITH(call)      \
    if (typed_ == 0) return false; \
    bool r = ok(call);         \
    set_native(0);             \
    return r

// The colour is one 32-bit ARGB value; a handle held before is overwritten, not freed.
bool GdiplusSolidBrush::create(std::uint32_t argb) { CREATE_WITH(Gdiplus::GpSolidFill, G::GdipCreateSolidFill(argb, &p)); }
bool GdiplusSolidBrush::delete_() { DELETE_WITH(G::GdipDeleteBrush(as<Gdiplus::GpBrush>(typed_))); }

// The family name is widened through platform::to_wide, and the font is built from that family at
// `size` in `unit`.
bool GdiplusFont::create(const std::string& family, float size, std::int32_t style, std::int32_t unit) {
    std::wstring name = platform::to_wide(family);
    Gdiplus::GpFontFamily* f = nullptr;
    // A family that cannot be made ends here: the object's handle is untouched and the stored
    // status is the family call's.
    if (!ok(G::GdipCreateFontFamilyFromName(name.c_str(), nullptr, &f))) return false;
    Gdiplus::GpFont* p = as<Gdiplus::GpFont>(typed_);
    GpStatus s = G::GdipCreateFont(f, size, style, static_cast<Gdiplus::Unit>(unit), &p);
    // The family is freed whether or not the font was made; this delete's status is not stored, so
    // the caller sees the font call's status.
    G::GdipDeleteFontFamily(f);
    set_native(handle_of(p));
    return ok(s);
}
bool GdiplusFont::delete_() { DELETE_WITH(G::GdipDeleteFont(as<Gdiplus::GpFont>(typed_))); }

// The object's current handle read as a matrix, for the calls below.
#define MX as<Gdiplus::GpMatrix>(typed_)
bool GdiplusMatrix::create() { CREATE_WITH(Gdiplus::GpMatrix, G::GdipCreateMatrix(&p)); }
// Each point is rewritten in place with the matrix applied; the count is the vector's size.
bool GdiplusMatrix::transform_points(std::vector<PointF>& points) {
    return ok(G::GdipTransformMatrixPoints(MX, reinterpret_cast<Gdiplus::PointF*>(points.data()),
                                           static_cast<INT>(points.size())));
}
bool GdiplusMatrix::delete_() { DELETE_WITH(G::GdipDeleteMatrix(MX)); }

}  // namespace imaging
