// The version panel as a player meets it, from its captured pixels: it
// opens on the selected version however far down the list that is, and a
// row shows a name as long as the row has room for.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "program/state.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/settings.h"
#include "ui/support/main_window.h"
#include "ui/support/page_fixture.h"
#include "ui/support/screen_pixels.h"
#include "ui/support/whole_text.h"

using namespace pages_test;

namespace {

constexpr const char* kList = "图标列表框_版本选择_列表";

class VersionPanelView : public PagesTest {
protected:
    void TearDown() override { uitest::clear_versions(*window); }
    kit::IconList& list() { return get<kit::IconList>(kList); }
    // Opens the panel by its button, as a player does, and waits for its slide.
    void open_panel() {
        go_to(ui::PAGE_HOME);
        ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏_选择版本"));
        auto& box = get<kit::GroupBox>("分组框_版本选择_容器");
        ASSERT_TRUE(wait_for("the version panel to slide in", [&] {
            return !window->version_panel().version_panel_sliding() && box.left() + box.width() <= form().place().width;
        }));
        quiet();
    }
    int row_of(const std::string& id) {
        for (int r = 1; r <= list().row_count(); ++r)
            if (list().text(r, 2) == id) return r;
        return 0;
    }
};

}  // namespace

// 206 versions and the last one chosen far down the list: the panel opens
// with that row, tinted as the selection, inside its viewport on screen.
TEST_F(VersionPanelView, ThePanelOpensOnTheSelectedVersion) {
    uitest::remove_all_versions();
    char id[32];
    for (int i = 1; i <= 206; ++i) {
        snprintf(id, sizeof id, "1.%03d", i);
        uitest::add_version(id);
    }
    ASSERT_TRUE(ui::write_last_select(ui::settings_file_path(), "1.170"));
    open_panel();
    if (HasFatalFailure()) return;
    ASSERT_EQ(list().row_count(), 206);
    const int row = row_of("1.170");
    ASSERT_GT(row, 100);
    ASSERT_EQ(list().selected_row(), row);

    form().paint_now();
    uitest::Shot shot;
    ASSERT_TRUE(uitest::capture(form().handle(), shot));
    uitest::save_shot(shot, "main-version-panel-far-selection");
    // The selected row's mark, as the panel shows it: the accent, moved as
    // far as it must to stand out from the panel's near white.
    const kit::Colour mark = kit::mark_colour(kit::theme().accent, kit::rgb(246, 247, 250));
    const std::uint32_t tint = (mark & 255) << 16 | (mark & 0xFF00) | (mark >> 16 & 255);
    const kit::Rect viewport = get<kit::Control>("分组框_版本选择_父列表").screen_rect();
    int tinted = 0;
    const int x = viewport.left + 10;
    for (int y = viewport.top; y < viewport.bottom; ++y) {
        const std::uint32_t p = shot.at(x, y);
        bool alike = true;
        for (int s = 0; s <= 16; s += 8) alike = alike && std::abs(static_cast<int>((p >> s) & 255) - static_cast<int>((tint >> s) & 255)) <= 4;
        tinted += alike;
    }
    EXPECT_GE(tinted, list().row_height() - 16) << "the selected row " << row << " (tint " << uitest::hex(tint)
                                                << ") is not in the panel's view";
}

// The panel opens with the chosen version in view and never past the
// list's ends, read from the captured window (each row's icon where the
// list puts it): the last of 206 chosen shows at the viewport's bottom; a
// chosen version no longer installed, or a short list, opens at the top.
TEST_F(VersionPanelView, ThePanelOpensNeverPastTheListsEnds) {
    struct Case {
        const char* what;
        int versions;
        const char* chosen;
        int selected;
        bool at_bottom;
    } cases[] = {
        {"the last of 206", 206, "1.206", 206, true},
        {"one no longer installed", 206, "1.999", 1, false},
        {"the last of a short list", 3, "1.003", 3, false},
    };
    char id[32];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        for (int i = 1; i <= c.versions; ++i) {
            snprintf(id, sizeof id, "1.%03d", i);
            uitest::add_version(id);
        }
        program::selected_version.clear();
        ASSERT_TRUE(ui::write_last_select(ui::settings_file_path(), c.chosen));
        open_panel();
        if (HasFatalFailure()) return;
        ASSERT_EQ(list().row_count(), c.versions);
        EXPECT_EQ(list().selected_row(), c.selected);
        const kit::Control& viewport = get<kit::Control>("分组框_版本选择_父列表");
        const int top = c.at_bottom ? viewport.height() - list().height() : 0;
        EXPECT_EQ(list().top(), top);

        form().paint_now();
        uitest::Shot shot;
        ASSERT_TRUE(uitest::capture(form().handle(), shot));
        uitest::save_shot(shot, std::string("main-version-panel-opens-") + std::to_string(&c - cases));
        // The middle of a row's icon, where the list puts the row: the
        // icon's own light grey.
        const kit::Rect view = viewport.screen_rect();
        auto icon_at = [&](int row) {
            return uitest::hex(shot.at(view.left + 22 + 12, view.top + top + (row - 1) * list().row_height() + 16 + 14));
        };
        const int edge_row = c.at_bottom ? c.versions : 1;
        EXPECT_EQ(icon_at(edge_row), "#B8C4D0") << "row " << edge_row << " is not at the viewport's edge";
    }
}

