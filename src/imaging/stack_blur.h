// Stack Blur of 32-bit pixels, in place: every output byte is the average
// of its 2r + 1 neighbours along the row and then along the column,
// weighted as a triangle (1, 2, ..., r + 1, ..., 2, 1), the edge pixels
// standing in for those beyond the edges; a multiply and shift from the
// algorithm's table replaces the division by (r + 1)^2. Each of the four
// bytes of a pixel is blurred on its own. The cost does not grow with the
// radius beyond r steps per line. Portable: no platform calls. On x86 the
// lines go through SSE2 or AVX2 several at a time, chosen once from what
// the processor offers; every way gives the same bytes. No threads: the
// blur runs on its caller's thread.
#pragma once

#include <cstdint>

namespace imaging {

constexpr std::uint32_t kStackBlurMaxRadius = 254;

// Multiplier and shift for a radius (0 to 254): multiplier / 2^shift is
// about 1 / (r + 1)^2.
std::uint32_t stack_blur_multiplier(std::uint32_t radius);
std::uint32_t stack_blur_shift(std::uint32_t radius);

// Rows of exactly width x 4 bytes one after the other. Nothing happens for
// a null address or a zero width, height or radius; a radius above 254
// counts as 254.
void stack_blur_pixels(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t radius);

}  // namespace imaging
