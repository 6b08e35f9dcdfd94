// Every text of the window reads on its ground, and every selected or
// hovered row stands out from its panel, in the state a player sees it,
// measured from the captured screen, on a table of accents: the default
// (the wallpaper's colour), the custom colour's default, white, black, a
// light green, mid-greys near where light and dark text read alike, and one
// from another wallpaper. One test per accent.
//   - text: 4.5:1 against the commonest colour around it (its ground);
//   - a selected or hovered row: 3:1 against the panel beside it;
//   - the looks: normal, hovered, pressed, selected, disabled.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/http_mock.h"
#include "imaging/bmp.h"
#include "imaging/skin_image_tools.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "online/online_globals.h"
#include "online/version_catalog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/pages/add_account_page.h"
#include "ui/pages/settings_page.h"
#include "ui/settings.h"
#include "ui/support/box_look.h"
#include "ui/support/main_window.h"
#include "ui/support/page_fixture.h"
#include "ui/support/screen_pixels.h"
#include "ui/support/text_reading.h"
#include "ui/wallpaper.h"

using namespace pages_test;
namespace kt = kit::testing;

namespace {

enum class From { Colour, TheDefaultWallpaper, ASunsetPicture };
struct Accent {
    const char* name;  // the test's name
    kit::Colour colour;
    From from = From::Colour;
};

// The mean colour of a sunset: a warm sky over a dark sea, as the
// wallpaper's colour is taken from a picture the player put there.
kit::Colour sunset_colour() {
    const int w = 240, h = 144;
    std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int t = y * 255 / h;
            px[static_cast<size_t>(y) * w + x] =
                y < h * 2 / 3 ? 0xFF000000u | (255 - t / 4) << 16 | (170 - t / 2) << 8 | (90 + t / 3)
                              : 0xFF000000u | 30 << 16 | 40 << 8 | (70 + x / 8);
        }
    return imaging::SkinImageTools().average_colour(imaging::bmp24_from_argb(px.data(), w, h));
}

using uitest::inset;
using uitest::visible_rect;

std::string seen(const uitest::Ink& ink) {
    return uitest::hex(ink.strongest) + " on " + uitest::hex(ink.ground);
}

class EveryTextReads : public PagesTest, public ::testing::WithParamInterface<Accent> {
protected:
    void SetUp() override {
        wallpaper_before_ = ui::wallpaper_average_colour;
        sample_before_ = get<kit::Label>("标签_设置_外观色彩_示例").colour();
        const Accent& a = GetParam();
        if (a.from == From::Colour) {
            accent_ = a.colour;
            choose_accent(accent_);
        } else {
            accent_ = a.from == From::ASunsetPicture ? sunset_colour() : ui::wallpaper_average_colour;
            choose_accent(accent_, true);
        }
    }
    void TearDown() override {
        get<kit::Label>("标签_设置_外观色彩_示例").set_colour(sample_before_);
        choose_accent(wallpaper_before_, true);
        kt::leave(form());
        uitest::clear_versions(*window);
        clear_accounts();
        go_to(ui::PAGE_HOME);
    }

    uitest::Shot shot_of(kit::Form& f) { return uitest::painted_shot(f); }
    uitest::Shot shot() { return shot_of(form()); }

    // One text: its strongest ink against its ground.
    void expect_reads(const uitest::Shot& s, RECT r, const std::string& what) {
        const uitest::Ink ink = uitest::ink_in(s, r);
        EXPECT_GE(ink.best, 4.5) << what << ": " << seen(ink);
    }

    // Every text shown inside `root` (uitest::text_areas).
    void expect_texts_read(const uitest::Shot& s, kit::Control& root, const std::string& where) {
        for (const uitest::TextArea& t : uitest::text_areas(root)) expect_reads(s, t.area, where + " " + t.what);
    }

