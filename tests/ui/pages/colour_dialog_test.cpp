// The colour dialog of the settings page as a player meets it: it opens on
// the accent in use, read from its own captured pixels and its red, green
// and blue boxes; the colour chosen there becomes the custom colour, shown
// by the sample as R, G and B in that order.
#include <windows.h>
#include <colordlg.h>

#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "core/util/files.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "ui/main_window.h"
#include "ui/settings.h"
#include "ui/support/page_fixture.h"
#include "ui/support/screen_pixels.h"

using namespace pages_test;

namespace {

// What the dialog showed when it opened.
struct Seen {
    bool found = false;
    int red = -1, green = -1, blue = -1;
    std::uint32_t current = 0;  // the middle of its current-colour box, as captured
};

BOOL CALLBACK find_dialog(HWND window, LPARAM param) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) == L"#32770" && IsWindowVisible(window) && GetDlgItem(window, COLOR_RED)) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

class ColourDialog : public PagesTest {
protected:
    void SetUp() override {
        wallpaper_before_ = ui::wallpaper_average_colour;
        sample_before_ = get<kit::Label>("标签_设置_外观色彩_示例").colour();
        text_before_ = get<kit::Label>("标签_设置_外观色彩_示例").text();
    }
    void TearDown() override {
        get<kit::Label>("标签_设置_外观色彩_示例").set_colour(sample_before_);
        get<kit::Label>("标签_设置_外观色彩_示例").set_text(text_before_);
        choose_accent(wallpaper_before_, true);
    }
    // Clicks 设置颜色 and answers the dialog once it shows: reads it, then
    // types `pick` (when given) into its boxes and closes it with OK, or
    // cancels it.
    Seen open_dialog(const std::string& shot, int pick_r = -1, int pick_g = -1, int pick_b = -1) {
        auto& custom = get<kit::RadioBox>("单选框_设置_色彩_自定义色彩");
        auto& list = get<kit::GroupBox>("分组框_设置_子列表");
        window->settings_page().scroll_settings_list(-(custom.top() - 40));
        EXPECT_TRUE(wait_for("the settings list to glide to the colours",
                             [&] { return list.top() == window->settings_page().settings_list_offset(); }));
        Seen seen;
        std::uintptr_t timer = 0;
        timer = kit::set_thread_timer(50, [&] {
            HWND dialog = nullptr;
            EnumThreadWindows(GetCurrentThreadId(), find_dialog, reinterpret_cast<LPARAM>(&dialog));
            if (!dialog || seen.found) return;
            uitest::Shot pixels;
            HWND box = GetDlgItem(dialog, COLOR_CURRENT);
            if (!box || !uitest::capture(dialog, pixels)) return;
            RECT frame{}, r{};
            GetWindowRect(dialog, &frame);
            GetWindowRect(box, &r);
            const std::uint32_t middle = pixels.at((r.left + r.right) / 2 - frame.left, (r.top + r.bottom) / 2 - frame.top);
            // Until the dialog has painted its box, the middle is its ground.
            if (middle == pixels.at(2 + r.left - frame.left, 2 + r.top - frame.top) &&
                middle == uitest::captured(GetSysColor(COLOR_BTNFACE)))
                return;
            seen.found = true;
            seen.current = middle;
            BOOL ok = FALSE;
            seen.red = static_cast<int>(GetDlgItemInt(dialog, COLOR_RED, &ok, FALSE));
            seen.green = static_cast<int>(GetDlgItemInt(dialog, COLOR_GREEN, &ok, FALSE));
            seen.blue = static_cast<int>(GetDlgItemInt(dialog, COLOR_BLUE, &ok, FALSE));
            uitest::save_shot(pixels, shot);
            if (pick_r >= 0) {
                SetDlgItemInt(dialog, COLOR_RED, static_cast<UINT>(pick_r), FALSE);
                SetDlgItemInt(dialog, COLOR_GREEN, static_cast<UINT>(pick_g), FALSE);
                SetDlgItemInt(dialog, COLOR_BLUE, static_cast<UINT>(pick_b), FALSE);
            }
            PostMessageW(dialog, WM_COMMAND, pick_r >= 0 ? IDOK : IDCANCEL, 0);
        });
        EXPECT_NE(timer, 0u);
        EXPECT_TRUE(kit::testing::click(form(), "按钮_设置_色彩_设置颜色"));
        kit::kill_timer(nullptr, timer);
        return seen;
    }

    kit::Colour wallpaper_before_ = 0, sample_before_ = 0;
    std::string text_before_;
};

}  // namespace

TEST_F(ColourDialog, OpensOnTheAccentInUseAndTheSampleReadsRGB) {
    auto& sample = get<kit::Label>("标签_设置_外观色彩_示例");
    struct Case {
        const char* what;
        kit::Colour accent;
        bool from_wallpaper;
    } cases[] = {
        {"a custom accent", kit::rgb(40, 160, 90), false},
        {"the wallpaper's accent", kit::rgb(200, 60, 120), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        choose_accent(c.accent, c.from_wallpaper);
        if (HasFatalFailure()) return;
        const std::string before = sample.text();
        const Seen seen = open_dialog(std::string("settings-colour-dialog-") + (c.from_wallpaper ? "wallpaper" : "custom"));
        ASSERT_TRUE(seen.found) << "no colour dialog showed";
        EXPECT_EQ(uitest::hex(seen.current), uitest::hex(uitest::captured(c.accent)))
            << "the dialog's current colour is not the accent";
        EXPECT_EQ(seen.red, static_cast<int>(c.accent & 255));
        EXPECT_EQ(seen.green, static_cast<int>(c.accent >> 8 & 255));
        EXPECT_EQ(seen.blue, static_cast<int>(c.accent >> 16 & 255));
        // Cancelled: nothing changed.
        EXPECT_EQ(kit::theme().accent, c.accent);
        EXPECT_EQ(sample.text(), before);
    }

    // A colour chosen with the custom accent in use: the sample shows it,
    // red, green and blue in that order, and the accent follows.
    choose_accent(kit::rgb(40, 160, 90));
    const Seen seen = open_dialog("settings-colour-dialog-pick", 10, 20, 230);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(kit::theme().accent, kit::rgb(10, 20, 230));
    EXPECT_EQ(sample.colour(), kit::rgb(10, 20, 230));
    EXPECT_EQ(sample.text(), "●[R:10 G:20 B:230]");
    EXPECT_EQ(ui::colour_text(kit::rgb(238, 92, 92)), "●[R:238 G:92 B:92]");
    form().paint_now();
    uitest::Shot shot;
    ASSERT_TRUE(uitest::capture(form().handle(), shot));
    uitest::save_shot(shot, "settings-colour-sample");
}
