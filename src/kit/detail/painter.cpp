#include "kit/detail/painter.h"

#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

// The GDI+ headers use min and max unqualified.
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace kit::detail {
namespace gp = Gdiplus::DllExports;
using namespace Gdiplus;

namespace {

constexpr float kPointsToPixels = 96.0f / 72.0f;

GpGraphics* G(void* g) { return static_cast<GpGraphics*>(g); }

struct FontKey {
    std::wstring face;
    float size;
    bool bold;
    bool operator<(const FontKey& o) const {
        return std::tie(face, size, bold) < std::tie(o.face, o.size, o.bold);
    }
};

// Fonts and formats live for the whole program; there are only a few.
std::map<FontKey, GpFont*>& font_cache() {
    static std::map<FontKey, GpFont*> cache;
    return cache;
}

GpFont* font_for(const TextStyle& style) {
    FontKey key{style.face, style.size_pt, style.bold};
    auto& cache = font_cache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    GpFontFamily* family = nullptr;
    if (gp::GdipCreateFontFamilyFromName(style.face.c_str(), nullptr, &family) != Ok || family == nullptr) {
        family = nullptr;
        gp::GdipGetGenericFontFamilySansSerif(&family);
    }
    GpFont* font = nullptr;
    if (family != nullptr) {
        gp::GdipCreateFont(family, style.size_pt * kPointsToPixels, style.bold ? FontStyleBold : FontStyleRegular,
                           UnitPixel, &font);
        gp::GdipDeleteFontFamily(family);
    }
    cache[key] = font;
    return font;
}

GpStringFormat* format_for(const TextStyle& style) {
    static std::map<int, GpStringFormat*> cache;
    int key = static_cast<int>(style.horizontal) * 16 + static_cast<int>(style.vertical) * 4 + (style.wrap ? 1 : 0);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    GpStringFormat* format = nullptr;
    gp::GdipCreateStringFormat(0, LANG_NEUTRAL, &format);
    if (format != nullptr) {
        auto align = [](Align a) {
            return a == Align::Near ? StringAlignmentNear : a == Align::Center ? StringAlignmentCenter
                                                                               : StringAlignmentFar;
        };
        gp::GdipSetStringFormatAlign(format, align(style.horizontal));
        gp::GdipSetStringFormatLineAlign(format, align(style.vertical));
        gp::GdipSetStringFormatFlags(format, style.wrap ? 0 : StringFormatFlagsNoWrap);
        gp::GdipSetStringFormatTrimming(format, style.wrap ? StringTrimmingWord : StringTrimmingEllipsisCharacter);
    }
    cache[key] = format;
    return format;
}

void prepare(GpGraphics* g) {
    gp::GdipSetSmoothingMode(g, SmoothingModeAntiAlias);
    gp::GdipSetTextRenderingHint(g, TextRenderingHintAntiAliasGridFit);
    gp::GdipSetInterpolationMode(g, InterpolationModeHighQualityBicubic);
    gp::GdipSetPixelOffsetMode(g, PixelOffsetModeHalf);
}

GpPath* round_rect_path(const RectF& r, float radius) {
    GpPath* path = nullptr;
    gp::GdipCreatePath(FillModeAlternate, &path);
    if (path == nullptr) return nullptr;
    float d = std::min({radius * 2, r.width, r.height});
    if (d <= 0.5f) {
        gp::GdipAddPathRectangle(path, r.x, r.y, r.width, r.height);
        return path;
    }
    gp::GdipAddPathArc(path, r.x, r.y, d, d, 180, 90);
    gp::GdipAddPathArc(path, r.x + r.width - d, r.y, d, d, 270, 90);
    gp::GdipAddPathArc(path, r.x + r.width - d, r.y + r.height - d, d, d, 0, 90);
    gp::GdipAddPathArc(path, r.x, r.y + r.height - d, d, d, 90, 90);
    gp::GdipClosePathFigure(path);
    return path;
}

}  // namespace

bool ensure_gdiplus() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        GdiplusStartupInput input;
        ULONG_PTR token = 0;
        ok = GdiplusStartup(&token, &input, nullptr) == Ok;
    });
    return ok;
}

// Picture ---------------------------------------------------------------

