// Every control kind on one form, in its normal, hover, pressed, selected
// and disabled looks, with Chinese text, an alpha-128 label, a masked edit
// box, a ripple in mid-frame and a spinner. The screen's pixels are saved as
// kit-gallery.png in the build folder and checked at a few known places.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "common/wait.h"
#include "kit/controls.h"
#include "kit/form.h"
#include "kit/ripple.h"
#include "kit/spinner.h"
#include "kit/testing/testing.h"
#include "kit_test_form.h"

namespace {

namespace kt = kit::testing;
using kit::rgb;

// A small picture made here: a diagonal gradient with a light disc.
std::string make_png(int w, int h, kit::Colour a, kit::Colour b, const std::string& name) {
    std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double t = (x + y) / static_cast<double>(w + h - 2);
            auto ch = [&](int shift) {
                int p = (a >> shift) & 255, q = (b >> shift) & 255;
                return static_cast<int>(p + (q - p) * t);
            };
            int r = ch(0), g = ch(8), bl = ch(16);
            double dx = x - w * 0.35, dy = y - h * 0.35;
            if (dx * dx + dy * dy < (w * 0.18) * (w * 0.18)) r = g = bl = 245;
            px[static_cast<size_t>(y) * w + x] = 0xFF000000u | (r << 16) | (g << 8) | bl;
        }
    std::string path = testenv::temp_folder("gallery") + "\\" + name + ".png";
    if (!kt::save_png(px, w, h, path)) return {};
    return testenv::read_file(path);
}

struct Rgb {
    int r, g, b;
};
Rgb at(const std::vector<std::uint32_t>& px, int width, int x, int y) {
    std::uint32_t p = px[static_cast<size_t>(y) * width + x];
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
}
void expect_colour(const Rgb& got, int r, int g, int b, int tolerance, const char* what) {
    EXPECT_NEAR(got.r, r, tolerance) << what;
    EXPECT_NEAR(got.g, g, tolerance) << what;
    EXPECT_NEAR(got.b, b, tolerance) << what;
}

kit::GroupBox& section(kit::Form& form, const char* name, const char* caption, kit::Place place) {
    auto& g = form.add<kit::GroupBox>(name, place);
    g.set_ground(rgb(38, 43, 53), 255, 10);
    g.set_caption(caption);
    return g;
}

