// The page blur in the window: the settings slider's steps show the level,
// and the blur runs once the thumb is let go; its pictures are those of
// apply_page_wallpaper_blur, shown under the bottom bar, the news panel and
// the add-account sub-pages, lined up with the wallpaper around them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/wallpaper_tint.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "ui/main_window.h"
#include "ui/support/form_png.h"
#include "ui/support/main_window.h"
#include "ui/wallpaper.h"

namespace {

ui::MainWindow* window = nullptr;

class PageBlur : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        window = uitest::start_in_fresh_folder();
        ASSERT_NE(window, nullptr);
        // The window's own picture in its size (run whole in one process,
        // an earlier suite may have loaded a small test picture), at the
        // levels the settings hold.
        ASSERT_TRUE(ui::load_random_wallpaper(ui::kWindowWidth, ui::kWindowHeight));
        window->settings_page().load_settings();
    }
    kit::Form& form() { return window->form(); }
    template <class T>
    T& get(const char* name) {
        T* c = form().get<T>(name);
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    void go(int32_t page) {
        window->switch_page(page);
        ASSERT_TRUE(uitest::wait_until("the page fade to end", [&] {
            return !get<kit::PictureBox>("图片框_背景壁纸_过渡遮罩").visible() &&
                   get<kit::TabControl>("选择夹_组件容器").page() == page;
        }));
    }
    // Brings the page blur slider into the settings list's view.
    kit::Slider& page_slider() {
        auto& slider = get<kit::Slider>("滑块条_设置_操作页壁纸模糊度");
        window->settings_page().scroll_settings_list(-(slider.top() - 100));
        auto& list = get<kit::GroupBox>("分组框_设置_子列表");
        EXPECT_TRUE(uitest::wait_until("the settings list to glide to the slider",
                                       [&] { return list.top() == window->settings_page().settings_list_offset(); }));
        return slider;
    }
    imaging::PageWallpapers expected() {
        return imaging::make_page_wallpapers(imaging::wallpaper_image, get<kit::Slider>("滑块条_设置_操作页壁纸模糊度").position());
    }
    // What the bottom panel's and the news panel's boxes show of the
    // panels' copy: the parts where they lie.
    std::string bottom_part(const std::string& panel) {
        return ui::picture_parts(panel, {window->launch_bar().wallpaper_part()})[0];
    }
    std::string news_part(const std::string& panel) {
        return ui::picture_parts(panel, {window->home_page().blur_layer_part()})[0];
    }
};

// The pixel (0xFFRRGGBB) of our own picture at (x, y).
uint32_t picture_pixel(const std::string& bytes, int x, int y) {
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    if (!imaging::argb_from_png24(bytes, px, w, h) || x < 0 || y < 0 || x >= static_cast<int>(w) ||
        y >= static_cast<int>(h))
        return 0;
    return px[static_cast<size_t>(y) * w + x];
}

// `ground` at `alpha` laid over `under`, channel by channel.
uint32_t over(uint32_t under, uint32_t ground, int alpha) {
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const int u = (under >> shift) & 255, g = (ground >> shift) & 255;
        out |= static_cast<uint32_t>((g * alpha + u * (255 - alpha) + 127) / 255) << shift;
    }
    return out;
}

::testing::AssertionResult close_to(uint32_t got, uint32_t want, int tolerance = 3) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((got >> shift) & 255) - static_cast<int>((want >> shift) & 255)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "shown 0x" << (got & 0xFFFFFF) << ", expected 0x"
                                                 << (want & 0xFFFFFF);
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(PageBlur, TheSliderShowsItsStepsAndBlursWhenLetGo) {
    go(ui::PAGE_SETTINGS);
    auto& slider = page_slider();
    auto& panel_box = get<kit::PictureBox>("图片框_底层面板背景");
    const std::string before = panel_box.image();
    ASSERT_FALSE(before.empty());
    const int start = slider.position();
    const int track = slider.width() - 16;
    // Held and dragged: the label follows, nothing is blurred.
    ASSERT_TRUE(kit::testing::press(form(), "滑块条_设置_操作页壁纸模糊度", 8 + track / 5, slider.height() / 2));
    ASSERT_TRUE(kit::testing::hover(form(), "滑块条_设置_操作页壁纸模糊度", 8 + track / 3, slider.height() / 2));
    const int held = slider.position();
    EXPECT_NE(held, start);
    EXPECT_EQ(get<kit::Label>("标签_设置_操作页壁纸模糊度").text(), std::to_string(held));
    EXPECT_EQ(panel_box.image(), before) << "a step of the drag ran the blur";
    // Let go: the blur of the new level, shown everywhere it belongs.
    ASSERT_TRUE(kit::testing::release(form(), "滑块条_设置_操作页壁纸模糊度", 8 + track / 3, slider.height() / 2));
    const imaging::PageWallpapers made = expected();
    EXPECT_EQ(imaging::panel_wallpaper, made.panel);
    EXPECT_EQ(imaging::page_wallpaper, made.page);
    EXPECT_EQ(panel_box.image(), bottom_part(made.panel));
    EXPECT_EQ(get<kit::PictureBox>("图片框_主页_mcbbs推送_模糊层").image(), news_part(made.panel));
    EXPECT_EQ(get<kit::PictureBox>("图片框_背景壁纸").image(), made.page) << "the settings page's own background";
    window->settings_page().scroll_settings_list(0);
    go(ui::PAGE_ADD_ACCOUNT);
    EXPECT_EQ(get<kit::PictureBox>("图片框_帐户添加_背景壁纸").image(), made.page);
    go(ui::PAGE_SETTINGS);
    // The level is kept as a setting, and a load shows it again.
    ASSERT_TRUE(window->settings_page().save_settings());
    window->settings_page().load_settings();
    EXPECT_EQ(slider.position(), held);
    EXPECT_EQ(panel_box.image(), bottom_part(made.panel));
    go(ui::PAGE_HOME);
}

