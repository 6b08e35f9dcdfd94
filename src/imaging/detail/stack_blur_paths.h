// The blur core has more than one way through: a portable one that works a
// line at a time, and on x86 vector ones that blur several lines side by
// side. All give the same bytes; these entries let the tests hold each one
// against a plain reference on the machine they run on.
#pragma once

#include <cstdint>

namespace imaging::detail {

enum class StackBlurPath { Portable, Sse2, Avx2 };

// Whether this build and this processor can take the path.
bool stack_blur_path_available(StackBlurPath path);

// stack_blur_pixels through the given path; nothing happens when the path
// is not available.
void stack_blur_pixels_on(StackBlurPath path, std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                          std::uint32_t radius);

}  // namespace imaging::detail
