/*
 * Builds the home page inside the window's page container: a title and subtitle over the
 * wallpaper, and a news panel with a details button. The panel's frosted look comes from two
 * layers under its text: a picture layer that receives a blurred part of the wallpaper, then a
 * dark veil. build must run before show_news, which dereferences the pointers build sets. build
 * also computes blur_layer_part, the region the caller cuts from the wallpaper copy before handing
 * those bytes to set_blur_layer.
 */
#include "ui/pages/home_page.h"

#include "core/util/files.h"
#include "kit/kit.h"
#include "ui/pages/page_parts.h"
#include "ui/shell.h"

namespace ui {

using kit::rgb;

void HomePage::build(kit::TabControl& pages) {
    // Only an empty open_web_page gets the shell opener, so a recorder set before build stays in
    // place.
    if (!open_web_page) open_web_page = [](const std::string& address) { util::shell_open(address); };
    kit::Form& form = shell_.form();
    auto& home = add_page_frame(form, "分组框_主页", pages);
    page_title(shell_, home, "分组框_主页_标题", "");
    title_ = &add_label(form, "标签_主页_标题", {48, 120, 500, 60}, &home, "Tavro", rgb(255, 255, 255),
                        {40, true, kit::TextAlign::Left, false});
    subtitle_ = &add_label(form, "标签_主页_英文标题", {52, 186, 500, 28}, &home, "我的世界 Java 版启动器",
                           rgb(255, 255, 255), {kit::kFontLarge, false, kit::TextAlign::Left, false});
    news_ = &form.add<kit::GroupBox>("分组框_主页_mcbbs推送", {600, 90, 320, 260}, &home);
    // Under the panel lies the wallpaper's more blurred, lighter copy, the
    // part of it where the panel lies, so that it lines up with the
    // wallpaper around the panel (frosted glass); a dark veil over it keeps
    // the text legible.
    blur_layer_ = &form.add<kit::PictureBox>("图片框_主页_mcbbs推送_模糊层", {0, 0, news_->width(), news_->height()},
                                             news_);
    // The part is in window coordinates: the panel's place in the page, plus the page's place,
    // plus the container's top. For example, a container at top 48 puts the part at 600, 138, 320
    // by 260, since page frames sit at 0, 0.
    blur_layer_part_ = {news_->left() + home.left(), news_->top() + home.top() + pages.top(), news_->width(),
                        news_->height()};
    blur_layer_->set_pointer_transparent(true);
    auto& veil = form.add<kit::GroupBox>("分组框_主页_mcbbs推送_底色", {0, 0, news_->width(), news_->height()}, news_);
    veil.set_ground(rgb(10, 12, 18), 90, 10);
    veil.set_pointer_transparent(true);
    add_label(form, "标签_主页_推送标题", {20, 16, 280, 24}, news_, "资讯", rgb(255, 255, 255), kTitleLook);
    add_label(form, "标签_主页_推送内容", {20, 52, 280, 140}, news_,
              "选择一个版本和帐户，点击“启动游戏”即可开始。\n在“设置”中可以调整 Java、内存和下载源。",
              rgb(215, 220, 228), {kit::kFontSmall, false, kit::TextAlign::Left, true});
    auto& details = form.add<kit::SuperButton>("超级按钮_主页_mcbbs推送_前往详细页", {20, 206, 120, 34}, news_);
    details.set_text("前往详细页");
    details.set_ground(rgb(255, 255, 255), 40, 6);
    // The address is read at click time, so a later change of news_page_address still takes
    // effect.
    details.on(0, [this] { open_web_page(news_page_address); });
}

void HomePage::set_blur_layer(const std::string& bytes) {
    // Before build there is no layer, and the bytes are dropped.
    if (blur_layer_) blur_layer_->set_image(bytes);
}

void HomePage::show_news(bool on) {
    title_->set_visible(on);
    subtitle_->set_visible(on);
    news_->set_visible(on);
}

}  // namespace ui
