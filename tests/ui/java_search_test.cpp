// The start-up Java search (no Java path saved) and the launcher closing
// before the search has answered.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/util/ini_file.h"
#include "core/util/threads.h"
#include "ui/support/main_window.h"

// While the search runs, the memory box holds an interim figure in its
// place. A close (or leaving the settings page) saves the settings then:
// the interim figure must not be stored, or every later start would take it
// for the player's choice and never ask the search again. What the player
// typed is stored as ever.
TEST(JavaSearchOnClose, TheInterimMemoryFigureIsNotSaved) {
    ui::MainWindow* window = uitest::main_window();
    ASSERT_NE(window, nullptr);
    ui::SettingsPage& page = window->settings_page();
    const std::string ini_path = uitest::run_folder() + "\\Tavro\\Tavro.ini";
    page.wait_for_java_search();
    ASSERT_TRUE(page.save_settings());
    const std::string before = testenv::read_file(ini_path);
    auto saved_finder = page.java_path_finder;
    // A "where java" that answers only once it is stopped.
    page.java_path_finder = [](std::vector<std::string>&) {
        while (!util::stop_requested()) Sleep(10);
        return 0;
    };
    util::IniFile ini = util::load_ini_file(ini_path);
    ini.set("Launch", "Java_path", "");
    ini.set("Launch", "Java_mem", "");
    ASSERT_TRUE(util::save_ini_file(ini_path, ini));

    page.load_settings();
    kit::EditBox* mem = window->form().get<kit::EditBox>("编辑框_设置_启动运行内存");
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(mem->text(), "1024");
    ASSERT_TRUE(page.save_settings());
    EXPECT_EQ(util::load_ini_file(ini_path).get("Launch", "Java_mem"), "");

    mem->set_text("2048");
    ASSERT_TRUE(page.save_settings());
    EXPECT_EQ(util::load_ini_file(ini_path).get("Launch", "Java_mem"), "2048");

    page.wait_for_java_search();
    page.java_path_finder = saved_finder;
    ASSERT_TRUE(testenv::write_file(ini_path, before));
    page.load_settings();
    page.wait_for_java_search();
}
