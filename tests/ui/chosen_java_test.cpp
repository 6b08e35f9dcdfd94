// A javaw.exe the player chooses with 浏览 whose path code page 936 lacks a
// character of (under C:\Users\Łukasz): the Java path box takes its short
// name, which starts the same file; where the volume keeps none, a box
// says why and the Java path stays as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/no_short_names.h"
#include "common/test_env.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "platform/text.h"
#include "support/answered_box.h"
#include "ui/pages/settings_page.h"
#include "ui/support/main_window.h"

TEST(ChosenJava, APathOutsideTheCodePageIsTakenByItsShortNameOrRefusedWithABox) {
    ui::MainWindow* window = uitest::main_window();
    ASSERT_NE(window, nullptr);
    ui::SettingsPage& page = window->settings_page();
    kit::EditBox* box = window->form().get<kit::EditBox>("编辑框_设置_java路径");
    ASSERT_NE(box, nullptr);
    const std::string kept = box->text();
    const std::wstring javaw = platform::to_wide(testenv::temp_folder("users")) + L"\\\u0141ukasz\\jdk\\bin\\javaw.exe";
    ASSERT_TRUE(testenv::write_wide_file(javaw, "MZ"));
    auto saved_chooser = page.java_file_chooser;
    page.java_file_chooser = [&javaw](std::wstring& chosen) {
        chosen = javaw;
        return true;
    };

    // The player's click on 浏览.
    auto choose = [&] {
        return kit::testing::click(window->form(), "按钮_设置_java路径_选择");
    };
    window->switch_page(ui::PAGE_SETTINGS);
    ASSERT_TRUE(uitest::wait_until("the settings page to show", [&] {
        return !window->form().get<kit::PictureBox>("图片框_背景壁纸_过渡遮罩")->visible();
    }));
    bool clicked = false;
    auto [title, content] = uitest::box_of(choose, clicked);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(title.empty()) << "a box showed: " << title;
    const std::string taken = box->text();
    EXPECT_EQ(taken.find('?'), std::string::npos) << taken;
    EXPECT_EQ(testenv::read_file(taken), "MZ") << taken << " is not the chosen javaw.exe";
    EXPECT_EQ(box->text_colour(), kit::rgb(255, 255, 255)) << "the path is not taken as valid";

    box->set_text(kept);
    {
        testenv::NoShortNames none;
        std::tie(title, content) = uitest::box_of(choose, clicked, "chosen-java-refused-box");
    }
    EXPECT_EQ(title, ui::kUnheldJavaTitle);
    EXPECT_NE(content.find(platform::shown_in_code_page(javaw)), std::string::npos) << content;
    EXPECT_EQ(box->text(), kept) << "the Java path changed";

    page.java_file_chooser = saved_chooser;
    window->switch_page(ui::PAGE_HOME);
}
