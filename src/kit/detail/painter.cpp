/*
 * Draws controls onto a Surface, a GDI+ bitmap over 32-bit premultiplied pixels that it either
 * owns or borrows from the caller. A Painter keeps a stack of saved states: each holds the GDI+
 * transform and clip, and an integer copy of the origin and clip in surface pixels. With that
 * copy, blit and fill_soft can write pixels directly, flushing GDI+ first. When they cannot (no
 * pixel buffer, a position between pixels), the call falls back to GDI+. Text is drawn once into
 * cached pictures found by text, style, box and colour, and its ground is judged to pick the
 * colour and a shade under it. Every push is undone by a pop, and the destructor pops any that are
 * left.
 */
#include "kit/detail/painter.h"

#include "imaging/gdiplus_startup.h"
#include "kit/detail/blend.h"
#include "kit/detail/fonts.h"
#include "kit/detail/gdiplus.h"
#include "kit/detail/text_ground.h"
#include "kit/detail/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <map>
#include <memory>

namespace kit::detail {
using namespace Gdiplus;

namespace {

// The corner diameter is twice the radius, cut to the shorter side. For example, radius 6 on a
// 40×10 box gives d = 10, so the short ends come out fully round. At half a pixel or less, a plain
// rectangle is drawn.
GpPath* round_rect_path(const RectF& r, float radius) {
    GpPath* path = nullptr;
    gp::GdipCreatePath(FillModeAlternate, &path);
    if (path == nullptr) return nullptr;
    float d = std::min({radius * 2, r.width, r.height});
    if (d <= 0.5f) {
        gp::GdipAddPathRectangle(path, r.x, r.y, r.width, r.height);
        return path;
    }
    // The four quarter arcs run clockwise from the top-left corner (starting at 180°), and GDI+
    // joins each to the next with a straight edge.
    gp::GdipAddPathArc(path, r.x, r.y, d, d, 180, 90);
    gp::GdipAddPathArc(path, r.x + r.width - d, r.y, d, d, 270, 90);
    gp::GdipAddPathArc(path, r.x + r.width - d, r.y + r.height - d, d, d, 0, 90);
    gp::GdipAddPathArc(path, r.x, r.y + r.height - d, d, d, 90, 90);
    gp::GdipClosePathFigure(path);
    return path;
}

}  // namespace

bool ensure_gdiplus() { return imaging::ensure_gdiplus_started(); }

// Surface ---------------------------------------------------------------

Surface::~Surface() { release(); }

// The graphics is deleted before the bitmap it draws on. Clearing own_ frees owned pixels, and a
// null pixels_ marks that no direct pixel access is possible.
void Surface::release() {
    if (graphics_ != nullptr) gp::GdipDeleteGraphics(G(graphics_));
    if (bitmap_ != nullptr) gp::GdipDisposeImage(static_cast<GpImage*>(bitmap_));
    graphics_ = bitmap_ = nullptr;
    pixels_ = nullptr;
    own_.clear();
    width_ = height_ = 0;
}

// The caller's buffer is drawn on in place through wrap, not copied. own_ stays empty, so release
// never frees it, and it must outlive the attachment.
bool Surface::attach(void* pixels, int width, int height) {
    release();
    if (!ensure_gdiplus() || width <= 0 || height <= 0) return false;
    return wrap(static_cast<std::uint32_t*>(pixels), width, height);
}

bool Surface::create(int width, int height) {
    release();
    if (!ensure_gdiplus() || width <= 0 || height <= 0) return false;
    // All-zero words are transparent black in premultiplied ARGB.
    own_.assign(static_cast<size_t>(width) * height, 0);  // transparent
    if (wrap(own_.data(), width, height)) return true;
    own_.clear();
    return false;
}

// The stride is width*4 and the format is 32bpp PARGB, so each pixel word has the 0xAARRGGBB
// premultiplied layout that blend.h works on. On failure no member is set and the surface stays
// released.
bool Surface::wrap(std::uint32_t* pixels, int width, int height) {
    GpBitmap* bitmap = nullptr;
    if (gp::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(pixels),
                                      &bitmap) != Ok)
        return false;
    GpGraphics* g = nullptr;
    if (gp::GdipGetImageGraphicsContext(bitmap, &g) != Ok) {
        gp::GdipDisposeImage(bitmap);
        return false;
    }
    // Every surface gets the same settings as the scratch graphics that text is measured on, so
    // measured and drawn widths agree.
    prepare(g);
    bitmap_ = bitmap;
    graphics_ = g;
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    return true;
}

