// The GDI+ flat interface as both wrapper families call it, and the small
// conversions between our records and the SDK's.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <type_traits>

#include "imaging/gdiplus_types.h"

namespace imaging::detail {

namespace G = Gdiplus::DllExports;
using Gdiplus::GpStatus;

static_assert(sizeof(PointF) == sizeof(Gdiplus::PointF));
static_assert(sizeof(Point) == sizeof(Gdiplus::Point));
static_assert(sizeof(RectF) == sizeof(Gdiplus::RectF));
static_assert(sizeof(Rect) == sizeof(Gdiplus::Rect));
static_assert(sizeof(BitmapData) == sizeof(Gdiplus::BitmapData));

template <class T>
inline T* as(GdipHandle h) {
    return reinterpret_cast<T*>(h);
}
template <class T>
inline GdipHandle handle_of(T* p) {
    return reinterpret_cast<GdipHandle>(p);
}

inline const Gdiplus::PointF& sdk(const PointF& p) { return reinterpret_cast<const Gdiplus::PointF&>(p); }
inline const Gdiplus::Point& sdk(const Point& p) { return reinterpret_cast<const Gdiplus::Point&>(p); }
inline const Gdiplus::RectF& sdk(const RectF& r) { return reinterpret_cast<const Gdiplus::RectF&>(r); }
inline const Gdiplus::Rect& sdk(const Rect& r) { return reinterpret_cast<const Gdiplus::Rect&>(r); }
inline Gdiplus::BitmapData* sdk(BitmapData* d) { return reinterpret_cast<Gdiplus::BitmapData*>(d); }

// A transform about a point, three calls of the object's own kind: with
// order 0 (prepend) translate to the centre, `op`, translate back; with any
// other order the same steps the other way round, each given that order.
// The result is that of the last call.
template <class Translate, class Op>
bool transform_about(PointF c, std::int32_t order, Translate translate, Op op) {
    if (order == 0) {
        translate(c.x, c.y, 0);
        op(0);
        return translate(-c.x, -c.y, 0);
    }
    translate(-c.x, -c.y, order);
    op(order);
    return translate(c.x, c.y, order);
}

// A GUID from its text (null GUID for a text that is no GUID).
GUID guid_from_text(const std::string& text);

// The shared encoder routines, storing their status where the family says.
int list_image_encoders(std::vector<ImageEncoderRecord>& out, int& status);
std::string encoder_clsid_for_format(const std::string& format, int& status);

// The encoder-parameter block: count, then per entry the category GUID, the
// number of values, the value type and the address of the caller's values.
struct EncoderBlock {
    std::vector<unsigned char> storage;
    explicit EncoderBlock(const EncoderParameterList& list);
    Gdiplus::EncoderParameters* get() { return reinterpret_cast<Gdiplus::EncoderParameters*>(storage.data()); }
};

// Encodes an image into bytes through a memory stream (save_to_bytes of both
// families): the format's encoder, or empty bytes when none has it.
Bytes save_image_to_bytes(GdipHandle image, const std::string& format, const EncoderParameterList* parameters,
                          int& status);
// The raw format of an image as text (null GUID text when GDI+ fails).
std::string image_raw_format(GdipHandle image, int& status);

// What every decode checks before GDI+ sees a picture (picture_check.h):
// its header against its size, and its sides and pixels within
// kAnyPictureBound. A file is read for the check, its first bytes first
// (picture_file.h).
bool picture_may_decode(const Bytes& bytes);
bool picture_file_may_decode(const wchar_t* name);
// After a decode: whether the image's sides are allowed (a decoder may
// read other sides than the header check did).
bool decoded_sides_allowed(GdipHandle image);

}  // namespace imaging::detail
