// Darkened and blurred wallpapers: the tint that lays black or white over a
// picture, and the page blur that makes the panel and page wallpapers from
// the chosen wallpaper and a blur level (the settings page's slider).
#pragma once

#include <cstdint>

#include "imaging/gdiplus_types.h"

namespace imaging {

// The chosen wallpaper (read) and the two pictures made from it (written by
// apply_page_wallpaper_blur); window thread only (or a worker it waits for
// before it reads them).
extern Bytes wallpaper_image;
extern Bytes panel_wallpaper;
extern Bytes page_wallpaper;

// PNG of the same size under one uniform layer: black with alpha -a when
// a = trunc(amount) is negative, else white with alpha a (alpha above 255
// counts as 255). Empty bytes when the image does not decode.
Bytes tint_image(const Bytes& image, float amount);

struct PageWallpapers {
    Bytes panel;  // blurred twice (radius = level, then 10), black at alpha 20
    Bytes page;   // the panel picture under black at alpha 70
};
// Level 0: no blur. A blur that fails leaves the picture it was given, so
// the result never goes blank because of a blur.
PageWallpapers make_page_wallpapers(const Bytes& wallpaper, std::int32_t level);

// Shows the two pictures in the window's picture boxes; filled in by the
// window layer at start-up.
using PageWallpaperPresenter = void (*)(const Bytes& panel, const Bytes& page);
void set_page_wallpaper_presenter(PageWallpaperPresenter presenter);

// Replaces panel_wallpaper and page_wallpaper from wallpaper_image and the
// level, then hands them to the presenter.
void apply_page_wallpaper_blur(std::int32_t level);

}  // namespace imaging
