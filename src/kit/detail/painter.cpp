#include "kit/detail/painter.h"

#include "core/util/text.h"
#include "imaging/bmp.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/picture_check.h"
#include "imaging/wallpaper_tint.h"

#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <cwchar>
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

// The face the system uses for its own windows' text (message boxes):
// "Segoe UI" or "Microsoft YaHei UI" on Windows, Tahoma under Wine.
std::wstring system_gui_face() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) &&
        metrics.lfMessageFont.lfFaceName[0] != 0)
        return metrics.lfMessageFont.lfFaceName;
    LOGFONTW stock{};
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock) != 0 && stock.lfFaceName[0] != 0)
        return stock.lfFaceName;
    return {};
}

// The face GDI's font mapper really draws the GUI face with: where that
// face is not installed either (a Wine prefix without Tahoma), the mapper
// still picks an installed one that GDI+ can name.
std::wstring mapped_face(const std::wstring& face) {
    LOGFONTW want{};
    want.lfHeight = -12;
    want.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(want.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&want);
    HDC dc = CreateCompatibleDC(nullptr);
    wchar_t name[LF_FACESIZE] = L"";
    if (font != nullptr && dc != nullptr) {
        HGDIOBJ old = SelectObject(dc, font);
        GetTextFaceW(dc, LF_FACESIZE, name);
        SelectObject(dc, old);
    }
    if (dc != nullptr) DeleteDC(dc);
    if (font != nullptr) DeleteObject(font);
    return name;
}

// Any installed family at all, for a system whose mapper names none.
GpFontFamily* first_installed_family() {
    GpFontCollection* installed = nullptr;
    if (gp::GdipNewInstalledFontCollection(&installed) != Ok || installed == nullptr) return nullptr;
    INT count = 0;
    if (gp::GdipGetFontCollectionFamilyCount(installed, &count) != Ok || count <= 0) return nullptr;
    std::unique_ptr<GpFontFamily*[]> families(new GpFontFamily*[static_cast<size_t>(count)]());
    INT found = 0;
    if (gp::GdipGetFontCollectionFamilyList(installed, count, families.get(), &found) != Ok || found <= 0)
        return nullptr;
    GpFontFamily* copy = nullptr;
    if (gp::GdipCloneFontFamily(families[0], &copy) != Ok) return nullptr;
    return copy;
}

GpFont* font_of_family(GpFontFamily* family, const TextStyle& style) {
    GpFont* font = nullptr;
    if (gp::GdipCreateFont(family, style.size_pt * kPointsToPixels, style.bold ? FontStyleBold : FontStyleRegular,
                           UnitPixel, &font) != Ok)
        return nullptr;
    return font;
}

GpFont* font_for(const TextStyle& style) {
    FontKey key{style.face, style.size_pt, style.bold};
    auto& cache = font_cache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // A face that is not installed (the Chinese face in a bare Wine
    // prefix, say) gives way to the system's GUI face (as named, then as
    // the font mapper resolves it), then to whatever sans-serif face GDI+
    // knows, then to any installed face: some text always beats none.
    GpFont* font = nullptr;
    const std::wstring gui = system_gui_face();
    for (const std::wstring& face : {style.face, gui, mapped_face(gui)}) {
        GpFontFamily* family = nullptr;
        if (face.empty() || gp::GdipCreateFontFamilyFromName(face.c_str(), nullptr, &family) != Ok) family = nullptr;
        if (family == nullptr) continue;
        font = font_of_family(family, style);
        gp::GdipDeleteFontFamily(family);
        if (font != nullptr) break;
    }
    if (font == nullptr) {
        GpFontFamily* family = nullptr;
        if (gp::GdipGetGenericFontFamilySansSerif(&family) == Ok && family != nullptr) {
            font = font_of_family(family, style);
            gp::GdipDeleteFontFamily(family);
        }
    }
    if (font == nullptr) {
        if (GpFontFamily* family = first_installed_family()) {
            font = font_of_family(family, style);
            gp::GdipDeleteFontFamily(family);
        }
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

bool ensure_gdiplus() { return imaging::ensure_gdiplus_started(); }

namespace {

// A GDI+ bitmap over top-down premultiplied pixels the caller keeps.
GpBitmap* bitmap_over(std::vector<std::uint32_t>& pixels, UINT width, UINT height) {
    GpBitmap* bitmap = nullptr;
    if (gp::GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), static_cast<INT>(width * 4),
                                      PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(pixels.data()), &bitmap) != Ok)
        return nullptr;
    return bitmap;
}

}  // namespace

