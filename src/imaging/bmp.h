// Uncompressed BMP, written and read without a decoder: 24-bit for the
// launcher's own full-window pictures (the fitted wallpaper's cache, its
// blurred copies), 32-bit with alpha for its small drawn ones (icons, the
// logo), because a decoder would take many times as long under any system
// and their layout is known.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace imaging {

// A bottom-up 24-bit BMP of top-down 0xAARRGGBB pixels (alpha dropped).
std::string bmp24_from_argb(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);

// Top-down 0xFFRRGGBB pixels of a 24-bit uncompressed BMP (either row
// order); false for anything else (another depth, compression, a palette,
// a size over 65535, too few bytes), the outputs then unchanged.
bool argb_from_bmp24(std::string_view bytes, std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                     std::uint32_t& height);

// The size of a BMP argb_from_bmp24 reads (its header and length checked,
// no pixel converted); false, the outputs unchanged, for one it refuses.
bool bmp24_size(std::string_view bytes, std::uint32_t& width, std::uint32_t& height);
// The same from the file's first bytes (its headers: kBmpHeadBytes are
// enough) and its whole size, for a file not read in full.
constexpr std::size_t kBmpHeadBytes = 54;
bool bmp24_size(std::string_view head, std::uint64_t file_size, std::uint32_t& width, std::uint32_t& height);

// Whether `bytes` are exactly what bmp24_from_argb makes of these pixels
// (compared in place, nothing allocated).
bool bmp24_matches(std::string_view bytes, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);

// A top-down 32-bit BMP that keeps the alpha channel (a version-5 header
// with bit fields) of 0xAARRGGBB pixels: the form of the launcher's own
// small drawn pictures, read back without a decoder.
std::string bmp32_from_argb(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);

// The 0xAARRGGBB pixels (top-down) of an uncompressed 32-bit BMP, either
// row order: with those bit fields (a version-4 or -5 header) alpha is
// kept; a plain one's fourth byte is no alpha and its pixels are opaque, as
// decoders read it. False for anything else, the outputs then unchanged.
bool argb_from_bmp32(std::string_view bytes, std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                     std::uint32_t& height);

// The 54-byte header of a bottom-up BMP of that size and depth.
std::string bmp_header(std::uint32_t width, std::uint32_t height, std::uint32_t bits_per_pixel);

}  // namespace imaging
