// Surfaces and the painter that draws on them. Everything the kit draws
// goes through these few routines (with the fonts, pictures and text
// layout beside them in kit/detail, the only other units that call GDI+),
// so the drawing can move onto other wrappers by changing kit/detail only.
// Window thread only (like GDI+ objects).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/detail/picture.h"
#include "kit/detail/text_style.h"

namespace kit::detail {

struct Letters;

// GDI+ must run before any other call; started once, never shut down.
bool ensure_gdiplus();

// ARGB colour (alpha in the top byte), as GDI+ takes it.
using Argb = std::uint32_t;
constexpr Argb argb(int a, int r, int g, int b) {
    return (static_cast<Argb>(a & 255) << 24) | (static_cast<Argb>(r & 255) << 16) |
           (static_cast<Argb>(g & 255) << 8) | static_cast<Argb>(b & 255);
}
// A 0x00BBGGRR colour with an alpha.
constexpr Argb argb_of_colorref(std::uint32_t bgr, int alpha) {
    return argb(alpha, bgr & 255, (bgr >> 8) & 255, (bgr >> 16) & 255);
}
// The colour with its alpha multiplied by opacity/255.
constexpr Argb fade(Argb colour, int opacity) {
    return (colour & 0x00FFFFFFu) | (static_cast<Argb>(((colour >> 24) * static_cast<unsigned>(opacity)) / 255) << 24);
}

struct RectF {
    float x = 0, y = 0, width = 0, height = 0;
};

// Whole pixels of a surface: [left, right) x [top, bottom).
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Tests see what lies under the texts: with false, draw_text does all it
// does (a shade under a text included) but lay the letters down.
void set_text_ink_shown(bool shown);

// An ARGB surface with a GDI+ graphics on it. A form's surface shares its
// pixels with the form's DIB back buffer; a component's surface owns them.
class Surface {
public:
    Surface() = default;
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    // Over caller-owned top-down 32-bit pixels (premultiplied alpha).
    bool attach(void* pixels, int width, int height);
    // Own pixels, transparent.
    bool create(int width, int height);
    void release();
    bool valid() const { return graphics_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    void* graphics() const { return graphics_; }
    void* bitmap() const { return bitmap_; }
    // Premultiplied ARGB, top-down, width x height.
    std::uint32_t* pixels() const { return pixels_; }

private:
    // A bitmap and a graphics over `pixels`.
    bool wrap(std::uint32_t* pixels, int width, int height);

    std::vector<std::uint32_t> own_;
    std::uint32_t* pixels_ = nullptr;
    void* bitmap_ = nullptr;
    void* graphics_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// Drawing on a surface. The clip and offset stack follows the control
// tree: push() before a child, pop() after it.
class Painter {
public:
    explicit Painter(Surface& surface);
    explicit Painter(void* graphics);  // a GDI+ graphics owned by someone else
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Offsets the origin and narrows the clip to (0,0,w,h) in the new origin.
    void push(float dx, float dy, float clip_width, float clip_height);
    void pop();
    // In the current origin, until the next pop: the part of the surface
    // this paint draws (the rest holds what an earlier paint drew).
    void clip_to(const RectF& r);
    void set_opacity(int opacity) { opacity_ = opacity; }
    int opacity() const { return opacity_; }

    void clear(Argb colour);
    void fill_rect(const RectF& r, Argb colour);
    void fill_round_rect(const RectF& r, float radius, Argb colour);
    void draw_round_rect(const RectF& r, float radius, Argb colour, float width);
    void draw_line(float x1, float y1, float x2, float y2, Argb colour, float width);
    void fill_ellipse(const RectF& r, Argb colour);
    void draw_ellipse(const RectF& r, Argb colour, float width);
    // A text reads on what was drawn under it before (see text_ground.h):
    // in its own colour, a colour of its hue, or on a shade just strong
    // enough, decided from the pixels around its letters.
    void draw_text(std::wstring_view text, const RectF& r, const TextStyle& style, Argb colour);
    // The grounds of texts that the clip of clip_to cut: what is under a
    // text is known only where this paint drew, so those texts want a paint
    // of their whole ground (the caller asks the window for it).
    const std::vector<PixelRect>& texts_cut() const { return texts_cut_; }
    void draw_picture(const Picture& picture, const RectF& r, int alpha = 255);
    void draw_surface(const Surface& surface, float x, float y, int alpha = 255);


private:
    // Copies (and fades) premultiplied pixels 1:1 at a whole-pixel place of
    // the surface, inside the clip: the common case of pictures and
    // components, done without GDI+'s general (and under Wine, slow) path.
    bool blit(const std::uint32_t* source, int width, int height, float x, float y, int alpha);
    // Solid (rounded) rectangles at whole-pixel places, blended in software
    // with antialiased corners.
    bool fill_soft(const RectF& r, float radius, Argb colour);
    // The colour a text of `ink` (its letters' bounds in the surface) laid
    // out in `place` is drawn in (laid down at `alpha`), with its shade laid
    // down first; its `letters` judged pixel by pixel as they will show.
    Argb fit_to_ground(const PixelRect& ink, const PixelRect& place, Argb colour, int alpha, const Letters& letters);

    void* graphics_ = nullptr;
    Surface* surface_ = nullptr;
    int opacity_ = 255;
    int depth_ = 0;
    // Origin and clip in surface pixels, followed beside GDI+'s own state.
    int origin_x_ = 0, origin_y_ = 0;
    int clip_l_ = 0, clip_t_ = 0, clip_r_ = 1 << 30, clip_b_ = 1 << 30;
    // The clip of the controls alone (their places), without clip_to's.
    PixelRect placed_{0, 0, 1 << 30, 1 << 30};
    std::vector<PixelRect> texts_cut_;
    struct Saved {
        unsigned state;
        int opacity, origin_x, origin_y, clip_l, clip_t, clip_r, clip_b;
        PixelRect placed;
    };
    Saved saved_[64] = {};
};

}  // namespace kit::detail

namespace kit::detail {
// Deletes a GDI+ graphics handle (one handed to a component's owner).
void delete_graphics(void* graphics);
// A new GDI+ graphics on a surface's pixels, owned by the caller.
void* new_graphics_on(const Surface& surface);
}  // namespace kit::detail