// Painter ---------------------------------------------------------------

Painter::Painter(Surface& surface) : graphics_(surface.graphics()), surface_(&surface) {
    // The clip mirror and placed_ start as the whole surface, at origin 0.
    clip_r_ = surface.width();
    clip_b_ = surface.height();
    placed_ = {0, 0, clip_r_, clip_b_};
}
// A painter over a bare graphics has no surface_, so blit and fill_soft return false and every
// call goes through GDI+.
Painter::Painter(void* graphics) : graphics_(graphics) {}

Painter::~Painter() {
    while (depth_ > 0) pop();
}

// The GDI+ state and the integer mirror are saved together, so pop restores both in step.
void Painter::push(float dx, float dy, float clip_width, float clip_height) {
    if (graphics_ == nullptr) return;
    GraphicsState state = 0;
    gp::GdipSaveGraphics(G(graphics_), &state);
    if (depth_ < 64)
        saved_[depth_] = {state, opacity_, origin_x_, origin_y_, clip_l_, clip_t_, clip_r_, clip_b_, placed_};
    ++depth_;
    // Prepend applies the shift in the current coordinates, so nested pushes add up. The clip
    // rectangle that follows is in the new coordinates.
    gp::GdipTranslateWorldTransform(G(graphics_), dx, dy, MatrixOrderPrepend);
    gp::GdipSetClipRect(G(graphics_), 0, 0, clip_width, clip_height, CombineModeIntersect);
    // The origin is rounded and the clip's right and bottom are rounded up, so a partly covered
    // pixel stays inside. For example, push(10.4, 5, 20.2, 8) from origin 0 gives origin (10, 5)
    // and clip right min(old, 10 + 21 = 31).
    origin_x_ += static_cast<int>(std::lround(dx));
    origin_y_ += static_cast<int>(std::lround(dy));
    clip_l_ = std::max(clip_l_, origin_x_);
    clip_t_ = std::max(clip_t_, origin_y_);
    clip_r_ = std::min(clip_r_, origin_x_ + static_cast<int>(std::ceil(clip_width)));
    clip_b_ = std::min(clip_b_, origin_y_ + static_cast<int>(std::ceil(clip_height)));
    // placed_ narrows only on push, never on clip_to. It is the area the control's place allows,
    // which fit_to_ground compares against the clip to tell when a ground was cut.
    placed_.left = std::max(placed_.left, origin_x_);
    placed_.top = std::max(placed_.top, origin_y_);
    placed_.right = std::min(placed_.right, origin_x_ + static_cast<int>(std::ceil(clip_width)));
    placed_.bottom = std::min(placed_.bottom, origin_y_ + static_cast<int>(std::ceil(clip_height)));
}

void Painter::pop() {
    if (graphics_ == nullptr || depth_ == 0) return;
    --depth_;
    if (depth_ < 64) {
        const Saved& s = saved_[depth_];
        gp::GdipRestoreGraphics(G(graphics_), s.state);
        opacity_ = s.opacity;
        origin_x_ = s.origin_x;
        origin_y_ = s.origin_y;
        clip_l_ = s.clip_l;
        clip_t_ = s.clip_t;
        clip_r_ = s.clip_r;
        clip_b_ = s.clip_b;
        placed_ = s.placed;
    }
}

void Painter::clip_to(const RectF& r) {
    if (graphics_ == nullptr) return;
    gp::GdipSetClipRect(G(graphics_), r.x, r.y, r.width, r.height, CombineModeIntersect);
    // Left and top are rounded down and right and bottom up, so the mirror covers every pixel the
    // GDI+ clip touches even partly.
    clip_l_ = std::max(clip_l_, origin_x_ + static_cast<int>(std::floor(r.x)));
    clip_t_ = std::max(clip_t_, origin_y_ + static_cast<int>(std::floor(r.y)));
    clip_r_ = std::min(clip_r_, origin_x_ + static_cast<int>(std::ceil(r.x + r.width)));
    clip_b_ = std::min(clip_b_, origin_y_ + static_cast<int>(std::ceil(r.y + r.height)));
}

