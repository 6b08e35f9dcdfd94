/*
 * Builds and drives the version panel: a full-window dimmed group box holding a 340-wide box that
 * slides in from the right edge, with an icon list of installed versions clipped by a viewport, a
 * scroll bar, an empty-state notice and two buttons. build must run before anything else, because
 * the other methods use the control pointers it stores; refresh_version_list, select_version,
 * show_version_panel and lists check for null, several others do not. refresh_version_list fills
 * the rows and picks one through select_version, which writes the choice to
 * program::selected_version, the launch button texts and the settings file. One scroll offset,
 * version_list_offset_, is shared by the scroll bar, the wheel and show_selected_row, and
 * version_panel_sliding_ blocks selecting and sliding again while a slide runs.
 */
#include "ui/pages/version_panel.h"

#include <algorithm>
#include <vector>

#include "imaging/bmp.h"
#include "kit/kit.h"
#include "launch/launch_globals.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "platform/out_of_memory.h"
#include "program/state.h"
#include "ui/pages/page_parts.h"
#include "ui/settings.h"
#include "ui/shell.h"
#include "ui/version_list.h"

namespace ui {

namespace {

using kit::rgb;

// The panel the list lies on: near white, whatever the wallpaper.
constexpr kit::Colour kPanelGround = rgb(246, 247, 250);

// An installed version's icon, drawn in code: a small box, as a BMP with
// alpha that the kit reads without a decoder.
std::string version_icon_picture() {
    // All 576 pixels start at 0, so every pixel outside the drawn box has zero alpha.
    std::vector<uint32_t> px(24 * 24, 0);
    const uint32_t grey = 0xFF606060u;
    // Fills the rectangle x 5..18, y 4..19: its four edges and the row y = 9 in opaque grey, the
    // rest in an opaque light blue-grey.
    for (int y = 4; y < 20; ++y)
        for (int x = 5; x < 19; ++x)
            px[y * 24 + x] = (y == 4 || y == 19 || x == 5 || x == 18 || y == 9) ? grey : 0xFFB8C4D0u;
    return imaging::bmp32_from_argb(px.data(), 24, 24);
}

}  // namespace

// Only stores the two references; no control exists until build runs, and the shell and launch
// texts must outlive the panel.
VersionPanel::VersionPanel(Shell& shell, LaunchButtonTexts& launch_texts)
    : shell_(shell), launch_texts_(launch_texts) {}

// Defined here, not in the header, because destroying the unique_ptr needs the complete
// kit::ImageGroup, which the header only forward-declares.
VersionPanel::~VersionPanel() = default;

void VersionPanel::build() {
    kit::Form& form = shell_.form();
    const WindowSize window = shell_.window_size();
    // The panel owns its image group; version_icon is the index each row's picture element takes
    // in fill_version_list.
    images_ = std::make_unique<kit::ImageGroup>();
    version_icon = images_->add(version_icon_picture());

    // The overlay covers the whole window, and its black ground at alpha 110 dims what lies under
    // it.
    auto& panel = form.add<kit::GroupBox>("分组框_版本选择_板块", {0, 0, window.width, window.height});
    panel_ = &panel;
    panel.set_ground(rgb(0, 0, 0), 110);
    panel.set_visible(false);
    panel.on(3, [this] { close_version_panel(); });
    // The box starts at left = window width, just past the right edge, so it stays out of sight
    // until show_version_panel slides it; with a 1000-wide window it moves between 1000 and 660.
    auto& box = form.add<kit::GroupBox>("分组框_版本选择_容器", {window.width, 0, 340, window.height}, &panel);
    box_ = &box;
    box.set_ground(kPanelGround, 255);
    add_label(form, "标签_版本选择_标题", {24, 22, 200, 28}, &box, "选择版本", rgb(40, 44, 52), kTitleLook);
    accent_ = &add_label(form, "标签_版本选择_bg", {24, 54, 36, 3}, &box, "");
    accent_->set_ground(kit::theme().accent, 255);
    // The viewport clips the list; scrolling moves the list's top inside it, and
    // layout_version_list grows the list from its first 1 pixel of height to the height of all
    // rows.
    viewport_ = &form.add<kit::GroupBox>("分组框_版本选择_父列表", {12, 70, 306, 420}, &box);
    auto& list = form.add<kit::IconList>("图标列表框_版本选择_列表", {0, 0, 306, 1}, viewport_);
    list_ = &list;
    list.set_image_group(images_.get());
    list.set_row_height(56);
    kit::ElementLayout pic;
    pic.kind = kit::ElementKind::Picture;
    pic.place = {22, 16, 24, 24};
    list.set_element(1, pic);
    kit::ElementLayout text;
    text.kind = kit::ElementKind::Text;
    // The name has the row to its right edge; on the hovered row it ends
    // before the row's 删除.
    text.place = {54, 15, list.width() - 54 - 8, 26};
    text.size_pt = kit::kFontLarge;
    // Dark enough to read on the selected row's tint of any accent.
    text.colour = rgb(60, 64, 72);
    list.set_element(2, text);
    // Deleting: the row under the pointer shows its 删除, and a right click
    // on any row asks the same question.
    kit::ElementLayout remove;
    remove.kind = kit::ElementKind::Text;
    remove.place = {250, 16, 48, 24};
    remove.colour = rgb(180, 40, 32);
    remove.align = kit::TextAlign::Center;
    remove.hover_only = true;
    // Element 5 holds the text fill_version_list puts in every row.
    list.set_element(5, remove);
    // A click passes the clicked element as origin, so unless it is -1 select_version also slides
    // the panel out.
    list.on(2, [this](kit::Control&, std::intptr_t row, std::intptr_t element) {
        select_version(static_cast<int32_t>(row), static_cast<int32_t>(element));
    });
    // Events 4 and 9 both lead to delete_version_row, which asks before deleting anything.
    list.on(4, [this](kit::Control&, std::intptr_t row, std::intptr_t) {
        delete_version_row(static_cast<int32_t>(row));
    });
    list.on(9, [this](kit::Control&, std::intptr_t row, std::intptr_t) {
        delete_version_row(static_cast<int32_t>(row));
    });
    // Sits just right of the viewport, which ends at x 318 inside the 340-wide box.
    bar_ = &form.add<kit::ScrollBar>("滚动条_版本选择_列表", {322, 70, 8, 420}, &box);
    bar_->set_visible(false);
    // The panel is near white: a white thumb would vanish on it.
    bar_->set_ink(rgb(40, 48, 60));
    bar_->on(0, [this] {
        if (!panel_->visible()) return;
        // A bar position p stands for offset -p: position 112 puts the list's top 112 pixels above
        // the viewport's top.
        version_list_offset_ = -bar_->position();
        scroll_version_list(version_list_offset_);
    });
    // Shown only while the list has no rows; layout_version_list switches it.
    empty_ = &form.add<kit::GroupBox>("分组框_版本选择_无版本", {12, 160, 306, 120}, &box);
    add_label(form, "标签_版本选择_无版本", {0, 20, 306, 26}, empty_, "还没有安装任何版本", rgb(96, 96, 96),
              {kit::kFontLarge, true, kit::TextAlign::Center, false});
    add_label(form, "标签_版本选择_无版本_提示", {0, 54, 306, 22}, empty_, "点击下方的“获取游戏”下载一个版本吧",
              kit::readable_hint_on(kPanelGround), kCentreLook);
    auto& back = form.add<kit::SuperButton>("超级按钮_版本选择_返回", {16, 504, 150, 52}, &box);
    back.set_text("返回");
    back.set_ground(rgb(120, 126, 136), 255, 6);
    back.on(0, [this] { close_version_panel(); });
    back.on(4, [](kit::Control&, std::intptr_t point, std::intptr_t) { start_button_ripple(5, point); });
    auto& get = form.add<kit::SuperButton>("超级按钮_版本选择_获取游戏", {174, 504, 150, 52}, &box);
    get_game_ = &get;
    get.set_text("获取游戏");
    get.set_ground(kit::theme().accent, 255, 6);
    get.on(0, [this] { go_to_download_page(); });
    get.on(4, [](kit::Control&, std::intptr_t point, std::intptr_t) { start_button_ripple(4, point); });
}

// Sizes the list to its rows and sets the bar: 10 rows of 56 make 560, so against the 420-high
// viewport the bar shows with range 0..140, while 7 rows make 392 and hide it.
void VersionPanel::layout_version_list() {
    int rows = list_->row_count();
    empty_->set_visible(rows == 0);
    int height = rows * list_->row_height();
    list_->set_height(std::max(height, 1));
    bar_->set_visible(rows > 0 && height >= viewport_->height());
    bar_->set_range(0, std::max(0, height - viewport_->height()));
    // The bar goes back to 0 without moving the list; callers that keep a scroll position scroll
    // again afterwards.
    bar_->set_position(0);
}

// Returns 1 after refilling the rows, 0 when there are no names, in which case the old rows are
// left untouched for the caller to handle; with no list given and no toolkit, the names are empty.
int VersionPanel::fill_version_list(const std::vector<std::string>* listed) {
    std::vector<std::string> own;
    if (!listed && launch::launcher_toolkit) launch::launcher_toolkit->list_versions(own, 1);
    const std::vector<std::string>& names = listed ? *listed : own;
    if (names.empty()) return 0;
    list_->clear();
    // Scrolling is reset before the refill so the new rows start at the top.
    list_->set_top(0);
    version_list_offset_ = 0;
    for (const std::string& name : names) {
        int row = list_->insert_row();
        list_->set_value(row, 1, version_icon);
        list_->set_text(row, 2, name);
        list_->set_text(row, 5, "删除");
    }
    layout_version_list();
    return 1;
}

void VersionPanel::refresh_version_list(const std::vector<std::string>* listed) {
    // Does nothing before build has created the list.
    if (!list_) return;
    if (fill_version_list(listed)) {
        std::vector<std::string> names;
        // Rows are numbered from 1 to row_count; column 2 holds each version's name.
        for (int r = 1; r <= list_->row_count(); ++r) names.push_back(list_->text(r, 2));
        // The version chosen is the one selected now: when the file could
        // not take it (the close's save writes it), the file's is older.
        std::string chosen = program::selected_version;
        // The file's last_select is used only when the program has no choice yet or its choice is
        // no longer among the listed names.
        if (chosen.empty() || std::find(names.begin(), names.end(), chosen) == names.end())
            chosen = read_last_select(settings_file_path());
        int row = row_to_select(names, chosen);
        // The +1 turns an index into names into the list's 1-based row; origin -1 keeps the panel
        // as it is.
        select_version(row + 1, -1);
        show_selected_row();
    } else if (!program::game_running && !program::game_launching) {
        list_->clear();
        layout_version_list();
        launch_texts_.set_launch_button_texts("下载游戏", "");
        program::selected_version.clear();
    }
}

void VersionPanel::select_version(int32_t row, int32_t origin) {
    // Ignored while the panel slides, which is why open_version_panel refreshes before it starts
    // the slide.
    if (version_panel_sliding_ || !list_) return;
    if (row < 1 || row > list_->row_count()) return;
    // While a game runs or launches, the chosen version, the launch texts and the file stay
    // unchanged.
    if (!program::game_running && !program::game_launching) {
        program::selected_version = list_->text(row, 2);
        launch_texts_.set_launch_button_texts("启动游戏", program::selected_version);
        // When the file cannot take it now, the choice stays selected and
        // the next save of the settings (the close's) writes it.
        write_last_select(settings_file_path(), program::selected_version);
        list_->select_row(row);
    }
    // Origin -1 highlights the row even while a game runs; any other origin slides the panel out
    // instead.
    if (origin == -1) list_->select_row(row);
    else show_version_panel(false);
}

void VersionPanel::delete_version_row(int32_t row) {
    if (row < 1 || row > list_->row_count()) return;
    std::string name = list_->text(row, 2);
    // Read before the row is deleted, since deleting renumbers the rows after it.
    bool selected = list_->selected_row() == row;
    if (version_in_use(name)) {
        shell_.message_box("无法删除", "游戏正在使用版本 " + name + "，请在游戏结束后再删除。", "确定");
        return;
    }
    // Only a result of 1 goes on to delete; any other result leaves the version installed.
    if (shell_.message_box("是否删除版本 " + name,
                           delete_question_content(versions_inheriting_from(name), player_files_in_version(name)),
                           "删除", "取消") != 1)
        return;
    // On a failed delete the row stays, so the list still shows what remains on disk.
    if (delete_installed_version(name) != VERSION_DELETED) {
        shell_.message_box("删除失败", "版本 " + name + " 没有完全删除，可能有文件正被其他程序使用。", "确定");
        return;
    }
    list_->delete_row(row);
    // The layout resets the bar to 0, so the kept offset is applied again right after.
    layout_version_list();
    scroll_version_list(version_list_offset_);
    // When the deleted row was the chosen one, an empty list goes through refresh_version_list,
    // which clears the choice when no game runs; otherwise row 1 is chosen with the panel left
    // open.
    if (selected) {
        if (list_->row_count() == 0) refresh_version_list();
        else select_version(1, -1);
    }
}

void VersionPanel::show_version_panel(bool open) {
    if (version_panel_sliding_ || !panel_) return;
    version_panel_sliding_ = true;
    auto& panel = *panel_;
    auto& box = *box_;
    // With a 1000-wide panel and the 340-wide box, opening moves the box's left from 1000 to 660
    // and closing from 660 back to 1000.
    int from = open ? panel.width() : panel.width() - box.width();
    int to = open ? panel.width() - box.width() : panel.width();
    auto end = [this] {
        version_panel_sliding_ = false;
        // Alpha 0 marks a close: the panel is hidden and its alpha restored to 255 so the next
        // open starts opaque.
        if (panel_->alpha() == 0) {
            panel_->set_visible(false);
            panel_->set_alpha(255);
        }
    };
    // A slide that cannot start ends at once where it was going: the panel
    // never stays half-way, nor marked as sliding for good (which would
    // keep it from opening or closing again).
    auto arrive = [&box, to, end] {
        box.set_left(to);
        end();
    };
    const platform::UndoOnFailure arrive_on_failure(arrive);
    if (open) {
        panel.set_alpha(255);
        panel.set_visible(true);
    } else {
        // Closing drops the overlay's alpha to 0 at the start, which end() later reads as the sign
        // to hide the panel.
        panel.set_alpha(0);
    }
    kit::RangeTween* slide = kit::range_tween(20);
    kit::GroupBox* moving = box_;
    // When no tween is given or it does not start, arrive moves the box straight to its target and
    // runs end.
    if (!slide || !slide->start_tween(from, to, kit::EASE_QUART_OUT,
                                      [moving](double v) { moving->set_left(static_cast<int>(v)); }, end, 10, 200))
        arrive();
}

bool VersionPanel::visible() const { return panel_ && panel_->visible(); }

void VersionPanel::close_version_panel() { show_version_panel(false); }

void VersionPanel::open_version_panel() {
    // Refreshing first matters: once the slide starts, select_version ignores the refresh's
    // selection.
    refresh_version_list();
    show_version_panel(true);
}

void VersionPanel::go_to_download_page() {
    // Checked here because show_version_panel would do nothing while sliding, and the page would
    // switch with the panel still open.
    if (version_panel_sliding_) return;
    shell_.switch_page(PAGE_DOWNLOAD);
    show_version_panel(false);
}

void VersionPanel::show_selected_row() {
    const int row = list_->selected_row();
    if (row < 1) return;
    // With no row spacing, rows are 56 apart.
    const int pitch = list_->row_height() + list_->row_spacing();
    // The selected row in the viewport's middle, as far as the list allows;
    // placed at once: the panel opens over it.
    int32_t offset = -((row - 1) * pitch - (viewport_->height() - pitch) / 2);
    offset = std::max(offset, std::min(0, viewport_->height() - list_->height()));
    offset = std::min(offset, 0);
    version_list_offset_ = offset;
    place_top(103, *list_, offset);
    // The bar is set to the negated offset so it stays in step with the list.
    bar_->set_position(-offset);
}

void VersionPanel::scroll_version_list(int32_t offset) {
    version_list_offset_ = offset;
    ui::scroll_list(version_list_offset_, *list_, *viewport_, *bar_, 103);
}

void VersionPanel::wheel(int32_t delta) {
    // The delta is added to the shared offset, and scroll_version_list applies the result.
    version_list_offset_ += delta;
    scroll_version_list(version_list_offset_);
}

bool VersionPanel::lists(const std::string& id) const {
    if (!list_) return false;
    // Exact, case-sensitive comparison with each row's name, in row order.
    for (int r = 1; r <= list_->row_count(); ++r)
        if (list_->text(r, 2) == id) return true;
    return false;
}

void VersionPanel::apply_accent_colour(uint32_t colour) {
    // Only the accent bar and the get-game button follow the accent colour; the back button keeps
    // its grey.
    accent_->set_ground(colour, 255);
    get_game_->set_ground(colour, 255, 6);
}

}  // namespace ui
