/*
 * Checks that init_game_folder drops the given folder's trailing backslash before appending
 * .minecraft and Tavro, and falls back to the run folder.
 */
#include "program/state.h"

#include <gtest/gtest.h>

#include "core/util/files.h"

TEST(GameFolder, IsTheRunFolderDotMinecraftWithoutATrailingBackslash) {
    const std::string saved = program::game_folder;
    program::init_game_folder("C:\\games\\启动器\\");
    EXPECT_EQ(program::game_folder, "C:\\games\\启动器\\.minecraft");
    EXPECT_EQ(program::data_folder, "C:\\games\\启动器\\Tavro");
    program::init_game_folder();
    EXPECT_EQ(program::game_folder, util::run_folder() + "\\.minecraft");
    // game_folder is shared program state, so the value from before the test is put back.
    program::game_folder = saved;
}
