// What a player reads, from the window's captured pixels: the text on every
// control coloured with the accent reads at 4.5:1 whatever the accent (the
// player's or the wallpaper's), and the texts the pages show are shown whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/pages/add_account_page.h"
#include "ui/pages/settings_page.h"
#include "ui/settings.h"
#include "ui/support/box_look.h"
#include "ui/support/main_window.h"
#include "ui/support/text_reading.h"
#include "ui/support/page_fixture.h"
#include "ui/support/screen_pixels.h"
#include "ui/support/whole_text.h"
#include "ui/wallpaper.h"

using namespace pages_test;

namespace {

struct Accent {
    const char* what;
    kit::Colour colour;
};
const Accent kAccents[] = {
    {"light green", kit::rgb(128, 255, 0)}, {"white", kit::rgb(255, 255, 255)},
    {"pale yellow", kit::rgb(255, 240, 150)}, {"mid grey", kit::rgb(118, 118, 118)},
    {"grey", kit::rgb(150, 150, 150)},       {"cyan", kit::rgb(0, 255, 255)},
    {"yellow", kit::rgb(255, 255, 0)},       {"black", kit::rgb(0, 0, 0)},
    {"navy", kit::rgb(20, 30, 70)},          {"red", kit::rgb(255, 0, 0)},
    {"green", kit::rgb(0, 255, 0)},          {"blue", kit::rgb(0, 0, 255)},
    {"magenta", kit::rgb(255, 0, 255)},      {"default blue", kit::rgb(64, 158, 255)},
};

class ReadableTexts : public PagesTest {
protected:
    uitest::Shot shot_of(kit::Form& f) { return uitest::painted_shot(f); }
    // The text inside a control (its rounded corners left out) against the
    // control's ground as captured; `ground` is the colour that ground must be.
    void expect_readable(const uitest::Shot& shot, kit::Control& control, kit::Colour ground, const std::string& what,
                         int inset_x = 9, int inset_y = 9) {
        const kit::Rect r = control.screen_rect();
        const uitest::Ink ink =
            uitest::ink_in(shot, RECT{r.left + inset_x, r.top + inset_y, r.right - inset_x, r.bottom - inset_y});
        const std::uint32_t want = ((ground & 255) << 16) | (ground & 0xFF00) | ((ground >> 16) & 255);
        EXPECT_LT(uitest::contrast(ink.ground, want), 1.05)
            << what << ": its ground " << uitest::hex(ink.ground) << ", not " << uitest::hex(want);
        EXPECT_GE(ink.best, 4.5) << what << ": the text " << uitest::hex(ink.strongest) << " on "
                                 << uitest::hex(ink.ground);
        EXPECT_GE(ink.strong_pixels, 12) << what << ": hardly any text reads on " << uitest::hex(ink.ground);
    }
    void check_accents(size_t from, size_t to);
    void with_box(const std::string& title, const std::string& confirm, const std::string& cancel,
                  const std::function<void(kit::Form&)>& look) {
        uitest::with_box(title, "确定是否删除此游戏核心？你将永远失去它，直到您再次下载。", confirm, cancel, look);
    }
};

}  // namespace

