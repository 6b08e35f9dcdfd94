/*
 * Manages the accounts page. build creates the controls: a list of accounts inside a group, each
 * row with a head, name, badge, second line and a delete text, plus a scroll bar, an empty-list
 * hint and a loading spinner. load_accounts reads the account file into the shared
 * online::accounts records. fill_account_list then reads the cached heads, on a worker job when it
 * can, and rebuilds the rows and the image group. List row r stands for records()[r - 1], and
 * selecting marks exactly one record. Scrolling keeps account_list_offset_, a top offset clamped
 * by account_list_top, and most methods dereference the controls that build stores.
 */
#include "ui/pages/accounts_page.h"

#include <windows.h>

#include <algorithm>

#include "imaging/picture_file.h"
#include "kit/kit.h"
#include "online/online_globals.h"
#include "platform/out_of_memory.h"
#include "program/state.h"
#include "ui/account_saves.h"
#include "ui/pages/page_parts.h"
#include "ui/pages/page_pictures.h"
#include "ui/settings.h"
#include "ui/shell.h"

namespace ui {

namespace {

using kit::rgb;

// Index 0 of images_, because fill_account_list adds the default head picture first; rows with no
// head read fall back to it.
constexpr int kDefaultHead = 0;
// Together with kRowSpacing this gives a row pitch of 66 pixels, used by the list height and by
// scroll_to_selected_account.
constexpr int kRowHeight = 60;
constexpr int kRowSpacing = 6;

std::vector<online::AccountRecord>& records() { return *online::accounts; }

// Types 1 to 4 keep their number and any other type, such as 0 or 7, becomes 5. These match the
// image indices, since the five badges are added right after the default head.
int badge_index(int32_t type) { return (type >= 1 && type <= 4) ? type : 5; }

// Record types not listed here get an empty second line.
std::string second_line(const online::AccountRecord& r) {
    switch (r.type) {
        case online::ACCOUNT_OFFICIAL: return r.userName;
        case online::ACCOUNT_PASSPORT: return r.permitId;
        case online::ACCOUNT_EXTERNAL: return r.authlibInjectorUrl;
        default: return {};
    }
}

// The launcher caches heads at 38 x 38: a file there that is no head
// (another picture, a header declaring a huge one, anything but a picture)
// is not read past its first bytes and shows as no head.
std::string cached_head(const std::string& name) {
    return imaging::read_picture_file(online::head_image_path(name), imaging::kHeadBound);
}

// An empty read, whether no file or no head, gives the default head picture instead.
std::string head_bytes_of(const std::string& name) {
    std::string bytes = cached_head(name);
    return bytes.empty() ? default_head_picture() : bytes;
}

// Only the file reads happen here; the rows are made on the window thread
// from what was read.
std::vector<std::string> fill_account_list_worker(const std::vector<online::AccountRecord>& records) {
    // Reads at most kMaxAccountRows heads, so heads[i] belongs to records[i]; a row past that gets
    // no head.
    std::vector<std::string> heads;
    size_t n = std::min<size_t>(records.size(), kMaxAccountRows);
    for (size_t i = 0; i < n; ++i) heads.push_back(cached_head(records[i].ID));
    return heads;
}

}  // namespace

// The account file lies in the program's data folder and is read and saved through this one path.
std::string account_file_path() { return program::data_folder + "\\account.json"; }

AccountsPage::AccountsPage(Shell& shell, AccountChip& chip) : shell_(shell), chip_(chip) {}

AccountsPage::~AccountsPage() = default;

// Without show_badge the chip gets an empty badge picture.
void AccountsPage::show_chip(const std::string& name, int32_t badge_type, bool show_badge, const std::string& head) {
    chip_.show_account(name, show_badge ? account_badge_picture(badge_type) : std::string(), show_badge, head);
}

// Must run before the other methods, which use the control pointers it stores; add_account runs on
// the add button's event 0.
void AccountsPage::build(kit::TabControl& pages, std::function<void()> add_account) {
    kit::Form& form = shell_.form();
    auto& page = add_page_frame(form, "分组框_帐户管理", pages);
    page_ = &page;
    title_ = &page_title(shell_, page, "分组框_帐户管理_管理", "帐户档案管理");
    back_home_button(shell_, page, "按钮_帐户管理_返回主页");
    auto& add = form.add<kit::SuperButton>("超级按钮_帐户管理_添加帐户", {680, 8, 130, 32}, &page);
    add_ = &add;
    add.set_text("+ 添加帐户");
    add.set_ground(shift_colour(kit::theme().accent, 10), 255, 6);
    add.on(0, std::move(add_account));
    add.on(2, [this] { shell_.form().set_pointer(kit::POINTER_HAND); });
    add.on(3, [this] { shell_.form().set_pointer(kit::POINTER_DEFAULT); });
    // The list leaves the page's bottom right to the add button, where the
    // empty page's hint sends the player.
    constexpr int kAddWidth = 130, kAddHeight = 36, kAddGap = 8;
    // The group is 362 - 36 - 8 = 318 pixels high. The add button then sits at 40 + 880 - 130 =
    // 790 across and 60 + 318 + 8 = 386 down, under the group's right edge.
    auto& group = form.add<kit::GroupBox>("分组框_帐户管理_帐户列表", {40, 60, 880, 362 - kAddHeight - kAddGap}, &page);
    add.move({group.left() + group.width() - kAddWidth, group.top() + group.height() + kAddGap, kAddWidth, kAddHeight});
    group_ = &group;
    group.set_ground(rgb(20, 22, 28), 130, 8);
    group.on(1, [this] { shell_.form().set_pointer(kit::POINTER_DEFAULT); });

    images_ = std::make_unique<kit::ImageGroup>();
    // Starts one pixel high; layout_account_list gives it the height of its rows.
    auto& list = form.add<kit::IconList>("图标列表框_帐户管理_列表框", {0, 0, group.width(), 1}, &group);
    list_ = &list;
    set_list_panel(list, rgb(20, 22, 28), 130);
    list.set_image_group(images_.get());
    list.set_row_height(kRowHeight);
    list.set_row_spacing(kRowSpacing);
    kit::ElementLayout head;
    head.kind = kit::ElementKind::Picture;
    head.place = {22, 11, 38, 38};
    // Elements 1 to 5 are the columns fill_account_list fills: head image index, name, badge
    // index, second line and the delete text.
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
    remove.colour = rgb(255, 150, 150);
    remove.align = kit::TextAlign::Center;
    list.set_element(5, remove);
    // Event 2 selects and event 4 deletes. Each passes the element, so select_account ignores the
    // action element and confirm_delete_account acts only on it.
    list.on(2, [this](kit::Control&, std::intptr_t row, std::intptr_t element) {
        select_account(static_cast<int32_t>(row), static_cast<int32_t>(element));
    });
    list.on(4, [this](kit::Control&, std::intptr_t row, std::intptr_t element) {
        confirm_delete_account(static_cast<int32_t>(row), static_cast<int32_t>(element));
    });
    list.on(8, [this](kit::Control&, std::intptr_t, std::intptr_t element) {
        shell_.form().set_pointer(element == kit::IconList::kActionElement ? kit::POINTER_HAND
                                                                           : kit::POINTER_DEFAULT);
    });

    // Placed 6 pixels right of the group and as high as it; its position is the negated list
    // offset.
    bar_ = &form.add<kit::ScrollBar>("图标列表框_帐户管理_列表框_滚动条",
                                     {group.left() + group.width() + 6, group.top(), 8, group.height()}, &page);
    bar_->set_visible(false);
    bar_->on(0, [this] {
        if (!group_->visible()) return;
        account_list_offset_ = -bar_->position();
        scroll_account_list(account_list_offset_);
    });

    // Shown only when the list has no rows, through layout_account_list.
    auto& hint = form.add<kit::GroupBox>("分组框_帐户管理_无账户", {group.left(), 150, group.width(), 110}, &page);
    no_accounts_ = &hint;
    auto& hint1 = form.add<kit::Label>("标签_帐户管理_无账户_标题", {0, 20, group.width(), 30}, &hint);
    hint1.set_look({kit::kFontLarge, true, kit::TextAlign::Center, false});
    hint1.set_colour(rgb(235, 238, 245));
    hint1.set_text("Emm，貌似还没有账户呢");
    auto& hint2 = form.add<kit::Label>("标签_帐户管理_无账户_提示", {0, 60, group.width(), 24}, &hint);
    hint2.set_look({kit::kFontSmall, false, kit::TextAlign::Center, false});
    hint2.set_colour(rgb(200, 205, 215));
    hint2.set_text("点击右下角的[+] 创建帐户");
    hint.set_visible(false);

    // Pointer-transparent, so it takes no clicks while it turns.
    spinner_ = &form.add<kit::PictureBox>("图片框_帐户管理_加载转圈", {440, 176, 80, 80}, &page);
    spinner_->set_pointer_transparent(true);
    spinner_->set_visible(false);

    show_chip("请先选择帐户", 0, true, default_head_picture());
    layout_account_list();
}

// The listener is called through a copy, so the call runs to its end even if it replaces
// on_accounts_loaded.
void AccountsPage::load_accounts() {
    read_accounts(account_file_path(), records());
    loaded_ = true;
    fill_account_list(records());
    scroll_to_selected_account();
    shown_ = true;
    if (on_accounts_loaded) {
        auto listener = on_accounts_loaded;
        listener();
    }
}

// The group stays hidden and the spinner, centred on the page, turns until the rows are built.
int AccountsPage::fill_account_list(const std::vector<online::AccountRecord>& source) {
    auto& page = *page_;
    auto& group = *group_;
    auto& spin = *spinner_;
    show_chip("加载中...", 0, false, default_head_picture());
    spin.move({(page.width() - spin.width()) / 2, (page.height() - spin.height()) / 2, spin.width(), spin.height()});
    spin.set_visible(true);
    if (kit::LoadingSpinner* s = kit::loading_spinner(2)) s->start_spinning();
    group.set_visible(false);

    // A copy, so the rows built match the records the heads were read for, even if the shared
    // records change during the wait.
    const std::vector<online::AccountRecord> account_list_copy = source;
    // A fill started during this one's wait raises fill_generation_. This one then returns at the
    // check below without touching the list, and the later fill's rows stand.
    const unsigned generation = ++fill_generation_;
    std::vector<std::string> heads;
    // Reading the heads may run out of memory (on the worker or here): the
    // list is filled all the same, every row with the default head, and the
    // player is told once it shows.
    const bool heads_read = platform::runs_within_memory([&] {
        if (!account_fill_job_.run([account_list_copy] { return fill_account_list_worker(account_list_copy); },
                                   [&heads](std::vector<std::string> read) { heads = std::move(read); })) {
            // Refused (this fill runs inside another one's wait) or no thread:
            // the reads are small, they are made here.
            heads = fill_account_list_worker(account_list_copy);
        }
    });
    // After running out of memory, every row takes the default head.
    if (!heads_read) heads.clear();
    if (generation != fill_generation_) return 1;

    auto& list = *list_;
    list.clear();
    images_->clear();
    images_->add(default_head_picture());
    for (int type = 1; type <= 5; ++type) images_->add(account_badge_picture(type));
    size_t n = std::min<size_t>(account_list_copy.size(), kMaxAccountRows);
    for (size_t i = 0; i < n; ++i) {
        const online::AccountRecord& r = account_list_copy[i];
        // An empty or missing head gives -1, and the row shows kDefaultHead.
        int head = i < heads.size() && !heads[i].empty() ? images_->add(heads[i]) : -1;
        int row = list.insert_row();
        list.set_value(row, 1, head >= 0 ? head : kDefaultHead);
        list.set_text(row, 2, r.ID);
        list.set_value(row, 3, badge_index(r.type));
        list.set_text(row, 4, second_line(r));
        list.set_text(row, 5, "删除");
    }
    // The first account marked selected, wherever it stands: one past the
    // rows the list shows stays the selected one, with no row lit.
    const auto marked = std::find_if(account_list_copy.begin(), account_list_copy.end(),
                                     [](const online::AccountRecord& r) { return r.select; });
    // With no record marked, at equals the record count. For 3 records and none marked, at = 3 is
    // not below n = 3, keep_unshown_selection(3) returns false, and row 1 is selected.
    const size_t at = static_cast<size_t>(marked - account_list_copy.begin());
    if (list.row_count() > 0) {
        if (at < n)
            select_account(static_cast<int32_t>(at) + 1, 0);
        else if (!keep_unshown_selection(at))
            select_account(1, 0);
    }

    layout_account_list();
    // The list shows anew at its top (the load then brings the selected
    // row into view): never where the last list, of another height, stood.
    place_account_list(0);
    // The group reappears only after the rows, selection and position are set.
    group.set_visible(true);
    if (kit::LoadingSpinner* s = kit::loading_spinner(2)) s->stop_spinning();
    spin.set_visible(false);
    // Reported after the list is visible again.
    if (!heads_read) platform::report_out_of_memory();
    return 1;
}

// Does nothing while an account is being validated. The row must exist in both the list and the
// records. Clearing every record's select before marking one keeps a single selected account.
void AccountsPage::select_account(int32_t row, int32_t element) {
    if (program::validating_account.load() || !list_) return;
    auto& list = *list_;
    if (element == kit::IconList::kActionElement) return;
    if (row < 1 || row > list.row_count() || static_cast<size_t>(row) > records().size()) return;
    online::AccountRecord& record = records()[row - 1];
    if (record.select && list.selected_row() == row) return;
    list.select_row(row);
    for (online::AccountRecord& r : records()) r.select = false;
    record.select = true;
    show_chip(record.ID, record.type, true, head_bytes_of(record.ID));
}

// Marks the record at index as the only selected one while select_row(0) lights no row; this is
// for a selection past the rows shown.
bool AccountsPage::keep_unshown_selection(size_t index) {
    if (program::validating_account.load() || index >= records().size()) return false;
    for (size_t i = 0; i < records().size(); ++i) records()[i].select = i == index;
    const online::AccountRecord& record = records()[index];
    list_->select_row(0);
    show_chip(record.ID, record.type, true, head_bytes_of(record.ID));
    return true;
}

// Acts only on the delete text, and never on the selected row while it is being validated.
void AccountsPage::confirm_delete_account(int32_t row, int32_t element) {
    if (element != kit::IconList::kActionElement || !list_) return;
    auto& list = *list_;
    if (row < 1 || row > list.row_count() || static_cast<size_t>(row) > records().size()) return;
    if (list.selected_row() == row && program::validating_account.load()) return;
    const std::string name = records()[row - 1].ID;
    if (shell_.message_box("是否删除帐户 " + name + "？", "您将永远失去这一帐户信息，直到您再次创建。", "确定",
                           "取消") != 1)
        return;
    // The box pumped messages: find the row again (by its name and place)
    // before removing anything.
    if (row > list.row_count() || static_cast<size_t>(row) > records().size() || records()[row - 1].ID != name) return;
    // The shared records are saved at once, so the removal is written before anything else
    // happens.
    records().erase(records().begin() + (row - 1));
    update_account_list(row);
    // At once: a deleted account (and its tokens) must not come back with
    // the next start, however the launcher ends.
    const std::string path = account_file_path();
    std::string kept;
    if (!save_accounts(path, records(), &kept))
        shell_.message_box("保存帐户失败", "无法写入 " + path + "，请检查该文件是否被占用或文件夹是否可写。", "知道了");
    else if (!kept.empty())
        shell_.message_box(kAccountsChangedElsewhereTitle, accounts_changed_elsewhere_message(path, kept), "知道了");
}

// The row is removed from the list here; the caller has already erased the record.
void AccountsPage::update_account_list(int32_t removed_row) {
    list_->delete_row(removed_row);
    // The selected account may lie past the rows shown: only when no
    // account is selected any more does row 1 take the selection.
    const bool any_selected =
        std::any_of(records().begin(), records().end(), [](const online::AccountRecord& r) { return r.select; });
    if (!any_selected && list_->row_count() > 0) select_account(1, 0);
    layout_account_list();
    scroll_account_list(account_list_offset_);
}

// The height is rows times 66. With 5 rows it is 330, at least the group's 318, so the bar shows
// with a range of 0 to 12; the bar goes back to 0.
void AccountsPage::layout_account_list() {
    auto& list = *list_;
    auto& group = *group_;
    int rows = list.row_count();
    no_accounts_->set_visible(rows == 0);
    if (rows == 0) show_chip("请先选择帐户", 0, true, default_head_picture());
    int height = rows * (list.row_height() + list.row_spacing());
    list.set_height(height);
    list.invalidate();
    bar_->set_visible(rows > 0 && height >= group.height());
    bar_->set_range(0, std::max(0, height - group.height()));
    bar_->set_position(0);
}

// A list shorter than the group is centred, nudged up 14: 2 rows, 132 high, give (318 - 132) / 2 -
// 14 = 79. A longer list clamps the offset between group minus list height and 0: with 396 high,
// -100 becomes -78 and 20 becomes 0.
int AccountsPage::account_list_top(int32_t offset) {
    auto& list = *list_;
    auto& group = *group_;
    account_list_offset_ = offset;
    if (list.height() < group.height()) return (group.height() - list.height()) / 2 - 14;
    int lowest = group.height() - list.height();
    if (!(account_list_offset_ - lowest > 1e-7)) account_list_offset_ = lowest;
    if (account_list_offset_ >= 0) account_list_offset_ = 0;
    bar_->set_position(-account_list_offset_);
    return account_list_offset_;
}

// Both this and place_account_list clamp through account_list_top; this one hands the top to
// glide_top, the other to place_top.
void AccountsPage::scroll_account_list(int32_t offset) { glide_top(102, *list_, account_list_top(offset)); }

void AccountsPage::place_account_list(int32_t offset) { place_top(102, *list_, account_list_top(offset)); }

// Asks for a top far enough up that account_list_top clamps it to the lowest offset.
void AccountsPage::scroll_to_end() { scroll_account_list(-(list_->height() - title_->height())); }

// Row 5 gives -(5 - 3.3) * 66 = -112.2, truncated to -112, so the selected row shows a little over
// two rows below the top; rows near the top give a positive value, clamped to 0.
void AccountsPage::scroll_to_selected_account() {
    int row = list_->selected_row();
    if (row < 1) return;
    double pitch = list_->row_height() + list_->row_spacing();
    place_account_list(static_cast<int32_t>(-((row - 3.3) * pitch)));
}

// Ignored while the list group is not shown; a wheel past either end is clamped by
// account_list_top.
bool AccountsPage::wheel(int32_t delta) {
    if (!group_->shown()) return false;
    account_list_offset_ += delta;
    scroll_account_list(account_list_offset_);
    return true;
}

// One entry per list row: its name and whether it is the lit row.
std::vector<online::AccountListRow> AccountsPage::rows() const {
    std::vector<online::AccountListRow> out;
    if (!list_) return out;
    for (int r = 1; r <= list_->row_count(); ++r) out.push_back({list_->text(r, 2), list_->selected_row() == r});
    return out;
}

// row counts from 0 and list rows from 1; the chip changes only when that row is also the selected
// one.
void AccountsPage::set_row_name(std::size_t row, const std::string& name, bool chip_too) {
    if (!list_) return;
    list_->set_text(static_cast<int>(row) + 1, 2, name);
    if (chip_too && list_->selected_row() == static_cast<int>(row) + 1) chip_.set_account_name(name);
}

// The add button takes the accent colour shifted by 10, as build gives it.
void AccountsPage::apply_accent_colour(uint32_t colour) { add_->set_ground(shift_colour(colour, 10), 255, 6); }

}  // namespace ui
