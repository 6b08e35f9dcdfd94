// The main window under Xvfb: start-up on an empty folder, pages and their
// cross-fade, the version panel, the settings page and the message box.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/test_env.h"
#include "core/util/files.h"
#include "core/util/ini_file.h"
#include "imaging/wallpaper_tint.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "program/state.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/shell.h"
#include "ui/startup.h"
#include "ui/support/form_png.h"
#include "ui/wallpaper.h"
#include "ui/support/main_window.h"
#include "ui/support/screen_pixels.h"

namespace {

using uitest::save_form_png;

ui::MainWindow* window = nullptr;
std::string run_folder;

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        window = uitest::start_in_fresh_folder();
        ASSERT_NE(window, nullptr);
        run_folder = uitest::run_folder();
    }
    kit::Form& form() { return window->form(); }
    template <class T>
    T& get(const char* name) {
        T* c = form().get<T>(name);
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    // Every animation of the window has ended: what it shows now stays.
    void settle() { EXPECT_TRUE(waits::quiet()); }
    // Waits for the page cross-fade to end (timers are slow on a busy machine).
    void wait_fade() {
        EXPECT_TRUE(uitest::wait_until("the page cross-fade to end", [&] {
            return !form().get<kit::PictureBox>("图片框_背景壁纸_过渡遮罩")->visible();
        }));
    }
    void wait_slide() {
        EXPECT_TRUE(uitest::wait_until("the version panel's slide to end", [this] { return !window->version_panel().version_panel_sliding(); }));
    }
    // The launch button's texts change with a fade of their own.
    void wait_title(const std::string& title) {
        EXPECT_TRUE(uitest::wait_until("the launch button's title \"" + title + "\"",
                                       [&] { return get<kit::Label>("标签_启动游戏_标题").text() == title; }));
    }
    void screenshot(const std::string& name) {
        settle();
        save_form_png(form(), name);
    }
};

using uitest::add_version;

}  // namespace

TEST_F(MainWindowTest, AnEmptyGameFolderOffersTheDownload) {
    // What the start made in the folder the window started in.
    const std::string& start = uitest::start_folder();
    EXPECT_TRUE(util::is_directory(start + "\\Tavro"));
    EXPECT_TRUE(util::is_directory(start + "\\.minecraft"));
    // Our picture goes into the empty picture folder once the window has
    // shown, with the copies its first load keeps (the tests' window runs
    // no first load: that step alone is taken here). Run whole in one
    // process, earlier suites have loaded other pictures since the start:
    // WallpaperTest.AnEmptyFolderGetsOurPictureOnceTheWindowHasShown holds
    // the behaviour either way.
    const std::string picture = start + "\\Tavro\\backgroundImage\\bg1.jpg";
    ui::keep_wallpaper_copies();
    if (ui::wallpaper_files.empty() || ui::wallpaper_files.front().rfind(start, 0) == 0) {
        EXPECT_TRUE(util::file_exists(picture));
    }
    wait_title("下载游戏");
    EXPECT_EQ(program::selected_version, "");
    EXPECT_EQ(get<kit::Label>("标签_说明标签_版本").text(), "版本: " + program::version_text);
    screenshot("main-empty-folder");
}

TEST_F(MainWindowTest, VersionPanelListsSelectsAndRemembers) {
    add_version("1.20.1");
    add_version("1.7.10");
    ASSERT_TRUE(util::save_ini_file(run_folder + "\\Tavro\\Tavro.ini", [] {
        util::IniFile ini = util::load_ini_file(run_folder + "\\Tavro\\Tavro.ini");
        ini.set("Launch", "last_select", "1.7.10");
        return ini;
    }()));
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏_选择版本"));
    wait_slide();
    EXPECT_TRUE(get<kit::GroupBox>("分组框_版本选择_板块").visible());
    EXPECT_EQ(get<kit::IconList>("图标列表框_版本选择_列表").row_count(), 2);
    EXPECT_EQ(program::selected_version, "1.7.10");
    screenshot("main-version-panel");
    window->version_panel().select_version(1, 2);
    wait_slide();
    std::string first = get<kit::IconList>("图标列表框_版本选择_列表").text(1, 2);
    EXPECT_EQ(program::selected_version, first);
    EXPECT_EQ(util::load_ini_file(run_folder + "\\Tavro\\Tavro.ini").get("Launch", "last_select"), first);
    EXPECT_FALSE(get<kit::GroupBox>("分组框_版本选择_板块").visible());
    wait_title("启动游戏");
    EXPECT_EQ(get<kit::Label>("标签_启动游戏_副标题").text(), first);
    screenshot("main-home");
}

