#include "imaging/stack_blur_library.h"

#include "imaging/bmp.h"
#include "imaging/detail/argb.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/gfx.h"
#include "imaging/stack_blur.h"
#include "imaging/wallpaper_tint.h"

#include <cstring>
#include <vector>

namespace imaging {

StackBlurLibrary::StackBlurLibrary() { ensure_gdiplus_started(); }

Bytes StackBlurLibrary::blur(Bytes& image, std::uint32_t radius, const Rect* area) const {
    // Our own opaque pictures, blurred whole, need no coder either way.
    std::vector<std::uint32_t> own;
    std::uint32_t ow = 0, oh = 0;
    if (read_own_picture(image, own, ow, oh) &&
        (!area || (area->x == 0 && area->y == 0 && area->width == static_cast<std::int32_t>(ow) &&
                   area->height == static_cast<std::int32_t>(oh)))) {
        stack_blur_pixels(own.data(), ow, oh, radius);
        image = bmp24_from_argb(own.data(), ow, oh);
        return image;
    }
    GfxBitmap bitmap;
    if (!detail::load_argb_bitmap(image, bitmap)) {
        image.clear();
        return {};
    }
    const std::int32_t w = static_cast<std::int32_t>(bitmap.width()), h = static_cast<std::int32_t>(bitmap.height());
    Rect r = area ? *area : Rect{0, 0, w, h};
    // A rectangle is blurred as a picture of its own; the lock gives its
    // rows back packed, so a part of the image blurs as well as the whole.
    BitmapData data;
    if (r.width > 0 && r.height > 0 &&
        bitmap.lock_bits(r, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, data)) {
        if (data.stride == static_cast<std::int32_t>(data.width * 4)) {
            stack_blur_pixels(static_cast<std::uint32_t*>(data.scan0), data.width, data.height, radius);
        } else {
            // Rows further apart than the width: blur a packed copy.
            std::vector<std::uint32_t> packed(static_cast<std::size_t>(data.width) * data.height);
            for (std::uint32_t y = 0; y < data.height; ++y)
                std::memcpy(&packed[static_cast<std::size_t>(y) * data.width],
                            static_cast<char*>(data.scan0) + static_cast<std::ptrdiff_t>(y) * data.stride,
                            data.width * 4);
            stack_blur_pixels(packed.data(), data.width, data.height, radius);
            for (std::uint32_t y = 0; y < data.height; ++y)
                std::memcpy(static_cast<char*>(data.scan0) + static_cast<std::ptrdiff_t>(y) * data.stride,
                            &packed[static_cast<std::size_t>(y) * data.width], data.width * 4);
        }
        bitmap.unlock_bits(data);
    }
    Bytes bmp = bitmap.save_to_bytes(ImageFormatBMP);
    image = bmp;
    return bmp;
}

}  // namespace imaging
