// What the player sees, read from the window's captured pixels (the
// measures are in common/pixels.h), and screenshots of it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/pixels.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "kit/testing/testing.h"

namespace uitest {

inline void save_shot(const Shot& shot, const std::string& name) {
    std::string folder = testenv::binary_folder() + "\\screenshots";
    util::ensure_folder_exists(folder);
    EXPECT_TRUE(kit::testing::save_png(shot.pixels, shot.width, shot.height, folder + "\\" + name + ".png"));
}

}  // namespace uitest