// Light, dark, mid-grey and pure accents: the text on the launch button,
// the version button, the settings page's 返回主页, the accounts page's add
// button, the add-account page's 登录 and a message box's 删除, 知道了 and
// icon reads at 4.5:1 on the screen.
void ReadableTexts::check_accents(size_t from, size_t to) {
    auto& follows = get<kit::RadioBox>("单选框_设置_色彩_色彩跟随背景");
    const bool followed = follows.checked();
    const kit::Colour before = kit::theme().accent;
    const kit::Colour wallpaper_before = ui::wallpaper_average_colour;
    auto shift = [](kit::Colour c, int by) { return static_cast<kit::Colour>(ui::shift_colour(c, by)); };
    for (size_t i = from; i < to && i < std::size(kAccents); ++i) {
        const Accent& a = kAccents[i];
        SCOPED_TRACE(a.what);
        // One light colour comes from the wallpaper, as at a first start.
        choose_accent(a.colour, i == 2);
        if (HasFatalFailure()) return;
        uitest::Shot settings = shot_of(form());
        expect_readable(settings, get<kit::Control>("按钮_设置_返回主页"), a.colour, "返回主页", 9, 6);

        go_to(ui::PAGE_HOME);
        uitest::Shot home = shot_of(form());
        expect_readable(home, get<kit::Control>("标签_启动按钮_bg"), shift(a.colour, -50), "the launch button");
        expect_readable(home, get<kit::Control>("超级按钮_启动游戏_选择版本"), shift(a.colour, -70),
                        "the version button");

        go_to(ui::PAGE_ACCOUNTS);
        expect_readable(shot_of(form()), get<kit::Control>("超级按钮_帐户管理_添加帐户"), shift(a.colour, 10),
                        "the add button", 9, 7);

        window->open_add_account_page();
        wait_fade();
        uitest::Shot add = shot_of(form());
        expect_readable(add, get<kit::Control>("超级按钮_添加账户_验证"), a.colour, "登录");
        if (a.colour == kit::rgb(128, 255, 0)) uitest::save_shot(add, "pages-add-account-light-accent");
        if (a.colour == kit::rgb(128, 255, 0)) {
            // The home page as a player has it: a version to launch.
            EXPECT_TRUE(uitest::add_version("1.20.1"));
            window->version_panel().refresh_version_list();
            go_to(ui::PAGE_HOME);
            EXPECT_TRUE(wait_for("the launch button to name the version",
                                 [&] { return get<kit::Label>("标签_启动游戏_副标题").text() == "1.20.1"; }));
            quiet();
            uitest::Shot home_with_version = shot_of(form());
            uitest::save_shot(home_with_version, "main-home-light-accent");
            expect_readable(home_with_version, get<kit::Control>("标签_启动按钮_bg"), shift(a.colour, -50),
                            "the launch button naming a version");
            uitest::clear_versions(*window);
        }

        with_box("是否删除版本 1.20.1", "删除", "取消", [&](kit::Form& box) {
            uitest::Shot shot = shot_of(box);
            expect_readable(shot, *box.get<kit::Control>("按钮_重按钮"), a.colour, "删除", 9, 6);
            expect_readable(shot, *box.get<kit::Control>("图片框EX1"), a.colour, "the box's icon", 5, 5);
        });
        with_box("登录出现错误", "知道了", "", [&](kit::Form& box) {
            expect_readable(shot_of(box), *box.get<kit::Control>("按钮_重按钮_中间"), a.colour, "知道了", 9, 6);
        });
    }
    ui::wallpaper_average_colour = wallpaper_before;
    choose_accent(followed ? wallpaper_before : before, followed);
}

// The table in quarters: each accent takes four page fades, two glides of
// the settings list and two boxes (about 15 s at load 37), and a test of
// seven ran past its 300 s beside four others at load 40.
TEST_F(ReadableTexts, TextOnTheAccentReadsOnLightAccents) { check_accents(0, 3); }
TEST_F(ReadableTexts, TextOnTheAccentReadsOnGreyAndBrightAccents) { check_accents(3, 7); }
TEST_F(ReadableTexts, TextOnTheAccentReadsOnDarkAccents) { check_accents(7, 10); }
TEST_F(ReadableTexts, TextOnTheAccentReadsOnPureAccents) { check_accents(10, std::size(kAccents)); }

// The add-account page's texts, on each of its methods, are shown whole:
// each label draws the same pixels as it does with all the room it could
// want (a text cut short ends in "…" instead).
TEST_F(ReadableTexts, TheAddAccountPagesTextsAreShownWhole) {
    window->open_add_account_page();
    wait_fade();
    for (int method = ui::ADD_TAB_OFFICIAL; method <= ui::ADD_TAB_EXTERNAL; ++method) {
        SCOPED_TRACE(testing::Message() << "method " << method);
        window->add_account_page().select_add_account_method(method, true, true, true);
        quiet();
        auto& page = get<kit::Control>("分组框_帐户管理_添加帐户");
        int labels = 0;
        for (kit::Label* label : uitest::shown_labels(form(), page)) {
            ++labels;
            EXPECT_TRUE(uitest::shows_whole_text(form(), *label));
        }
        EXPECT_GE(labels, 6);
    }
    EXPECT_TRUE(uitest::shows_whole_text(form(), get<kit::Label>("标签_添加帐户_正版登录_其他提示")));
}

// A long path in a box breaks between its folders and every one of its
// rows shows: the box grows to the lines the text takes.
TEST_F(ReadableTexts, APathInABoxShowsWhole) {
    const std::string content =
        "无法解压 Natives 到 C:\\Users\\Player\\AppData\\Roaming\\Tavro\\.minecraft\\versions\\"
        "1.12.2-forge-14.23.5.2860\\1.12.2-forge-14.23.5.2860-natives，请检查该文件夹是否可写。";
    uitest::with_box("解压Natives失败", content, "知道了", "", [&](kit::Form& box) {
        EXPECT_TRUE(uitest::shows_whole_text(box, *box.get<kit::Label>("标签_内容")));
        uitest::save_shot(shot_of(box), "main-message-box-path");
    });
}