// Whole-pixel positions only: a false return sends the caller to GDI+. The call returns true when
// nothing is visible. alpha is already multiplied by opacity_ at every call site in this file, so
// it is not faded again here.
bool Painter::blit(const std::uint32_t* source, int width, int height, float x, float y, int alpha) {
    if (surface_ == nullptr || surface_->pixels() == nullptr || source == nullptr) return false;
    if (x != std::floor(x) || y != std::floor(y)) return false;
    int left = origin_x_ + static_cast<int>(x), top = origin_y_ + static_cast<int>(y);
    int x0 = std::max({left, clip_l_, 0}), y0 = std::max({top, clip_t_, 0});
    int x1 = std::min({left + width, clip_r_, surface_->width()});
    int y1 = std::min({top + height, clip_b_, surface_->height()});
    if (x0 >= x1 || y0 >= y1) return true;
    // GDI+ may still hold drawing it has not written. Without the flush, that drawing would land
    // on top of these pixels afterwards.
    gp::GdipFlush(G(graphics_), FlushIntentionSync);
    std::uint32_t* dst_base = surface_->pixels();
    // 255 becomes a factor of 256, so an opaque blit copies source pixels unscaled.
    const std::uint32_t a = factor_of(static_cast<std::uint32_t>(alpha));
    for (int yy = y0; yy < y1; ++yy) {
        // The source row is yy − top and its column starts at x0 − left. Source rows are width
        // pixels long.
        const std::uint32_t* src = source + static_cast<size_t>(yy - top) * width + (x0 - left);
        std::uint32_t* dst = dst_base + static_cast<size_t>(yy) * surface_->width() + x0;
        for (int n = x1 - x0; n > 0; --n, ++src, ++dst) {
            // Premultiplied: every channel scales with the alpha.
            std::uint32_t s = a >= 256 ? *src : scaled(*src, a);
            std::uint32_t sa = s >> 24;
            // An opaque pixel replaces the one under it, a transparent one leaves it, and anything
            // between is laid over it.
            if (sa == 255)
                *dst = s;
            else if (sa != 0)
                *dst = over(s, *dst);
        }
    }
    return true;
}

void Painter::clear(Argb colour) {
    if (graphics_ != nullptr) gp::GdipGraphicsClear(G(graphics_), colour);
}

