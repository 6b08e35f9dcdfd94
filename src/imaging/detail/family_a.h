// What every wrapper of family A shares: the call's status kept in the
// family's last-status global, and the native handle of a wrapper.
#pragma once

#include <cstdint>

#include "imaging/detail/gdiplus_flat.h"
#include "imaging/gdiplus_object.h"

namespace imaging::detail {

inline bool ok(GpStatus s) {
    gdiplus_last_status = s;
    return s == Gdiplus::Ok;
}
// The order argument of the flat transform calls.
inline Gdiplus::MatrixOrder mo(std::int32_t order) { return static_cast<Gdiplus::MatrixOrder>(order); }
template <class T>
T* h(const GdiplusObject& o) {
    return as<T>(o.get_native());
}
template <class T>
T* hp(const GdiplusObject* o) {
    return o ? as<T>(o->get_native()) : nullptr;
}

}  // namespace imaging::detail
