// The wallpaper's second blur pass: an encoded image in, a Stack-Blurred
// BMP out. The blur runs in this process on our own Stack Blur; nothing is
// written to the temporary folder and no library is loaded for it.
#pragma once

#include <cstdint>

#include "imaging/gdiplus_types.h"

namespace imaging {

class StackBlurLibrary {
public:
    // Starts GDI+ unless the program already did.
    StackBlurLibrary();

    // Decodes the image into 32bpp ARGB, blurs the rectangle (the whole
    // image when null; radius at most 254) and encodes the result as BMP.
    // The caller's bytes are replaced by the result, which is also returned;
    // bytes that do not decode give empty bytes both ways.
    Bytes blur(Bytes& image, std::uint32_t radius = 10, const Rect* area = nullptr) const;
};

}  // namespace imaging
