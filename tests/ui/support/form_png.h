// Screenshots of a form from its own back buffer: other test programs open
// windows on the same display meanwhile, so the screen may show theirs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "core/util/files.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"

namespace uitest {

// Writes <build folder>\screenshots\<name>.png.
inline void save_form_png(kit::Form& form, const std::string& name) {
    form.paint_now();
    kit::Place p = form.place();
    std::vector<uint32_t> pixels(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) pixels[static_cast<size_t>(y) * p.width + x] = 0xFF000000u | form.pixel(x, y);
    std::string folder = testenv::binary_folder() + "\\screenshots";
    util::ensure_folder_exists(folder);
    EXPECT_TRUE(kit::testing::save_png(pixels, p.width, p.height, folder + "\\" + name + ".png"));
}

}  // namespace uitest