TEST_F(MainWindowTest, TwoSwitchesDuringAFadeEndOnTheSecondPage) {
    window->switch_page(ui::PAGE_ACCOUNTS);
    window->switch_page(ui::PAGE_SETTINGS);
    wait_fade();
    wait_fade();
    EXPECT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_SETTINGS);
    screenshot("main-settings");
    window->switch_page(ui::PAGE_ADD_ACCOUNT);
    wait_fade();
    EXPECT_FALSE(get<kit::GroupBox>("分组框_底层面板").visible());
    window->switch_page(ui::PAGE_HOME);
    wait_fade();
    EXPECT_TRUE(get<kit::GroupBox>("分组框_底层面板").visible());
}

// Idle, the window keeps the home page's and the bottom panel's pictures
// without their bytes; leaving the home page and coming back shows the
// same picture, and a new blur level makes the bytes again.
TEST_F(MainWindowTest, TheStartCopiesBytesAreLetGoAndTheHomePageStillShows) {
    ASSERT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_HOME);
    auto& home = get<kit::PictureBox>("图片框_背景壁纸");
    const std::string shown = ui::home_wallpaper;
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(home.image(), shown);
    ui::let_go_of_start_copy_bytes();
    EXPECT_TRUE(ui::home_wallpaper.empty());
    EXPECT_TRUE(imaging::panel_wallpaper.empty());
    EXPECT_TRUE(ui::home_wallpaper_picture());
    EXPECT_EQ(get<kit::PictureBox>("图片框_底层面板背景").image().empty(), false) << "the panel still shows";

    for (int page : {ui::PAGE_SETTINGS, ui::PAGE_ACCOUNTS}) {
        window->switch_page(page);
        wait_fade();
        window->switch_page(ui::PAGE_HOME);
        wait_fade();
        EXPECT_EQ(home.image(), shown) << "back from page " << page;
    }
    // A blur level made again: the bytes are back and the hold goes.
    auto& slider = get<kit::Slider>("滑块条_设置_主页壁纸模糊度");
    ui::apply_home_wallpaper_blur(slider.position());
    EXPECT_EQ(ui::home_wallpaper, shown);
    EXPECT_FALSE(ui::home_wallpaper_picture());
    ui::apply_page_wallpaper_level(get<kit::Slider>("滑块条_设置_操作页壁纸模糊度").position());
    EXPECT_FALSE(imaging::panel_wallpaper.empty());
}

