#include "ui/launch_bar.h"

#include <cmath>
#include <vector>

#include "imaging/bmp.h"
#include "kit/kit.h"
#include "online/download/download_manager.h"
#include "ui/pages/page_parts.h"
#include "ui/settings.h"
#include "ui/shell.h"

namespace ui {

namespace {

using kit::rgb;

// The download display's hook is a plain routine: it reaches the bar that set it.
LaunchBar* display_bar = nullptr;

void show_display() {
    if (display_bar) display_bar->show_download_display();
}

// The bar with its percent and the speed figure glide toward each report of
// the monitor, eased out, on value tweens of their own: a report during a
// glide redirects it from where the figure stands.
constexpr int kPercentTween = 201;
constexpr int kSpeedTween = 202;
constexpr int32_t kPercentGlideMs = 300;
constexpr int32_t kSpeedGlideMs = 1000;

void glide(int number, int32_t duration, void (*show)(double), double from, double to) {
    kit::ValueTween* tween = kit::value_tween(number);
    if (tween == nullptr || display_bar == nullptr) {
        show(to);
        show_display();
        return;
    }
    tween->start_tween(
        kit::EASE_CUBIC_OUT,
        [number, show](double value) {
            // A window that is gone shows nothing more: the glide stops.
            if (display_bar == nullptr || !display_bar->download_display_open()) {
                if (kit::ValueTween* t = kit::value_tween(number)) t->set_interval(0);
                return;
            }
            show(value);
            show_display();
        },
        {}, 10, duration);
    tween->reset_progress();
    tween->set_from(static_cast<int32_t>(from));
    tween->set_to(static_cast<int32_t>(to));
    // No timer for the glide: the report shows at once rather than never.
    if (tween->interval() == 0) {
        show(to);
        show_display();
    }
}

void glide_percent(double from, double to) {
    glide(kPercentTween, kPercentGlideMs, online::show_download_percent, from, to);
}

void glide_speed(double from, double to) { glide(kSpeedTween, kSpeedGlideMs, online::show_download_speed, from, to); }

void set_monitor_period(int period_ms) {
    if (display_bar) display_bar->set_download_monitor_period(period_ms);
}

// The launcher's mark, drawn in code: a small isometric block, grass on
// top, sampled 4x4 per pixel for smooth edges.
std::string logo_picture(int size) {
    std::vector<uint32_t> px(static_cast<size_t>(size) * size, 0);
    const double c = size / 2.0, w = size * 0.44, h = w * 0.5, v = w * 1.1;
    const double m = (size - (2 * h + v)) / 2;
    auto face = [&](double x, double y) -> uint32_t {
        if (std::abs(x - c) / w + std::abs(y - (m + h)) / h <= 1) return 0xFF7BC94Eu;  // top
        if (x >= c - w && x < c) {
            double top = m + h + (x - (c - w)) * (h / w);
            if (y >= top && y <= top + v) return y < top + v * 0.22 ? 0xFF5FA83Au : 0xFF9A6A3Cu;
        }
        if (x >= c && x <= c + w) {
            double top = m + 2 * h - (x - c) * (h / w);
            if (y >= top && y <= top + v) return y < top + v * 0.22 ? 0xFF4C8C2Eu : 0xFF7A522Cu;
        }
        return 0;
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            unsigned a = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    uint32_t f = face(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                    if (f == 0) continue;
                    ++a;
                    r += (f >> 16) & 255;
                    g += (f >> 8) & 255;
                    b += f & 255;
                }
            if (a == 0) continue;
            px[static_cast<size_t>(y) * size + x] =
                ((a * 255 / 16) << 24) | ((r / a) << 16) | ((g / a) << 8) | (b / a);
        }
    return imaging::bmp32_from_argb(px.data(), static_cast<uint32_t>(size), static_cast<uint32_t>(size));
}

}  // namespace

LaunchBar::~LaunchBar() {
    if (display_bar != this) return;
    display_bar = nullptr;
    online::set_download_display_hooks({});
    for (int number : {kPercentTween, kSpeedTween}) {
        if (kit::ValueTween* t = kit::value_tween(number)) t->set_interval(0);
    }
    set_download_monitor_period(0);
}

void LaunchBar::build(std::function<void()> choose_version, std::function<void()> launch_game) {
    kit::Form& form = shell_.form();
    const WindowSize window = shell_.window_size();
    auto& bar = form.add<kit::GroupBox>("分组框_底层面板", {0, window.height - 100, window.width, 100});
    bar_ = &bar;
    // The panels' copy of the wallpaper shows here only where the panel
    // lies: the box holds that strip of it (picture_parts).
    ground_ = &form.add<kit::PictureBox>("图片框_底层面板背景", {0, 0, window.width, 100}, &bar);
    wallpaper_part_ = {0, window.height - 100, window.width, 100};
    ground_->set_pointer_transparent(true);
    auto& container = form.add<kit::GroupBox>("分组框_底层面板容器", {0, 0, window.width, 100}, &bar);
    container.set_ground(rgb(12, 14, 20), 120);
    container.on(3, [this] { shell_.start_window_drag(); });

    auto& account = form.add<kit::SuperButton>("超级按钮_帐户选项_选择帐户", {20, 10, 220, 80}, &container);
    account.set_ground(rgb(255, 255, 255), 30, 8);
    // Long names ("请先选择帐户" too) fit the chip in a slightly smaller face.
    account_name_ = &add_label(form, "标签_帐户选项_游戏名", {70, 18, 140, 24}, &account, "未选择帐户",
                               rgb(255, 255, 255), {13, true, kit::TextAlign::Left, false});
    account_name_->set_pointer_transparent(true);
    account_name_->set_width(account.width() - account_name_->left() - 6);
    account_hint_ = &add_label(form, "标签_帐户选项_类型", {70, 46, 140, 20}, &account, "点击管理帐户",
                               rgb(200, 205, 215));
    account_hint_->set_pointer_transparent(true);
    auto& head = add_label(form, "图片框_帐户选项_头像", {18, 21, 38, 38}, &account, "");
    head.set_ground(rgb(120, 126, 136), 255, 6);
    head.set_pointer_transparent(true);
    account.on(0, [this] { shell_.switch_page(PAGE_ACCOUNTS); });

    auto& settings = form.add<kit::SuperButton>("按钮_设置", {250, 10, 80, 80}, &container);
    settings.set_ground(rgb(255, 255, 255), 30, 8);
    settings.set_text("设置");
    settings.on(0, [this] { shell_.switch_page(PAGE_SETTINGS); });

    // Between the settings button and the launch bar: the logo, or the
    // download progress while a download runs.
    auto& middle = form.add<kit::TabControl>("选择夹_底部控制栏", {350, 10, 340, 80}, &container);
    middle_ = &middle;
    auto& logo_page = form.add<kit::GroupBox>("分组框_底部控制栏_logo", {0, 0, 340, 80}, &middle);
    logo_page.on(3, [this] { shell_.start_window_drag(); });
    auto& logo = form.add<kit::PictureBox>("图片框_程序_LOGO", {96, 18, 44, 44}, &logo_page);
    logo.set_image(logo_picture(44));
    logo.on(3, [this] { shell_.start_window_drag(); });
    add_label(form, "标签_底部控制栏_名称", {150, 16, 180, 28}, &logo_page, "Tavro", rgb(255, 255, 255), kTitleLook)
        .set_pointer_transparent(true);
    add_label(form, "标签_底部控制栏_说明", {150, 42, 180, 20}, &logo_page, "我的世界启动器", rgb(200, 205, 215))
        .set_pointer_transparent(true);
    form.add<kit::GroupBox>("分组框_底部控制栏_进度内容", {0, 0, 340, 80}, &middle);
    middle.set_page(1);

    auto& choose = form.add<kit::SuperButton>("超级按钮_启动游戏_选择版本", {705, 10, 52, 80}, &container);
    choose_ = &choose;
    choose.set_ground(shift_colour(kit::theme().accent, -70), 255, 8);
    choose.set_text("≡");
    // Bold and a size up: a thin "≡" has no stroke that covers a pixel
    // whole, so it reads fainter than its colour on a light accent.
    choose.set_text_look({18, true, kit::TextAlign::Center, false}, rgb(255, 255, 255));
    choose.on(0, std::move(choose_version));
    auto& launch = form.add<kit::SuperButton>("超级按钮_启动游戏", {759, 10, 181, 80}, &container);
    launch_ = &launch;
    // The button's own ground, so that it lightens or darkens under the
    // pointer and when pressed as every button does; the layer above it
    // holds no colour of its own.
    launch.set_ground(shift_colour(kit::theme().accent, -50), 255, 8);
    add_label(form, "标签_启动按钮_bg", {0, 0, 181, 80}, &launch, "").set_pointer_transparent(true);
    title_ = &add_label(form, "标签_启动游戏_标题", {0, 17, 181, 26}, &launch, launch_title_text, rgb(255, 255, 255),
                        {kit::kFontLarge, true, kit::TextAlign::Center, false});
    title_->set_pointer_transparent(true);
    subtitle_ = &add_label(form, "标签_启动游戏_副标题", {0, 42, 181, 22}, &launch, "", rgb(235, 235, 240), kCentreLook);
    subtitle_->set_pointer_transparent(true);
    apply_accent_colour(kit::theme().accent);
    launch.on(0, std::move(launch_game));
    account.on(5, [](kit::Control&, std::intptr_t point, std::intptr_t) { start_button_ripple(1, point); });
    choose.on(5, [](kit::Control&, std::intptr_t point, std::intptr_t) { start_button_ripple(2, point); });
    launch.on(5, [](kit::Control&, std::intptr_t point, std::intptr_t) { start_button_ripple(3, point); });

    // The download's progress, over the logo while a batch runs.
    progress_ = &form.add<kit::GroupBox>("分组框_底层面板_下载进度", {346, 14, 346, 72}, &container);
    progress_->set_ground(rgb(255, 255, 255), 30, 8);
    progress_title_ = &form.add<kit::Label>("标签_底部控制栏_下载标题", {14, 8, 220, 22}, progress_);
    progress_title_->set_look({kit::kFontSmall, true, kit::TextAlign::Left, false});
    progress_title_->set_colour(rgb(255, 255, 255));
    progress_percent_ = &form.add<kit::Label>("标签_底部控制栏_下载进度", {236, 8, 96, 22}, progress_);
    progress_percent_->set_look({kit::kFontSmall, true, kit::TextAlign::Right, false});
    progress_percent_->set_colour(rgb(255, 255, 255));
    progress_bar_ = &form.add<kit::ProgressBar>("进度条_底部控制栏_下载进度", {14, 36, 318, 8}, progress_);
    progress_bar_->set_maximum(1000);
    progress_speed_ = &form.add<kit::Label>("标签_底部控制栏_下载速度", {14, 48, 318, 20}, progress_);
    progress_speed_->set_look({kit::kFontSmall, false, kit::TextAlign::Left, false});
    progress_speed_->set_colour(rgb(210, 214, 222));
    progress_->set_visible(false);
    take_download_display();

    // The chip's pictures: the head over its placeholder, and the badge.
    account_head_ = &form.add<kit::PictureBox>("图片框_帐户选项_头像图", head.place(), &account);
    account_head_->set_pointer_transparent(true);
    account_badge_ = &form.add<kit::PictureBox>("图片框_帐户选项_验证模式", {70, 46, 64, 24}, &account);
    account_badge_->set_pointer_transparent(true);
}

void LaunchBar::set_launch_button_texts(const std::string& title, const std::string& subtitle) {
    launch_title_text = title;
    launch_subtitle_text = subtitle;
    kit::Form& form = shell_.form();
    if (form.exists()) form.invoke([this] { text_timer_.wake(); });
}

void LaunchBar::show_texts_now() {
    const int32_t title_top = launch_subtitle_text.empty() ? 27 : 17;
    title_->set_text(launch_title_text);
    title_->set_alpha(255);
    title_->set_top(title_top);
    subtitle_->set_text(launch_subtitle_text);
    subtitle_->set_alpha(255);
    subtitle_->set_top(title_top + 25);
}

void LaunchBar::start_text_timer() {
    text_timer_.bind(shell_.form().handle(), 5, [this] { return on_launch_text_timer(); });
    text_timer_.wake();
}

bool LaunchBar::on_launch_text_timer() {
    auto& title = *title_;
    auto& subtitle = *subtitle_;
    launch_texts_.title = {title.text(), title.alpha()};
    launch_texts_.subtitle = {subtitle.text(), subtitle.alpha()};
    launch_texts_.title_top = title.top();
    launch_texts_.subtitle_top = subtitle.top();
    LaunchTexts before = launch_texts_;
    step_launch_texts(launch_texts_, launch_title_text, launch_subtitle_text);
    if (launch_texts_.title.text != before.title.text) title.set_text(launch_texts_.title.text);
    if (launch_texts_.title.alpha != before.title.alpha) title.set_alpha(launch_texts_.title.alpha);
    if (launch_texts_.subtitle.text != before.subtitle.text) subtitle.set_text(launch_texts_.subtitle.text);
    if (launch_texts_.subtitle.alpha != before.subtitle.alpha) subtitle.set_alpha(launch_texts_.subtitle.alpha);
    if (launch_texts_.title_top != before.title_top) title.set_top(launch_texts_.title_top);
    if (launch_texts_.subtitle_top != before.subtitle_top) subtitle.set_top(launch_texts_.subtitle_top);
    return launch_texts_.title.text != before.title.text || launch_texts_.title.alpha != before.title.alpha ||
           launch_texts_.subtitle.text != before.subtitle.text ||
           launch_texts_.subtitle.alpha != before.subtitle.alpha || launch_texts_.title_top != before.title_top ||
           launch_texts_.subtitle_top != before.subtitle_top;
}

void LaunchBar::show_account(const std::string& name, const std::string& badge, bool show_badge,
                             const std::string& head) {
    account_name_->set_text(name);
    account_badge_->set_image(show_badge ? badge : std::string());
    account_badge_->set_visible(show_badge);
    account_hint_->set_visible(!show_badge && name != "加载中...");
    account_head_->set_image(head);
}

void LaunchBar::set_account_name(const std::string& name) { account_name_->set_text(name); }

void LaunchBar::set_wallpaper(const std::string& bytes) { ground_->set_image(bytes); }

void LaunchBar::set_visible(bool visible) { bar_->set_visible(visible); }

void LaunchBar::take_download_display() {
    display_bar = this;
    online::set_download_display_hooks({.glide_percent = glide_percent,
                                        .glide_speed = glide_speed,
                                        .set_monitor_period = set_monitor_period,
                                        .changed = show_display});
}

bool LaunchBar::download_display_open() const { return progress_ != nullptr && shell_.form().exists(); }

void LaunchBar::set_download_monitor_period(int period_ms) {
    // The monitor is a timer of this window (时钟_下载监控), so it ends
    // with the window; a timer id outlives its window and must not be
    // killed as a thread timer of the same number.
    kit::Form& form = shell_.form();
    if (download_monitor_timer_ != 0 && form.exists()) form.kill_timer(download_monitor_timer_);
    download_monitor_timer_ = 0;
    if (period_ms > 0 && form.exists()) {
        download_monitor_timer_ =
            form.set_timer(static_cast<unsigned>(period_ms), [] { online::update_download_monitor(); });
    }
}

void LaunchBar::show_download_display() {
    if (!progress_) return;
    const online::DownloadDisplay& d = online::download_display();
    progress_->set_visible(d.bottom_tab == 2);
    // The progress panel is see-through: the logo's page goes while it shows.
    middle_->set_page(d.bottom_tab == 2 ? 2 : 1);
    progress_title_->set_text(d.title_label);
    progress_percent_->set_text(d.percent_label.empty() ? "0%" : d.percent_label);
    progress_bar_->set_value(d.progress_value);
    progress_speed_->set_text(d.speed_label.empty() ? "0 kb/s" : d.speed_label);
}

void LaunchBar::apply_accent_colour(uint32_t colour) {
    const uint32_t ground = shift_colour(colour, -50);
    launch_->set_ground(ground, 255, 8);
    choose_->set_ground(shift_colour(colour, -70), 255, 8);
    // The two lines lie on the button's ground in each of its looks: the
    // button's own text colour for those looks, the subtitle a little
    // quieter where that still reads on all three.
    const kit::StateColours looks = kit::state_colours(ground, kit::theme().text);
    const kit::Colour quieter = rgb(235, 235, 240);
    const bool quiet_reads = kit::contrast_ratio(quieter, looks.ground) >= kit::kTextContrast &&
                             kit::contrast_ratio(quieter, looks.hovered) >= kit::kTextContrast &&
                             kit::contrast_ratio(quieter, looks.pressed) >= kit::kTextContrast;
    title_->set_colour(looks.text);
    subtitle_->set_colour(quiet_reads ? quieter : looks.text);
}

}  // namespace ui