// Picture ---------------------------------------------------------------

Picture::Picture(std::string_view bytes) {
    if (bytes.empty() || !ensure_gdiplus()) return;
    std::uint32_t bw = 0, bh = 0;
    // Our own BMPs are read without a decoder: a 24-bit one is opaque (so
    // already premultiplied), a 32-bit one's alpha is premultiplied here as
    // the system's conversion would.
    const bool opaque = imaging::read_own_picture(bytes, pixels_, bw, bh);
    if (opaque || imaging::argb_from_bmp32(bytes, pixels_, bw, bh)) {
        if (!opaque)
            for (std::uint32_t& c : pixels_) {
                const std::uint32_t a = c >> 24;
                if (a == 255) continue;
                auto mul = [a](std::uint32_t v) { return (v * a + 127) / 255; };
                c = (a << 24) | (mul((c >> 16) & 255) << 16) | (mul((c >> 8) & 255) << 8) | mul(c & 255);
            }
        if (GpBitmap* bitmap = bitmap_over(pixels_, bw, bh)) {
            image_ = bitmap;
            width_ = static_cast<int>(bw);
            height_ = static_cast<int>(bh);
        } else {
            pixels_.clear();
            pixels_.shrink_to_fit();
        }
        return;
    }
    // The system decoder trusts headers: one that points past the bytes or
    // declares more than any control shows (a wallpaper fitted to the
    // screen) never reaches it.
    if (!imaging::picture_fits_bound(bytes, imaging::kAnyPictureBound)) return;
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
        // A copy of our own, drawn into the pixels this picture keeps (the
        // bitmap shares them): the decoded image would otherwise keep
        // reading from the stream for as long as it lives.
        GpBitmap* copy = nullptr;
        if (w > 0 && h > 0 && w <= 0xFFFF && h <= 0xFFFF) {
            pixels_.assign(static_cast<size_t>(w) * h, 0);
            copy = bitmap_over(pixels_, w, h);
        }
        // A raster picture converts straight into the pixels (far quicker
        // than drawing it); anything else (a metafile) is drawn.
        bool copied = false;
        ImageType type = ImageTypeUnknown;
        if (copy != nullptr && gp::GdipGetImageType(loaded, &type) == Ok && type == ImageTypeBitmap) {
            Gdiplus::Rect all(0, 0, static_cast<INT>(w), static_cast<INT>(h));
            BitmapData data{};
            if (gp::GdipBitmapLockBits(static_cast<GpBitmap*>(loaded), &all, ImageLockModeRead,
                                       PixelFormat32bppPARGB, &data) == Ok) {
                for (UINT y = 0; y < h; ++y)
                    std::copy_n(reinterpret_cast<const std::uint32_t*>(static_cast<const BYTE*>(data.Scan0) +
                                                                       static_cast<ptrdiff_t>(y) * data.Stride),
                                w, pixels_.data() + static_cast<size_t>(y) * w);
                gp::GdipBitmapUnlockBits(static_cast<GpBitmap*>(loaded), &data);
                copied = true;
            }
        }
        GpGraphics* g = nullptr;
        if (copy != nullptr && !copied && gp::GdipGetImageGraphicsContext(copy, &g) == Ok) {
            gp::GdipSetCompositingMode(g, CompositingModeSourceCopy);
            gp::GdipDrawImageRectI(g, loaded, 0, 0, static_cast<INT>(w), static_cast<INT>(h));
            gp::GdipDeleteGraphics(g);
            copied = true;
        }
        if (copied) {
            image_ = copy;
            width_ = static_cast<int>(w);
            height_ = static_cast<int>(h);
        } else {
            if (copy != nullptr) gp::GdipDisposeImage(copy);
            pixels_.clear();
            pixels_.shrink_to_fit();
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
        pixels_ = std::move(other.pixels_);
        width_ = other.width_;
        height_ = other.height_;
        other.image_ = nullptr;
        other.width_ = other.height_ = 0;
    }
    return *this;
}

