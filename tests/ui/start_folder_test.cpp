// A start in a folder the launcher cannot name (its path holds characters
// code page 936 lacks and the volume keeps no short name for it) would
// save nothing there: before any window the player is told, and the
// program goes no further.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/answered_box.h"
#include "ui/message_box.h"
#include "ui/startup.h"

TEST(StartFolder, AFolderTheLauncherCannotNameIsToldBeforeAnyWindow) {
    EXPECT_TRUE(ui::check_run_folder(true)) << "a folder that is named starts as usual";
    EXPECT_EQ(ui::message_box_form(), nullptr);

    bool started = true;
    const auto [title, content] = uitest::box_of([] { return ui::check_run_folder(false); }, started, "start-folder-box");
    EXPECT_FALSE(started);
    EXPECT_FALSE(title.empty()) << "no box showed";
    EXPECT_EQ(title, ui::kForeignFolderTitle);
    EXPECT_EQ(content, ui::kForeignFolderText);
}
