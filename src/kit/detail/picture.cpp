#include "kit/detail/picture.h"

#include "core/util/text.h"
#include "imaging/bmp.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/picture_check.h"
#include "imaging/wallpaper_tint.h"
#include "kit/detail/gdiplus.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace kit::detail {
using namespace Gdiplus;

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
    if (bytes.empty() || !imaging::ensure_gdiplus_started()) return;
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

}  // namespace kit::detail