TEST(Gallery, EveryKindInEveryLook) {
    const kit::Colour kBackground = rgb(24, 28, 36);
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "gallery", 960, 576, kBackground));
    const kit::Colour accent = kit::theme().accent;

    // Title.
    auto& title = form.add<kit::Label>("title", {30, 14, 500, 34});
    title.set_look({kit::kFontLarge, true});
    title.set_text("Tavro \xD7\xE9\xBC\xFE\xD2\xBB\xC0\xC0");  // 组件一览
    auto& sub = form.add<kit::Label>("subtitle", {30, 46, 600, 20});
    sub.set_colour(kit::theme().muted);
    sub.set_text("\xC6\xD5\xCD\xA8 \xA1\xA4 \xD0\xFC\xCD\xA3 \xA1\xA4 \xB0\xB4\xCF\xC2 \xA1\xA4 \xD1\xA1\xD6\xD0 \xA1\xA4 "
                 "\xBD\xFB\xD3\xC3");  // 普通 · 悬停 · 按下 · 选中 · 禁用

    // Buttons: normal, hover, pressed, disabled; heavy and light.
    auto& buttons = section(form, "buttons", "\xB0\xB4\xC5\xA5", {30, 76, 440, 124});  // 按钮
    const char* looks[] = {"\xC6\xD5\xCD\xA8", "\xD0\xFC\xCD\xA3", "\xB0\xB4\xCF\xC2", "\xBD\xFB\xD3\xC3"};
    for (int i = 0; i < 4; ++i) {
        auto& heavy = form.add<kit::Button>("heavy" + std::to_string(i), {14 + i * 104, 36, 96, 34}, &buttons);
        heavy.set_text(looks[i]);
        auto& light = form.add<kit::Button>("light" + std::to_string(i), {14 + i * 104, 78, 96, 34}, &buttons);
        light.set_style(kit::ButtonStyle::Light);
        light.set_text(looks[i]);
        if (i == 1) heavy.force_look(true, false), light.force_look(true, false);
        if (i == 2) heavy.force_look(true, true), light.force_look(true, true);
        if (i == 3) heavy.set_enabled(false), light.set_enabled(false);
    }

    // Super buttons: the launch button with its two lines and a ripple.
    auto& supers = section(form, "supers", "\xB3\xAC\xBC\xB6\xB0\xB4\xC5\xA5", {30, 210, 440, 130});  // 超级按钮
    auto& launch = form.add<kit::SuperButton>("launch", {14, 36, 181, 80}, &supers);
    auto& launch_title = form.add<kit::Label>("launch_title", {0, 17, 181, 26}, &launch);
    launch_title.set_look({kit::kFontLarge, true, kit::TextAlign::Center});
    launch_title.set_text("\xC6\xF4\xB6\xAF\xD3\xCE\xCF\xB7");  // 启动游戏
    launch_title.set_pointer_transparent(true);
    auto& launch_sub = form.add<kit::Label>("launch_sub", {0, 42, 181, 20}, &launch);
    launch_sub.set_look({kit::kFontSmall, false, kit::TextAlign::Center});
    launch_sub.set_text("1.20.1-\xD5\xFD\xCA\xBD\xB0\xE6");  // 正式版
    launch_sub.set_pointer_transparent(true);
    for (int i = 0; i < 4; ++i) {
        auto& s = form.add<kit::SuperButton>("super" + std::to_string(i),
                                             {210 + (i % 2) * 112, 36 + (i / 2) * 44, 104, 36}, &supers);
        s.set_ground(rgb(58, 64, 78), 255, 6);
        s.set_text_look({kit::kFontSmall, false, kit::TextAlign::Center}, kit::theme().text);
        s.set_text(looks[i]);
        if (i == 1) s.force_look(true, false);
        if (i == 2) s.force_look(true, true);
        if (i == 3) s.set_enabled(false);
    }

    // Labels, check boxes and radio boxes.
    auto& texts = section(form, "texts", "\xB1\xEA\xC7\xA9\xD3\xEB\xD1\xA1\xCF\xEE", {30, 350, 440, 206});  // 标签与选项
    auto& plain = form.add<kit::Label>("label_plain", {14, 34, 200, 24}, &texts);
    plain.set_text("\xC6\xD5\xCD\xA8\xB1\xEA\xC7\xA9 Label");  // 普通标签
    auto& half = form.add<kit::Label>("label_half", {224, 34, 200, 24}, &texts);
    half.set_text("\xB0\xEB\xCD\xB8\xC3\xF7 alpha 128");  // 半透明
    half.set_ground(rgb(255, 255, 255), 255, 4);
    half.set_colour(rgb(0, 0, 0));
    half.set_look({kit::kFontSmall, false, kit::TextAlign::Center});
    half.set_property(16, 128);
    auto& selected = form.add<kit::Label>("label_selected", {14, 64, 200, 24}, &texts);
    selected.set_text("\xD1\xA1\xD6\xD0\xB5\xC4\xB1\xEA\xC7\xA9");  // 选中的标签
    selected.set_colour(accent);
    selected.set_selected(true);
    auto& off = form.add<kit::Label>("label_disabled", {224, 64, 200, 24}, &texts);
    off.set_text("\xBD\xFB\xD3\xC3\xB5\xC4\xB1\xEA\xC7\xA9");  // 禁用的标签
    off.set_enabled(false);
    const char* check_texts[] = {"\xBC\xC7\xD7\xA1\xC3\xDC\xC2\xEB", "\xD7\xD4\xB6\xAF\xB5\xC7\xC2\xBC",
                                 "\xBD\xFB\xD3\xC3"};  // 记住密码, 自动登录, 禁用
    for (int i = 0; i < 3; ++i) {
        auto& c = form.add<kit::CheckBox>("check" + std::to_string(i), {14 + i * 140, 100, 130, 26}, &texts);
        c.set_text(check_texts[i]);
        c.set_checked(i != 1);
        if (i == 1) c.force_look(true, false);
        if (i == 2) c.set_enabled(false);
    }
    const char* radio_texts[] = {"\xB9\xD9\xB7\xBD\xD4\xB4", "\xBE\xB5\xCF\xF1\xD4\xB4",
                                 "\xBD\xFB\xD3\xC3"};  // 官方源, 镜像源, 禁用
    for (int i = 0; i < 3; ++i) {
        auto& r = form.add<kit::RadioBox>("radio" + std::to_string(i), {14 + i * 140, 134, 130, 26}, &texts);
        r.set_text(radio_texts[i]);
        if (i == 0) r.set_checked(true);
        if (i == 1) r.force_look(true, false);
        if (i == 2) r.set_enabled(false);
    }
    auto& progress = form.add<kit::ProgressBar>("progress", {14, 176, 300, 8}, &texts);
    progress.set_property(8, 64);
    auto& percent = form.add<kit::Label>("percent", {324, 166, 100, 26}, &texts);
    percent.set_text("64%");
    percent.set_colour(kit::theme().muted);

    // Edit boxes.
    auto& inputs = section(form, "inputs", "\xCA\xE4\xC8\xEB", {490, 76, 440, 176});  // 输入
    auto& name = form.add<kit::EditBox>("edit_name", {14, 36, 200, 34}, &inputs);
    name.set_text("Steve_\xCD\xE6\xBC\xD2");  // 玩家
    auto& hint = form.add<kit::EditBox>("edit_hint", {226, 36, 200, 34}, &inputs);
    hint.set_placeholder("\xC7\xEB\xCA\xE4\xC8\xEB\xD3\xCE\xCF\xB7ID");  // 请输入游戏ID
    auto& password = form.add<kit::EditBox>("edit_password", {14, 82, 200, 34}, &inputs);
    password.set_masked(true);
    password.set_text("hunter22");
    auto& server = form.add<kit::EditBox>("edit_focused", {226, 82, 200, 34}, &inputs);
    auto& disabled_edit = form.add<kit::EditBox>("edit_disabled", {14, 128, 200, 34}, &inputs);
    disabled_edit.set_text("\xBD\xFB\xD3\xC3");  // 禁用
    disabled_edit.set_enabled(false);
    auto& slider = form.add<kit::Slider>("slider", {226, 132, 200, 26}, &inputs);
    slider.set_range(0, 100);
    slider.set_property(8, 60);
    slider.set_property(15, 60);

    // Lists: an icon list with a selected row, a hovered action button and
    // a scroll bar; a tab control; a picture; a spinner.
    auto& lists = section(form, "lists", "\xC1\xD0\xB1\xED", {490, 262, 290, 294});  // 列表
    kit::ImageGroup icons;
    int grass = icons.add(make_png(32, 32, rgb(90, 170, 70), rgb(120, 84, 50), "grass"));
    int stone = icons.add(make_png(32, 32, rgb(150, 150, 160), rgb(80, 80, 90), "stone"));
    ASSERT_GE(grass, 0);
    auto& list = form.add<kit::IconList>("list", {10, 34, 256, 250}, &lists);
    list.set_image_group(&icons);
    list.set_row_height(56);
    list.set_row_spacing(4);
    kit::ElementLayout icon{kit::ElementKind::Picture, {10, 12, 32, 32}};
    kit::ElementLayout line1{kit::ElementKind::Text, {54, 8, 150, 22}, kit::kFontSmall, true};
    kit::ElementLayout line2{kit::ElementKind::Text, {54, 30, 150, 18}, 9, false, rgb(190, 190, 190)};
    kit::ElementLayout action{kit::ElementKind::Text, {214, 14, 30, 28}, kit::kFontSmall, false, rgb(255, 255, 255),
                              kit::TextAlign::Center};
    list.set_element(1, icon);
    list.set_element(2, line1);
    list.set_element(4, line2);
    list.set_element(5, action);
    const char* versions[][2] = {{"1.20.1", "\xD5\xFD\xCA\xBD\xB0\xE6"},
                                 {"23w31a", "\xBF\xEC\xD5\xD5\xB0\xE6"},
                                 {"b1.7.3", "\xB2\xE2\xCA\xD4\xB0\xE6"},
                                 {"1.8.9", "\xD5\xFD\xCA\xBD\xB0\xE6"}};  // 正式版 快照版 测试版
    for (int i = 0; i < 4; ++i) {
        int row = list.insert_row();
        list.set_value(row, 1, i % 2 == 0 ? grass : stone);
        list.set_text(row, 2, versions[i][0]);
        list.set_text(row, 4, std::string(versions[i][1]) + "  |  2023-06-12");
        list.set_text(row, 5, "\xA1\xC1");  // ×
    }
    list.select_row(2);
    auto& bar = form.add<kit::ScrollBar>("list_bar", {272, 34, 8, 250}, &lists);
    bar.set_range(0, 120);
    bar.set_position(30);

    auto& others = section(form, "others", "\xC6\xE4\xCB\xFB", {790, 262, 140, 294});  // 其他
    auto& tabs = form.add<kit::TabControl>("tabs", {0, 28, 140, 92}, &others);
    tabs.set_titles({"\xB3\xA3\xB9\xE6", "\xB9\xD8\xD3\xDA"});  // 常规 关于
    auto& page1 = form.add<kit::GroupBox>("tab_page1", {0, 32, 140, 60}, &tabs);
    auto& page_label = form.add<kit::Label>("tab_label", {10, 6, 120, 48}, &page1);
    page_label.set_look({kit::kFontSmall, false, kit::TextAlign::Left, true});
    page_label.set_text("\xB5\xDA\xD2\xBB\xD2\xB3\xA3\xBA\xB3\xA3\xB9\xE6\xC9\xE8\xD6\xC3");  // 第一页：常规设置
    form.add<kit::GroupBox>("tab_page2", {0, 32, 140, 60}, &tabs);
    auto& picture = form.add<kit::PictureBox>("picture", {14, 128, 112, 60}, &others);
    picture.set_image(make_png(112, 60, rgb(70, 120, 200), rgb(200, 90, 140), "wallpaper"));
    auto& spin_box = form.add<kit::PictureBox>("spinner_box", {30, 200, 80, 80}, &others);

    auto& tween_box = form.add<kit::ProgressBar>("tween_progress", {14, 290, 112, 0}, &others);
    (void)tween_box;

    // Real pointer: hover over the third row's action button.
    ASSERT_TRUE(waits::quiet());  // drawn, the edit windows made
    server.focus();
    kt::type_text(form, "edit_focused", L"\x5916\x7F6E\x767B\x5F55");  // 外置登录
    kt::hover(form, "list", 214 + 15, 2 * 60 + 14 + 14);

    // The ripple in mid-frame and a spinner with all its dots out.
    kit::RippleEffect ripple;
    ASSERT_NE(ripple.attach_to_control(launch, rgb(255, 255, 255), 12, 80), 0);
    ripple.start_ripple_at(130, 30);
    for (int i = 0; i < 7; ++i) ripple.tick();
    kit::LoadingSpinner spinner;
    ASSERT_NE(spinner.attach_to_control(spin_box, 26, 90, 3.0, 5, 0, rgb(255, 255, 255)), 0);
    spinner.start_spinning();
    spinner.pause_spinning();
    while (spinner.phase() < 0.75f) spinner.tick();

    form.invalidate_all();
    ASSERT_TRUE(waits::quiet());  // the hover's look, the typed text, the focus drawn
    form.paint_now();
    // Other test programs open windows on the same display at the same
    // time; the capture reads the form itself, so a window over it (here
    // one of ours, white, over the buttons) does not show in it.
    HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"cover", WS_POPUP,
                                 form.place().left + 30, form.place().top + 76, 300, 200, nullptr, nullptr, nullptr,
                                 nullptr);
    if (cover != nullptr) ShowWindow(cover, SW_SHOWNA);
    kt::pump();  // the cover's paint
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    const bool captured = kt::capture_window(form.handle(), px, w, h);
    if (cover != nullptr) DestroyWindow(cover);
    ASSERT_TRUE(captured);
    ASSERT_EQ(w, 960);
    ASSERT_EQ(h, 576);
    std::string out = testenv::binary_folder() + "\\kit-gallery.png";
    EXPECT_TRUE(kt::save_png(px, w, h, out));
    if (const char* dir = std::getenv("TAVRO_SCREENSHOTS")) {
        EXPECT_TRUE(kt::save_png(px, w, h, std::string(dir) + "\\kit-gallery.png"));
    }

    // Known colours on the screen.
    expect_colour(at(px, w, 8, 8), 24, 28, 36, 0, "form background");
    expect_colour(at(px, w, 30 + 8, 76 + 30), 38, 43, 53, 0, "section ground");
    Rgb accent_rgb{static_cast<int>(accent & 255), static_cast<int>((accent >> 8) & 255),
                   static_cast<int>((accent >> 16) & 255)};
    expect_colour(at(px, w, 30 + 14 + 8, 76 + 36 + 6), accent_rgb.r, accent_rgb.g, accent_rgb.b, 1,
                  "heavy button ground");
    const kit::Colour off_ground = kit::theme().disabled_ground;
    expect_colour(at(px, w, 30 + 14 + 3 * 104 + 8, 76 + 36 + 6), off_ground & 255, (off_ground >> 8) & 255, (off_ground >> 16) & 255, 1,
                  "disabled button ground");
    // Hovered and pressed, the ground moves away from the text (the kit's
    // blue carries dark text: lighter), the pressed one further.
    auto luminance = [](const Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
    Rgb hover = at(px, w, 30 + 14 + 104 + 8, 76 + 36 + 6);
    EXPECT_GT(luminance(hover), luminance(accent_rgb) + 8) << "hovered button is lighter";
    Rgb pressed = at(px, w, 30 + 14 + 2 * 104 + 8, 76 + 36 + 6);
    EXPECT_GT(luminance(pressed), luminance(hover) + 8) << "pressed button is lighter still";
    // White ground at alpha 128 over the section: halfway.
    expect_colour(at(px, w, 30 + 224 + 4, 350 + 34 + 3), (255 + 38 + 1) / 2, (255 + 43 + 1) / 2, (255 + 53 + 1) / 2, 2,
                  "alpha-128 label ground");
    // The edit window's field colour comes from the kit.
    kit::Colour field = kit::theme().field;
    expect_colour(at(px, w, 490 + 14 + 12, 76 + 36 + 17), field & 255, (field >> 8) & 255, (field >> 16) & 255, 0,
                  "edit field");
    // The ripple lightens the launch button near its centre.
    Rgb ripple_px = at(px, w, 30 + 14 + 130, 210 + 36 + 30);
    EXPECT_GT(ripple_px.r, accent_rgb.r + 5) << "ripple disc";
    // The selected row is tinted with the accent colour.
    Rgb row = at(px, w, 490 + 10 + 5, 262 + 34 + 60 + 5);
    EXPECT_GT(row.b, 53 + 20) << "selected row";
}

}  // namespace
