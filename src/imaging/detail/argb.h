// Decoding encoded bytes into a 32bpp ARGB bitmap, so pixels written with
// an alpha survive whatever format the source decodes to.
#pragma once

#include "imaging/gfx.h"

namespace imaging::detail {

// A bitmap of the image's size in PixelFormat32bppARGB with the image
// copied in 1:1; false when the bytes do not decode.
bool load_argb_bitmap(const Bytes& bytes, GfxBitmap& out);

}  // namespace imaging::detail
