#include "imaging/wallpaper_tint.h"

#include <cmath>

#include "imaging/gdiplus_extras.h"
#include "imaging/gdiplus_graphics.h"
#include "imaging/gdiplus_image.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/skin_image_tools.h"
#include "imaging/stack_blur_library.h"

namespace imaging {

Bytes wallpaper_image;
Bytes panel_wallpaper;
Bytes page_wallpaper;

namespace {
PageWallpaperPresenter presenter = nullptr;
}

Bytes tint_image(const Bytes& bytes, float amount) {
    // A nested start of our own: its shutdown leaves the program's start in force.
    std::uintptr_t token = gdiplus_startup(1);
    Bytes result;
    {
        std::int32_t a = std::isfinite(amount) ? static_cast<std::int32_t>(std::fmax(-255.f, std::fmin(255.f, amount)))
                                               : 0;
        std::uint32_t colour = a < 0 ? 0x000000u : 0xFFFFFFu;
        std::uint32_t alpha = static_cast<std::uint32_t>(a < 0 ? -a : a);
        GdiplusImage image;
        if (image.from_bytes(bytes)) {
            std::uint32_t w = image.get_image_width(), h = image.get_image_height();
            GdiplusBitmap bitmap;
            GdiplusGraphics g;
            if (w && h && bitmap.create_blank(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)) &&
                g.create_from_image(bitmap)) {
                g.set_smoothing_mode(2);
                g.draw_image_scaled(image, 0, 0, static_cast<float>(w), static_cast<float>(h));
                // One uniform layer over every pixel: a fill of the whole
                // picture does it exactly.
                GdiplusSolidBrush veil;
                if (alpha && veil.create((alpha << 24) | colour))
                    g.fill_rectangle(veil, 0, 0, static_cast<float>(w), static_cast<float>(h));
                g.delete_();
                result = bitmap.save_to_bytes(ImageFormatPNG);
            }
        }
    }
    gdiplus_shutdown(token);
    return result;
}

PageWallpapers make_page_wallpapers(const Bytes& wallpaper, std::int32_t level) {
    Bytes source = wallpaper;
    if (level != 0) {
        SkinImageTools tools;
        Bytes first = tools.stack_blur_image(wallpaper, static_cast<std::uint32_t>(level < 0 ? 0 : level));
        if (first.empty()) first = wallpaper;
        Bytes second = first;
        StackBlurLibrary library;
        library.blur(second);
        source = second.empty() ? first : second;
    }
    PageWallpapers out;
    out.panel = tint_image(source, -20);
    out.page = tint_image(out.panel, -70);
    return out;
}

void set_page_wallpaper_presenter(PageWallpaperPresenter p) { presenter = p; }

void apply_page_wallpaper_blur(std::int32_t level) {
    PageWallpapers made = make_page_wallpapers(wallpaper_image, level);
    panel_wallpaper = std::move(made.panel);
    page_wallpaper = std::move(made.page);
    if (presenter) presenter(panel_wallpaper, page_wallpaper);
}

}  // namespace imaging
