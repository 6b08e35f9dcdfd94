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

// True when the bytes are a BMP, PNG, JPEG, GIF or TIFF whose header agrees
// with their length (every offset and length it declares lies inside the
// bytes) and whose sides are allowed; the sides are given back then. False,
// the outputs unchanged, for anything else, other formats included.
bool picture_header_fits(std::string_view bytes, std::uint32_t* width = nullptr, std::uint32_t* height = nullptr);

}  // namespace imaging