    // The rows of a list its viewport shows: their texts and badges read,
    // and the selected and hovered ones stand out from the panel.
    void expect_rows_read(const uitest::Shot& s, kit::IconList& list, const std::string& where) {
        const kit::Rect shown = visible_rect(list);
        const kit::Rect at = list.screen_rect();
        const int pitch = list.row_height() + list.row_spacing();
        const std::vector<kit::Rect> element = uitest::row_elements(list);
        auto row_rect = [&](int row) {
            const int top = at.top + (row - 1) * pitch;
            return kit::Rect{at.left, top, at.right, top + list.row_height()};
        };
        auto edge_colour = [&](int row) {
            const kit::Rect r = row_rect(row);
            return uitest::ink_in(s, RECT{r.left, r.top + list.row_height() / 2 - 6, r.left + 4,
                                          r.top + list.row_height() / 2 + 6})
                .ground;
        };
        int checked = 0;
        for (int row = 1; row <= list.row_count(); ++row) {
            const kit::Rect r = row_rect(row);
            if (r.top < shown.top || r.bottom > shown.bottom) continue;
            ++checked;
            const std::string what = where + " row " + std::to_string(row) + " (" + list.text(row, 2) + ")";
            const bool marked = row == list.selected_row() || row == list.hovered_row();
            for (int e = 2; e <= 5; ++e) {
                if (element[e].empty()) continue;
                const bool has = !list.text(row, e).empty() || (e == 3 && list.value(row, 3) >= 0);
                if (!has) continue;
                const RECT area{r.left + element[e].left, r.top + element[e].top, r.left + element[e].right,
                                r.top + element[e].bottom};
                const uitest::Ink ink = uitest::ink_in(s, area);
                // An action shown only under the pointer draws nothing elsewhere.
                if (e == 5 && row != list.hovered_row() && ink.best < 1.2) continue;
                EXPECT_GE(ink.best, 4.5) << what << " element " << e << ": " << seen(ink);
            }
            if (!marked) continue;
            // The panel: the edge of the nearest row that is neither.
            int plain = 0;
            for (int d = 1; d <= list.row_count() && plain == 0; ++d)
                for (int other : {row - d, row + d})
                    if (other >= 1 && other <= list.row_count() && other != list.selected_row() &&
                        other != list.hovered_row() && plain == 0)
                        plain = other;
            // Or, with none, the panel below the last row.
            const int below = at.top + list.row_count() * pitch + 4;
            ASSERT_TRUE(plain != 0 || below + 12 <= visible_rect(*list.parent()).bottom)
                << what << ": nothing plain to compare with";
            const std::uint32_t panel =
                plain != 0 ? edge_colour(plain)
                           : uitest::ink_in(s, RECT{at.left, below, at.left + 4, below + 12}).ground;
            double best = 1;
            for (int y = r.top + list.row_height() / 2 - 6; y <= r.top + list.row_height() / 2 + 6; ++y)
                for (int x = r.left; x < r.left + 4; ++x) best = std::max(best, uitest::contrast(s.at(x, y), panel));
            EXPECT_GE(best, 3.0) << what << (row == list.selected_row() ? " selected" : " hovered") << " on panel "
                                 << uitest::hex(panel);
        }
        EXPECT_GT(checked, 0) << where << ": no row in view";
    }

    // A control's text in its looks: hovered, pressed, disabled.
    void expect_looks_read(kit::Form& f, kit::Control& c, int inset_x, int inset_y, const std::string& what) {
        struct Look {
            const char* name;
            bool hover, press, enabled;
        } looks[] = {{"normal", false, false, true},
                     {"hovered", true, false, true},
                     {"pressed", true, true, true},
                     {"disabled", false, false, false}};
        for (const Look& l : looks) {
            c.set_enabled(l.enabled);
            c.force_look(l.hover, l.press);
            expect_reads(shot_of(f), inset(visible_rect(c), inset_x, inset_y), what + " " + l.name);
        }
        c.set_enabled(true);
        c.force_look(false, false);
    }

    void with_box(const std::string& title, const std::string& confirm, const std::string& cancel,
                  const std::function<void(kit::Form&)>& look) {
        uitest::with_box(title, "您将永远失去这一帐户信息，直到您再次创建。", confirm, cancel, look);
    }

    kit::Colour accent_ = 0;
    kit::Colour wallpaper_before_ = 0;
    kit::Colour sample_before_ = 0;
};

}  // namespace

