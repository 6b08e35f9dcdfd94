// A start in a folder the launcher cannot name (its path holds characters
// code page 936 lacks and the volume keeps no short name for it) would
// save nothing there: before any window the player is told, and the
// program goes no further.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "support/form_png.h"
#include "ui/message_box.h"
#include "ui/startup.h"

TEST(StartFolder, AFolderTheLauncherCannotNameIsToldBeforeAnyWindow) {
    EXPECT_TRUE(ui::check_run_folder(true)) << "a folder that is named starts as usual";
    EXPECT_EQ(ui::message_box_form(), nullptr);

    std::string title, content;
    bool clicked = false;
    std::uintptr_t timer = kit::set_thread_timer(100, [&] {
        kit::Form* box = ui::message_box_form();
        if (!box || clicked) return;
        auto* ok = box->get<kit::Button>("按钮_重按钮_中间");
        if (!ok || ok->input_blocked()) return;
        if (auto* t = box->get<kit::Label>("标签_标题栏")) title = t->text();
        if (auto* c = box->get<kit::Label>("标签_内容")) content = c->text();
        uitest::save_form_png(*box, "start-folder-box");
        clicked = kit::testing::click(*box, "按钮_重按钮_中间");
    });
    EXPECT_FALSE(ui::check_run_folder(false));
    kit::kill_timer(nullptr, timer);
    EXPECT_TRUE(clicked) << "no box showed";
    EXPECT_EQ(title, ui::kForeignFolderTitle);
    EXPECT_EQ(content, ui::kForeignFolderText);
}
