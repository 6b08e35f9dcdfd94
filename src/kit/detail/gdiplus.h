// GDI+ as the kit's drawing units call it: the flat interface, and the
// settings every graphics of the kit draws with. Included by .cpp files
// only: the kit's headers speak of GDI+ objects as opaque pointers.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <algorithm>

// The GDI+ headers use min and max unqualified.
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace kit::detail {

namespace gp = Gdiplus::DllExports;

inline Gdiplus::GpGraphics* G(void* g) { return static_cast<Gdiplus::GpGraphics*>(g); }

// Smooth edges, antialiased grid-fitted text, smooth scaling: text is
// measured on a graphics set up the same way it is drawn on.
inline void prepare(Gdiplus::GpGraphics* g) {
    gp::GdipSetSmoothingMode(g, Gdiplus::SmoothingModeAntiAlias);
    gp::GdipSetTextRenderingHint(g, Gdiplus::TextRenderingHintAntiAliasGridFit);
    gp::GdipSetInterpolationMode(g, Gdiplus::InterpolationModeHighQualityBicubic);
    gp::GdipSetPixelOffsetMode(g, Gdiplus::PixelOffsetModeHalf);
}

}  // namespace kit::detail