bool Painter::fill_soft(const RectF& r, float radius, Argb colour) {
    if (surface_ == nullptr || surface_->pixels() == nullptr) return false;
    // Edges snap to the nearest whole pixel. A border rectangle at x 0.5 with width 19 gives left
    // = floor(1.0) = 1 and right = floor(20.0) = 20.
    float fx = r.x + static_cast<float>(origin_x_), fy = r.y + static_cast<float>(origin_y_);
    // Only whole or half pixels (a 1-pixel border's rectangle is inset by 0.5).
    float left_f = std::floor(fx + 0.5f), top_f = std::floor(fy + 0.5f);
    float right_f = std::floor(fx + r.width + 0.5f), bottom_f = std::floor(fy + r.height + 0.5f);
    int left = static_cast<int>(left_f), top = static_cast<int>(top_f);
    int right = static_cast<int>(right_f), bottom = static_cast<int>(bottom_f);
    int x0 = std::max({left, clip_l_, 0}), y0 = std::max({top, clip_t_, 0});
    int x1 = std::min({right, clip_r_, surface_->width()}), y1 = std::min({bottom, clip_b_, surface_->height()});
    if (x0 >= x1 || y0 >= y1) return true;
    gp::GdipFlush(G(graphics_), FlushIntentionSync);
    Argb c = fade(colour, opacity_);
    std::uint32_t ca = c >> 24;
    // A colour faded to nothing writes no pixel.
    if (ca == 0) return true;
    // Premultiplied source colour.
    auto pm = [&](std::uint32_t cov) {  // cov 0..256
        // Coverage scales the alpha, then each channel is premultiplied by that alpha. For
        // example, alpha 255 at coverage 128 gives a = 127, and a red of 200 becomes 99.
        std::uint32_t a = ca * cov >> 8;
        std::uint32_t rr = ((c >> 16) & 255) * a / 255, gg = ((c >> 8) & 255) * a / 255, bb = (c & 255) * a / 255;
        return (a << 24) | (rr << 16) | (gg << 8) | bb;
    };
    const std::uint32_t full = pm(256);
    const std::uint32_t keep = kept_under(full);
    // The radius is held to half the width and height, so opposite corners never overlap.
    float rad = std::min({radius, (right_f - left_f) / 2, (bottom_f - top_f) / 2});
    std::uint32_t* base = surface_->pixels();
    const int stride = surface_->width();
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = base + static_cast<size_t>(y) * stride;
        float py = static_cast<float>(y) + 0.5f;
        // cy is the nearest row inside the band inset by rad. A pixel centre outside that band
        // lies in a top or bottom corner band.
        float cy = py < top_f + rad ? top_f + rad : (py > bottom_f - rad ? bottom_f - rad : py);
        bool corner_row = rad > 0 && cy != py;
        for (int x = x0; x < x1; ++x) {
            std::uint32_t src = full, k = keep;
            if (corner_row) {
                float px = static_cast<float>(x) + 0.5f;
                float cx = px < left_f + rad ? left_f + rad : (px > right_f - rad ? right_f - rad : px);
                if (cx != px) {
                    // d is the distance from the corner circle's centre. Coverage rad − d + 0.5
                    // half-covers a pixel centred on the arc: with rad 4 and d 4, coverage is 0.5,
                    // which is 128 of 256.
                    float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
                    float cov = std::clamp(rad - d + 0.5f, 0.0f, 1.0f);
                    if (cov <= 0) continue;
                    src = pm(static_cast<std::uint32_t>(cov * 256));
                    k = kept_under(src);
                }
            }
            // The premultiplied source is laid over the pixel, keeping k/256 of it.
            row[x] = src + scaled(row[x], k);
        }
    }
    return true;
}

void Painter::fill_rect(const RectF& r, Argb colour) {
    if (graphics_ == nullptr || r.width <= 0 || r.height <= 0) return;
    // GDI+ draws only when there is no pixel buffer to fill directly.
    if (fill_soft(r, 0, colour)) return;
    GpSolidFill* brush = nullptr;
    gp::GdipCreateSolidFill(fade(colour, opacity_), &brush);
    gp::GdipFillRectangle(G(graphics_), brush, r.x, r.y, r.width, r.height);
    gp::GdipDeleteBrush(brush);
}

void Painter::fill_round_rect(const RectF& r, float radius, Argb colour) {
    if (graphics_ == nullptr || r.width <= 0 || r.height <= 0) return;
    if (fill_soft(r, radius, colour)) return;
    GpPath* path = round_rect_path(r, radius);
    GpSolidFill* brush = nullptr;
    gp::GdipCreateSolidFill(fade(colour, opacity_), &brush);
    gp::GdipFillPath(G(graphics_), brush, path);
    gp::GdipDeleteBrush(brush);
    gp::GdipDeletePath(path);
}

// Strokes, lines and ellipses always go through GDI+. The next blit or soft fill flushes them
// before touching pixels.
void Painter::draw_round_rect(const RectF& r, float radius, Argb colour, float width) {
    if (graphics_ == nullptr || r.width <= 0 || r.height <= 0) return;
    GpPath* path = round_rect_path(r, radius);
    GpPen* pen = nullptr;
    gp::GdipCreatePen1(fade(colour, opacity_), width, UnitPixel, &pen);
    gp::GdipDrawPath(G(graphics_), pen, path);
    gp::GdipDeletePen(pen);
    gp::GdipDeletePath(path);
}

void Painter::draw_line(float x1, float y1, float x2, float y2, Argb colour, float width) {
    if (graphics_ == nullptr) return;
    GpPen* pen = nullptr;
    gp::GdipCreatePen1(fade(colour, opacity_), width, UnitPixel, &pen);
    gp::GdipDrawLine(G(graphics_), pen, x1, y1, x2, y2);
    gp::GdipDeletePen(pen);
}