Picture::Picture(std::string_view bytes) {
    if (bytes.empty() || !ensure_gdiplus()) return;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (memory == nullptr) return;
    void* p = GlobalLock(memory);
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(p));
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(memory, TRUE, &stream) != S_OK) {
        GlobalFree(memory);
        return;
    }
    GpImage* loaded = nullptr;
    if (gp::GdipLoadImageFromStream(stream, &loaded) == Ok && loaded != nullptr) {
        UINT w = 0, h = 0;
        gp::GdipGetImageWidth(loaded, &w);
        gp::GdipGetImageHeight(loaded, &h);
        // A copy of our own: the decoded image would otherwise keep
        // reading from the stream for as long as it lives.
        GpBitmap* copy = nullptr;
        if (w > 0 && h > 0 &&
            gp::GdipCreateBitmapFromScan0(static_cast<INT>(w), static_cast<INT>(h), 0, PixelFormat32bppPARGB,
                                          nullptr, &copy) == Ok) {
            GpGraphics* g = nullptr;
            if (gp::GdipGetImageGraphicsContext(copy, &g) == Ok) {
                gp::GdipSetCompositingMode(g, CompositingModeSourceCopy);
                gp::GdipDrawImageRectI(g, loaded, 0, 0, static_cast<INT>(w), static_cast<INT>(h));
                gp::GdipDeleteGraphics(g);
                image_ = copy;
                width_ = static_cast<int>(w);
                height_ = static_cast<int>(h);
            } else {
                gp::GdipDisposeImage(copy);
            }
        }
        gp::GdipDisposeImage(loaded);
    }
    stream->Release();
}

Picture::~Picture() {
    if (image_ != nullptr) gp::GdipDisposeImage(static_cast<GpImage*>(image_));
}

Picture::Picture(Picture&& other) noexcept { *this = std::move(other); }

Picture& Picture::operator=(Picture&& other) noexcept {
    if (this != &other) {
        if (image_ != nullptr) gp::GdipDisposeImage(static_cast<GpImage*>(image_));
        image_ = other.image_;
        width_ = other.width_;
        height_ = other.height_;
        other.image_ = nullptr;
        other.width_ = other.height_ = 0;
    }
    return *this;
}

// Surface ---------------------------------------------------------------

Surface::~Surface() { release(); }

void Surface::release() {
    if (graphics_ != nullptr) gp::GdipDeleteGraphics(G(graphics_));
    if (bitmap_ != nullptr) gp::GdipDisposeImage(static_cast<GpImage*>(bitmap_));
    graphics_ = bitmap_ = nullptr;
    width_ = height_ = 0;
}

bool Surface::attach(void* pixels, int width, int height) {
    release();
    if (!ensure_gdiplus() || width <= 0 || height <= 0) return false;
    GpBitmap* bitmap = nullptr;
    if (gp::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(pixels),
                                      &bitmap) != Ok)
        return false;
    GpGraphics* g = nullptr;
    if (gp::GdipGetImageGraphicsContext(bitmap, &g) != Ok) {
        gp::GdipDisposeImage(bitmap);
        return false;
    }
    prepare(g);
    bitmap_ = bitmap;
    graphics_ = g;
    width_ = width;
    height_ = height;
    return true;
}

bool Surface::create(int width, int height) {
    release();
    if (!ensure_gdiplus() || width <= 0 || height <= 0) return false;
    GpBitmap* bitmap = nullptr;
    if (gp::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppPARGB, nullptr, &bitmap) != Ok) return false;
    GpGraphics* g = nullptr;
    if (gp::GdipGetImageGraphicsContext(bitmap, &g) != Ok) {
        gp::GdipDisposeImage(bitmap);
        return false;
    }
    prepare(g);
    gp::GdipGraphicsClear(g, 0);
    bitmap_ = bitmap;
    graphics_ = g;
    width_ = width;
    height_ = height;
    return true;
}

// Painter ---------------------------------------------------------------

Painter::Painter(Surface& surface) : graphics_(surface.graphics()) {}
Painter::Painter(void* graphics) : graphics_(graphics) {}

Painter::~Painter() {
    while (depth_ > 0) pop();
}

