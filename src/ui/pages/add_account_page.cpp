/*
 * Builds the add-account page and runs its login. build lays out four method labels with a sliding
 * focus bar, and a tab control whose sub-pages hold each method's edit boxes plus a verifying
 * sub-page. Under the sub-pages lies a copy of the wallpaper, and over them a cover used while the
 * method changes. Choosing a method goes through select_add_account_method, which is refused while
 * the verifying sub-page shows. The verify button and Enter in any box call handle_verify_click,
 * which checks the boxes and hands them to add_account_from_page. That shows the verifying
 * sub-page, runs online::add_accounts with a PageView for messages and, on success, refills the
 * accounts page's list and scrolls it to the end.
 */
#include "ui/pages/add_account_page.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/util/files.h"
#include "kit/kit.h"
#include "online/accounts/account_flow.h"
#include "online/online_globals.h"
#include "platform/out_of_memory.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/page_parts.h"
#include "ui/shell.h"
#include "ui/wallpaper.h"

namespace ui {

const char* const buy_game_address = "https://www.minecraft.net/store/minecraft-java-edition";
const char* const passport_help_address = "https://www.mcbbs.net/thread-362418-1-1.html";
const char* const external_help_address = "https://www.mcbbs.net/thread-832836-1-1.html";

namespace {

using kit::rgb;

// Indexed by method: entry i is the label of tab i + 1, in the order of AddAccountTab.
const char* const kMethodNames[4] = {"标签_添加帐户_正版验证", "标签_添加帐户_离线验证", "标签_添加帐户_通行证",
                                     "标签_添加帐户_外置验证"};
const char* const kMethodTexts[4] = {"正版登录", "离线登录", "通行证", "外置登录"};
// Control names of the nine boxes, indexed by Box: boxes_[b] is built from kBoxNames[b], so this
// order must match the enum below.
const char* const kBoxNames[9] = {"编辑框_添加帐户_正版登录_帐户名", "编辑框_添加帐户_正版登录_密码",
                                  "编辑框_添加帐户_离线登录_游戏ID",  "编辑框_添加帐户_统一_帐户名",
                                  "编辑框_添加帐户_统一_密码",        "编辑框_添加帐户_统一_统一ID",
                                  "编辑框_添加帐户_外置_帐户名",      "编辑框_添加帐户_外置_密码",
                                  "编辑框_添加帐户_外置_验证地址"};
// Indexes boxes_ and kBoxNames; this is the order of both arrays, not the order on screen (the
// external sub-page shows its server box first).
enum Box {
    OFFICIAL_NAME,
    OFFICIAL_PASSWORD,
    OFFLINE_NAME,
    PASSPORT_NAME,
    PASSPORT_PASSWORD,
    PASSPORT_ID,
    EXTERNAL_NAME,
    EXTERNAL_PASSWORD,
    EXTERNAL_SERVER,
};

const kit::TextLook kHeadLook{kit::kFontSmall, false, kit::TextAlign::Left, false};
const kit::TextLook kBigLook{20, true, kit::TextAlign::Left, false};
const kit::TextLook kHintLook{kit::kFontSmall, false, kit::TextAlign::Left, false};

// The window side of the add flow.
class PageView : public online::AccountFlowView {
public:
    // kind is the sub-page the flow returns to when it reports a failure. The view lives on
    // add_account_from_page's stack only for the add_accounts call.
    PageView(Shell& shell, AccountsPage& accounts, kit::TabControl& sub_pages, int32_t kind)
        : shell_(shell), accounts_(accounts), sub_pages_(sub_pages), kind_(kind) {}
    void show_message(const std::string& title, const std::string& content) override {
        // A failed login: the typed texts come back with the kind's boxes.
        sub_pages_.set_page(kind_);
        // Spinner 3 is the one add_account_from_page starts when it shows the verifying sub-page.
        if (kit::LoadingSpinner* s = kit::loading_spinner(3)) s->stop_spinning();
        shell_.message_box(title, content, "知道了");
    }
    void switch_to_accounts_page() override { shell_.switch_page(PAGE_ACCOUNTS); }
    std::vector<online::AccountListRow> account_rows() override { return accounts_.rows(); }
    // true: when the renamed row is the selected one, the launch bar's chip is renamed as well.
    void set_row_name(std::size_t row, const std::string& name) override { accounts_.set_row_name(row, name, true); }

private:
    Shell& shell_;
    AccountsPage& accounts_;
    kit::TabControl& sub_pages_;
    int32_t kind_;
};

// "填写您的" over the method's title, as every method's sub-page starts.
void sub_heading(kit::Form& form, const std::string& prefix, kit::GroupBox& page, const std::string& title) {
    // Both labels are named from prefix, so each sub-page's heading gets its own control names.
    add_label(form, (prefix + "_填写").c_str(), {24, 10, 300, 20}, &page, "填写您的", rgb(200, 205, 215), kHeadLook);
    add_label(form, (prefix + "_标题").c_str(), {24, 30, 400, 34}, &page, title, rgb(255, 255, 255), kBigLook);
}

// A box with its caption before it (the caption is also the empty box's hint).
kit::EditBox& input(kit::Form& form, const char* name, int top, kit::GroupBox& page, const char* hint, bool masked) {
    // The caption sits 6 px below the box's top, in the 110 px left of the box, which starts at
    // 136.
    add_label(form, (std::string(name) + "_提示").c_str(), {24, top + 6, 110, 22}, &page, hint, rgb(215, 220, 228),
              kHintLook);
    auto& e = form.add<kit::EditBox>(name, {136, top, 400, 32}, &page);
    e.set_placeholder(hint);
    e.set_masked(masked);
    e.set_font_size(12);
    return e;
}

// A clickable blue label; the caller attaches its click (event 4). Events 2 and 3 turn the pointer
// to a hand and back. The lambdas hold shell by reference, so the shell must outlive the label.
kit::Label& link(Shell& shell, const char* name, kit::Place place, kit::GroupBox& page, const char* text) {
    auto& l = add_label(shell.form(), name, place, &page, text, rgb(120, 190, 255), kHintLook);
    l.set_pointer_looks(true, true);
    l.on(2, [&shell] { shell.form().set_pointer(kit::POINTER_HAND); });
    l.on(3, [&shell] { shell.form().set_pointer(kit::POINTER_DEFAULT); });
    return l;
}

}  // namespace

void AddAccountPage::build(kit::TabControl& pages) {
    kit::Form& form = shell_.form();
    auto& page = add_page_frame(form, "分组框_帐户管理_添加帐户", pages);
    page_title(shell_, page, "分组框_帐户管理_添加帐户_标题", "添加新帐户");
    auto& back = form.add<kit::Button>("按钮_帐户管理_返回帐户管理", {820, 8, 110, 32}, &page);
    back.set_text("返回");
    back.set_style(kit::ButtonStyle::Light);
    back.on(0, [this] {
        // Not while a login is being checked: its result comes back to this page.
        if (verifying()) return;
        shell_.switch_page(PAGE_ACCOUNTS);
    });
    // The methods not chosen are dimmed (alpha 155): a dark ground under
    // them keeps them readable over a light wallpaper.
    form.add<kit::GroupBox>("分组框_添加帐户_方式列表", {36, 78, 224, 232}, &page)
        .set_ground(rgb(12, 14, 20), 150, 10);
    // Labels stand 56 px apart from 90 (90, 146, 202, 258). Label i selects tab i + 1, its
    // AddAccountTab value.
    for (int i = 0; i < 4; ++i) {
        auto& l = add_label(form, kMethodNames[i], {60, 90 + i * 56, 160, 36}, &page, kMethodTexts[i],
                            rgb(255, 255, 255), {kit::kFontLarge, false, kit::TextAlign::Left, false});
        l.set_alpha(155);
        fade_on_hover(l);
        const int32_t tab = i + 1;
        // Both instant flags false: a click glides the focus bar under the fading cover.
        l.on(4, [this, tab] { select_add_account_method(tab, true, false, false); });
        methods_[i] = &l;
    }
    // The focus bar starts beside the first method; select_add_account_method later moves only its
    // top.
    focus_ = &form.add<kit::GroupBox>("分组框_添加帐户_焦点", {46, methods_[0]->top(), 4, 36}, &page);
    focus_->set_ground(kit::theme().accent, 255, 2);

    const kit::Place tab_place{280, 64, 640, 290};
    // page_top is the page's top in the window (the tab control's top plus the page's). With it,
    // the picture below is shifted by the sub-pages' whole offset.
    const int page_top = pages.top() + page.top();
    const WindowSize window = shell_.window_size();
    // Under the sub-pages, the pages' copy of the wallpaper, lined up with
    // the wallpaper around them.
    auto& ground = form.add<kit::GroupBox>("分组框_添加账户_显示列表", tab_place, &page);
    ground.set_pointer_transparent(true);
    // Placed at minus the sub-pages' offset in the window and as large as the window, so each
    // wallpaper pixel lands where the window's wallpaper shows it. For example, with the page at
    // left 0 and page_top 60, the picture starts at (-280, -124).
    background_ = &form.add<kit::PictureBox>(
        "图片框_帐户添加_背景壁纸",
        {-tab_place.left - page.left(), -tab_place.top - page_top, window.width, window.height}, &ground);
    background_->set_pointer_transparent(true);
    auto& tabs = form.add<kit::TabControl>("选择夹_添加账户_显示列表", tab_place, &page);
    sub_pages_ = &tabs;
    // Each sub-page fills the tab control. They are added in AddAccountTab order (official,
    // offline, passport, external, verifying), so the tab numbers meet the enum.
    auto sub_page = [&](const char* name) -> kit::GroupBox& {
        auto& g = form.add<kit::GroupBox>(name, {0, 0, tab_place.width, tab_place.height}, &tabs);
        g.set_ground(rgb(12, 14, 20), 110, 10);
        return g;
    };

    auto& official = sub_page("分组框_添加账户_显示列表_正版验证");
    sub_heading(form, "标签_添加帐户_正版登录", official, "正版登录信息");
    boxes_[OFFICIAL_NAME] = &input(form, kBoxNames[OFFICIAL_NAME], 80, official, "Mojang账户", false);
    boxes_[OFFICIAL_PASSWORD] = &input(form, kBoxNames[OFFICIAL_PASSWORD], 124, official, "密码", true);
    // Each hint as wide as its text in the face the system has, its link
    // right after it: a fixed width cut "没有Minecraft正版帐户？" short.
    // (At least the widths these hints had, should the measure give nothing.)
    auto fitted_width = [](const char* text, int at_least) {
        // Example: a measured width of 150 gives max(154, 172) = 172, and a measure of 0 also
        // gives the fallback 172.
        return std::max(static_cast<int>(kit::text_width(text, kHintLook)) + 4, at_least);
    };
    const int no_account = fitted_width("没有Minecraft正版帐户？", 172);
    add_label(form, "标签_添加帐户_正版登录_其他提示", {24, 182, no_account, 22}, &official, "没有Minecraft正版帐户？",
              rgb(200, 205, 215), kHintLook);
    // The link starts where the measured hint ends, at 24 + no_account.
    link(shell_, "标签_添加帐户_正版登录_其他提示_购买正版", {24 + no_account, 182, 80, 22}, official, "立即购买")
        .on(4, [] { util::shell_open(buy_game_address); });
    const int or_use = fitted_width("或使用", 52);
    add_label(form, "标签_添加帐户_正版登录_其他提示_或使用", {24, 208, or_use, 22}, &official, "或使用",
              rgb(200, 205, 215), kHintLook);
    link(shell_, "标签_添加帐户_正版登录_其他提示_离线登录", {24 + or_use, 208, 80, 22}, official, "离线登录")
        .on(4, [this] { select_add_account_method(ADD_TAB_OFFLINE, true, false, false); });

    auto& offline = sub_page("分组框_添加账户_显示列表_离线登录");
    sub_heading(form, "标签_添加帐户_离线登录", offline, "离线模式游戏ID");
    boxes_[OFFLINE_NAME] = &input(form, kBoxNames[OFFLINE_NAME], 80, offline, "游戏名字", false);

    auto& passport = sub_page("分组框_添加账户_显示列表_统一通行证");
    sub_heading(form, "标签_添加帐户_统一", passport, "统一通行证信息");
    boxes_[PASSPORT_NAME] = &input(form, kBoxNames[PASSPORT_NAME], 80, passport, "帐户名", false);
    boxes_[PASSPORT_PASSWORD] = &input(form, kBoxNames[PASSPORT_PASSWORD], 124, passport, "密码", true);
    boxes_[PASSPORT_ID] = &input(form, kBoxNames[PASSPORT_ID], 168, passport, "统一通行证ID", false);
    link(shell_, "标签_添加帐户_统一_其他提示_统一介绍", {24, 220, 260, 22}, passport, "什么是Minecraft统一通行证？")
        .on(4, [] { util::shell_open(passport_help_address); });

    auto& external = sub_page("分组框_添加账户_显示列表_外置登录");
    sub_heading(form, "标签_添加帐户_外置", external, "外置登录信息");
    // The server box comes first on screen (top 80) though it is last in Box; the focus order
    // below follows the screen.
    boxes_[EXTERNAL_SERVER] = &input(form, kBoxNames[EXTERNAL_SERVER], 80, external, "外置验证地址", false);
    boxes_[EXTERNAL_NAME] = &input(form, kBoxNames[EXTERNAL_NAME], 124, external, "帐户名", false);
    boxes_[EXTERNAL_PASSWORD] = &input(form, kBoxNames[EXTERNAL_PASSWORD], 168, external, "密码", true);
    link(shell_, "标签_添加帐户_外置登录_其他提示_外置介绍", {24, 220, 200, 22}, external, "什么是外置登录？")
        .on(4, [] { util::shell_open(external_help_address); });

    auto& verifying = sub_page("分组框_添加账户_显示列表_验证中");
    // Centred in the sub-page: (640 - 80) / 2 = 280.
    auto& spin = form.add<kit::PictureBox>("图片框_添加账户_加载中", {(tab_place.width - 80) / 2, 70, 80, 80}, &verifying);
    spin.set_pointer_transparent(true);
    add_label(form, "标签_添加账户_验证中", {0, 170, tab_place.width, 28}, &verifying, "正在验证您的账户...",
              rgb(235, 238, 245), {kit::kFontLarge, false, kit::TextAlign::Center, false});

    // The cover shows the page's own wallpaper over the sub-page while the
    // method changes; it lies in a frame of the sub-page's size.
    cover_frame_ = &form.add<kit::GroupBox>("分组框_帐户添加_转场遮罩框", tab_place, &page);
    cover_frame_->set_pointer_transparent(true);
    cover_frame_->set_visible(false);
    // The same offset as the background, so the cover lines up with the wallpaper around it.
    cover_ = &form.add<kit::PictureBox>("图片框_帐户添加_背景壁纸_转场遮罩",
                                        {-tab_place.left - page.left(), -tab_place.top - page_top, window.width,
                                         window.height},
                                        cover_frame_);
    cover_->set_pointer_transparent(true);

    auto& verify = form.add<kit::SuperButton>("超级按钮_添加账户_验证", {720, 366, 200, 50}, &page);
    verify.set_text("登录");
    verify.set_ground(kit::theme().accent, 255, 8);
    verify.set_text_look({kit::kFontLarge, true, kit::TextAlign::Center, false}, rgb(255, 255, 255));
    // Event 0 is the click; events 2 and 3 switch the pointer, as on the links.
    verify.on(0, [this] { handle_verify_click(); });
    verify.on(2, [this] { shell_.form().set_pointer(kit::POINTER_HAND); });
    verify.on(3, [this] { shell_.form().set_pointer(kit::POINTER_DEFAULT); });
    verify_ = &verify;

    // Each method's boxes in the order the player reads them; Enter in any
    // of them presses 登录.
    const std::vector<std::vector<Box>> orders = {{OFFICIAL_NAME, OFFICIAL_PASSWORD},
                                                  {OFFLINE_NAME},
                                                  {PASSPORT_NAME, PASSPORT_PASSWORD, PASSPORT_ID},
                                                  {EXTERNAL_SERVER, EXTERNAL_NAME, EXTERNAL_PASSWORD}};
    // Each method's boxes form one focus chain, with handle_verify_click as its Enter action.
    for (const std::vector<Box>& order : orders) {
        std::vector<kit::EditBox*> boxes;
        for (Box b : order) boxes.push_back(boxes_[b]);
        form.add_focus_order(std::move(boxes), [this] { handle_verify_click(); });
    }

    // Ends with a fresh page: empty boxes, and the official method placed at once with no glide.
    reset_add_account_page();
}

// The null checks let this run before build, when there is nothing to colour yet.
void AddAccountPage::apply_accent_colour(uint32_t colour) {
    if (verify_) verify_->set_ground(colour, 255, 8);
    if (focus_) focus_->set_ground(colour, 255, 2);
}

void AddAccountPage::set_background(const std::string& bytes) {
    if (background_) background_->set_image(bytes);
}

// False before build, while sub_pages_ is still null.
bool AddAccountPage::verifying() const { return sub_pages_ && sub_pages_->page() == ADD_TAB_VERIFYING; }

void AddAccountPage::reset_add_account_page() {
    if (!sub_pages_) return;
    for (kit::EditBox* box : boxes_) box->set_text("");
    // Page 1 is ADD_TAB_OFFICIAL; the select call below sets it again.
    sub_pages_->set_page(1);
    // The first method is the chosen one again.
    for (int i = 0; i < 4; ++i) methods_[i]->set_selected(i == 0);
    // Both instant flags true: the focus bar jumps and no cover is shown.
    select_add_account_method(ADD_TAB_OFFICIAL, true, true, true);
}

void AddAccountPage::select_add_account_method(int32_t tab, bool switch_tab, bool instant_a, bool instant_b) {
    // Refused before build, during verification, and for tabs outside 1 to 4, so ADD_TAB_VERIFYING
    // can never be chosen here.
    if (!sub_pages_ || verifying() || tab < ADD_TAB_OFFICIAL || tab > ADD_TAB_EXTERNAL) return;
    for (kit::Label* label : methods_) label->set_selected(false);
    // Tab numbers start at 1: tab 3 picks methods_[2], whose top is 202.
    auto& chosen = *methods_[tab - 1];
    chosen.set_selected(true);
    // When either tween is unavailable, the else branch places the bar at once.
    kit::ValueTween* slide = kit::value_tween(2);
    kit::ValueTween* fade = kit::value_tween(20);
    if (!(instant_a && instant_b) && slide && fade) {
        finish_wallpaper_copies();
        cover_->set_image(add_account_wallpaper);
        cover_->set_alpha(255);
        cover_frame_->set_visible(true);
        // The tween callbacks capture copies of the pointers, not this.
        kit::GroupBox* focus = focus_;
        kit::PictureBox* cover = cover_;
        kit::GroupBox* frame = cover_frame_;
        slide->reset_progress();
        // The slide runs from the bar's current top to the chosen label's; e.g. from 90 to 202
        // when going from official to passport.
        slide->start_tween(kit::EASE_QUINT_OUT, [focus](double v) { focus->set_top(static_cast<int>(v)); }, {}, 10,
                           200);
        slide->set_from(focus_->top());
        slide->set_to(chosen.top());
        fade->reset_progress();
        // The cover starts opaque over the sub-page and fades from 255 to 0. Its end callback
        // hides the frame, so the cover stops showing.
        fade->start_tween(
            kit::EASE_CUBIC_OUT, [cover](double v) { cover->set_alpha(static_cast<int>(v)); },
            [frame] { frame->set_visible(false); }, 10, 300);
        fade->set_from(255);
        fade->set_to(0);
    } else {
        // With no animation the cover frame is left hidden.
        focus_->set_top(chosen.top());
    }
    // Without switch_tab only the label and the bar change; the shown sub-page stays.
    if (switch_tab) sub_pages_->set_page(tab);
}

void AddAccountPage::handle_verify_click() {
    if (!sub_pages_) return;
    const int32_t page = sub_pages_->page();
    // A second press while a login is being checked does nothing.
    if (page == ADD_TAB_VERIFYING) return;
    // A box counts as filled when its text is not empty; spaces alone count as filled.
    auto filled = [this](Box box) { return boxes_[box]->text() != ""; };
    bool complete = false;
    switch (page) {
        case ADD_TAB_OFFICIAL: complete = filled(OFFICIAL_NAME) && filled(OFFICIAL_PASSWORD); break;
        case ADD_TAB_OFFLINE: complete = filled(OFFLINE_NAME); break;
        case ADD_TAB_PASSPORT: complete = filled(PASSPORT_NAME) && filled(PASSPORT_PASSWORD) && filled(PASSPORT_ID); break;
        case ADD_TAB_EXTERNAL:
            complete = filled(EXTERNAL_NAME) && filled(EXTERNAL_PASSWORD) && filled(EXTERNAL_SERVER);
            break;
        // Any other page, including one from before build, does nothing.
        default: return;
    }
    if (!complete) {
        // Nothing is sent, and the page stays on the method so the player can finish the boxes.
        shell_.message_box("登录出现错误", "请填写完整的信息。", "知道了");
        return;
    }
    add_account_from_page();
}

void AddAccountPage::add_account_from_page() {
    // The shown sub-page gives the kind. It is used as the account type below, so tab numbers
    // double as the add flow's types.
    const int32_t kind = sub_pages_->page();
    auto text = [this](Box box) { return boxes_[box]->text(); };
    online::AddAccountInput in;
    in.type = kind;
    switch (kind) {
        case ADD_TAB_OFFICIAL:
            in.user_name = text(OFFICIAL_NAME);
            in.password = text(OFFICIAL_PASSWORD);
            break;
        case ADD_TAB_OFFLINE: in.game_name = text(OFFLINE_NAME); break;
        case ADD_TAB_PASSPORT:
            in.user_name = text(PASSPORT_NAME);
            in.password = text(PASSPORT_PASSWORD);
            in.server_id = text(PASSPORT_ID);
            break;
        case ADD_TAB_EXTERNAL:
            in.user_name = text(EXTERNAL_NAME);
            in.password = text(EXTERNAL_PASSWORD);
            in.server_address = text(EXTERNAL_SERVER);
            break;
        default: return;
    }
    // The verifying sub-page makes verifying() true. That blocks the back button, method changes
    // and a second verify until the page changes again.
    sub_pages_->set_page(ADD_TAB_VERIFYING);
    if (kit::LoadingSpinner* s = kit::loading_spinner(3)) s->start_spinning();
    PageView view(shell_, accounts_, *sub_pages_, kind);
    bool added = false;
    // runs_within_memory returns false when memory ran out; added is set only if add_accounts
    // returned.
    const bool within = platform::runs_within_memory([&] { added = online::add_accounts(view, *online::accounts, in); });
    if (within && added) {
        // Only a finished, successful add refills the list from the shared records and scrolls so
        // the new last rows show.
        accounts_.fill_account_list(*online::accounts);
        accounts_.scroll_to_end();
    }
    // The spinner stops in every case, success, failure or out of memory.
    if (kit::LoadingSpinner* s = kit::loading_spinner(3)) s->stop_spinning();
    if (!within) {
        // Out of memory on the way (the login's worker, or here): the page
        // goes back to what the player filled in, and the player is told.
        sub_pages_->set_page(kind);
        platform::report_out_of_memory();
    }
}

}  // namespace ui