void Painter::fill_ellipse(const RectF& r, Argb colour) {
    if (graphics_ == nullptr) return;
    GpSolidFill* brush = nullptr;
    gp::GdipCreateSolidFill(fade(colour, opacity_), &brush);
    gp::GdipFillEllipse(G(graphics_), brush, r.x, r.y, r.width, r.height);
    gp::GdipDeleteBrush(brush);
}

void Painter::draw_ellipse(const RectF& r, Argb colour, float width) {
    if (graphics_ == nullptr) return;
    GpPen* pen = nullptr;
    gp::GdipCreatePen1(fade(colour, opacity_), width, UnitPixel, &pen);
    gp::GdipDrawEllipse(G(graphics_), pen, r.x, r.y, r.width, r.height);
    gp::GdipDeletePen(pen);
}

namespace {
// Drawn texts, kept as pictures: drawing text is GDI+'s slowest call under
// Wine, and the same label is drawn again at every repaint and fade step.
// A fade draws a text in a new colour at every step: the pictures are
// bounded by the memory they take as well as by their number.
struct TextPicture {
    // The text drawn with an opaque brush on a transparent picture. The colour's alpha and the
    // painter's opacity are applied when it is blitted.
    std::unique_ptr<Surface> surface;
    PixelRect ink;  // the bounds of its letters' pixels, in the picture
    int peak = 0;   // the most any pixel of it is covered: thin strokes never are whole
};
// bytes adds width × height × 4 for each picture the map keeps.
struct TextPictures {
    std::map<std::wstring, TextPicture> pictures;
    size_t bytes = 0;
};
// Passing either bound empties the whole cache at once rather than dropping one picture.
constexpr size_t kMostTextPictures = 4096;
constexpr size_t kMostTextPictureBytes = size_t{16} << 20;
TextPictures& text_cache() {
    static TextPictures cache;
    return cache;
}
// When false, draw_text still judges grounds and lays shades but draws no letters.
bool g_text_ink_shown = true;
// How far around its letters a text's ground reaches: the pixels a reader
// sees the letters against, and what a shade covers.
constexpr int kGroundMargin = 4;
// A shade's corners are rounded only a little: a rounder one would leave
// the pixels beside a letter at its corner (a "T"'s arm) unshaded.
constexpr float kShadeRadius = 2;
}  // namespace

void set_text_ink_shown(bool shown) { g_text_ink_shown = shown; }

// Wrapped text comes broken into its lines already (at the places a
// player reads). GDI+ lays a line out a little wider than it measures it,
// and would break a line that just fits once more: it gets an em to spare,
// on the side its lines grow to.
static Gdiplus::RectF layout_for(float x, float y, float width, float height, const TextStyle& style) {
    // The spare width is an em in pixels (points × 96/72): 9 pt gives 12 px. Centred text shifts
    // left by half of it (6 px) and right-aligned text by all of it, so the lines stay where they
    // were aligned.
    if (!style.wrap) return Gdiplus::RectF(x, y, width, height);
    const float spare = style.size_pt * 4 / 3;
    const float shift = style.horizontal == Align::Center ? spare / 2 : style.horizontal == Align::Far ? spare : 0;
    return Gdiplus::RectF(x - shift, y, width + spare, height);
}

