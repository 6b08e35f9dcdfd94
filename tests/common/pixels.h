// What a window shows, read from its captured pixels: contrast between
// colours as the web's accessibility rules measure it, and the ground and
// ink colours inside a rectangle. Colours are 0x..RRGGBB, as captured.
// Screenshots of it are saved for a person to look at.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "kit/testing/testing.h"
#include "platform/text.h"

namespace uitest {

// Relative luminance of a 0x..RRGGBB colour.
inline double luminance(std::uint32_t rgb) {
    auto channel = [](int c) {
        double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((rgb >> 16) & 255) + 0.7152 * channel((rgb >> 8) & 255) + 0.0722 * channel(rgb & 255);
}

// 1 (no contrast) to 21 (black on white).
inline double contrast(std::uint32_t a, std::uint32_t b) {
    double x = luminance(a), y = luminance(b);
    if (x < y) std::swap(x, y);
    return (x + 0.05) / (y + 0.05);
}

// A kit colour (0x00BBGGRR) as the captures have it.
inline std::uint32_t captured(std::uint32_t colorref) {
    return ((colorref & 255) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 255);
}

struct Shot {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFFu; }
};

// The window as the screen shows it, child windows (edit boxes) included.
inline bool capture(HWND window, Shot& shot) {
    return kit::testing::capture_window(window, shot.pixels, shot.width, shot.height);
}

// Saves the shot as <build>\screenshots\<name>.png, to be looked at.
inline void save_shot(const Shot& shot, const std::string& name) {
    const std::string folder = testenv::binary_folder() + "\\screenshots";
    CreateDirectoryW(platform::to_wide(folder).c_str(), nullptr);
    EXPECT_TRUE(kit::testing::save_png(shot.pixels, shot.width, shot.height, folder + "\\" + name + ".png"));
}

// What a rectangle of the shot holds: its commonest colour (the ground) and
// how the rest stands out from it.
struct Ink {
    std::uint32_t ground = 0;
    std::uint32_t strongest = 0;  // the pixel that stands out most
    double best = 1;              // its contrast with the ground
    int strong_pixels = 0;        // pixels standing out at least `threshold`
};

inline Ink ink_in(const Shot& shot, RECT r, double threshold = 4.5) {
    Ink ink;
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, shot.width);
    r.bottom = std::min<LONG>(r.bottom, shot.height);
    std::map<std::uint32_t, int> counts;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) ++counts[shot.at(x, y)];
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most) most = n, ink.ground = colour;
    for (const auto& [colour, n] : counts) {
        double c = contrast(colour, ink.ground);
        if (c > ink.best) ink.best = c, ink.strongest = colour;
        if (c >= threshold) ink.strong_pixels += n;
    }
    return ink;
}

inline std::string hex(std::uint32_t rgb) {
    char b[16];
    snprintf(b, sizeof b, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFFu));
    return b;
}

}  // namespace uitest
