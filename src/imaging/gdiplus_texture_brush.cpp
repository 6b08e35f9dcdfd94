/*
 * Implements GdiplusTextureBrush over the flat GDI+ texture calls. Creation, transform, wrap-mode
 * and image calls cast texture_ through T_, while delete_, clone_brush and get_brush_type cast
 * typed_ as a general brush. Each creator hands GDI+ a local pointer seeded with the current
 * texture_, stores whatever GDI+ leaves there through set_native and returns the call's status.
 * The about-centre transforms are built from this class's own translate, scale and rotate methods
 * through transform_about.
 */
#include "imaging/gdiplus_texture_brush.h"

#include "imaging/detail/family_a.h"

namespace imaging {

using namespace detail;
using Gdiplus::GpTexture;

#define T_ (as<GpTexture>(texture_))
// The destructor relies on delete_ doing nothing while typed_ is 0.
GdiplusTextureBrush::~GdiplusTextureBrush() { delete_(); }

// Returns false when typed_ is 0; otherwise reports the delete status and clears the handle even
// when the delete failed.
bool GdiplusTextureBrush::delete_() {
    if (typed_ == 0) return false;
    bool r = ok(G::GdipDeleteBrush(as<Gdiplus::GpBrush>(typed_)));
    set_native(0);
    return r;
}
// destination receives the new brush handle only on success.
bool GdiplusTextureBrush::clone_brush(GdiplusObject& destination) {
    Gdiplus::GpBrush* c = nullptr;
    bool r = ok(G::GdipCloneBrush(as<Gdiplus::GpBrush>(typed_), &c));
    if (r) destination.set_native(handle_of(c));
    return r;
}
// Failure returns 0, the value of BrushTypeSolidColor, so a failed query reads the same as a solid
// brush.
std::int32_t GdiplusTextureBrush::get_brush_type() {
    Gdiplus::BrushType t = Gdiplus::BrushTypeSolidColor;
    return ok(G::GdipGetBrushType(as<Gdiplus::GpBrush>(typed_), &t)) ? t : 0;
}
// wrap is cast straight to WrapMode, so the header default 0 is tile.
bool GdiplusTextureBrush::create(GdiplusObjectRef image, std::int32_t wrap) {
    GpTexture* t = T_;
    GpStatus s = G::GdipCreateTexture(h<Gdiplus::GpImage>(image), static_cast<Gdiplus::WrapMode>(wrap), &t);
    set_native(handle_of(t));
    return ok(s);
}
// x, y, w and hh give the part of the image that the brush uses.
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
// The attribute forms take image attributes in place of a wrap mode.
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
// order passes through mo before it reaches GDI+; the header default is 0.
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
// transform_about receives the centre, the order and two callbacks, one translating and one
// scaling this brush's transform through the public methods.
bool GdiplusTextureBrush::scale_texture_transform_about(float sx, float sy, PointF c, std::int32_t order) {
    return transform_about(c, order, [&](float x, float y, std::int32_t o) { return translate_texture_transform(x, y, o); },
                           [&](std::int32_t o) { return scale_texture_transform(sx, sy, o); });
}
// Same steps as the scale form, with rotation as the second callback.
bool GdiplusTextureBrush::rotate_texture_transform_about(float angle, PointF c, std::int32_t order) {
    return transform_about(c, order, [&](float x, float y, std::int32_t o) { return translate_texture_transform(x, y, o); },
                           [&](std::int32_t o) { return rotate_texture_transform(angle, o); });
}
// Failure returns 0, the value of WrapModeTile, so it cannot be told apart from a tiling brush.
std::int32_t GdiplusTextureBrush::get_texture_wrap_mode() {
    Gdiplus::WrapMode w = Gdiplus::WrapModeTile;
    return ok(G::GdipGetTextureWrapMode(T_, &w)) ? w : 0;
}
bool GdiplusTextureBrush::set_texture_wrap_mode(std::int32_t w) {
    return ok(G::GdipSetTextureWrapMode(T_, static_cast<Gdiplus::WrapMode>(w)));
}
// destination receives the image handle only when the call succeeds.
bool GdiplusTextureBrush::get_texture_image(GdiplusObject& destination) {
    Gdiplus::GpImage* i = nullptr;
    bool r = ok(G::GdipGetTextureImage(T_, &i));
    if (r) destination.set_native(handle_of(i));
    return r;
}

}  // namespace imaging