TEST_P(EveryTextReads, OnEveryPageInEveryState) {
    // The home page and the launch bar, with a version to launch.
    ASSERT_TRUE(uitest::add_version("1.20.1"));
    ASSERT_TRUE(uitest::add_version("1.7.10"));
    window->version_panel().refresh_version_list();
    go_to(ui::PAGE_HOME);
    ASSERT_TRUE(wait_for("the launch button to name a version",
                         [&] { return !get<kit::Label>("标签_启动游戏_副标题").text().empty(); }));
    quiet();
    {
        const uitest::Shot s = shot();
        expect_texts_read(s, get<kit::Control>("分组框_主页"), "home");
        expect_texts_read(s, get<kit::Control>("分组框_底层面板"), "bar");
    }
    expect_looks_read(form(), get<kit::Control>("超级按钮_启动游戏_选择版本"), 8, 20, "the version button");

    // The version panel: one version selected, the other under the pointer.
    window->version_panel().show_version_panel(true);
    auto& box = get<kit::GroupBox>("分组框_版本选择_容器");
    ASSERT_TRUE(wait_for("the version panel to slide in", [&] {
        return !window->version_panel().version_panel_sliding() && box.left() + box.width() <= form().place().width;
    }));
    auto& versions = get<kit::IconList>("图标列表框_版本选择_列表");
    ASSERT_EQ(versions.row_count(), 2);
    const int other = versions.selected_row() == 1 ? 2 : 1;
    ASSERT_TRUE(kt::hover(form(), "图标列表框_版本选择_列表", 40, (other - 1) * versions.row_height() + 20));
    {
        const uitest::Shot s = shot();
        uitest::save_shot(s, "every-text-version-panel-" + std::string(GetParam().name));
        expect_texts_read(s, box, "version panel");
        expect_rows_read(s, versions, "version panel");
    }
    // The pointer on the hovered row's 删除.
    ASSERT_TRUE(kt::hover(form(), "图标列表框_版本选择_列表", 270, (other - 1) * versions.row_height() + 28));
    expect_rows_read(shot(), versions, "version panel, the pointer on 删除");
    expect_looks_read(form(), get<kit::Control>("超级按钮_版本选择_返回"), 8, 12, "返回");
    expect_looks_read(form(), get<kit::Control>("超级按钮_版本选择_获取游戏"), 8, 12, "获取游戏");
    kt::leave(form());
    uitest::close_version_panel(*window);

    // The accounts page: one account of each kind, one selected, one hovered.
    write_accounts({record("Alex", online::ACCOUNT_OFFICIAL), record("Offline", online::ACCOUNT_OFFLINE),
                    record("Pass", online::ACCOUNT_PASSPORT, true), record("Ext", online::ACCOUNT_EXTERNAL)});
    window->accounts_page().load_accounts();
    go_to(ui::PAGE_ACCOUNTS);
    auto& accounts = get<kit::IconList>("图标列表框_帐户管理_列表框");
    ASSERT_EQ(accounts.row_count(), 4);
    ASSERT_TRUE(wait_for("the list to glide into place", [&] { return accounts.top() == kit::value_tween(102)->to(); }));
    ASSERT_TRUE(kt::hover(form(), "图标列表框_帐户管理_列表框", 200,
                          (accounts.row_height() + accounts.row_spacing()) * 1 + 20));
    {
        const uitest::Shot s = shot();
        uitest::save_shot(s, "every-text-accounts-" + std::string(GetParam().name));
        expect_texts_read(s, get<kit::Control>("分组框_帐户管理"), "accounts");
        expect_texts_read(s, get<kit::Control>("分组框_底层面板"), "bar with an account");
        expect_rows_read(s, accounts, "accounts");
        const kit::Rect badge = visible_rect(get<kit::Control>("图片框_帐户选项_验证模式"));
        expect_reads(s, inset(badge, 2, 2), "the chip's badge");
    }
    // The pointer on the selected row's 删除.
    ASSERT_TRUE(kt::hover(form(), "图标列表框_帐户管理_列表框", accounts.width() - 60,
                          (accounts.row_height() + accounts.row_spacing()) * 2 + 28));
    expect_rows_read(shot(), accounts, "accounts, the pointer on the selected row's 删除");
    kt::leave(form());
    expect_looks_read(form(), get<kit::Control>("超级按钮_帐户管理_添加帐户"), 9, 7, "添加帐户");

    // The add-account page, each of its methods, and its 登录.
    window->open_add_account_page();
    wait_fade();
    for (int method = ui::ADD_TAB_OFFICIAL; method <= ui::ADD_TAB_EXTERNAL; ++method) {
        SCOPED_TRACE("method " + std::to_string(method));
        window->add_account_page().select_add_account_method(method, true, true, true);
        quiet();
        expect_texts_read(shot(), get<kit::Control>("分组框_帐户管理_添加帐户"), "add account");
    }
    expect_looks_read(form(), get<kit::Control>("超级按钮_添加账户_验证"), 9, 9, "登录");

    // The download page with the catalogue, a row under the pointer.
    if (mock::trusted()) {
        go_to(ui::PAGE_DOWNLOAD);
        window->download_page().load_version_catalog();
        auto& rows = get<kit::IconList>("图标列表框_资源下载_列表框");
        ASSERT_GT(rows.row_count(), 2) << "the catalogue did not load";
        ASSERT_TRUE(wait_for("the list to glide into place", [&] { return rows.top() == kit::value_tween(101)->to(); }));
        ASSERT_TRUE(kt::hover(form(), "图标列表框_资源下载_列表框", 200, rows.row_height() + rows.row_spacing() + 20));
        const uitest::Shot s = shot();
        uitest::save_shot(s, "every-text-download-" + std::string(GetParam().name));
        expect_texts_read(s, get<kit::Control>("分组框_下载"), "download");
        expect_rows_read(s, rows, "download");
        kt::leave(form());
    }

    // The settings page, from its top to its end; an invalid width in red.
    go_to(ui::PAGE_SETTINGS);
    auto& width_box = get<kit::EditBox>("编辑框_设置_游戏窗口宽度");
    const std::string width_before = width_box.text();
    width_box.set_text("0");
    auto& list = get<kit::GroupBox>("分组框_设置_子列表");
    auto& viewport = get<kit::GroupBox>("分组框_设置_父列表");
    for (int offset : {0, -(list.height() - viewport.height()) / 2, -(list.height() - viewport.height())}) {
        window->settings_page().scroll_settings_list(offset);
        ASSERT_TRUE(wait_for("the settings list to glide",
                             [&] { return list.top() == window->settings_page().settings_list_offset(); }));
        expect_texts_read(shot(), get<kit::Control>("分组框_设置"), "settings at " + std::to_string(offset));
    }
    window->settings_page().scroll_settings_list(0);
    ASSERT_TRUE(wait_for("the settings list to glide back",
                         [&] { return list.top() == window->settings_page().settings_list_offset(); }));
    width_box.set_text(width_before);
    expect_looks_read(form(), get<kit::Control>("按钮_设置_返回主页"), 9, 6, "返回主页");
    expect_looks_read(form(), get<kit::Control>("按钮_设置_java路径_选择"), 9, 6, "浏览");
    expect_looks_read(form(), get<kit::Control>("选择框_设置_启用版本隔离"), 0, 0, "版本隔离");

    // The message box's buttons.
    go_to(ui::PAGE_HOME);
    with_box("是否删除帐户 Alex？", "确定", "取消", [&](kit::Form& f) {
        expect_texts_read(shot_of(f), *f.find("分组框_内容"), "the box");
        expect_looks_read(f, *f.get<kit::Control>("按钮_重按钮"), 9, 6, "确定");
        expect_looks_read(f, *f.get<kit::Control>("按钮_轻按钮"), 9, 6, "取消");
    });
    with_box("登录出现错误", "知道了", "", [&](kit::Form& f) {
        expect_looks_read(f, *f.get<kit::Control>("按钮_重按钮_中间"), 9, 6, "知道了");
    });
}

INSTANTIATE_TEST_SUITE_P(Accents, EveryTextReads,
                         ::testing::Values(Accent{"TheDefaultWallpapers", 0, From::TheDefaultWallpaper},
                                           Accent{"TheCustomDefault", kit::rgb(238, 92, 92)},
                                           Accent{"White", kit::rgb(255, 255, 255)},
                                           Accent{"Black", kit::rgb(0, 0, 0)},
                                           Accent{"LightGreen", kit::rgb(128, 255, 0)},
                                           Accent{"Grey112", kit::rgb(112, 112, 112)},
                                           Accent{"Grey118", kit::rgb(118, 118, 118)},
                                           Accent{"Grey124", kit::rgb(124, 124, 124)},
                                           Accent{"ASunsetWallpapers", 0, From::ASunsetPicture}),
                         [](const ::testing::TestParamInfo<Accent>& info) { return std::string(info.param.name); });