// ink and place are in surface pixels. The result keeps the caller's alpha and takes its RGB from
// what the ground asks for. For example, ink left 20 with place left 18 gives around.left 18,
// which is not a full margin, so the corners stay square.
Argb Painter::fit_to_ground(const PixelRect& ink, const PixelRect& place, Argb colour, int alpha,
                            const Letters& letters) {
    // The shade covers the letters and a margin around them, within the
    // text's own place (a margin wider at its sides): a text above or below
    // it (a row's other line) is no ground of this one. The ground judged is
    // all of that place.
    const PixelRect around{std::max(ink.left - kGroundMargin, place.left), std::max(ink.top - kGroundMargin, place.top),
                           std::min(ink.right + kGroundMargin, place.right),
                           std::min(ink.bottom + kGroundMargin, place.bottom)};
    // A corner is rounded only with the whole margin around it: where the
    // place cuts the margin short, a rounded corner would leave a pixel
    // beside the first or last letter unshaded.
    const bool rounded = around.left == ink.left - kGroundMargin && around.top == ink.top - kGroundMargin &&
                         around.right == ink.right + kGroundMargin && around.bottom == ink.bottom + kGroundMargin;
    // The ground as this paint drew it; where the window's clip left part of
    // it out, the text is painted again whole once this paint is done.
    const PixelRect placed{std::max({around.left, placed_.left, 0}), std::max({around.top, placed_.top, 0}),
                           std::min({around.right, placed_.right, surface_->width()}),
                           std::min({around.bottom, placed_.bottom, surface_->height()})};
    // drawn is what the clip lets this paint touch. When it is smaller than placed, placed is
    // recorded so the caller can paint the text again whole.
    const PixelRect drawn{std::max(placed.left, clip_l_), std::max(placed.top, clip_t_),
                          std::min(placed.right, clip_r_), std::min(placed.bottom, clip_b_)};
    if (drawn.right <= drawn.left || drawn.bottom <= drawn.top) return colour;
    if (drawn.left != placed.left || drawn.top != placed.top || drawn.right != placed.right ||
        drawn.bottom != placed.bottom)
        texts_cut_.push_back(placed);
    // fit_text_to_ground reads surface pixels, so GDI+'s pending drawing must be in them first.
    gp::GdipFlush(G(graphics_), FlushIntentionSync);
    const TextOnGround fit = fit_text_to_ground(surface_->pixels(), surface_->width(), drawn.left, drawn.top,
                                                drawn.right, drawn.bottom, colour, alpha, &letters);
    // The shade is laid down at the alpha it needs, whatever the opacity
    // the text is drawn at.
    const std::uint32_t shade_alpha = fit.shade >> 24;
    // The shade's alpha is divided by the opacity before fill_soft, which fades by opacity_. With
    // opacity 128 and shade alpha 100, 199 is laid (100 × 255 / 128).
    const std::uint32_t laid = opacity_ >= 255 ? shade_alpha
                                               : std::min<std::uint32_t>(255, shade_alpha * 255 / std::max(opacity_, 1));
    if (shade_alpha != 0)
        fill_soft({static_cast<float>(around.left - origin_x_), static_cast<float>(around.top - origin_y_),
                   static_cast<float>(around.right - around.left), static_cast<float>(around.bottom - around.top)},
                  rounded ? kShadeRadius : 0, (laid << 24) | (fit.shade & 0x00FFFFFFu));
    return (fit.text & 0x00FFFFFFu) | (colour & 0xFF000000u);
}

