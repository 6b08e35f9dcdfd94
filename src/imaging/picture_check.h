// What a picture's header says, read before any decoder sees the bytes.
//
// The system decoder trusts headers: a BMP or TIFF whose data lies past the
// end of the file crashes it, and a side of 100000 pixels overflows its size
// arithmetic. Every picture from outside (wallpapers, skins, heads) is
// checked here first. Portable code: the fuzzer builds it on the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace imaging {

// No side of a picture the launcher decodes or makes is longer.
constexpr std::int32_t kMaxPictureSide = 16384;

// True when `width` x `height` is at least 1 x 1 and within kMaxPictureSide.
bool picture_size_allowed(std::int64_t width, std::int64_t height);

// Room for what a picture file holds beside its pixels: headers, a colour
// profile, metadata, a thumbnail.
constexpr std::uint64_t kPictureHeaderRoom = 1u << 20;

// The longest file a picture of `width` x `height` comes in: its pixels
// stored uncompressed at 4 bytes each, or at what its format declares when
// that is more (`raw_bytes`: the rows of a PNG or TIFF of 16 bits a
// channel), plus kPictureHeaderRoom. Every coded form the launcher reads
// (BMP, PNG, JPEG, GIF, TIFF) of such a picture is shorter: a longer file
// holds something else, and is passed over unread.
std::uint64_t picture_file_most(std::uint64_t width, std::uint64_t height, std::uint64_t raw_bytes = 0);

// What decoding a picture may cost beyond its pixels, checked before any
// decoder sees it. A JPEG's decoder passes over every block of the picture
// once for each scan: real files have one to a dozen or so.
constexpr int kMostJpegScans = 100;
// A PNG's compressed text and colour profile unpack to no more than this
// in all (its image data to no more than its rows).
constexpr std::uint64_t kMostPngSideBytes = std::uint64_t{16} << 20;

// What a picture of one kind may be, from its header: its sides and its
// pixel count (of all its frames together, for a GIF). The file it comes
// in is never longer than its own sides need (picture_file_most), so never
// longer than max_file_bytes().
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

// picture_header_fits, and the sides and pixel count within `bound`, the
// bytes no longer than its sides need (picture_file_most), and decoding
// them no costlier than a picture of those sides: a PNG's image data
// unpacks to no more than its rows, a JPEG has at most kMostJpegScans.
bool picture_fits_bound(std::string_view bytes, const PictureBound& bound, std::uint32_t* width = nullptr,
                        std::uint32_t* height = nullptr);

// Reads `count` bytes of a file from `offset` into `out` (fewer at its
// end); false when they cannot be read.
using PictureReader = std::function<bool(std::uint64_t offset, std::size_t count, std::string& out)>;

// From a file's first bytes (`lead`, at least its first 64 KiB, or the whole
// file when shorter) and its size, before the rest is read: false when the
// file is longer than its declared sides need or than any picture within
// `bound` needs, when it starts as none of the formats above, or when the
// sides it declares are beyond the bound. Sides declared past the lead (a
// JPEG's frame behind its metadata, a TIFF's directory at its end) are
// looked for through `more`, a few bytes at a time; without it they leave
// the file to picture_fits_bound once it is read. True gives the most the
// file may hold in `most_bytes`.
bool picture_lead_may_fit(std::string_view lead, std::uint64_t file_size, const PictureBound& bound,
                          const PictureReader& more = {}, std::uint64_t* most_bytes = nullptr);

// True when the bytes are a BMP, PNG, JPEG, GIF or TIFF whose header agrees
// with their length (every offset and length it declares lies inside the
// bytes) and whose sides are allowed; the sides are given back then. False,
// the outputs unchanged, for anything else, other formats included.
bool picture_header_fits(std::string_view bytes, std::uint32_t* width = nullptr, std::uint32_t* height = nullptr);

}  // namespace imaging