// A player (or a measurement) may close the window before its first load
// has run: the copies that start made are kept all the same, so the next
// start of the same picture and levels reads them and writes none.
TEST_F(MainWindowTest, AStartClosedBeforeItsFirstLoadKeepsItsCopiesForTheNext) {
    const std::string cache = program::data_folder + "\\cache\\wallpaper";
    const auto kept = [&](const std::string& end) {
        std::vector<std::string> out;
        for (const std::string& n : testenv::files_in(cache))
            if (n.size() >= end.size() && n.compare(n.size() - end.size(), end.size(), end) == 0)
                out.push_back(cache + "\\" + n);
        return out;
    };
    const int32_t home_level = get<kit::Slider>("滑块条_设置_主页壁纸模糊度").position();
    const int32_t page_level = get<kit::Slider>("滑块条_设置_操作页壁纸模糊度").position();
    const std::string home_end = ".home-" + std::to_string(home_level) + ".png";
    const std::string panel_end = ".panel-" + std::to_string(page_level) + ".png";
    // What the window's start does, in this run folder, from an empty cache
    // (an earlier test of the suite may have kept copies here).
    ASSERT_TRUE(util::delete_folder_tree(cache));
    ASSERT_TRUE(ui::load_random_wallpaper(ui::kWindowWidth, ui::kWindowHeight));
    window->settings_page().load_settings();
    ASSERT_TRUE(kept(home_end).empty());
    ASSERT_FALSE(ui::home_wallpaper.empty());
    const std::string home = ui::home_wallpaper, panel = imaging::panel_wallpaper;

    // The window asked to close (Alt+F4, the system) before its first load.
    ASSERT_TRUE(form().on_close_request());
    ASSERT_EQ(kept(home_end).size(), 1u) << "the home page's copy was not kept";
    ASSERT_EQ(kept(panel_end).size(), 1u) << "the panel's copy was not kept";
    ASSERT_EQ(testenv::read_file(kept(panel_end)[0]), panel);

    // The next start shows what the cache holds (a picture planted there),
    // and leaves every file of the cache as it was.
    std::vector<std::uint32_t> px(static_cast<size_t>(ui::kWindowWidth) * ui::kWindowHeight, 0xFF336699u);
    const std::string planted = imaging::png24_from_argb(px.data(), ui::kWindowWidth, ui::kWindowHeight);
    ASSERT_TRUE(testenv::write_file(kept(home_end)[0], planted));
    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string& n : testenv::files_in(cache)) before.emplace_back(n, testenv::read_file(cache + "\\" + n));
    ASSERT_TRUE(ui::load_random_wallpaper(ui::kWindowWidth, ui::kWindowHeight));
    ui::apply_home_wallpaper_blur(home_level);
    ui::apply_page_wallpaper_level(page_level);
    EXPECT_EQ(ui::home_wallpaper, planted) << "the home page's copy was made again, not read";
    EXPECT_EQ(imaging::panel_wallpaper, panel);
    ASSERT_TRUE(form().on_close_request());
    std::vector<std::pair<std::string, std::string>> after;
    for (const std::string& n : testenv::files_in(cache)) after.emplace_back(n, testenv::read_file(cache + "\\" + n));
    EXPECT_EQ(after, before) << "the second start wrote to the cache";
    // Back to the window's own pictures for the tests after this one.
    ASSERT_TRUE(testenv::write_file(kept(home_end)[0], home));
    ASSERT_TRUE(ui::load_random_wallpaper(ui::kWindowWidth, ui::kWindowHeight));
    window->settings_page().load_settings();
    EXPECT_EQ(ui::home_wallpaper, home);
}

TEST_F(MainWindowTest, TheWheelScrollsTheSettingsListWithinItsContent) {
    window->switch_page(ui::PAGE_SETTINGS);
    wait_fade();
    ASSERT_TRUE(kit::testing::wheel(form(), "分组框_设置_父列表", -120));
    EXPECT_EQ(window->settings_page().settings_list_offset(), -100);
    // The list glides there on a 300 ms tween; a busy machine ticks late.
    EXPECT_TRUE(uitest::wait_until("the settings list's glide to -100",
                                   [&] { return get<kit::GroupBox>("分组框_设置_子列表").top() == -100; }));
    for (int i = 0; i < 6; ++i) kit::testing::wheel(form(), "分组框_设置_父列表", -120);
    settle();
    int lowest = get<kit::GroupBox>("分组框_设置_父列表").height() - get<kit::GroupBox>("分组框_设置_子列表").height();
    EXPECT_EQ(window->settings_page().settings_list_offset(), lowest);
    for (int i = 0; i < 6; ++i) kit::testing::wheel(form(), "分组框_设置_父列表", 120);
    settle();
    EXPECT_EQ(window->settings_page().settings_list_offset(), 0);
    window->switch_page(ui::PAGE_HOME);
    wait_fade();
}