void Painter::push(float dx, float dy, float clip_width, float clip_height) {
    if (graphics_ == nullptr) return;
    GraphicsState state = 0;
    gp::GdipSaveGraphics(G(graphics_), &state);
    if (depth_ < 64) {
        states_[depth_] = state;
        saved_opacity_[depth_] = opacity_;
    }
    ++depth_;
    gp::GdipTranslateWorldTransform(G(graphics_), dx, dy, MatrixOrderPrepend);
    gp::GdipSetClipRect(G(graphics_), 0, 0, clip_width, clip_height, CombineModeIntersect);
}

void Painter::pop() {
    if (graphics_ == nullptr || depth_ == 0) return;
    --depth_;
    if (depth_ < 64) {
        gp::GdipRestoreGraphics(G(graphics_), states_[depth_]);
        opacity_ = saved_opacity_[depth_];
    }
}

void Painter::clip_to(const RectF& r) {
    if (graphics_ != nullptr) gp::GdipSetClipRect(G(graphics_), r.x, r.y, r.width, r.height, CombineModeIntersect);
}

void Painter::set_smoothing(bool high_quality) {
    if (graphics_ != nullptr)
        gp::GdipSetSmoothingMode(G(graphics_), high_quality ? SmoothingModeHighQuality : SmoothingModeNone);
}

void Painter::clear(Argb colour) {
    if (graphics_ != nullptr) gp::GdipGraphicsClear(G(graphics_), colour);
}

void Painter::fill_rect(const RectF& r, Argb colour) {
    if (graphics_ == nullptr || r.width <= 0 || r.height <= 0) return;
    GpSolidFill* brush = nullptr;
    gp::GdipCreateSolidFill(fade(colour, opacity_), &brush);
    gp::GdipFillRectangle(G(graphics_), brush, r.x, r.y, r.width, r.height);
    gp::GdipDeleteBrush(brush);
}

void Painter::fill_round_rect(const RectF& r, float radius, Argb colour) {
    if (graphics_ == nullptr || r.width <= 0 || r.height <= 0) return;
    GpPath* path = round_rect_path(r, radius);
    GpSolidFill* brush = nullptr;
    gp::GdipCreateSolidFill(fade(colour, opacity_), &brush);
    gp::GdipFillPath(G(graphics_), brush, path);
    gp::GdipDeleteBrush(brush);
    gp::GdipDeletePath(path);
}

void Painter::draw_round_rect(const RectF& r, float radius, Argb colour, float width) {
    if (graphics_ == nullptr || r.width <= 0 || r.height <= 0) return;
    GpPath* path = round_rect_path(r, radius);
    GpPen* pen = nullptr;
    gp::GdipCreatePen1(fade(colour, opacity_), width, UnitPixel, &pen);
    gp::GdipDrawPath(G(graphics_), pen, path);
    gp::GdipDeletePen(pen);
    gp::GdipDeletePath(path);
}

void Painter::draw_rect(const RectF& r, Argb colour, float width) {
    if (graphics_ == nullptr) return;
    GpPen* pen = nullptr;
    gp::GdipCreatePen1(fade(colour, opacity_), width, UnitPixel, &pen);
    gp::GdipDrawRectangle(G(graphics_), pen, r.x, r.y, r.width, r.height);
    gp::GdipDeletePen(pen);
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

void Painter::draw_text(std::wstring_view text, const RectF& r, const TextStyle& style, Argb colour) {
    if (graphics_ == nullptr || text.empty() || r.width <= 0 || r.height <= 0) return;
    GpFont* font = font_for(style);
    if (font == nullptr) return;
    GpSolidFill* brush = nullptr;
    gp::GdipCreateSolidFill(fade(colour, opacity_), &brush);
    Gdiplus::RectF layout(r.x, r.y, r.width, r.height);
    std::wstring copy(text);
    gp::GdipDrawString(G(graphics_), copy.c_str(), static_cast<INT>(copy.size()), font, &layout, format_for(style),
                       brush);
    gp::GdipDeleteBrush(brush);
}

float Painter::text_width(std::wstring_view text, const TextStyle& style) {
    if (text.empty() || !ensure_gdiplus()) return 0;
    static Surface scratch;
    if (!scratch.valid()) scratch.create(1, 1);
    GpFont* font = font_for(style);
    if (font == nullptr || !scratch.valid()) return 0;
    Gdiplus::RectF layout(0, 0, 100000, 1000);
    Gdiplus::RectF bounds;
    std::wstring copy(text);
    TextStyle plain = style;
    plain.wrap = false;
    plain.horizontal = Align::Near;
    gp::GdipMeasureString(G(scratch.graphics()), copy.c_str(), static_cast<INT>(copy.size()), font, &layout,
                          format_for(plain), &bounds, nullptr, nullptr);
    return bounds.Width;
}

void Painter::draw_picture(const Picture& picture, const RectF& r, int alpha) {
    if (graphics_ == nullptr || picture.empty()) return;
    int a = alpha * opacity_ / 255;
    if (a <= 0) return;
    auto* image = static_cast<GpImage*>(picture.native());
    if (a >= 255) {
        gp::GdipDrawImageRect(G(graphics_), image, r.x, r.y, r.width, r.height);
        return;
    }
    GpImageAttributes* attributes = nullptr;
    gp::GdipCreateImageAttributes(&attributes);
    ColorMatrix matrix = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, a / 255.0f, 0}, {0, 0, 0, 0, 1}}};
    gp::GdipSetImageAttributesColorMatrix(attributes, ColorAdjustTypeDefault, TRUE, &matrix, nullptr,
                                          ColorMatrixFlagsDefault);
    gp::GdipDrawImageRectRect(G(graphics_), image, r.x, r.y, r.width, r.height, 0, 0,
                              static_cast<REAL>(picture.width()), static_cast<REAL>(picture.height()), UnitPixel,
                              attributes, nullptr, nullptr);
    gp::GdipDisposeImageAttributes(attributes);
}

