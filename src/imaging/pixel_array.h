// Flat colour arrays of pictures and the wallpaper's two integer resamplers.
//
// A colour array holds a picture of width w row by row from the top; the
// pixel in column x (1..w) of row y (1..h) is element k = (y - 1) w + x,
// counted from 1 (vector index k - 1). The array does not record its size:
// every operation is given it. Colours are COLORREF 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <vector>

namespace imaging {

class Picture;

class PixelArray {
public:
    using Colours = std::vector<std::int32_t>;

    // False (array unchanged) when the picture is smaller than 1 x 1.
    bool from_picture(const Picture& picture, Colours& colours) const;
    // Re-creates the picture as width x height, 24 bits, white, and draws
    // the first width x height values; false (picture unchanged) when that
    // is below 1 or the array is shorter.
    bool to_picture(Picture& picture, const Colours& colours, std::int32_t width, std::int32_t height) const;
    // 0 beyond the array.
    std::int32_t get(const Colours& colours, std::int32_t width, std::int32_t x, std::int32_t y) const;
    // Nothing beyond the array.
    void set(Colours& colours, std::int32_t width, std::int32_t x, std::int32_t y, std::int32_t colour) const;
    // Each target pixel takes the source pixel at the far end of its span.
    bool resize_nearest(const Colours& source, std::int32_t w, std::int32_t h, std::int32_t nw, std::int32_t nh,
                        Colours& destination) const;
    // Each target pixel averages its whole box columns and rows plus the
    // end column and row, per channel, top byte 0.
    bool resize_box_average(const Colours& source, std::int32_t w, std::int32_t h, std::int32_t nw, std::int32_t nh,
                            Colours& destination) const;
};

}  // namespace imaging
