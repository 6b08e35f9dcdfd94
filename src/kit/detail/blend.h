// How the painter lays premultiplied ARGB pixels (0xAARRGGBB) over each
// other in software: the two channel pairs of a pixel scaled at once, an
// alpha of 0..255 taken as a factor of 0..256 so that an opaque pixel
// keeps nothing of what lay under it.
#pragma once

#include <cstdint>

namespace kit::detail {

// An alpha (0..255) as a factor of 256 (0..256).
constexpr std::uint32_t factor_of(std::uint32_t alpha) { return alpha + (alpha >> 7); }

// Every channel of a packed pixel scaled by k/256 (k in 0..256).
constexpr std::uint32_t scaled(std::uint32_t pixel, std::uint32_t k) {
    const std::uint32_t rb = (((pixel & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = ((((pixel >> 8) & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
    return rb | (ag << 8);
}

// The factor of what lies under a premultiplied pixel that it lets show.
constexpr std::uint32_t kept_under(std::uint32_t source) { return 256 - factor_of(source >> 24); }

// A premultiplied pixel laid over another.
constexpr std::uint32_t over(std::uint32_t source, std::uint32_t under) {
    return source + scaled(under, kept_under(source));
}

}  // namespace kit::detail