SharedPicture::SharedPicture(std::string_view data) : picture(data) {
    std::uint32_t w = 0, h = 0;
    png_ = imaging::png24_size(data, w, h);
    remade_ = !picture.empty() && matches_pixels(data);
    if (!remade_) bytes_ = std::string(data);
}

std::string SharedPicture::bytes_of_pixels() const {
    if (png_) return imaging::png24_from_argb(picture.pixels(), static_cast<std::uint32_t>(picture.width()),
                                              static_cast<std::uint32_t>(picture.height()));
    return imaging::bmp24_from_argb(picture.pixels(), static_cast<std::uint32_t>(picture.width()),
                                    static_cast<std::uint32_t>(picture.height()));
}

std::string SharedPicture::bytes() const { return remade_ ? bytes_of_pixels() : bytes_; }

bool SharedPicture::matches_pixels(std::string_view data) const {
    if (png_) return imaging::png24_matches(data, picture.pixels(), static_cast<std::uint32_t>(picture.width()),
                                            static_cast<std::uint32_t>(picture.height()));
    return imaging::bmp24_matches(data, picture.pixels(), static_cast<std::uint32_t>(picture.width()),
                                  static_cast<std::uint32_t>(picture.height()));
}

bool SharedPicture::has_bytes(std::string_view data) const { return remade_ ? matches_pixels(data) : bytes_ == data; }

namespace {

// The registry's key: the size and a sample of the bytes (the ends and
// evenly spaced pieces between), so that a wallpaper's megabytes are not
// all read for it; equal bytes are then compared in full.
std::uint64_t lookup_key(std::string_view bytes) {
    constexpr std::size_t kPiece = 16, kPieces = 256;
    if (bytes.size() <= kPiece * (kPieces + 2)) return util::fnv1a_64(bytes);
    std::string sample = std::to_string(bytes.size());
    sample.append(bytes.substr(0, kPiece));
    const std::size_t step = (bytes.size() - kPiece) / kPieces;
    for (std::size_t i = 1; i < kPieces; ++i) sample.append(bytes.substr(i * step, kPiece));
    sample.append(bytes.substr(bytes.size() - kPiece));
    return util::fnv1a_64(sample);
}

}  // namespace

std::shared_ptr<const SharedPicture> shared_picture(std::string_view bytes) {
    if (bytes.empty()) return nullptr;
    const std::uint64_t hash = lookup_key(bytes);
    static std::mutex lock;
    static std::multimap<std::uint64_t, std::weak_ptr<const SharedPicture>> held;
    auto find = [&]() -> std::shared_ptr<const SharedPicture> {
        for (auto it = held.begin(); it != held.end();) {
            std::shared_ptr<const SharedPicture> alive = it->second.lock();
            if (!alive) {
                it = held.erase(it);
                continue;
            }
            if (it->first == hash && alive->has_bytes(bytes)) return alive;
            ++it;
        }
        return nullptr;
    };
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto found = find()) return found;
    }
    // Decoded outside the lock: a worker preparing a wallpaper never holds
    // up the window thread's small pictures. Two threads that decode the
    // same bytes at once both keep the first one registered.
    auto made = std::make_shared<const SharedPicture>(bytes);
    std::lock_guard<std::mutex> guard(lock);
    if (auto found = find()) return found;
    held.emplace(hash, made);
    return made;
}

// Surface ---------------------------------------------------------------

Surface::~Surface() { release(); }

void Surface::release() {
    if (graphics_ != nullptr) gp::GdipDeleteGraphics(G(graphics_));
    if (bitmap_ != nullptr) gp::GdipDisposeImage(static_cast<GpImage*>(bitmap_));
    graphics_ = bitmap_ = nullptr;
    pixels_ = nullptr;
    own_.clear();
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
    pixels_ = static_cast<std::uint32_t*>(pixels);
    width_ = width;
    height_ = height;
    return true;
}

