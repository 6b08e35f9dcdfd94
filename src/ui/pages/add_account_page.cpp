#include "ui/pages/add_account_page.h"

#include <string>
#include <vector>

#include "core/util/files.h"
#include "kit/kit.h"
#include "online/accounts/account_flow.h"
#include "online/online_globals.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/pages/accounts_page.h"
#include "ui/wallpaper.h"

namespace ui {

const char* buy_game_address = "https://www.minecraft.net/store/minecraft-java-edition";
const char* passport_help_address = "https://www.mcbbs.net/thread-362418-1-1.html";
const char* external_help_address = "https://www.mcbbs.net/thread-832836-1-1.html";

namespace {

using kit::rgb;

kit::Form* page_form = nullptr;

template <class T>
T& C(const char* name) {
    return *page_form->get<T>(name);
}

const char* const kMethodLabels[4] = {"标签_添加帐户_正版验证", "标签_添加帐户_离线验证", "标签_添加帐户_通行证",
                                      "标签_添加帐户_外置验证"};
const char* const kBoxes[9] = {"编辑框_添加帐户_正版登录_帐户名", "编辑框_添加帐户_正版登录_密码",
                               "编辑框_添加帐户_离线登录_游戏ID",  "编辑框_添加帐户_统一_帐户名",
                               "编辑框_添加帐户_统一_密码",        "编辑框_添加帐户_统一_统一ID",
                               "编辑框_添加帐户_外置_帐户名",      "编辑框_添加帐户_外置_密码",
                               "编辑框_添加帐户_外置_验证地址"};

kit::TabControl& sub_tab() { return C<kit::TabControl>("选择夹_添加账户_显示列表"); }
std::string box_text(const char* name) { return C<kit::EditBox>(name).text(); }

// The window side of the add flow.
class PageView : public online::AccountFlowView {
public:
    explicit PageView(int32_t kind) : kind_(kind) {}
    void show_message(const std::string& title, const std::string& content) override {
        // A failed login: the typed texts come back with the kind's boxes.
        sub_tab().set_page(kind_);
        if (kit::LoadingSpinner* s = kit::loading_spinner(3)) s->stop_spinning();
        show_message_box(title, content, "知道了");
    }
    void switch_to_accounts_page() override { switch_page(PAGE_ACCOUNTS); }
    std::vector<online::AccountListRow> account_rows() override { return account_list_rows(); }
    void set_row_name(std::size_t row, const std::string& name) override { set_account_row_name(row, name); }

private:
    int32_t kind_;
};

kit::Label& text_label(const char* name, kit::Place place, kit::Control* parent, const std::string& text,
                       kit::Colour colour, const kit::TextLook& look) {
    auto& l = page_form->add<kit::Label>(name, place, parent);
    l.set_look(look);
    l.set_colour(colour);
    l.set_text(text);
    return l;
}

const kit::TextLook kHeadLook{kit::kFontSmall, false, kit::TextAlign::Left, false};
const kit::TextLook kBigLook{20, true, kit::TextAlign::Left, false};
const kit::TextLook kHintLook{kit::kFontSmall, false, kit::TextAlign::Left, false};

// "填写您的" over the method's title, as every method's sub-page starts.
void sub_heading(const std::string& prefix, kit::GroupBox& page, const std::string& title) {
    text_label((prefix + "_填写").c_str(), {24, 10, 300, 20}, &page, "填写您的", rgb(200, 205, 215), kHeadLook);
    text_label((prefix + "_标题").c_str(), {24, 30, 400, 34}, &page, title, rgb(255, 255, 255), kBigLook);
}

// A box with its caption before it (the caption is also the empty box's hint).
void input(const char* name, int top, kit::GroupBox& page, const char* hint, bool masked) {
    text_label((std::string(name) + "_提示").c_str(), {24, top + 6, 110, 22}, &page, hint, rgb(215, 220, 228),
               kHintLook);
    auto& e = page_form->add<kit::EditBox>(name, {136, top, 400, 32}, &page);
    e.set_placeholder(hint);
    e.set_masked(masked);
    e.set_font_size(12);
}

kit::Label& link(const char* name, kit::Place place, kit::GroupBox& page, const char* text) {
    auto& l = text_label(name, place, &page, text, rgb(120, 190, 255), kHintLook);
    l.on(2, [] { page_form->set_pointer(kit::POINTER_HAND); });
    l.on(3, [] { page_form->set_pointer(kit::POINTER_DEFAULT); });
    return l;
}

}  // namespace

void build_add_account_page(kit::Form& form) {
    page_form = &form;
    auto& page = C<kit::GroupBox>("分组框_帐户管理_添加帐户");
    if (auto* title = form.get<kit::Label>("分组框_帐户管理_添加帐户_标题")) title->set_text("添加新帐户");

    const char* captions[4] = {"正版登录", "离线登录", "通行证", "外置登录"};
    int label_top = 90;
    for (int i = 0; i < 4; ++i) {
        kit::Label* l = form.get<kit::Label>(kMethodLabels[i]);
        if (!l) continue;
        l->set_text(captions[i]);
        if (i == 0) label_top = l->top();
        const int32_t tab = i + 1;
        const char* name = kMethodLabels[i];
        l->on(4, [name, tab] { select_add_account_method(name, tab, true, false, false); });
    }
    auto& focus = form.add<kit::GroupBox>("分组框_添加帐户_焦点", {46, label_top, 4, 36}, &page);
    focus.set_ground(kit::theme().accent, 255, 2);

    const kit::Place tab_place{280, 64, 640, 290};
    auto& tabs = form.add<kit::TabControl>("选择夹_添加账户_显示列表", tab_place, &page);
    auto sub_page = [&](const char* name) -> kit::GroupBox& {
        auto& g = form.add<kit::GroupBox>(name, {0, 0, tab_place.width, tab_place.height}, &tabs);
        g.set_ground(rgb(12, 14, 20), 110, 10);
        return g;
    };

    auto& official = sub_page("分组框_添加账户_显示列表_正版验证");
    sub_heading("标签_添加帐户_正版登录", official, "正版登录信息");
    input(kBoxes[0], 80, official, "Mojang账户", false);
    input(kBoxes[1], 124, official, "密码", true);
    text_label("标签_添加帐户_正版登录_其他提示", {24, 182, 170, 22}, &official, "没有Minecraft正版帐户？",
               rgb(200, 205, 215), kHintLook);
    link("标签_添加帐户_正版登录_其他提示_购买正版", {196, 182, 80, 22}, official, "立即购买")
        .on(4, [] { util::shell_open(buy_game_address); });
    text_label("标签_添加帐户_正版登录_其他提示_或使用", {24, 208, 60, 22}, &official, "或使用", rgb(200, 205, 215),
               kHintLook);
    link("标签_添加帐户_正版登录_其他提示_离线登录", {76, 208, 80, 22}, official, "离线登录").on(4, [] {
        select_add_account_method("标签_添加帐户_离线验证", ADD_TAB_OFFLINE, true, false, false);
    });

    auto& offline = sub_page("分组框_添加账户_显示列表_离线登录");
    sub_heading("标签_添加帐户_离线登录", offline, "离线模式游戏ID");
    input(kBoxes[2], 80, offline, "游戏名字", false);

    auto& passport = sub_page("分组框_添加账户_显示列表_统一通行证");
    sub_heading("标签_添加帐户_统一", passport, "统一通行证信息");
    input(kBoxes[3], 80, passport, "帐户名", false);
    input(kBoxes[4], 124, passport, "密码", true);
    input(kBoxes[5], 168, passport, "统一通行证ID", false);
    link("标签_添加帐户_统一_其他提示_统一介绍", {24, 220, 260, 22}, passport, "什么是Minecraft统一通行证？")
        .on(4, [] { util::shell_open(passport_help_address); });

    auto& external = sub_page("分组框_添加账户_显示列表_外置登录");
    sub_heading("标签_添加帐户_外置", external, "外置登录信息");
    input(kBoxes[8], 80, external, "外置验证地址", false);
    input(kBoxes[6], 124, external, "帐户名", false);
    input(kBoxes[7], 168, external, "密码", true);
    link("标签_添加帐户_外置登录_其他提示_外置介绍", {24, 220, 200, 22}, external, "什么是外置登录？")
        .on(4, [] { util::shell_open(external_help_address); });

    auto& verifying = sub_page("分组框_添加账户_显示列表_验证中");
    auto& spin = form.add<kit::PictureBox>("图片框_添加账户_加载中", {(tab_place.width - 80) / 2, 70, 80, 80}, &verifying);
    spin.set_pointer_transparent(true);
    if (kit::LoadingSpinner* s = kit::loading_spinner(3)) s->attach_to_control(spin, 26, 90, 3.0, 5, 0, rgb(255, 255, 255));
    text_label("标签_添加账户_验证中", {0, 170, tab_place.width, 28}, &verifying, "正在验证您的账户...",
               rgb(235, 238, 245), {kit::kFontLarge, false, kit::TextAlign::Center, false});

    // The cover shows the page's own wallpaper over the sub-page while the
    // method changes; it lies in a frame of the sub-page's size.
    auto& frame = form.add<kit::GroupBox>("分组框_帐户添加_转场遮罩框", tab_place, &page);
    frame.set_pointer_transparent(true);
    frame.set_visible(false);
    const int page_top = C<kit::TabControl>("选择夹_组件容器").top() + page.top();
    auto& cover = form.add<kit::PictureBox>("图片框_帐户添加_背景壁纸_转场遮罩",
                                            {-tab_place.left - page.left(), -tab_place.top - page_top, kWindowWidth,
                                             kWindowHeight},
                                            &frame);
    cover.set_pointer_transparent(true);

    auto& verify = form.add<kit::SuperButton>("超级按钮_添加账户_验证", {720, 366, 200, 50}, &page);
    verify.set_text("登录");
    verify.set_ground(kit::theme().accent, 255, 8);
    verify.set_text_look({kit::kFontLarge, true, kit::TextAlign::Center, false}, rgb(255, 255, 255));
    verify.on(0, [] { handle_verify_click(); });
    verify.on(2, [] { page_form->set_pointer(kit::POINTER_HAND); });
    verify.on(3, [] { page_form->set_pointer(kit::POINTER_DEFAULT); });

    add_account_page_reset = [] { reset_add_account_method(); };
    reset_add_account_page();
}

void select_add_account_method(const char* label, int32_t page, bool switch_tab, bool instant_a, bool instant_b) {
    if (!page_form || sub_tab().page() == ADD_TAB_VERIFYING) return;
    for (const char* name : kMethodLabels) C<kit::Label>(name).set_selected(false);
    auto& chosen = C<kit::Label>(label);
    chosen.set_selected(true);
    auto& focus = C<kit::GroupBox>("分组框_添加帐户_焦点");
    kit::ValueTween* slide = kit::value_tween(2);
    kit::ValueTween* fade = kit::value_tween(20);
    if (!(instant_a && instant_b) && slide && fade) {
        auto& frame = C<kit::GroupBox>("分组框_帐户添加_转场遮罩框");
        auto& cover = C<kit::PictureBox>("图片框_帐户添加_背景壁纸_转场遮罩");
        finish_wallpaper_copies();
        cover.set_image(add_account_wallpaper);
        cover.set_alpha(255);
        frame.set_visible(true);
        slide->reset_progress();
        slide->start_tween(kit::EASE_QUINT_OUT,
                           [](double v) { C<kit::GroupBox>("分组框_添加帐户_焦点").set_top(static_cast<int>(v)); }, {},
                           10, 200);
        slide->set_from(focus.top());
        slide->set_to(chosen.top());
        fade->reset_progress();
        fade->start_tween(
            kit::EASE_CUBIC_OUT,
            [](double v) { C<kit::PictureBox>("图片框_帐户添加_背景壁纸_转场遮罩").set_alpha(static_cast<int>(v)); },
            [] { C<kit::GroupBox>("分组框_帐户添加_转场遮罩框").set_visible(false); }, 10, 300);
        fade->set_from(255);
        fade->set_to(0);
    } else {
        focus.set_top(chosen.top());
    }
    if (switch_tab) sub_tab().set_page(page);
}

void handle_verify_click() {
    if (!page_form) return;
    const int32_t page = sub_tab().page();
    if (page == ADD_TAB_VERIFYING) return;
    bool complete = false;
    switch (page) {
        case ADD_TAB_OFFICIAL: complete = box_text(kBoxes[0]) != "" && box_text(kBoxes[1]) != ""; break;
        case ADD_TAB_OFFLINE: complete = box_text(kBoxes[2]) != ""; break;
        case ADD_TAB_PASSPORT:
            complete = box_text(kBoxes[3]) != "" && box_text(kBoxes[4]) != "" && box_text(kBoxes[5]) != "";
            break;
        case ADD_TAB_EXTERNAL:
            complete = box_text(kBoxes[6]) != "" && box_text(kBoxes[7]) != "" && box_text(kBoxes[8]) != "";
            break;
        default: return;
    }
    if (!complete) {
        show_message_box("登录出现错误", "请填写完整的信息。", "知道了");
        return;
    }
    add_account_from_page();
}

void add_account_from_page() {
    const int32_t kind = sub_tab().page();
    online::AddAccountInput in;
    in.type = kind;
    switch (kind) {
        case ADD_TAB_OFFICIAL:
            in.user_name = box_text(kBoxes[0]);
            in.password = box_text(kBoxes[1]);
            break;
        case ADD_TAB_OFFLINE: in.game_name = box_text(kBoxes[2]); break;
        case ADD_TAB_PASSPORT:
            in.user_name = box_text(kBoxes[3]);
            in.password = box_text(kBoxes[4]);
            in.server_id = box_text(kBoxes[5]);
            break;
        case ADD_TAB_EXTERNAL:
            in.user_name = box_text(kBoxes[6]);
            in.password = box_text(kBoxes[7]);
            in.server_address = box_text(kBoxes[8]);
            break;
        default: return;
    }
    sub_tab().set_page(ADD_TAB_VERIFYING);
    if (kit::LoadingSpinner* s = kit::loading_spinner(3)) s->start_spinning();
    PageView view(kind);
    if (online::add_accounts(view, *online::accounts, in)) {
        fill_account_list(*online::accounts);
        auto& list = C<kit::IconList>("图标列表框_帐户管理_列表框");
        scroll_account_list(-(list.height() - C<kit::Control>("分组框_帐户管理_管理").height()));
    }
    if (kit::LoadingSpinner* s = kit::loading_spinner(3)) s->stop_spinning();
}

void reset_add_account_method() {
    if (!page_form) return;
    select_add_account_method(kMethodLabels[0], ADD_TAB_OFFICIAL, true, true, true);
}

}  // namespace ui