TEST_F(MainWindowTest, SettingsAreWrittenWhenThePageIsLeft) {
    window->switch_page(ui::PAGE_SETTINGS);
    wait_fade();
    ASSERT_TRUE(window->settings_page().save_settings());
    get<kit::CheckBox>("选择框_设置_启用版本隔离").set_checked(true);
    get<kit::EditBox>("编辑框_设置_游戏窗口宽度").set_text("0");
    ASSERT_TRUE(kit::testing::click(form(), "按钮_设置_返回主页"));
    wait_fade();
    util::IniFile ini = util::load_ini_file(run_folder + "\\Tavro\\Tavro.ini");
    EXPECT_EQ(ini.get("Launch", "Version_alone"), "true");
    // An invalid width is never written: the file keeps its last valid one.
    EXPECT_EQ(ini.get("Game", "Window_width"), "854");
    EXPECT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_HOME);
    get<kit::EditBox>("编辑框_设置_游戏窗口宽度").set_text("854");
}

TEST_F(MainWindowTest, MessageBoxOverTheWindowAndAQueuedNotice) {
    int first = -1, queued = -1;
    bool seen_box = false;
    std::vector<std::string> titles;
    // Drives the boxes from a timer, as a player's clicks would arrive.
    int step = 0;
    std::uintptr_t timer = kit::set_thread_timer(150, [&] {
        kit::Form* box = ui::message_box_form();
        if (!box) return;
        seen_box = true;
        auto* title = box->get<kit::Label>("标签_标题栏");
        if (titles.empty() || titles.back() != title->text()) titles.push_back(title->text());
        if (step == 0) {
            // Alt+F4 is refused; a second notice waits; a question gets 2.
            PostMessageW(box->handle(), WM_CLOSE, 0, 0);
            queued = ui::show_message_box("第二个", "稍后显示", "好的");
            EXPECT_EQ(ui::show_message_box("问题", "内容", "是", "否"), 2);
            step = 1;
            return;
        }
        if (step == 1) {
            // Clicks count only once the fade-in has ended.
            if (box->get<kit::Button>("按钮_重按钮")->input_blocked()) return;
            EXPECT_EQ(box->get<kit::GroupBox>("分组框_内容")->height(), 54 + 188);
            EXPECT_TRUE(box->get<kit::Button>("按钮_轻按钮")->visible());
            EXPECT_FALSE(box->get<kit::Button>("按钮_重按钮_中间")->visible());
            save_form_png(*box, "main-message-box");
            kit::testing::click(*box, "按钮_重按钮");
            step = 2;
            return;
        }
        if (step == 2 && title->text() == "第二个" && !box->get<kit::Button>("按钮_重按钮_中间")->input_blocked()) {
            EXPECT_TRUE(box->get<kit::Button>("按钮_重按钮_中间")->visible());
            kit::testing::click(*box, "按钮_重按钮_中间");
            step = 3;
        }
    });
    first = ui::show_message_box("是否删除版本 1.20.1", "确定是否删除此游戏核心？你将永远失去它，直到您再次下载。",
                                 "删除", "取消");
    EXPECT_TRUE(seen_box);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(titles, (std::vector<std::string>{"是否删除版本 1.20.1", "第二个"}));
    EXPECT_EQ(ui::message_box_form(), nullptr);
    kit::kill_timer(nullptr, timer);
}

