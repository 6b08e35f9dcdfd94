// What a text is drawn with so that it reads on whatever lies under it (a
// picture the player chose, its blur, a see-through panel over it): its own
// colour where that reads on every pixel around its letters; else the same
// hue lighter or darker, where one such colour reads on all of them; else
// its own colour on a shade of black (or white) just strong enough.
#pragma once

#include <cstdint>

namespace kit::detail {

struct TextOnGround {
    std::uint32_t text = 0;   // ARGB, opaque: the colour to draw the text in
    std::uint32_t shade = 0;  // ARGB: black or white at the alpha it needs, 0 for none
};

// The text's letters as the painter lays them down: its picture (premultiplied
// ARGB rows of `width` pixels, drawn in any colour: only each pixel's
// coverage counts), its top left at (left, top) of the ground's pixels, laid
// at `alpha`.
struct Letters {
    const std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int left = 0, top = 0;
    int alpha = 255;
};

// `pixels` are premultiplied ARGB rows of `stride` pixels; the ground is the
// rectangle [left, right) x [top, bottom) of them. A ground with any pixel
// that is not opaque (a surface of its own, drawn onto another later) is
// left to what it will be drawn onto: the text keeps its colour. A text
// laid down see-through (`alpha` below 255, a label fading in) is judged
// as it shows, its letters mixed with what is under them. Given its
// `letters`, each of their pixels is judged as it will show (an edge pixel
// only partly covered takes some of the ground): a reader takes the
// letters' colour from the one standing out most from what is under it,
// over the darker half of a ground split in two as well, and that colour
// must read beside every pixel of the ground.
TextOnGround fit_text_to_ground(const std::uint32_t* pixels, int stride, int left, int top, int right, int bottom,
                                std::uint32_t text, int alpha = 255, const Letters* letters = nullptr);

}  // namespace kit::detail
