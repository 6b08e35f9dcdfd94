// Darkened and blurred wallpapers: the tint that lays black or white over a
// picture, and the page blur that makes the panel and page wallpapers from
// the chosen wallpaper and a blur level (the settings page's slider).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The wallpaper blurred at the level with the Stack Blur of the image
// tools, then again at radius 10 by the blur library: the blur every
// blurred wallpaper of the window gets (the home page's too). Level 0: the
// picture as it is; a blur that fails leaves the picture it was given.
Bytes blur_wallpaper_twice(const Bytes& wallpaper, std::int32_t level);

// tint_image(blur_wallpaper_twice(wallpaper, level), amount), the same
// bytes; our own pictures go through both steps as pixels.
Bytes blur_and_tint_wallpaper(const Bytes& wallpaper, std::int32_t level, float amount);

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
PageWallpaperPresenter page_wallpaper_presenter();

// Replaces panel_wallpaper and page_wallpaper from wallpaper_image and the
// level, then hands them to the presenter.
void apply_page_wallpaper_blur(std::int32_t level);
// Hands the pictures made earlier to the presenter again (the window shows
// them once it is built).
void present_page_wallpapers();

// The launcher's own PNG: 24 bits, every row unfiltered, the deflate data
// in stored blocks. A full-window picture is written and read back in a
// few milliseconds, where a coder takes many times as long; any decoder
// reads it as well. Opaque top-down 0xAARRGGBB pixels in (alpha dropped).
std::string png24_from_argb(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);
// Top-down 0xFFRRGGBB pixels of a PNG of exactly that form; false (the
// outputs unchanged) for any other PNG or bytes.
bool argb_from_png24(std::string_view bytes, std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                     std::uint32_t& height);
// Its size, from the headers and the length alone.
bool png24_size(std::string_view bytes, std::uint32_t& width, std::uint32_t& height);
// Whether `bytes` are exactly what png24_from_argb makes of these pixels.
bool png24_matches(std::string_view bytes, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);

// Opaque pixels of a picture read without a coder: a 24-bit BMP or one of
// our own PNGs (`png` tells which). False for anything else.
bool read_own_picture(std::string_view bytes, std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                      std::uint32_t& height, bool* png = nullptr);

}  // namespace imaging
