// What a picture's header says, read before any decoder sees the bytes.
//
// The system decoder trusts headers: a BMP or TIFF whose data lies past the
// end of the file crashes it, and a side of 100000 pixels overflows its size
// arithmetic. Every picture from outside (wallpapers, skins, heads) is
// checked here first. Portable code: the fuzzer builds it on the host.
#pragma once

#include <cstdint>
#include <string_view>

namespace imaging {

// No side of a picture the launcher decodes or makes is longer.
constexpr std::int32_t kMaxPictureSide = 16384;

// True when `width` x `height` is at least 1 x 1 and within kMaxPictureSide.
bool picture_size_allowed(std::int64_t width, std::int64_t height);

// Room for what a picture file holds beside its pixels: headers, a colour
// profile, metadata, a thumbnail.
constexpr std::uint64_t kPictureHeaderRoom = 1u << 20;

// What a picture of one kind may be, from its header: its sides and its
// pixel count. The file it comes in is never longer than its pixels stored
// uncompressed at 32 bits plus kPictureHeaderRoom: every coded form the
// launcher reads (BMP, PNG, JPEG, GIF, TIFF) of a picture it would take
// is smaller than that, so a longer file is passed over unread.
struct PictureBound {
    std::int32_t max_side;
    std::uint64_t max_pixels;
    constexpr std::uint64_t max_file_bytes() const { return max_pixels * 4 + kPictureHeaderRoom; }
};

// The largest picture the launcher shows, a wallpaper, is decoded whole to
// be fitted to the window (about 14 bytes a pixel at the peak: the
// decoder's bitmap and the resampler's copies). An 8K picture (7680 x
// 4320) is within it; 36 M pixels peak at about 490 MB, where 16384 x 16384
// took 3.6 GB and a minute. Its files are at most 145 MB.
constexpr PictureBound kWallpaperBound{kMaxPictureSide, 36'000'000};
// Whatever the system decoder is given without a narrower kind (the GDI+
// wrappers, the kit's pictures): nothing the launcher shows is larger than
// a wallpaper fitted to the screen.
constexpr PictureBound kAnyPictureBound = kWallpaperBound;
// A player's skin: 64 x 64 or 64 x 32 times a whole number, up to 1024 wide.
constexpr PictureBound kSkinBound{1024, 1024u * 1024u};
// A player's head as the launcher caches it: 38 x 38, with room to spare
// for a larger render; a file of at most 1.1 MB.
constexpr PictureBound kHeadBound{128, 128u * 128u};

// picture_header_fits, and the sides and pixel count within `bound`, and
// the bytes no longer than its files are.
bool picture_fits_bound(std::string_view bytes, const PictureBound& bound, std::uint32_t* width = nullptr,
                        std::uint32_t* height = nullptr);

// From a file's first bytes (`lead`, at least its first 64 KiB, or the whole
// file when shorter) and its size, before the rest is read: false when the
// file is longer than any picture within `bound` needs, when it starts as
// none of the formats above, or when the sides it declares in the lead are
// beyond the bound. True leaves the whole check to picture_fits_bound once
// the file is read.
bool picture_lead_may_fit(std::string_view lead, std::uint64_t file_size, const PictureBound& bound);

// True when the bytes are a BMP, PNG, JPEG, GIF or TIFF whose header agrees
// with their length (every offset and length it declares lies inside the
// bytes) and whose sides are allowed; the sides are given back then. False,
// the outputs unchanged, for anything else, other formats included.
bool picture_header_fits(std::string_view bytes, std::uint32_t* width = nullptr, std::uint32_t* height = nullptr);

}  // namespace imaging