// Both boxes show the blurred copy exactly where the wallpaper lies under
// them, and each keeps only its own part of it: the news panel's box and
// picture are the panel's size, the bottom panel's the bar's.
TEST_F(PageBlur, TheNewsPanelAndTheAddAccountPageShowTheirBlurredLayers) {
    const imaging::PageWallpapers made = expected();
    go(ui::PAGE_HOME);
    window->home_page().show_news(true);
    auto& layer = get<kit::PictureBox>("图片框_主页_mcbbs推送_模糊层");
    const kit::Rect news_place = form().get<kit::GroupBox>("分组框_主页_mcbbs推送")->screen_rect();
    EXPECT_TRUE(layer.shown());
    EXPECT_TRUE(layer.has_picture());
    EXPECT_EQ(layer.image(), news_part(made.panel));
    EXPECT_EQ(layer.width(), news_place.right - news_place.left);
    EXPECT_EQ(layer.height(), news_place.bottom - news_place.top);
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(imaging::read_own_picture(layer.image(), px, w, h));
    EXPECT_EQ(static_cast<int>(w), layer.width());
    EXPECT_EQ(static_cast<int>(h), layer.height());
    auto& bottom = get<kit::PictureBox>("图片框_底层面板背景");
    const kit::Rect bar = form().get<kit::GroupBox>("分组框_底层面板")->screen_rect();
    ASSERT_TRUE(imaging::read_own_picture(bottom.image(), px, w, h));
    EXPECT_EQ(static_cast<int>(w), bar.right - bar.left);
    EXPECT_EQ(static_cast<int>(h), bar.bottom - bar.top);
    EXPECT_EQ(bottom.width(), bar.right - bar.left);
    EXPECT_EQ(bottom.height(), bar.bottom - bar.top);
    form().paint_now();
    // The bottom panel where no control lies (between the account chip and
    // the settings button): the copy under the panel's dark ground.
    for (int dx : {243, 246})
        for (int dy : {3, 50, 96}) {
            const int x = bar.left + dx, y = bar.top + dy;
            EXPECT_TRUE(close_to(form().pixel(x, y), over(picture_pixel(made.panel, x, y), 0x0C0E14, 120)))
                << "bottom panel at " << x << "," << y;
        }
    // Beside the news panel's button, no text: the blurred copy under the
    // panel's dark veil.
    const kit::Rect news = form().get<kit::GroupBox>("分组框_主页_mcbbs推送")->screen_rect();
    for (int dx : {170, 290})
        for (int dy : {205, 240}) {
            const int x = news.left + dx, y = news.top + dy;
            EXPECT_TRUE(close_to(form().pixel(x, y), over(picture_pixel(made.panel, x, y), 0x0A0C12, 90)))
                << "news panel at " << x << "," << y;
        }
    uitest::save_form_png(form(), "home-news-blur-layer");

    go(ui::PAGE_ADD_ACCOUNT);
    auto& background = get<kit::PictureBox>("图片框_帐户添加_背景壁纸");
    EXPECT_TRUE(background.shown());
    EXPECT_TRUE(background.has_picture());
    EXPECT_EQ(background.image(), made.page);
    form().paint_now();
    // Below the method's inputs, no text: the pages' copy under the
    // sub-page's ground.
    const kit::Rect list = form().get<kit::GroupBox>("分组框_添加账户_显示列表")->screen_rect();
    for (int dx : {560, 610})
        for (int dy : {255, 275}) {
            const int x = list.left + dx, y = list.top + dy;
            EXPECT_TRUE(close_to(form().pixel(x, y), over(picture_pixel(made.page, x, y), 0x0C0E14, 110)))
                << "add-account page at " << x << "," << y;
        }
    uitest::save_form_png(form(), "add-account-background");
    go(ui::PAGE_HOME);
}
