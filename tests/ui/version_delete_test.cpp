// Deleting an installed version from the version panel, through the
// gestures a player has: the 删除 shown on the row under the pointer, and a
// right click on a row. Each asks first; 取消 keeps the row and its folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "common/test_env.h"
#include "core/util/files.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "program/state.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/support/form_png.h"
#include "ui/support/main_window.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

constexpr const char* kList = "图标列表框_版本选择_列表";

class VersionDelete : public PagesTest {
protected:
    void TearDown() override { uitest::clear_versions(*window); }
    static std::string folder(const std::string& id) { return program::game_folder + "\\versions\\" + id; }
    // Opens the panel over the listed versions and waits for its slide.
    void open_panel(const std::vector<std::string>& ids) {
        uitest::remove_all_versions();
        for (const auto& id : ids) uitest::add_version(id);
        go_to(ui::PAGE_HOME);
        ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏_选择版本"));
        auto& box = get<kit::GroupBox>("分组框_版本选择_容器");
        ASSERT_TRUE(wait_for("the window's state the test waits for", [&] { return box.visible() && box.left() + box.width() <= form().place().width; }))
            << "the version panel sliding in";
        quiet();
        ASSERT_EQ(list().row_count(), static_cast<int>(ids.size()));
    }
    kit::IconList& list() { return get<kit::IconList>(kList); }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int r = 1; r <= list().row_count(); ++r) out.push_back(list().text(r, 2));
        return out;
    }
    int row_of(const std::string& id) {
        for (int r = 1; r <= list().row_count(); ++r)
            if (list().text(r, 2) == id) return r;
        return 0;
    }
    // A right click on the row's name, as the window receives it.
    void right_click_row(int row) {
        int pitch = list().row_height() + list().row_spacing();
        ASSERT_TRUE(kit::testing::right_click(form(), kList, 80, (row - 1) * pitch + pitch / 2));
    }
    // How many pixels of the row's delete element differ from the panel's ground.
    int inked_pixels_in_delete_area(int row) {
        form().paint_now();
        kit::Rect r = list().screen_rect();
        int pitch = list().row_height() + list().row_spacing();
        const std::uint32_t ground = form().pixel(r.left + 250 - 4, r.top + (row - 1) * pitch + 4) & 0xFFFFFF;
        int inked = 0;
        for (int y = 16; y < 40; ++y)
            for (int x = 250; x < 298; ++x)
                if ((form().pixel(r.left + x, r.top + (row - 1) * pitch + y) & 0xFFFFFF) != ground) ++inked;
        return inked;
    }
};

}  // namespace

// The delete element shows on the hovered row only, and a click on it asks.
TEST_F(VersionDelete, TheHoveredRowShowsItsDeleteWhichAsksFirst) {
    open_panel({"1.20.1", "1.8.9"});
    const std::string first = list().text(1, 2), second = list().text(2, 2);
    ASSERT_TRUE(kit::testing::hover(form(), kList, 60, list().row_height() / 2));
    quiet();
    EXPECT_EQ(list().hovered_row(), 1);
    EXPECT_GT(inked_pixels_in_delete_area(1), 20) << "the hovered row shows 删除";
    EXPECT_EQ(inked_pixels_in_delete_area(2), 0) << "other rows keep it hidden";
    uitest::save_form_png(form(), "version-panel-delete-hover");

    {
        BoxAnswers boxes({2});
        ASSERT_TRUE(click_row(kList, 1, 5));
        ASSERT_TRUE(wait_for("the window's state the test waits for", [&] { return !boxes.seen.empty() && ui::message_box_form() == nullptr; }))
            << "the question box opening and being answered 取消";
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].substr(0, boxes.seen[0].find('|')), "是否删除版本 " + first);
    }
    EXPECT_EQ(rows(), (std::vector<std::string>{first, second}));
    EXPECT_TRUE(util::is_directory(folder(first)));

    {
        BoxAnswers boxes({1});
        ASSERT_TRUE(click_row(kList, 1, 5));
        ASSERT_TRUE(wait_for("the window's state the test waits for", [&] { return !boxes.seen.empty() && ui::message_box_form() == nullptr; }))
            << "the question box opening and being answered 删除";
        ASSERT_EQ(boxes.seen.size(), 1u);
    }
    EXPECT_TRUE(wait_for("the window's state the test waits for", [&] { return rows() == std::vector<std::string>{second}; }));
    EXPECT_FALSE(util::is_directory(folder(first)));
    EXPECT_TRUE(util::is_directory(folder(second)));
}

// A version played in isolation keeps the player's worlds in its folder,
// which the deletion takes whole: the question names them first, and 取消
// keeps them.
TEST_F(VersionDelete, TheQuestionNamesTheWorldsTheFolderHolds) {
    open_panel({"1.20.1"});
    ASSERT_TRUE(testenv::write_file(folder("1.20.1") + "\\saves\\My World\\level.dat", "x"));
    BoxAnswers boxes({2});
    right_click_row(1);
    ASSERT_TRUE(wait_for("the question box opening and being answered 取消",
                         [&] { return !boxes.seen.empty() && ui::message_box_form() == nullptr; }));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_NE(boxes.seen[0].find("会一并删除且无法再下载回来（如存档、模组）：saves"), std::string::npos) << boxes.seen[0];
    EXPECT_TRUE(util::file_exists(folder("1.20.1") + "\\saves\\My World\\level.dat"));
}

// A right click on a row asks the same question.
TEST_F(VersionDelete, ARightClickOnARowAsksToDeleteIt) {
    open_panel({"1.12.2", "1.16.5", "1.19.4"});
    const std::string victim = list().text(2, 2);
    {
        BoxAnswers boxes({2});
        right_click_row(2);
        ASSERT_TRUE(wait_for("the window's state the test waits for", [&] { return !boxes.seen.empty() && ui::message_box_form() == nullptr; }))
            << "the question box after a right click, answered 取消";
        EXPECT_EQ(boxes.seen[0].substr(0, boxes.seen[0].find('|')), "是否删除版本 " + victim);
    }
    EXPECT_EQ(list().row_count(), 3);
    EXPECT_TRUE(util::is_directory(folder(victim)));
    {
        BoxAnswers boxes({1});
        right_click_row(2);
        ASSERT_TRUE(wait_for("the window's state the test waits for", [&] { return !boxes.seen.empty() && ui::message_box_form() == nullptr; }))
            << "the question box after a right click, answered 删除";
    }
    EXPECT_TRUE(wait_for("the window's state the test waits for", [&] { return list().row_count() == 2; }));
    EXPECT_EQ(row_of(victim), 0);
    EXPECT_FALSE(util::is_directory(folder(victim)));
}