bool Surface::create(int width, int height) {
    release();
    if (!ensure_gdiplus() || width <= 0 || height <= 0) return false;
    own_.assign(static_cast<size_t>(width) * height, 0);
    GpBitmap* bitmap = nullptr;
    if (gp::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB,
                                      reinterpret_cast<BYTE*>(own_.data()), &bitmap) != Ok) {
        own_.clear();
        return false;
    }
    GpGraphics* g = nullptr;
    if (gp::GdipGetImageGraphicsContext(bitmap, &g) != Ok) {
        gp::GdipDisposeImage(bitmap);
        return false;
    }
    prepare(g);
    gp::GdipGraphicsClear(g, 0);
    bitmap_ = bitmap;
    graphics_ = g;
    pixels_ = own_.data();
    width_ = width;
    height_ = height;
    return true;
}

// Painter ---------------------------------------------------------------

Painter::Painter(Surface& surface) : graphics_(surface.graphics()), surface_(&surface) {
    clip_r_ = surface.width();
    clip_b_ = surface.height();
}
Painter::Painter(void* graphics) : graphics_(graphics) {}

Painter::~Painter() {
    while (depth_ > 0) pop();
}

void Painter::push(float dx, float dy, float clip_width, float clip_height) {
    if (graphics_ == nullptr) return;
    GraphicsState state = 0;
    gp::GdipSaveGraphics(G(graphics_), &state);
    if (depth_ < 64) saved_[depth_] = {state, opacity_, origin_x_, origin_y_, clip_l_, clip_t_, clip_r_, clip_b_};
    ++depth_;
    gp::GdipTranslateWorldTransform(G(graphics_), dx, dy, MatrixOrderPrepend);
    gp::GdipSetClipRect(G(graphics_), 0, 0, clip_width, clip_height, CombineModeIntersect);
    origin_x_ += static_cast<int>(std::lround(dx));
    origin_y_ += static_cast<int>(std::lround(dy));
    clip_l_ = std::max(clip_l_, origin_x_);
    clip_t_ = std::max(clip_t_, origin_y_);
    clip_r_ = std::min(clip_r_, origin_x_ + static_cast<int>(std::ceil(clip_width)));
    clip_b_ = std::min(clip_b_, origin_y_ + static_cast<int>(std::ceil(clip_height)));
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
    }
}

void Painter::clip_to(const RectF& r) {
    if (graphics_ == nullptr) return;
    gp::GdipSetClipRect(G(graphics_), r.x, r.y, r.width, r.height, CombineModeIntersect);
    clip_l_ = std::max(clip_l_, origin_x_ + static_cast<int>(std::floor(r.x)));
    clip_t_ = std::max(clip_t_, origin_y_ + static_cast<int>(std::floor(r.y)));
    clip_r_ = std::min(clip_r_, origin_x_ + static_cast<int>(std::ceil(r.x + r.width)));
    clip_b_ = std::min(clip_b_, origin_y_ + static_cast<int>(std::ceil(r.y + r.height)));
}

