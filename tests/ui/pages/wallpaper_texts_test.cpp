// Every text of the window reads on the picture the player put in the
// wallpaper folder: black, white, a bright sky, a busy one of white, black
// and saturated blocks (blurred and not), one half white and half black
// (blurred and not), a see-through one, a tiny one stretched, our own.
// Measured from captured
// pixels: each text's letters against every pixel under and around them
// (uitest::reading_in), at 4.5:1, on every page and in the message box.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "online/online_globals.h"
#include "program/state.h"
#include "ui/main_window.h"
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

struct Picture {
    const char* name;
    int width, height;
    // 0xAARRGGBB at (x, y); none: the folder left empty (our own picture).
    std::uint32_t (*pixel)(int x, int y);
    bool blur = true;
};

std::uint32_t black(int, int) { return 0xFF000000u; }
// Blocks of colours from white to black, saturated ones among them.
std::uint32_t busy(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x / 7) * 73856093u ^ static_cast<std::uint32_t>(y / 5) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    switch (h % 4) {
    case 0: return 0xFFFFFFFFu;
    case 1: return 0xFF000000u;
    default: return 0xFF000000u | (h & 0xFFFFFFu);
    }
}

std::uint32_t white(int, int) { return 0xFFFFFFFFu; }
// A bright summer sky: deep blue above to a pale haze at the horizon, soft
// clouds across it, as a photograph shows one.
std::uint32_t sky(int x, int y) {
    const double t = y / 576.0, u = x / 960.0;
    double r = 90 + 150 * t, g = 160 + 85 * t, b = 235 + 18 * t;
    const double cloud = std::max(0.0, std::sin(u * 9.0 + t * 3.0) * std::sin(t * 11.0 + u * 2.0)) * 0.8;
    r += (255 - r) * cloud, g += (255 - g) * cloud, b += (255 - b) * cloud;
    auto c = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}
// See-through from the left edge to opaque white at the right, half of it
// not there at all.
std::uint32_t see_through(int x, int) {
    const std::uint32_t a = x < 480 ? 0 : static_cast<std::uint32_t>((x - 480) * 255 / 479);
    return a << 24 | 0xFFFFFFu;
}
// White above a line from the bottom left to the top right, black below
// it: the line runs through texts all over the window.
std::uint32_t halves(int x, int y) { return x * 576 + y * 960 < 960 * 576 ? 0xFFFFFFFFu : 0xFF000000u; }
// Six pixels, stretched over the whole window.
std::uint32_t tiny(int x, int y) {
    static const std::uint32_t six[] = {0xFFFFFFFFu, 0xFF000000u, 0xFFFFE000u, 0xFF2040FFu, 0xFF80FF80u, 0xFFFFFFFFu};
    return six[y * 3 + x];
}

const Picture kPictures[] = {
    {"Black", 960, 576, black},
    {"ABusyPicture", 960, 576, busy},
    {"OurOwnPicture", 0, 0, nullptr},
    {"White", 960, 576, white},
    {"ABrightSky", 960, 576, sky},
    {"ASeeThroughPicture", 960, 576, see_through},
    {"ATinyPictureStretched", 3, 2, tiny},
    {"ABusyPictureUnblurred", 960, 576, busy, false},
    {"HalfWhiteHalfBlack", 960, 576, halves},
    {"HalfWhiteHalfBlackUnblurred", 960, 576, halves, false},
};

// The lowest ratio each text read at, printed at the end of each test for
// whoever reads the log.
std::map<std::string, double> lowest;

