// Image operations on encoded images: head and full-body renders cut out of
// a player's skin, Stack Blur, crop, resize, colour replacement, average
// colour, native GDI+ image handles, and the skin download.
//
// Encoded images travel as bytes; pixels are handled in 32bpp ARGB (bytes
// B, G, R, A); colour values are 0x00BBGGRR. The class has no state: every
// call owns its GDI and GDI+ objects, so calls may run on any thread once
// GDI+ has been started. Failures give empty bytes, a transparent picture
// or 0, never a message.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/gdiplus_types.h"

namespace imaging {

enum SkinSource : int {
    SKIN_SOURCE_OFFICIAL = 1,     // the official session service (uuid)
    SKIN_SOURCE_PASSPORT = 2,     // the unified-passport session service (server id, uuid)
    SKIN_SOURCE_SKIN_SITE = 3,    // an external server's skin site (site root, player name)
    SKIN_SOURCE_PUBLIC_SITE = 4,  // a public skin site (player name)
};

// Target colour of replace_colour that stands for full transparency.
constexpr std::uint32_t kTransparentColour = 0xFF000000;

// The 32-bit pixel value (0xAARRGGBB) of a colour value 0x00BBGGRR.
std::uint32_t colour_to_bgra(std::uint32_t colour, std::uint32_t alpha = 255);

// Cuts (x, y, width, height) out of the image at the same scale into a
// transparent bitmap of that size. An empty `format` means the image's own
// format and is replaced by that format's GUID text.
Bytes crop_image(const Bytes& image, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                 std::string& format);

// Base64 as the session services write it: spaces and CR LF pairs are
// ignored; a character outside the alphabet ends its group of four.
Bytes base64_decode(const std::string& text, bool trim_trailing_zeros = false);

// True when the bytes are a PNG whose header gives a skin's size: 64 x 32
// or 64 x 64, or a whole multiple of either (up to 1024 pixels wide), and
// no larger than kMaxSkinBytes.
bool is_skin_png(const Bytes& bytes);
constexpr std::size_t kMaxSkinBytes = 2 * 1024 * 1024;

// The file name of a player's cached head image: "<name>.png" for a plain
// game name ([A-Za-z0-9_]{1,16}) that names no device, else "~<16 hex
// digits of a hash>.png", so a name from a server never makes a path
// outside its folder nor opens a device.
std::string head_image_file_name(const std::string& player_name);

class SkinImageTools {
public:
    Bytes soft_blur(const Bytes& image, double divisor) const;
    // In the image's own format (JPEG stays JPEG, PNG stays PNG).
    Bytes stack_blur_image(const Bytes& image, std::uint32_t radius) const;
    void stack_blur_pixels(void* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t radius) const;
    Bytes crop(const Bytes& image, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) const;
    // N x N PNG of the front (back) of the head with its hat layer.
    Bytes render_head_front(const Bytes& skin, std::int32_t size) const;
    Bytes render_head_back(const Bytes& skin, std::int32_t size) const;
    // The whole figure, 157 x 333 times the scale (|scale| <= 1e-7 counts as 1).
    Bytes render_body_front(const Bytes& skin, double scale) const;
    Bytes render_body_back(const Bytes& skin, double scale) const;
    // PNG with every fully opaque pixel of `from` made `to`
    // (kTransparentColour: transparent black).
    Bytes replace_colour(const Bytes& image, std::uint32_t from, std::uint32_t to) const;
    // PNG of width x height, stretched without smoothing; opaque pure black
    // becomes transparent.
    Bytes resize(const Bytes& image, std::int32_t width, std::int32_t height) const;
    // The skin bytes, empty when any step fails or the reply is no skin.
    Bytes download_skin(SkinSource source, const std::string& player_name, const std::string& uuid = {},
                        const std::string& server_id = {}, const std::string& site_root = {}) const;
    std::string lookup_skin_url_by_id(const std::string& id, int method) const;
    // 0x00BBGGRR of the average; 0 when the pixels cannot be read.
    std::uint32_t average_colour(const Bytes& image) const;
    std::uint32_t image_width(GdipHandle image) const;
    std::uint32_t image_height(GdipHandle image) const;
    // A GDI+ image over a copy of the bytes (with the flag, the PNG
    // signature put in front); 0 for empty bytes or a failure. Release it
    // with release_gdiplus_image.
    GdipHandle load_gdiplus_image(const Bytes& image, bool add_png_signature = false) const;
    void release_gdiplus_image(GdipHandle image) const;

private:
    Bytes render_head(const Bytes& skin, std::int32_t size, bool back) const;
    Bytes render_body(const Bytes& skin, double scale, bool back) const;
};

}  // namespace imaging