bool Painter::blit(const std::uint32_t* source, int width, int height, float x, float y, int alpha) {
    if (surface_ == nullptr || surface_->pixels() == nullptr || source == nullptr) return false;
    if (x != std::floor(x) || y != std::floor(y)) return false;
    int left = origin_x_ + static_cast<int>(x), top = origin_y_ + static_cast<int>(y);
    int x0 = std::max({left, clip_l_, 0}), y0 = std::max({top, clip_t_, 0});
    int x1 = std::min({left + width, clip_r_, surface_->width()});
    int y1 = std::min({top + height, clip_b_, surface_->height()});
    if (x0 >= x1 || y0 >= y1) return true;
    gp::GdipFlush(G(graphics_), FlushIntentionSync);
    std::uint32_t* dst_base = surface_->pixels();
    // Per-channel scaling of packed pixels by k/256 (k in 0..256).
    auto scale = [](std::uint32_t p, std::uint32_t k) {
        std::uint32_t rb = (((p & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
        std::uint32_t ag = ((((p >> 8) & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
        return rb | (ag << 8);
    };
    const std::uint32_t a = static_cast<std::uint32_t>(alpha) + (static_cast<std::uint32_t>(alpha) >> 7);
    for (int yy = y0; yy < y1; ++yy) {
        const std::uint32_t* src = source + static_cast<size_t>(yy - top) * width + (x0 - left);
        std::uint32_t* dst = dst_base + static_cast<size_t>(yy) * surface_->width() + x0;
        for (int n = x1 - x0; n > 0; --n, ++src, ++dst) {
            // Premultiplied: every channel scales with the alpha.
            std::uint32_t s = a >= 256 ? *src : scale(*src, a);
            std::uint32_t sa = s >> 24;
            if (sa == 255)
                *dst = s;
            else if (sa != 0)
                *dst = s + scale(*dst, 256 - (sa + (sa >> 7)));
        }
    }
    return true;
}

void Painter::clear(Argb colour) {
    if (graphics_ != nullptr) gp::GdipGraphicsClear(G(graphics_), colour);
}

bool Painter::fill_soft(const RectF& r, float radius, Argb colour) {
    if (surface_ == nullptr || surface_->pixels() == nullptr) return false;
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
    if (ca == 0) return true;
    // Premultiplied source colour.
    auto pm = [&](std::uint32_t cov) {  // cov 0..256
        std::uint32_t a = ca * cov >> 8;
        std::uint32_t rr = ((c >> 16) & 255) * a / 255, gg = ((c >> 8) & 255) * a / 255, bb = (c & 255) * a / 255;
        return (a << 24) | (rr << 16) | (gg << 8) | bb;
    };
    auto scale = [](std::uint32_t p, std::uint32_t k) {
        std::uint32_t rb = (((p & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
        std::uint32_t ag = ((((p >> 8) & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
        return rb | (ag << 8);
    };
    const std::uint32_t full = pm(256);
    const std::uint32_t keep = 256 - ((full >> 24) + ((full >> 24) >> 7));
    float rad = std::min({radius, (right_f - left_f) / 2, (bottom_f - top_f) / 2});
    std::uint32_t* base = surface_->pixels();
    const int stride = surface_->width();
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = base + static_cast<size_t>(y) * stride;
        float py = static_cast<float>(y) + 0.5f;
        float cy = py < top_f + rad ? top_f + rad : (py > bottom_f - rad ? bottom_f - rad : py);
        bool corner_row = rad > 0 && cy != py;
        for (int x = x0; x < x1; ++x) {
            std::uint32_t src = full, k = keep;
            if (corner_row) {
                float px = static_cast<float>(x) + 0.5f;
                float cx = px < left_f + rad ? left_f + rad : (px > right_f - rad ? right_f - rad : px);
                if (cx != px) {
                    float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
                    float cov = std::clamp(rad - d + 0.5f, 0.0f, 1.0f);
                    if (cov <= 0) continue;
                    src = pm(static_cast<std::uint32_t>(cov * 256));
                    std::uint32_t sa = src >> 24;
                    k = 256 - (sa + (sa >> 7));
                }
            }
            row[x] = src + scale(row[x], k);
        }
    }
    return true;
}

void Painter::fill_rect(const RectF& r, Argb colour) {
    if (graphics_ == nullptr || r.width <= 0 || r.height <= 0) return;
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
std::map<std::wstring, std::unique_ptr<Surface>>& text_cache() {
    static std::map<std::wstring, std::unique_ptr<Surface>> cache;
    return cache;
}
}  // namespace

namespace {
// Texts come from files and servers with CR LF, LF or CR line ends; GDI+
// breaks lines only at LF and draws a box for every other control
// character, so each line end becomes one LF and other controls go.
bool needs_cleaning(std::wstring_view text) {
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}
std::wstring drawable(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'\r') {
            out += L'\n';
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else if (c == L'\t') {
            out += L' ';
        } else if (c == L'\n' || (c >= 0x20 && c != 0x7F)) {
            out += c;
        }
    }
    return out;
}
}  // namespace

// A line wider than `width` keeps whole characters from its start and its
// end with "…" between them: GDI+ under Wine cuts such a line at a break or
// mid-glyph with no sign, and long names that share a start (two builds of
// one version, say) differ only towards their end.
static std::wstring cut_in_the_middle(std::wstring_view line, size_t kept) {
    const size_t tail = kept / 3;
    size_t head = kept - tail;
    size_t tail_start = line.size() - tail;
    // Never half of a surrogate pair on either side of the cut.
    if (head > 0 && line[head - 1] >= 0xD800 && line[head - 1] <= 0xDBFF) --head;
    if (tail_start < line.size() && line[tail_start] >= 0xDC00 && line[tail_start] <= 0xDFFF) ++tail_start;
    std::wstring out(line.substr(0, head));
    out += L'\x2026';
    out.append(line.substr(tail_start));
    return out;
}

static std::wstring fitted(std::wstring_view text, float width, const TextStyle& style) {
    std::wstring out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos) end = text.size();
        std::wstring_view line = text.substr(start, end - start);
        if (!line.empty() && Painter::text_width(line, style) > width) {
            size_t lo = 0, hi = line.size() - 1;
            while (lo < hi) {
                size_t mid = (lo + hi + 1) / 2;
                if (Painter::text_width(cut_in_the_middle(line, mid), style) <= width) lo = mid;
                else hi = mid - 1;
            }
            out += cut_in_the_middle(line, lo);
        } else {
            out.append(line);
        }
        if (end == text.size()) break;
        out += L'\n';
        start = end + 1;
    }
    return out;
}

// Where a wrapped line may end: after a space or a path separator, or
// beside a Chinese character or mark. Never inside a run of letters,
// digits, dots and dashes: GDI+ breaks "1.12.2-natives" after "1.12.",
// and a player reads such a name (or a folder of a path) only whole.
static bool may_break_after(wchar_t c, wchar_t next) {
    if (c >= 0xD800 && c <= 0xDBFF) return false;  // never inside a pair
    return c == L' ' || c == L'\\' || c == L'/' || c >= 0x2E80 || next >= 0x2E80;
}

static std::wstring wrapped_line(std::wstring_view line, float width, const TextStyle& style) {
    std::wstring out;
    auto fits = [&](std::wstring_view part) {
        while (!part.empty() && part.back() == L' ') part.remove_suffix(1);
        return Painter::text_width(part, style) <= width;
    };
    while (!line.empty() && !fits(line)) {
        size_t end = 0;  // the line's length up to its last break that fits
        for (size_t i = 0; i + 1 < line.size(); ++i)
            if (may_break_after(line[i], line[i + 1])) {
                if (!fits(line.substr(0, i + 1))) break;
                end = i + 1;
            }
        if (end == 0) {
            // One word wider than the line: as many characters as fit.
            end = 1;
            while (end < line.size() && fits(line.substr(0, end + 1))) ++end;
        }
        std::wstring_view head = line.substr(0, end);
        while (!head.empty() && head.back() == L' ') head.remove_suffix(1);
        out.append(head);
        out += L'\n';
        line.remove_prefix(end);
        while (!line.empty() && line.front() == L' ') line.remove_prefix(1);
    }
    out.append(line);
    return out;
}

// The text broken into lines that fit `width`, at the places above; GDI+
// then has nothing left to break.
static std::wstring wrapped(std::wstring_view text, float width, const TextStyle& style) {
    std::wstring out;
    // A pixel to spare: GDI+ lays a line out a little wider than it measures it.
    width -= 1;
    size_t start = 0;
    while (true) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos) end = text.size();
        std::wstring_view line = text.substr(start, end - start);
        const bool cr = !line.empty() && line.back() == L'\r';
        if (cr) line.remove_suffix(1);
        out += wrapped_line(line, width, style);
        if (cr) out += L'\r';
        if (end == text.size()) break;
        out += L'\n';
        start = end + 1;
    }
    return out;
}

// Wrapped text comes broken into its lines already (at the places a
// player reads). GDI+ lays a line out a little wider than it measures it,
// and would break a line that just fits once more: it gets an em to spare,
// on the side its lines grow to.
static Gdiplus::RectF layout_for(float x, float y, float width, float height, const TextStyle& style) {
    if (!style.wrap) return Gdiplus::RectF(x, y, width, height);
    const float spare = style.size_pt * 4 / 3;
    const float shift = style.horizontal == Align::Center ? spare / 2 : style.horizontal == Align::Far ? spare : 0;
    return Gdiplus::RectF(x - shift, y, width + spare, height);
}

void Painter::draw_text(std::wstring_view raw, const RectF& r, const TextStyle& style, Argb colour) {
    std::wstring cleaned;
    std::wstring_view text = raw;
    if (needs_cleaning(raw)) {
        cleaned = drawable(raw);
        text = cleaned;
    }
    if (graphics_ == nullptr || text.empty() || r.width <= 0 || r.height <= 0) return;
    GpFont* font = font_for(style);
    if (font == nullptr) return;
    int alpha = static_cast<int>(colour >> 24) * opacity_ / 255;
    if (alpha <= 0) return;
    if (surface_ != nullptr && surface_->pixels() != nullptr && r.x == std::floor(r.x) && r.y == std::floor(r.y) &&
        r.width <= 2048 && r.height <= 512) {
        int w = static_cast<int>(std::ceil(r.width)), h = static_cast<int>(std::ceil(r.height));
        std::wstring key(text);
        key += L'\x1F';
        key += style.face;
        wchar_t tail[96];
        swprintf(tail, 96, L"|%g|%d|%d|%d|%d|%d|%d|%06X", style.size_pt, style.bold ? 1 : 0,
                 static_cast<int>(style.horizontal), static_cast<int>(style.vertical), style.wrap ? 1 : 0, w, h,
                 static_cast<unsigned>(colour & 0xFFFFFF));
        key += tail;
        auto& cache = text_cache();
        auto it = cache.find(key);
        if (it == cache.end()) {
            if (cache.size() > 4096) cache.clear();
            auto picture = std::make_unique<Surface>();
            if (picture->create(w, h)) {
                GpSolidFill* brush = nullptr;
                gp::GdipCreateSolidFill(colour | 0xFF000000u, &brush);
                Gdiplus::RectF layout = layout_for(0, 0, r.width, r.height, style);
                std::wstring copy = style.wrap ? wrapped(text, r.width, style) : fitted(text, r.width, style);
                gp::GdipDrawString(G(picture->graphics()), copy.c_str(), static_cast<INT>(copy.size()), font, &layout,
                                   format_for(style), brush);
                gp::GdipDeleteBrush(brush);
                gp::GdipFlush(G(picture->graphics()), FlushIntentionSync);
            }
            it = cache.emplace(std::move(key), std::move(picture)).first;
        }
        if (it->second->valid() && blit(it->second->pixels(), w, h, r.x, r.y, alpha)) return;
    }
    GpSolidFill* brush = nullptr;
    gp::GdipCreateSolidFill(fade(colour, opacity_), &brush);
    Gdiplus::RectF layout = layout_for(r.x, r.y, r.width, r.height, style);
    std::wstring copy = style.wrap ? wrapped(text, r.width, style) : fitted(text, r.width, style);
    gp::GdipDrawString(G(graphics_), copy.c_str(), static_cast<INT>(copy.size()), font, &layout, format_for(style),
                       brush);
    gp::GdipDeleteBrush(brush);
}

int Painter::line_count(std::wstring_view raw, float width, const TextStyle& style) {
    std::wstring cleaned;
    std::wstring_view text = raw;
    if (needs_cleaning(raw)) {
        cleaned = drawable(raw);
        text = cleaned;
    }
    const std::wstring lines = wrapped(text, width, style);
    return 1 + static_cast<int>(std::count(lines.begin(), lines.end(), L'\n'));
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

namespace {
// An image drawn at (x, y, w, h) from its (0, 0, sw, sh), faded to alpha.
void draw_image_faded(GpGraphics* g, GpImage* image, float x, float y, float w, float h, float sw, float sh, int alpha) {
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

void* new_graphics_on(const Surface& surface) {
    if (surface.bitmap() == nullptr) return nullptr;
    GpGraphics* g = nullptr;
    if (gp::GdipGetImageGraphicsContext(static_cast<GpImage*>(surface.bitmap()), &g) != Ok) return nullptr;
    prepare(g);
    return g;
}

}  // namespace kit::detail