class WallpaperTexts : public PagesTest, public ::testing::WithParamInterface<Picture> {
protected:
    void SetUp() override {
        folder_ = program::data_folder + "\\backgroundImage";
        for (const std::string& name : testenv::files_in(folder_))
            kept_.emplace_back(name, testenv::read_file(folder_ + "\\" + name));
        ASSERT_TRUE(util::delete_folder_tree(folder_));
        ASSERT_TRUE(util::ensure_folder_exists(folder_));
        const Picture& p = GetParam();
        if (p.pixel != nullptr) {
            std::vector<std::uint32_t> px(static_cast<size_t>(p.width) * p.height);
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) px[static_cast<size_t>(y) * p.width + x] = p.pixel(x, y);
            ASSERT_TRUE(kt::save_png(px, p.width, p.height, folder_ + "\\picture.png"));
        }
        show_the_folders_picture();
        if (!p.blur) {
            // Both blur sliders of the settings at 0, as a player sets them.
            for (const char* name : {"滑块条_设置_主页壁纸模糊度", "滑块条_设置_操作页壁纸模糊度"}) {
                auto& slider = get<kit::Slider>(name);
                slider.set_position(0);
                slider.raise(5);
            }
        }
        lowest.clear();
    }
    void TearDown() override {
        kt::leave(form());
        if (get<kit::GroupBox>("分组框_版本选择_板块").visible()) {
            window->version_panel().show_version_panel(false);
            wait_for("the panel to slide out", [&] { return !get<kit::GroupBox>("分组框_版本选择_板块").visible(); },
                     8000);
        }
        uitest::remove_all_versions();
        window->version_panel().refresh_version_list();
        // The launch button's texts fade over to the download offer: the
        // next test finds them at rest, not half drawn.
        EXPECT_TRUE(wait_for("the launch button to offer a download", [&] { return launch_texts_at_rest("下载游戏", false); }));
        online::accounts->clear();
        write_accounts({});
        window->accounts_page().load_accounts();
        go_to(ui::PAGE_HOME);
        util::delete_folder_tree(folder_);
        util::ensure_folder_exists(folder_);
        for (const auto& [name, bytes] : kept_) testenv::write_file(folder_ + "\\" + name, bytes);
        show_the_folders_picture();
        for (const auto& [what, ratio] : lowest)
            printf("lowest %s | %s | %.2f\n", GetParam().name, what.c_str(), ratio);
    }
    // The picture the folder holds, with the settings' blur levels and the
    // accent following it (the default), as a start shows it.
    void show_the_folders_picture() {
        ASSERT_TRUE(ui::load_random_wallpaper(ui::kWindowWidth, ui::kWindowHeight));
        window->settings_page().load_settings();
        form().invalidate_all();
        form().paint_now();
    }

    // Whether the launch button shows `title`, with a subtitle or none, at
    // rest: a change of versions fades its texts over from the old ones,
    // and a text half faded in does not read on its button.
    bool launch_texts_at_rest(const std::string& title, bool subtitle) {
        auto& t = get<kit::Label>("标签_启动游戏_标题");
        auto& s = get<kit::Label>("标签_启动游戏_副标题");
        return t.text() == title && t.alpha() == 255 && s.text().empty() != subtitle && (!subtitle || s.alpha() == 255);
    }

    void expect_reads(const uitest::TextShots& s, RECT area, const std::string& what) {
        const uitest::Reading r = uitest::reading_in(s, area);
        if (r.letters == 0) return;  // nothing drawn there (a row's action away from the pointer)
        double& low = lowest.try_emplace(what, 21.0).first->second;
        low = std::min(low, r.worst);
        EXPECT_GE(r.worst, 4.5) << what << ": " << uitest::hex(r.ink) << " by " << uitest::hex(r.ground);
    }
    void expect_texts_read(const uitest::TextShots& s, kit::Control& root, const std::string& where) {
        for (const uitest::TextArea& t : uitest::text_areas(root, false)) expect_reads(s, t.area, where + " " + t.what);
    }
    void expect_rows_read(const uitest::TextShots& s, kit::IconList& list, const std::string& where) {
        const kit::Rect shown = uitest::visible_rect(list), at = list.screen_rect();
        const int pitch = list.row_height() + list.row_spacing();
        const std::vector<kit::Rect> element = uitest::row_elements(list);
        int checked = 0;
        for (int row = 1; row <= list.row_count(); ++row) {
            const int top = at.top + (row - 1) * pitch;
            if (top < shown.top || top + list.row_height() > shown.bottom) continue;
            ++checked;
            for (int e = 2; e <= 5; ++e)
                if (!element[e].empty() && !list.text(row, e).empty())
                    expect_reads(s,
                                 RECT{at.left + element[e].left, top + element[e].top, at.left + element[e].right,
                                      top + element[e].bottom},
                                 where + " " + list.text(row, e) +
                                     (row == list.selected_row() ? " (selected)"
                                      : row == list.hovered_row() ? " (hovered)"
                                                                  : ""));
        }
        EXPECT_GT(checked, 0) << where << ": no row in view";
    }
    uitest::TextShots shots(kit::Form& f, const std::string& name = {}) {
        uitest::TextShots s;
        EXPECT_TRUE(uitest::capture_text_shots(f, s));
        if (!name.empty()) {
            uitest::save_shot(s.with, "wallpaper-texts-" + name + "-" + GetParam().name);
            uitest::save_shot(s.without, "wallpaper-texts-" + name + "-" + GetParam().name + "-letterless");
        }
        return s;
    }
    // The window's frame: the title bar and the launch bar, on every page.
    void expect_frame_reads(const uitest::TextShots& s, const std::string& page) {
        expect_texts_read(s, get<kit::Control>("分组框_标题栏"), "title bar");
        if (get<kit::Control>("分组框_底层面板").shown())
            expect_texts_read(s, get<kit::Control>("分组框_底层面板"), "launch bar");
    }
    void add_version(const std::string& id) {
        testenv::write_file(program::game_folder + "\\versions\\" + id + "\\" + id + ".json",
                            "{\"id\":\"" + id + "\",\"mainClass\":\"a.B\",\"minecraftArguments\":\"\"}");
    }

    std::string folder_;
    std::vector<std::pair<std::string, std::string>> kept_;
};

}  // namespace