// Names up to the row's width show whole: the name has the room up to the
// row's right edge (the 删除 of the hovered row takes its place there only).
TEST_F(VersionPanelView, ANameShowsWholeAsFarAsTheRowHasRoom) {
    uitest::remove_all_versions();
    // Long enough to pass 200 pixels, short enough for the row's 240: the
    // longest start of a real name that fits.
    const std::string real = "1.20.1-forge-47.1.0-OptiFine_HD_U_I5";
    const kit::TextLook look{kit::kFontLarge, false, kit::TextAlign::Left, false};
    std::string name;
    for (size_t n = 1; n <= real.size(); ++n) {
        const float w = kit::text_width(real.substr(0, n), look);
        if (w > 200 && w < 234) name = real.substr(0, n);
    }
    ASSERT_FALSE(name.empty()) << "no name between 200 and 234 pixels in this face";
    uitest::add_version(name);
    uitest::add_version("1.8.9");
    open_panel();
    if (HasFatalFailure()) return;
    const int row = row_of(name);
    ASSERT_GT(row, 0);
    form().paint_now();
    uitest::Shot shot;
    ASSERT_TRUE(uitest::capture(form().handle(), shot));
    // The name's ink, from its start to the last column that holds any.
    const kit::Rect rows = list().screen_rect();
    const int pitch = list().row_height() + list().row_spacing();
    const int top = rows.top + (row - 1) * pitch;
    const uitest::Ink ground = uitest::ink_in(shot, RECT{rows.left + 54, top + 15, rows.right, top + 41});
    int first = -1, last = -1;
    for (int x = rows.left + 54; x < rows.right; ++x)
        for (int y = top + 15; y < top + 41; ++y)
            if (uitest::contrast(shot.at(x, y), ground.ground) >= 2) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    ASSERT_GE(first, 0) << "no name drawn";
    const float whole = kit::text_width(name, look);
    EXPECT_GE(last - first + 1, static_cast<int>(whole) - 10)
        << "\"" << name << "\" (" << whole << " px) shows only " << last - first + 1 << " px of ink";
}

// The delete question names a version whole when the box has room for it:
// its title steps down a size, then takes a second line, before it cuts.
TEST_F(VersionPanelView, TheDeleteQuestionNamesTheVersionWhole) {
    for (const char* name : {"1.20.1-forge-47.1.0-OptiFine", "1.20.1-forge-47.1.0-OptiFine_HD_U_I5"}) {
        SCOPED_TRACE(name);
        bool looked = false;
        std::uintptr_t timer = kit::set_thread_timer(50, [&] {
            kit::Form* box = ui::message_box_form();
            if (!box || looked || box->get<kit::Button>("按钮_重按钮")->input_blocked()) return;
            looked = true;
            EXPECT_TRUE(uitest::shows_whole_text(*box, *box->get<kit::Label>("标签_标题栏")));
            box->paint_now();
            uitest::Shot shot;
            EXPECT_TRUE(uitest::capture(box->handle(), shot));
            uitest::save_shot(shot, std::string("main-delete-name-") + std::to_string(std::string(name).size()));
            kit::testing::click(*box, "按钮_轻按钮");
        });
        ui::show_message_box(std::string("是否删除版本 ") + name,
                             "确定是否删除此游戏核心？你将永远失去它，直到您再次下载。", "删除", "取消");
        kit::kill_timer(nullptr, timer);
        EXPECT_TRUE(looked);
    }
}