// With no Java path saved, the search for one runs beside the window: the
// settings load returns at once, and the result fills the box later unless
// the player has typed a path meanwhile.
TEST_F(MainWindowTest, TheJavaSearchDoesNotHoldTheWindowUp) {
    const std::string java = testenv::temp_folder("jre") + "\\bin\\javaw.exe";
    ASSERT_TRUE(testenv::write_file(java, "MZ"));
    const std::string ini_path = run_folder + "\\Tavro\\Tavro.ini";
    // A search left from the window's start would answer in this one's place.
    window->settings_page().wait_for_java_search();
    auto saved_finder = window->settings_page().java_path_finder;
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    window->settings_page().java_path_finder = [go, java](std::vector<std::string>& paths) {
        EXPECT_EQ(WaitForSingleObject(go, 30000), WAIT_OBJECT_0) << "the test never let the held Java search go on";
        paths = {java};
        return 1;
    };
    struct Case {
        const char* name;
        std::string typed;     // what the player types while the search runs
        std::string expected;  // the box afterwards
    } cases[] = {
        {"the search fills an empty box", "", java},
        {"a typed path is kept", "C:\\jre\\bin\\javaw.exe", "C:\\jre\\bin\\javaw.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEvent(go);
        util::IniFile ini = util::load_ini_file(ini_path);
        ini.set("Launch", "Java_path", "");
        ini.set("Launch", "Java_mem", "");
        ASSERT_TRUE(util::save_ini_file(ini_path, ini));
        // The finder is held until the load has returned: a load that
        // waited for it would never return here.
        window->settings_page().load_settings();
        auto& box = get<kit::EditBox>("编辑框_设置_java路径");
        auto& mem = get<kit::EditBox>("编辑框_设置_启动运行内存");
        EXPECT_EQ(box.text(), "");
        EXPECT_EQ(mem.text(), "1024");
        if (!c.typed.empty()) box.set_text(c.typed);
        SetEvent(go);
        EXPECT_TRUE(uitest::wait_until("the Java path box to read " + c.expected,
                                       [&] { return box.text() == c.expected; }));
        settle();
        EXPECT_EQ(box.text(), c.expected);
        EXPECT_TRUE(ui::is_valid_memory(mem.text())) << mem.text();
    }
    window->settings_page().wait_for_java_search();
    window->settings_page().java_path_finder = saved_finder;
    CloseHandle(go);
}

// Many versions, two of them long names that share a long start: the panel's
// scroll thumb shows on its light ground, and the names are cut with an
// ellipsis where they do not fit, keeping their ends.
TEST_F(MainWindowTest, LongVersionNamesAndTheScrollThumbShowInThePanel) {
    uitest::remove_all_versions();
    for (int i = 1; i <= 12; ++i) add_version("1.20." + std::to_string(i));
    add_version("1.20.1-forge-47.1.0-OptiFine_HD_U_I5-pre1");
    add_version("1.20.1-forge-47.1.0-OptiFine_HD_U_I5-pre2");
    window->version_panel().refresh_version_list();
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏_选择版本"));
    wait_slide();
    auto& bar = get<kit::ScrollBar>("滚动条_版本选择_列表");
    ASSERT_TRUE(bar.shown());
    settle();
    form().paint_now();
    uitest::Shot shot;
    ASSERT_TRUE(uitest::capture(form().handle(), shot));
    uitest::save_shot(shot, "main-version-panel-long-names");
    // The thumb against the panel beside the bar: a part of the control a
    // player must see, so at least 3:1. The panel is read on the bar's far
    // side: on its near side a selected row, filled with its mark, may
    // reach almost to the bar.
    const kit::Rect r = bar.screen_rect();
    const std::uint32_t panel = shot.at(std::min(r.right + 2, shot.width - 1), r.top + 10);
    const std::uint32_t thumb = shot.at((r.left + r.right) / 2, r.top + 10);
    EXPECT_GE(uitest::contrast(thumb, panel), 3.0)
        << "the thumb " << uitest::hex(thumb) << " on the panel " << uitest::hex(panel);
    // The two long names share their first 36 characters: a player must
    // still tell their rows apart.
    auto& list = get<kit::IconList>("图标列表框_版本选择_列表");
    std::vector<int> long_rows;
    for (int i = 0; i < list.row_count(); ++i)
        if (list.text(i, 2).size() > 30) long_rows.push_back(i);
    ASSERT_EQ(long_rows.size(), 2u);
    const kit::Rect rows = list.screen_rect();
    auto strip = [&](int row) {
        std::vector<std::uint32_t> out;
        const int top = rows.top + row * list.row_height();
        for (int y = top; y < top + list.row_height() && y < shot.height; ++y)
            for (int x = rows.left; x < rows.right && x < shot.width; ++x) out.push_back(shot.at(x, y));
        return out;
    };
    EXPECT_NE(strip(long_rows[0]), strip(long_rows[1])) << "the two long names look the same";
    window->version_panel().show_version_panel(false);
    wait_slide();
    uitest::remove_all_versions();
    window->version_panel().refresh_version_list();
}