// The other pages' texts, and the launch bar's, are shown whole too.
TEST_F(ReadableTexts, ThePagesTextsAreShownWhole) {
    struct Page {
        int number;
        const char* frame;
    } pages[] = {{ui::PAGE_HOME, "分组框_底层面板"},
                 {ui::PAGE_ACCOUNTS, "分组框_帐户管理"},
                 {ui::PAGE_DOWNLOAD, "分组框_下载"},
                 {ui::PAGE_SETTINGS, "分组框_设置"}};
    for (const Page& p : pages) {
        SCOPED_TRACE(p.frame);
        go_to(p.number);
        kit::Control* frame = form().find(p.frame);
        ASSERT_NE(frame, nullptr);
        for (kit::Label* label : uitest::shown_labels(form(), *frame))
            EXPECT_TRUE(uitest::shows_whole_text(form(), *label));
    }
}

// The two buttons of the launch bar show what the pointer does to them, as
// every other button does: under the pointer their ground lightens or
// darkens (past the 1.05:1 no eye sees), pressed it moves further, and
// their texts read at 4.5:1 in each look, on light, dark, mid-grey and
// pure accents.
TEST_F(ReadableTexts, TheLaunchButtonsShowThePointerAndReadInEachLook) {
    ASSERT_TRUE(uitest::add_version("1.20.1"));
    window->version_panel().refresh_version_list();
    const bool followed = get<kit::RadioBox>("单选框_设置_色彩_色彩跟随背景").checked();
    const kit::Colour before = kit::theme().accent;
    const kit::Colour wallpaper_before = ui::wallpaper_average_colour;
    struct Button {
        const char* name;
        int inset_x, inset_y;  // the text's part of it
    } buttons[] = {{"超级按钮_启动游戏", 8, 12}, {"超级按钮_启动游戏_选择版本", 4, 12}};
    for (const Accent& a : {kAccents[0], kAccents[1], kAccents[3], kAccents[7], kAccents[9], kAccents[13]}) {
        SCOPED_TRACE(a.what);
        choose_accent(a.colour);
        if (HasFatalFailure()) return;
        go_to(ui::PAGE_HOME);
        ASSERT_TRUE(wait_for("the launch button to name the version",
                             [&] { return get<kit::Label>("标签_启动游戏_副标题").text() == "1.20.1"; }));
        for (const Button& b : buttons) {
            SCOPED_TRACE(b.name);
            auto& button = get<kit::Control>(b.name);
            const kit::Rect r = button.screen_rect();
            // A strip of the ground no text covers: the button's top edge
            // below its rounded corners.
            const RECT ground_strip{r.left + 12, r.top + 3, r.right - 12, r.top + 8};
            std::uint32_t grounds[3] = {};
            const char* looks[3] = {"normal", "hovered", "pressed"};
            for (int look = 0; look < 3; ++look) {
                SCOPED_TRACE(looks[look]);
                if (look == 1) {
                    ASSERT_TRUE(kit::testing::hover(form(), b.name));
                } else if (look == 2) {
                    ASSERT_TRUE(kit::testing::press(form(), b.name));
                }
                uitest::TextShots s;
                ASSERT_TRUE(uitest::capture_text_shots(form(), s));
                if (look == 2) {
                    // Let go beside it: nothing is launched or opened.
                    ASSERT_TRUE(kit::testing::release(form(), b.name, button.width() + 3, button.height() / 2));
                    kit::testing::leave(form());
                }
                grounds[look] = uitest::ink_in(s.with, ground_strip).ground;
                const uitest::Reading reading = uitest::reading_in(
                    s, RECT{r.left + b.inset_x, r.top + b.inset_y, r.right - b.inset_x, r.bottom - b.inset_y});
                EXPECT_GT(reading.letters, 20) << "no text seen";
                EXPECT_GE(reading.worst, 4.5)
                    << uitest::hex(reading.ink) << " by " << uitest::hex(reading.ground);
                if (a.colour == kit::rgb(64, 158, 255))
                    uitest::save_shot(s.with, std::string("launch-bar-") + (&b == buttons ? "launch-" : "choose-") +
                                                  looks[look]);
            }
            kit::testing::leave(form());
            EXPECT_GT(uitest::contrast(grounds[0], grounds[1]), 1.05)
                << "hovered " << uitest::hex(grounds[1]) << " on normal " << uitest::hex(grounds[0]);
            EXPECT_GT(uitest::contrast(grounds[1], grounds[2]), 1.05)
                << "pressed " << uitest::hex(grounds[2]) << " on hovered " << uitest::hex(grounds[1]);
        }
    }
    uitest::clear_versions(*window);
    ui::wallpaper_average_colour = wallpaper_before;
    choose_accent(followed ? wallpaper_before : before, followed);
}