TEST_P(WallpaperTexts, EveryTextReadsOnEveryPage) {
    // The home page with no version: the launch button offers a download.
    go_to(ui::PAGE_HOME);
    ASSERT_TRUE(wait_for("the launch button to offer a download", [&] { return launch_texts_at_rest("下载游戏", false); }));
    {
        const uitest::TextShots s = shots(form(), "home");
        expect_texts_read(s, get<kit::Control>("分组框_主页"), "home");
        expect_frame_reads(s, "home");
    }

    // The empty version panel and its hint.
    window->version_panel().show_version_panel(true);
    auto& panel = get<kit::GroupBox>("分组框_版本选择_容器");
    ASSERT_TRUE(wait_for("the version panel to slide in", [&] {
        return !window->version_panel().version_panel_sliding() && panel.left() + panel.width() <= form().place().width;
    }, 8000));
    expect_texts_read(shots(form(), "empty-panel"), panel, "empty version panel");

    // Two versions, one under the pointer.
    add_version("1.20.1");
    add_version("1.7.10");
    window->version_panel().refresh_version_list();
    auto& versions = get<kit::IconList>("图标列表框_版本选择_列表");
    ASSERT_EQ(versions.row_count(), 2);
    const int other = versions.selected_row() == 1 ? 2 : 1;
    ASSERT_TRUE(kt::hover(form(), "图标列表框_版本选择_列表", 40, (other - 1) * versions.row_height() + 20));
    {
        const uitest::TextShots s = shots(form());
        expect_texts_read(s, panel, "version panel");
        expect_rows_read(s, versions, "version panel");
    }
    kt::leave(form());
    window->version_panel().show_version_panel(false);
    ASSERT_TRUE(wait_for("the panel to slide out",
                         [&] { return !get<kit::GroupBox>("分组框_版本选择_板块").visible(); }, 8000));
    ASSERT_TRUE(wait_for("the launch button to name a version", [&] { return launch_texts_at_rest("启动游戏", true); }));
    expect_frame_reads(shots(form()), "home with a version");

    // The accounts page: one account selected, one under the pointer.
    write_accounts({record("Alex", online::ACCOUNT_OFFICIAL), record("Offline", online::ACCOUNT_OFFLINE),
                    record("Pass", online::ACCOUNT_PASSPORT, true), record("Ext", online::ACCOUNT_EXTERNAL)});
    window->accounts_page().load_accounts();
    go_to(ui::PAGE_ACCOUNTS);
    auto& accounts = get<kit::IconList>("图标列表框_帐户管理_列表框");
    ASSERT_EQ(accounts.row_count(), 4);
    ASSERT_TRUE(wait_for("the list to glide into place", [&] { return accounts.top() == kit::value_tween(102)->to(); }));
    ASSERT_TRUE(kt::hover(form(), "图标列表框_帐户管理_列表框", 40, (accounts.row_height() + accounts.row_spacing()) + 20));
    {
        const uitest::TextShots s = shots(form(), "accounts");
        expect_texts_read(s, get<kit::Control>("分组框_帐户管理"), "accounts");
        expect_rows_read(s, accounts, "accounts");
        expect_frame_reads(s, "accounts");
    }
    kt::leave(form());

    // The add-account page, each of its methods.
    window->open_add_account_page();
    wait_fade();
    for (int method = ui::ADD_TAB_OFFICIAL; method <= ui::ADD_TAB_EXTERNAL; ++method) {
        window->add_account_page().select_add_account_method(method, true, true, true);
        const uitest::TextShots s = shots(form(), method == ui::ADD_TAB_OFFLINE ? "add-account" : "");
        expect_texts_read(s, get<kit::Control>("分组框_帐户管理_添加帐户"), "add account " + std::to_string(method));
        expect_frame_reads(s, "add account");
    }

    // The download page with the catalogue.
    if (mock::trusted()) {
        go_to(ui::PAGE_DOWNLOAD);
        window->download_page().load_version_catalog();
        auto& rows = get<kit::IconList>("图标列表框_资源下载_列表框");
        ASSERT_GT(rows.row_count(), 2) << "the catalogue did not load";
        ASSERT_TRUE(wait_for("the list to glide into place", [&] { return rows.top() == kit::value_tween(101)->to(); }));
        const uitest::TextShots s = shots(form(), "download");
        expect_texts_read(s, get<kit::Control>("分组框_下载"), "download");
        expect_rows_read(s, rows, "download");
    }

    // The settings page from its top to its end.
    go_to(ui::PAGE_SETTINGS);
    auto& list = get<kit::GroupBox>("分组框_设置_子列表");
    auto& viewport = get<kit::GroupBox>("分组框_设置_父列表");
    for (int offset : {0, -(list.height() - viewport.height()) / 2, -(list.height() - viewport.height())}) {
        window->settings_page().scroll_settings_list(offset);
        ASSERT_TRUE(wait_for("the settings list to glide",
                             [&] { return list.top() == window->settings_page().settings_list_offset(); }));
        const uitest::TextShots s = shots(form(), offset == 0 ? "settings" : "");
        expect_texts_read(s, get<kit::Control>("分组框_设置"), "settings");
        expect_frame_reads(s, "settings");
    }
    window->settings_page().scroll_settings_list(0);
    ASSERT_TRUE(wait_for("the settings list to glide back",
                         [&] { return list.top() == window->settings_page().settings_list_offset(); }));

    // A message box over the home page.
    go_to(ui::PAGE_HOME);
    uitest::with_box("是否删除帐户 Alex？", "您将永远失去这一帐户信息，直到您再次创建。", "确定", "取消",
                     [&](kit::Form& box) { expect_texts_read(shots(box, "box"), *box.find("分组框_内容"), "the box"); });
}

// The title bar's — and × read on the picture in the looks the pointer
// gives them too: a light veil under the pointer, a dark one pressed.
TEST_P(WallpaperTexts, TheTitleBarsButtonsReadHoveredAndPressed) {
    go_to(ui::PAGE_HOME);
    for (const char* name : {"按钮_最小化", "标签_关闭"}) {
        auto& c = get<kit::Control>(name);
        const struct {
            const char* look;
            bool hover, press;
        } looks[] = {{"hovered", true, false}, {"pressed", true, true}};
        for (const auto& l : looks) {
            c.force_look(l.hover, l.press);
            expect_texts_read(shots(form(), std::string("title-button-") + l.look), c, std::string(name) + " " + l.look);
        }
        c.force_look(false, false);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, WallpaperTexts, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<Picture>& info) { return std::string(info.param.name); });