void Painter::draw_surface(const Surface& surface, float x, float y, int alpha) {
    if (graphics_ == nullptr || !surface.valid()) return;
    int a = alpha * opacity_ / 255;
    if (a <= 0) return;
    auto* image = static_cast<GpImage*>(surface.bitmap());
    float w = static_cast<float>(surface.width());
    float h = static_cast<float>(surface.height());
    if (a >= 255) {
        gp::GdipDrawImageRectRect(G(graphics_), image, x, y, w, h, 0, 0, w, h, UnitPixel, nullptr, nullptr, nullptr);
        return;
    }
    GpImageAttributes* attributes = nullptr;
    gp::GdipCreateImageAttributes(&attributes);
    ColorMatrix matrix = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, a / 255.0f, 0}, {0, 0, 0, 0, 1}}};
    gp::GdipSetImageAttributesColorMatrix(attributes, ColorAdjustTypeDefault, TRUE, &matrix, nullptr,
                                          ColorMatrixFlagsDefault);
    gp::GdipDrawImageRectRect(G(graphics_), image, x, y, w, h, 0, 0, w, h, UnitPixel, attributes, nullptr, nullptr);
    gp::GdipDisposeImageAttributes(attributes);
}

}  // namespace kit::detail

namespace kit::detail {

bool save_png(const std::uint32_t* pixels, int width, int height, const std::wstring& path) {
    if (!ensure_gdiplus() || width <= 0 || height <= 0) return false;
    GpBitmap* bitmap = nullptr;
    if (gp::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                      reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(pixels)), &bitmap) != Ok)
        return false;
    // The PNG encoder's id, looked up among the installed encoders.
    static const GUID png_format = {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    UINT count = 0, size = 0;
    gp::GdipGetImageEncodersSize(&count, &size);
    std::string buffer(size, '\0');
    CLSID encoder{};
    bool found = false;
    if (size > 0 && gp::GdipGetImageEncoders(count, size, reinterpret_cast<ImageCodecInfo*>(buffer.data())) == Ok) {
        auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
        for (UINT i = 0; i < count; ++i) {
            if (IsEqualGUID(codecs[i].FormatID, png_format)) {
                encoder = codecs[i].Clsid;
                found = true;
                break;
            }
        }
    }
    bool ok = found && gp::GdipSaveImageToFile(bitmap, path.c_str(), &encoder, nullptr) == Ok;
    gp::GdipDisposeImage(bitmap);
    return ok;
}

void delete_graphics(void* graphics) {
    if (graphics != nullptr) gp::GdipDeleteGraphics(G(graphics));
}

void* new_graphics_on(const Surface& surface) {
    if (surface.bitmap() == nullptr) return nullptr;
    GpGraphics* g = nullptr;
    if (gp::GdipGetImageGraphicsContext(static_cast<GpImage*>(surface.bitmap()), &g) != Ok) return nullptr;
    prepare(g);
    return g;
}

}  // namespace kit::detail