void Painter::draw_text(std::wstring_view raw, const RectF& r, const TextStyle& style, Argb colour) {
    if (graphics_ == nullptr || raw.empty() || r.width <= 0 || r.height <= 0) return;
    GpFont* font = font_for(style);
    if (font == nullptr) return;
    // The colour's alpha times the painter's opacity: 200 at opacity 128 gives 100.
    int alpha = static_cast<int>(colour >> 24) * opacity_ / 255;
    if (alpha <= 0) return;
    const std::wstring copy = laid_out(raw, r.width, r.height, style);
    if (copy.empty()) return;
    // Pictures are used only with direct pixels, a whole-pixel origin and a box of at most
    // 2048×512. Anything else is drawn by GDI+.
    if (surface_ != nullptr && surface_->pixels() != nullptr && r.x == std::floor(r.x) && r.y == std::floor(r.y) &&
        r.width <= 2048 && r.height <= 512) {
        int w = static_cast<int>(std::ceil(r.width)), h = static_cast<int>(std::ceil(r.height));
        // The picture shows the text as laid out (no longer than what
        // shows), found by it, its style and place, and then its colour.
        std::wstring key(copy);
        // The key is the laid-out text, a 0x1F separator, the face, then size, weight, alignments,
        // wrap and box. The last six hex digits are the RGB; alpha is not part of it, since
        // pictures are drawn opaque.
        key += L'\x1F';
        key += style.face;
        wchar_t tail[96];
        swprintf(tail, 96, L"|%g|%d|%d|%d|%d|%d|%d|", style.size_pt, style.bold ? 1 : 0,
                 static_cast<int>(style.horizontal), static_cast<int>(style.vertical), style.wrap ? 1 : 0, w, h);
        key += tail;
        // The uncoloured prefix is kept, so asking for a fitted colour only swaps the six digits.
        const size_t uncoloured = key.size();
        auto picture_in = [&](Argb c) -> const TextPicture& {
            swprintf(tail, 96, L"%06X", static_cast<unsigned>(c & 0xFFFFFF));
            key.resize(uncoloured);
            key += tail;
            TextPictures& cache = text_cache();
            auto it = cache.pictures.find(key);
            if (it != cache.pictures.end()) return it->second;
            const size_t bytes = static_cast<size_t>(w) * h * 4;
            // The bounds are checked before making a new picture, so the emptied cache starts with
            // it.
            if (cache.pictures.size() >= kMostTextPictures || cache.bytes + bytes > kMostTextPictureBytes) {
                cache.pictures.clear();
                cache.bytes = 0;
            }
            // ink starts inverted ({w, h, 0, 0}) so the first inked pixel sets it. A picture with
            // no ink keeps right ≤ left and skips the ground.
            TextPicture made{std::make_unique<Surface>(), {w, h, 0, 0}, 0};
            if (made.surface->create(w, h)) {
                GpSolidFill* brush = nullptr;
                gp::GdipCreateSolidFill(c | 0xFF000000u, &brush);
                Gdiplus::RectF layout = layout_for(0, 0, r.width, r.height, style);
                gp::GdipDrawString(G(made.surface->graphics()), copy.c_str(), static_cast<INT>(copy.size()), font,
                                   &layout, format_for(style), brush);
                gp::GdipDeleteBrush(brush);
                gp::GdipFlush(G(made.surface->graphics()), FlushIntentionSync);
                const std::uint32_t* px = made.surface->pixels();
                // peak is the highest alpha in the picture. Thin letters never reach 255, so their
                // ground is judged at alpha × peak / 255.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (const int a = static_cast<int>(px[static_cast<size_t>(y) * w + x] >> 24)) {
                            made.peak = std::max(made.peak, a);
                            made.ink.left = std::min(made.ink.left, x);
                            made.ink.top = std::min(made.ink.top, y);
                            made.ink.right = std::max(made.ink.right, x + 1);
                            made.ink.bottom = std::max(made.ink.bottom, y + 1);
                        }
            }
            // A picture whose surface could not be made is still stored. Its valid() is false, and
            // the caller then falls back to GDI+.
            const TextPicture& kept = cache.pictures.emplace(key, std::move(made)).first->second;
            // Counted once it is kept: a picture that ran short is not.
            cache.bytes += bytes;
            return kept;
        };
        // A second picture_in call may empty the cache, so only the picture it last returned is
        // used.
        const TextPicture* picture = &picture_in(colour);
        if (picture->surface->valid()) {
            const PixelRect& ink = picture->ink;
            // A style that draws its own ground is not fitted.
            if (ink.right > ink.left && !style.own_ground) {
                const int x = origin_x_ + static_cast<int>(r.x), y = origin_y_ + static_cast<int>(r.y);
                // The ground reaches a margin beside the text's place, as
                // far as its control goes (a check box's gap to its box):
                // a reader sees the pixels beside the first and last letter.
                const Letters letters{picture->surface->pixels(), w, h, x, y, alpha};
                // The place reaches kGroundMargin beyond the box at the left and right only. Its
                // top and bottom are the box's, so another line above or below is no ground.
                const Argb fitted = fit_to_ground({x + ink.left, y + ink.top, x + ink.right, y + ink.bottom},
                                                  {x - kGroundMargin, y, x + w + kGroundMargin, y + h}, colour,
                                                  alpha * picture->peak / 255, letters);
                // When the ground asks for another colour, the text is drawn from that colour's
                // picture.
                if (fitted != colour) picture = &picture_in(fitted);
            }
            // Grounds and shades are already laid, so hiding the ink stops only the letters.
            if (!g_text_ink_shown) return;
            if (picture->surface->valid() && blit(picture->surface->pixels(), w, h, r.x, r.y, alpha)) return;
        }
    }
    // The GDI+ path judges no ground; it draws the letters faded by the opacity.
    if (!g_text_ink_shown) return;
    GpSolidFill* brush = nullptr;
    gp::GdipCreateSolidFill(fade(colour, opacity_), &brush);
    Gdiplus::RectF layout = layout_for(r.x, r.y, r.width, r.height, style);
    gp::GdipDrawString(G(graphics_), copy.c_str(), static_cast<INT>(copy.size()), font, &layout, format_for(style),
                       brush);
    gp::GdipDeleteBrush(brush);
}

