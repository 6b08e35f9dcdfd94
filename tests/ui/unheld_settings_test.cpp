// A setting read from Tavro.ini that the launcher cannot pass on as the
// file holds it (characters code page 936 lacks, read as "?") stops the
// launch with a box naming it, until the player writes it anew.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/test_env.h"
#include "fakes/fake_javaw.h"
#include "platform/text.h"
#include "support/answered_box.h"
#include "ui/support/main_window.h"

TEST(UnheldSettings, ALaunchStopsAndNamesTheSettingUntilItIsWrittenAnew) {
    ui::MainWindow* window = uitest::main_window();
    ASSERT_NE(window, nullptr);
    ui::SettingsPage& page = window->settings_page();
    page.wait_for_java_search();
    const std::string ini_path = uitest::run_folder() + "\\Tavro\\Tavro.ini";
    const std::string before = testenv::read_file(ini_path);
    const std::u16string text = u"[Launch]\r\nJava_path=" + platform::gbk_to_u16(fakes::javaw_path()) +
                                u"\r\nJava_mem=1024\r\nJava_mem_auto=false\r\n[Game]\r\n"
                                u"Jvm_instruct=-Dtavro.test=\u4E2D\u6587\u0141\u00F3d\u017A\U0001F600\r\n"
                                u"Window_width=854\r\nWindow_height=480\r\n";
    const std::string file = platform::u16_to_utf8(text);
    ASSERT_TRUE(testenv::write_file(ini_path, file));
    page.load_settings();

    bool ok = true;
    auto seen = uitest::box_of([&] { return page.check_launch_settings(); }, ok, "unheld-setting-box");
    EXPECT_FALSE(ok) << "the launch went on with a changed setting";
    EXPECT_EQ(seen.first, "设置无法原样使用");
    EXPECT_NE(seen.second.find("JVM参数"), std::string::npos) << seen.second;
    EXPECT_NE(seen.second.find("Jvm_instruct"), std::string::npos) << seen.second;
    EXPECT_EQ(window->current_page(), ui::PAGE_SETTINGS);
    // Leaving the page saves (adding the keys the file lacks); the file
    // keeps the setting's own characters.
    ASSERT_TRUE(page.save_settings());
    const std::string line = platform::u16_to_utf8(u"Jvm_instruct=-Dtavro.test=\u4E2D\u6587\u0141\u00F3d\u017A\U0001F600\r\n");
    EXPECT_NE(testenv::read_file(ini_path).find(line), std::string::npos)
        << "the setting the player did not change was changed";

    // Written anew, it is the player's text, and the launch goes on.
    window->form().get<kit::EditBox>("编辑框_设置_jvm参数")->set_text("-Dtavro.test=Lodz");
    seen = uitest::box_of([&] { return page.check_launch_settings(); }, ok);
    EXPECT_TRUE(ok) << seen.first << ": " << seen.second;

    ASSERT_TRUE(testenv::write_file(ini_path, before));
    page.load_settings();
    page.wait_for_java_search();
}
