#include "ui/pages/accounts_page.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "core/util/files.h"
#include "core/util/threads.h"
#include "kit/kit.h"
#include "online/online_globals.h"
#include "program/state.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/pages/page_pictures.h"

namespace ui {

namespace {

using kit::rgb;

kit::Form* page_form = nullptr;
// Pictures of the list: 0 the default head, 1..5 the badges (5: none),
// then the heads of the rows shown.
kit::ImageGroup* account_images = nullptr;
constexpr int kDefaultHead = 0;
constexpr int kRowHeight = 60;
constexpr int kRowSpacing = 6;

std::vector<online::AccountRecord> account_list_copy;
std::vector<std::string> account_fill_heads;
std::atomic<int> account_fill_busy{0};
util::ThreadHandle account_fill_thread = nullptr;

template <class T>
T& C(const char* name) {
    return *page_form->get<T>(name);
}

std::vector<online::AccountRecord>& records() { return *online::accounts; }

int badge_index(int32_t type) { return (type >= 1 && type <= 4) ? type : 5; }

std::string second_line(const online::AccountRecord& r) {
    switch (r.type) {
        case online::ACCOUNT_OFFICIAL: return r.userName;
        case online::ACCOUNT_PASSPORT: return r.permitId;
        case online::ACCOUNT_EXTERNAL: return r.authlibInjectorUrl;
        default: return {};
    }
}

std::string head_bytes_of(const std::string& name) {
    std::string bytes = util::read_file(online::head_image_path(name));
    return bytes.empty() ? default_head_picture() : bytes;
}

void set_chip(const std::string& name, int32_t badge_type, bool show_badge, const std::string& head) {
    C<kit::Label>("标签_帐户选项_名称").set_text(name);
    auto& badge = C<kit::PictureBox>("图片框_帐户选项_验证模式");
    badge.set_image(show_badge ? account_badge_picture(badge_type) : std::string());
    badge.set_visible(show_badge);
    C<kit::Label>("标签_帐户选项_类型").set_visible(!show_badge && name != "加载中...");
    C<kit::PictureBox>("图片框_帐户选项_头像图").set_image(head);
}

DWORD WINAPI fill_account_list_worker(void*) {
    // Only the file reads happen here; the rows are made on the window
    // thread from what was read.
    std::vector<std::string> heads;
    size_t n = std::min<size_t>(account_list_copy.size(), kMaxAccountRows);
    for (size_t i = 0; i < n; ++i) heads.push_back(util::read_file(online::head_image_path(account_list_copy[i].ID)));
    account_fill_heads = std::move(heads);
    account_fill_busy = 0;
    return 0;
}

void glide_top(int tween, kit::Control& control, int to) {
    kit::ValueTween* t = kit::value_tween(tween);
    if (!t) {
        control.set_top(to);
        return;
    }
    t->reset_progress();
    kit::Control* target = &control;
    t->start_tween(kit::EASE_CUBIC_OUT, [target](double v) { target->set_top(static_cast<int>(v)); }, {}, 10, 300);
    t->set_from(control.top());
    t->set_to(to);
}

}  // namespace

std::string account_file_path() { return program::data_folder + "\\account.json"; }

void build_accounts_page(kit::Form& form) {
    page_form = &form;
    if (!account_images) account_images = new kit::ImageGroup();
    auto& page = C<kit::GroupBox>("分组框_帐户管理");
    auto& group = C<kit::GroupBox>("分组框_帐户管理_帐户列表");
    if (auto* old_hint = form.get<kit::Label>("标签_帐户管理_空列表")) old_hint->set_visible(false);
    group.on(1, [] { page_form->set_pointer(kit::POINTER_DEFAULT); });
    // The add button sits at the page's bottom right, under the list, where
    // the empty page's hint sends the player.
    auto& add = C<kit::SuperButton>("超级按钮_帐户管理_添加帐户");
    constexpr int kAddWidth = 130, kAddHeight = 36, kAddGap = 8;
    if (add.top() < group.top()) {
        group.set_height(group.height() - kAddHeight - kAddGap);
        add.move({group.left() + group.width() - kAddWidth, group.top() + group.height() + kAddGap, kAddWidth,
                  kAddHeight});
    }

    auto& list = form.add<kit::IconList>("图标列表框_帐户管理_列表框", {0, 0, group.width(), 1}, &group);
    list.set_image_group(account_images);
    list.set_row_height(kRowHeight);
    list.set_row_spacing(kRowSpacing);
    kit::ElementLayout head;
    head.kind = kit::ElementKind::Picture;
    head.place = {22, 11, 38, 38};
    list.set_element(1, head);
    kit::ElementLayout name;
    name.kind = kit::ElementKind::Text;
    name.place = {78, 8, 300, 26};
    name.size_pt = kit::kFontLarge;
    name.bold = true;
    name.colour = rgb(255, 255, 255);
    list.set_element(2, name);
    kit::ElementLayout badge;
    badge.kind = kit::ElementKind::Picture;
    badge.place = {400, 18, 64, 24};
    list.set_element(3, badge);
    kit::ElementLayout line;
    line.kind = kit::ElementKind::Text;
    line.place = {78, 34, 300, 20};
    line.colour = rgb(190, 190, 190);
    list.set_element(4, line);
    kit::ElementLayout remove;
    remove.kind = kit::ElementKind::Text;
    remove.place = {group.width() - 96, 18, 72, 24};
    remove.colour = rgb(255, 120, 120);
    remove.align = kit::TextAlign::Center;
    list.set_element(5, remove);
    list.on(2, [](kit::Control&, std::intptr_t row, std::intptr_t element) {
        select_account(static_cast<int32_t>(row), static_cast<int32_t>(element));
    });
    list.on(4, [](kit::Control&, std::intptr_t row, std::intptr_t element) {
        confirm_delete_account(static_cast<int32_t>(row), static_cast<int32_t>(element));
    });
    list.on(8, [](kit::Control&, std::intptr_t, std::intptr_t element) {
        page_form->set_pointer(element == kit::IconList::kActionElement ? kit::POINTER_HAND : kit::POINTER_DEFAULT);
    });

    auto& bar = form.add<kit::ScrollBar>("图标列表框_帐户管理_列表框_滚动条",
                                         {group.left() + group.width() + 6, group.top(), 8, group.height()}, &page);
    bar.set_visible(false);
    bar.on(0, [] {
        if (!C<kit::GroupBox>("分组框_帐户管理_帐户列表").visible()) return;
        account_list_offset = -C<kit::ScrollBar>("图标列表框_帐户管理_列表框_滚动条").position();
        scroll_account_list(account_list_offset);
    });

    auto& hint = form.add<kit::GroupBox>("分组框_帐户管理_无账户", {group.left(), 150, group.width(), 110}, &page);
    auto& hint1 = form.add<kit::Label>("标签_帐户管理_无账户_标题", {0, 20, group.width(), 30}, &hint);
    hint1.set_look({kit::kFontLarge, true, kit::TextAlign::Center, false});
    hint1.set_colour(rgb(235, 238, 245));
    hint1.set_text("Emm，貌似还没有账户呢");
    auto& hint2 = form.add<kit::Label>("标签_帐户管理_无账户_提示", {0, 60, group.width(), 24}, &hint);
    hint2.set_look({kit::kFontSmall, false, kit::TextAlign::Center, false});
    hint2.set_colour(rgb(200, 205, 215));
    hint2.set_text("点击右下角的[+] 创建帐户");
    hint.set_visible(false);

    auto& spin = form.add<kit::PictureBox>("图片框_帐户管理_加载转圈", {440, 176, 80, 80}, &page);
    spin.set_pointer_transparent(true);
    spin.set_visible(false);
    if (kit::LoadingSpinner* s = kit::loading_spinner(2)) s->attach_to_control(spin, 26, 90, 3.0, 5, 0, rgb(255, 255, 255));

    C<kit::SuperButton>("超级按钮_帐户管理_添加帐户").set_text("+ 添加帐户");
    account_list_scroller = [](int32_t offset) { scroll_account_list(offset); };

    // The chip: a head picture over the placeholder and the kind's badge.
    auto& chip = C<kit::SuperButton>("超级按钮_帐户选项_选择帐户");
    auto& chip_head = C<kit::Control>("图片框_帐户选项_头像");
    auto& head_pic = form.add<kit::PictureBox>("图片框_帐户选项_头像图", chip_head.place(), &chip);
    head_pic.set_pointer_transparent(true);
    head_pic.set_image(default_head_picture());
    auto& badge_pic = form.add<kit::PictureBox>("图片框_帐户选项_验证模式", {70, 46, 64, 24}, &chip);
    badge_pic.set_pointer_transparent(true);
    // Long names ("请先选择帐户" too) fit the chip in a slightly smaller face.
    auto& chip_name = C<kit::Label>("标签_帐户选项_名称");
    chip_name.set_look({13, true, kit::TextAlign::Left, false});
    chip_name.set_width(chip.width() - chip_name.left() - 6);
    set_chip("请先选择帐户", 0, true, default_head_picture());
    layout_account_list();
}

void load_accounts() {
    online::read_account_file(account_file_path(), records());
    fill_account_list(records());
    scroll_to_selected_account();
}

int fill_account_list(const std::vector<online::AccountRecord>& source) {
    auto& page = C<kit::GroupBox>("分组框_帐户管理");
    auto& group = C<kit::GroupBox>("分组框_帐户管理_帐户列表");
    auto& spin = C<kit::PictureBox>("图片框_帐户管理_加载转圈");
    set_chip("加载中...", 0, false, default_head_picture());
    spin.move({(page.width() - spin.width()) / 2, (page.height() - spin.height()) / 2, spin.width(), spin.height()});
    spin.set_visible(true);
    if (kit::LoadingSpinner* s = kit::loading_spinner(2)) s->start_spinning();
    group.set_visible(false);
    scroll_account_list(0);

    account_list_copy = source;
    account_fill_busy = 1;
    util::start_worker_thread(fill_account_list_worker, account_fill_thread);
    while (account_fill_busy.load()) util::wait_pumping_messages(100);

    auto& list = C<kit::IconList>("图标列表框_帐户管理_列表框");
    list.clear();
    account_images->clear();
    account_images->add(default_head_picture());
    for (int type = 1; type <= 5; ++type) account_images->add(account_badge_picture(type));
    int selected_row = 0;
    size_t n = std::min<size_t>(account_list_copy.size(), kMaxAccountRows);
    for (size_t i = 0; i < n; ++i) {
        const online::AccountRecord& r = account_list_copy[i];
        int head = i < account_fill_heads.size() && !account_fill_heads[i].empty()
                       ? account_images->add(account_fill_heads[i])
                       : -1;
        int row = list.insert_row();
        list.set_value(row, 1, head >= 0 ? head : kDefaultHead);
        list.set_text(row, 2, r.ID);
        list.set_value(row, 3, badge_index(r.type));
        list.set_text(row, 4, second_line(r));
        list.set_text(row, 5, "删除");
        if (r.select && selected_row == 0) selected_row = row;
    }
    if (list.row_count() > 0) select_account(selected_row > 0 ? selected_row : 1, 0);

    layout_account_list();
    group.set_visible(true);
    if (kit::LoadingSpinner* s = kit::loading_spinner(2)) s->stop_spinning();
    spin.set_visible(false);
    return 1;
}

void select_account(int32_t row, int32_t element) {
    if (program::validating_account.load() || !page_form) return;
    auto& list = C<kit::IconList>("图标列表框_帐户管理_列表框");
    if (element == kit::IconList::kActionElement) return;
    if (row < 1 || row > list.row_count() || static_cast<size_t>(row) > records().size()) return;
    online::AccountRecord& record = records()[row - 1];
    if (record.select && list.selected_row() == row) return;
    list.select_row(row);
    for (online::AccountRecord& r : records()) r.select = false;
    record.select = true;
    set_chip(record.ID, record.type, true, head_bytes_of(record.ID));
}

void confirm_delete_account(int32_t row, int32_t element) {
    if (element != kit::IconList::kActionElement || !page_form) return;
    auto& list = C<kit::IconList>("图标列表框_帐户管理_列表框");
    if (row < 1 || row > list.row_count() || static_cast<size_t>(row) > records().size()) return;
    if (list.selected_row() == row && program::validating_account.load()) return;
    const std::string name = records()[row - 1].ID;
    if (show_message_box("是否删除帐户 " + name + "？", "您将永远失去这一帐户信息，直到您再次创建。", "确定", "取消") != 1)
        return;
    // The box pumped messages: find the row again (by its name and place)
    // before removing anything.
    if (row > list.row_count() || static_cast<size_t>(row) > records().size() || records()[row - 1].ID != name) return;
    records().erase(records().begin() + (row - 1));
    update_account_list(row);
}

void update_account_list(int32_t removed_row) {
    auto& list = C<kit::IconList>("图标列表框_帐户管理_列表框");
    list.delete_row(removed_row);
    if (list.selected_row() == 0 && list.row_count() > 0) select_account(1, 0);
    layout_account_list();
    scroll_account_list(account_list_offset);
}

void layout_account_list() {
    auto& list = C<kit::IconList>("图标列表框_帐户管理_列表框");
    auto& group = C<kit::GroupBox>("分组框_帐户管理_帐户列表");
    auto& bar = C<kit::ScrollBar>("图标列表框_帐户管理_列表框_滚动条");
    int rows = list.row_count();
    C<kit::GroupBox>("分组框_帐户管理_无账户").set_visible(rows == 0);
    if (rows == 0) set_chip("请先选择帐户", 0, true, default_head_picture());
    int height = rows * (list.row_height() + list.row_spacing());
    list.set_height(height);
    list.invalidate();
    bar.set_visible(rows > 0 && height >= group.height());
    bar.set_range(0, std::max(0, height - group.height()));
    bar.set_position(0);
}

void scroll_account_list(int32_t offset) {
    auto& list = C<kit::IconList>("图标列表框_帐户管理_列表框");
    auto& group = C<kit::GroupBox>("分组框_帐户管理_帐户列表");
    account_list_offset = offset;
    if (list.height() < group.height()) {
        glide_top(102, list, (group.height() - list.height()) / 2 - 14);
        return;
    }
    int lowest = group.height() - list.height();
    if (!(account_list_offset - lowest > 1e-7)) account_list_offset = lowest;
    if (account_list_offset >= 0) account_list_offset = 0;
    C<kit::ScrollBar>("图标列表框_帐户管理_列表框_滚动条").set_position(-account_list_offset);
    glide_top(102, list, account_list_offset);
}

void scroll_to_selected_account() {
    auto& list = C<kit::IconList>("图标列表框_帐户管理_列表框");
    int row = list.selected_row();
    if (row < 1) return;
    double pitch = list.row_height() + list.row_spacing();
    scroll_account_list(static_cast<int32_t>(-((row - 3.3) * pitch)));
}

std::vector<online::AccountListRow> account_list_rows() {
    std::vector<online::AccountListRow> rows;
    if (!page_form) return rows;
    auto& list = C<kit::IconList>("图标列表框_帐户管理_列表框");
    for (int r = 1; r <= list.row_count(); ++r) rows.push_back({list.text(r, 2), list.selected_row() == r});
    return rows;
}

void set_account_row_name(std::size_t row, const std::string& name) {
    if (!page_form) return;
    auto& list = C<kit::IconList>("图标列表框_帐户管理_列表框");
    list.set_text(static_cast<int>(row) + 1, 2, name);
    if (list.selected_row() == static_cast<int>(row) + 1) C<kit::Label>("标签_帐户选项_名称").set_text(name);
}

}  // namespace ui
