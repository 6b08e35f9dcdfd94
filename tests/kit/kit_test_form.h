// A form for one test, shown on the virtual display at a fixed place.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "kit/form.h"
#include "kit/testing/testing.h"

namespace kittest {

inline bool open_form(kit::Form& form, const char* name, int width = 400, int height = 300,
                      kit::Colour background = kit::rgb(30, 33, 40)) {
    kit::FormOptions options;
    options.name = name;
    options.title = name;
    options.place = {20, 20, width, height};
    options.background = background;
    if (!form.create(options)) return false;
    kit::testing::pump(30);
    return true;
}

// The back buffer's pixel as (r, g, b).
struct Rgb {
    int r, g, b;
};
inline Rgb rgb_at(const kit::Form& form, int x, int y) {
    std::uint32_t p = form.pixel(x, y);
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
}

// What the window shows on the screen at (x, y), as the system has it.
inline COLORREF screen_pixel(const kit::Form& form, int x, int y) {
    HDC dc = GetDC(form.handle());
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(form.handle(), dc);
    return c;
}

}  // namespace kittest