namespace {
// An image drawn at (x, y, w, h) from its (0, 0, sw, sh), faded to alpha.
void draw_image_faded(GpGraphics* g, GpImage* image, float x, float y, float w, float h, float sw, float sh, int alpha) {
    // The colour matrix scales only the alpha row, by alpha/255: 128 gives about 0.502.
    if (alpha >= 255) {
        gp::GdipDrawImageRectRect(g, image, x, y, w, h, 0, 0, sw, sh, UnitPixel, nullptr, nullptr, nullptr);
        return;
    }
    GpImageAttributes* attributes = nullptr;
    gp::GdipCreateImageAttributes(&attributes);
    ColorMatrix matrix = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, alpha / 255.0f, 0}, {0, 0, 0, 0, 1}}};
    gp::GdipSetImageAttributesColorMatrix(attributes, ColorAdjustTypeDefault, TRUE, &matrix, nullptr,
                                          ColorMatrixFlagsDefault);
    gp::GdipDrawImageRectRect(g, image, x, y, w, h, 0, 0, sw, sh, UnitPixel, attributes, nullptr, nullptr);
    gp::GdipDisposeImageAttributes(attributes);
}
}  // namespace

void Painter::draw_picture(const Picture& picture, const RectF& r, int alpha) {
    if (graphics_ == nullptr || picture.empty()) return;
    int a = alpha * opacity_ / 255;
    if (a <= 0) return;
    // Only a picture at its natural size is blitted. A scaled one, or one at a fractional
    // position, goes through GDI+.
    if (r.width == static_cast<float>(picture.width()) && r.height == static_cast<float>(picture.height()) &&
        blit(picture.pixels(), picture.width(), picture.height(), r.x, r.y, a))
        return;
    draw_image_faded(G(graphics_), static_cast<GpImage*>(picture.native()), r.x, r.y, r.width, r.height,
                     static_cast<float>(picture.width()), static_cast<float>(picture.height()), a);
}

void Painter::draw_surface(const Surface& surface, float x, float y, int alpha) {
    if (graphics_ == nullptr || !surface.valid()) return;
    int a = alpha * opacity_ / 255;
    if (a <= 0) return;
    float w = static_cast<float>(surface.width());
    float h = static_cast<float>(surface.height());
    if (surface.pixels() != nullptr) {
        // The source surface's own GDI+ drawing is flushed before its pixels are read.
        gp::GdipFlush(G(surface.graphics()), FlushIntentionSync);
        if (blit(surface.pixels(), surface.width(), surface.height(), x, y, a)) return;
    }
    draw_image_faded(G(graphics_), static_cast<GpImage*>(surface.bitmap()), x, y, w, h, w, h, a);
}

}  // namespace kit::detail

namespace kit::detail {

void delete_graphics(void* graphics) {
    if (graphics != nullptr) gp::GdipDeleteGraphics(G(graphics));
}

// A fresh graphics on the surface's bitmap, with the same settings as every surface. The caller
// owns it and releases it with delete_graphics.
void* new_graphics_on(const Surface& surface) {
    if (surface.bitmap() == nullptr) return nullptr;
    GpGraphics* g = nullptr;
    if (gp::GdipGetImageGraphicsContext(static_cast<GpImage*>(surface.bitmap()), &g) != Ok) return nullptr;
    prepare(g);
    return g;
}

}  // namespace kit::detail
