/*
 * Builds the download page and fills it from the version catalog fetched online.
 * load_version_catalog fetches into online::version_catalog behind a spinner and shows a retry
 * panel when nothing came; otherwise it shows the release category. Each category label filters
 * the catalog, and show_catalog_entries refills the icon list, its height and the scroll bar. The
 * list scrolls through scroll_download_list, from the bar or the wheel. build also points
 * online::version_download_hooks at plain routines here that reach the page through file-level
 * pointers, and the destructor clears them when they are this page's.
 */
#include "ui/pages/download_page.h"

#include <algorithm>
#include <random>

#include "core/util/threads.h"
#include "kit/kit.h"
#include "online/version_download.h"
#include "platform/out_of_memory.h"
#include "ui/message_box.h"
#include "ui/pages/page_parts.h"
#include "ui/pages/page_pictures.h"
#include "ui/pages/version_panel.h"
#include "ui/settings.h"
#include "ui/launch_flow.h"
#include "ui/shell.h"

namespace ui {

namespace {

using kit::rgb;

const char* const kCategoryNames[4] = {"标签_下载_分类_正式版", "标签_下载_分类_快照版", "标签_下载_分类_测试版",
                                       "标签_下载_分类_远古版"};
const char* const kCategoryTexts[4] = {"正式版", "快照版", "测试版", "远古版"};

// The download's hooks are plain routines: they reach the page that set them.
DownloadPage* hooked_page = nullptr;
// Set at the end of build. The destructor clears it only while it still names this page's panel,
// so a newer page's hooks survive an older page's destruction.
VersionPanel* hooked_versions = nullptr;

// Hands the download's question to the shared message box and returns its answer.
int ask_box(const std::string& title, const std::string& content, const std::string& confirm,
            const std::string& cancel) {
    return show_message_box(title, content, confirm, cancel);
}

// False when no page has hooked a panel, since there is nothing to ask.
bool version_installed(const std::string& id) { return hooked_versions && hooked_versions->lists(id); }

void refresh_installed_versions() {
    if (hooked_versions) hooked_versions->refresh_version_list();
}

}  // namespace

DownloadPage::DownloadPage(Shell& shell, VersionPanel& versions) : shell_(shell), versions_(versions) {}

DownloadPage::~DownloadPage() {
    // Only the page that set the hooks removes them.
    if (hooked_page != this) return;
    hooked_page = nullptr;
    hooked_versions = nullptr;
    online::version_download_hooks = {};
}

void DownloadPage::build(kit::TabControl& pages) {
    kit::Form& form = shell_.form();
    auto& page = add_page_frame(form, "分组框_下载", pages);
    page_ = &page;
    page_title(shell_, page, "分组框_下载_标题", "下载游戏");
    back_home_button(shell_, page, "按钮_下载_返回主页");
    // The categories not chosen are dimmed (alpha 155): a dark ground under
    // them keeps them readable over a light wallpaper.
    form.add<kit::GroupBox>("分组框_下载_分类", {34, 54, 442, 44}, &page).set_ground(rgb(12, 14, 20), 170, 8);
    // Labels at 40, 150, 260 and 370, each 100 wide; the focus bar below moves only sideways
    // between them.
    for (int i = 0; i < 4; ++i) {
        auto& l = add_label(form, kCategoryNames[i], {40 + i * 110, 60, 100, 28}, &page, kCategoryTexts[i],
                            rgb(255, 255, 255), {kit::kFontLarge, false, kit::TextAlign::Center, false});
        l.set_alpha(155);
        fade_on_hover(l);
        categories_[i] = &l;
    }
    // A 3 px bar under the labels at 92; it starts under the first category.
    focus_ = &add_label(form, "标签_下载_指引1_焦点", {40, 92, 100, 3}, &page, "");
    focus_->set_ground(kit::theme().accent, 255);
    auto& box = form.add<kit::GroupBox>("分组框_下载_资源列表", {40, 104, 880, 318}, &page);
    resources_ = &box;
    box.set_ground(rgb(20, 22, 28), 130, 8);
    // Until the first load the page says the list is on its way.
    waiting_ = &add_label(form, "标签_下载_空列表", {0, 140, 880, 26}, &box, "版本列表载入中……", rgb(200, 205, 215),
                          kCentreLook);

    // Picture 0 comes from category_icon_picture(0). The indices add returns for the four category
    // icons are kept for show_catalog_entries.
    images_ = std::make_unique<kit::ImageGroup>();
    images_->add(category_icon_picture(0));
    release_icon = images_->add(category_icon_picture(1));
    snapshot_icon = images_->add(category_icon_picture(2));
    beta_icon = images_->add(category_icon_picture(3));
    alpha_icon = images_->add(category_icon_picture(4));

    // 1 px high until a fill sets its height from the rows.
    auto& list = form.add<kit::IconList>("图标列表框_资源下载_列表框", {0, 0, box.width(), 1}, &box);
    list_ = &list;
    set_list_panel(list, rgb(20, 22, 28), 130);
    list.set_image_group(images_.get());
    list.set_row_height(52);
    list.set_row_spacing(2);
    kit::ElementLayout icon;
    icon.kind = kit::ElementKind::Picture;
    icon.place = {20, 14, 24, 24};
    list.set_element(1, icon);
    kit::ElementLayout id;
    id.kind = kit::ElementKind::Text;
    id.place = {60, 6, 500, 24};
    id.size_pt = kit::kFontLarge;
    id.bold = true;
    list.set_element(2, id);
    kit::ElementLayout info;
    info.kind = kit::ElementKind::Text;
    info.place = {60, 30, 500, 18};
    info.colour = rgb(190, 190, 190);
    list.set_element(3, info);
    // The action column sits 110 px from the list's right edge, whatever width the box has.
    kit::ElementLayout action;
    action.kind = kit::ElementKind::Text;
    action.place = {box.width() - 110, 14, 80, 24};
    action.colour = rgb(120, 190, 255);
    action.align = kit::TextAlign::Center;
    list.set_element(5, action);
    // Events 2 and 4 both pass the row and element. download_selected_version checks the row and
    // leaves the element to the online side.
    auto on_row = [this](kit::Control&, std::intptr_t row, std::intptr_t element) {
        download_selected_version(static_cast<int32_t>(row), static_cast<int32_t>(element));
    };
    list.on(2, on_row);
    list.on(4, on_row);
    // Over the action element the pointer becomes a hand; anywhere else it is the default one.
    list.on(8, [this](kit::Control&, std::intptr_t, std::intptr_t element) {
        shell_.form().set_pointer(element == kit::IconList::kActionElement ? kit::POINTER_HAND
                                                                           : kit::POINTER_DEFAULT);
    });

    bar_ = &form.add<kit::ScrollBar>("图标列表框_资源下载_列表框_滚动条",
                                     {box.left() + box.width() + 6, box.top(), 8, box.height()}, &page);
    bar_->set_visible(false);
    // Ignored while the list box is hidden. The bar's position is the distance scrolled from the
    // top, so it is negated into an offset.
    bar_->on(0, [this] {
        if (!resources_->visible()) return;
        scroll_download_list(-bar_->position());
    });

    failed_ = &form.add<kit::GroupBox>("分组框_下载_指引_获取失败", {280, 140, 400, 150}, &page);
    failed_->set_ground(rgb(12, 14, 20), 140, 10);
    auto& sorry = form.add<kit::Label>("标签_下载_指引_获取失败", {0, 28, 400, 30}, failed_);
    sorry.set_look({kit::kFontLarge, true, kit::TextAlign::Center, false});
    sorry.set_colour(rgb(255, 255, 255));
    sorry.set_text("QAQ！获取失败了呢！");
    auto& retry = form.add<kit::Button>("分组框_下载_指引_获取失败_重试按钮", {140, 84, 120, 36}, failed_);
    retry.set_text("重试");
    // Retry reruns the whole load, spinner and failure handling included.
    retry.on(0, [this] { load_version_catalog(); });
    failed_->set_visible(false);

    spinner_ = &form.add<kit::PictureBox>("图片框_资源下载_加载转圈", {440, 176, 80, 80}, &page);
    spinner_->set_pointer_transparent(true);
    spinner_->set_visible(false);

    categories_[0]->on(4, [this] { show_release_category(); });
    categories_[1]->on(4, [this] { show_snapshot_category(); });
    categories_[2]->on(4, [this] { show_beta_category(); });
    categories_[3]->on(4, [this] { show_alpha_category(); });

    hooked_page = this;
    hooked_versions = &versions_;
    online::version_download_hooks.show_message_box = ask_box;
    online::version_download_hooks.is_installed = version_installed;
    online::version_download_hooks.refresh_version_list = refresh_installed_versions;
}

// Hidden while a fetch runs and when it fails, shown again once the catalog has entries.
void DownloadPage::set_category_bar_visible(bool visible) {
    for (kit::Label* label : categories_) label->set_visible(visible);
    focus_->set_visible(visible);
}

void DownloadPage::show_category(int index, const char* category) {
    // Ignored before build and while the spinner shows, that is during a fetch or a fill.
    if (!page_ || spinner_->visible()) return;
    std::vector<online::VersionCatalogEntry> rows;
    // A category with no entries changes nothing: the focus bar and the old list stay.
    if (online::filter_catalog_by_type(online::version_catalog, rows, category) > 0) {
        move_category_focus(*categories_[index]);
        show_catalog_entries(rows);
    }
}

void DownloadPage::load_version_catalog() {
    if (!page_) return;
    auto& spin = *spinner_;
    failed_->set_visible(false);
    set_category_bar_visible(false);
    // During a fetch the spinner stands in the middle of the whole page.
    spin.move({(page_->width() - spin.width()) / 2, (page_->height() - spin.height()) / 2, spin.width(),
               spin.height()});
    spin.set_visible(true);
    if (kit::LoadingSpinner* s = kit::loading_spinner(1)) s->start_spinning();
    // A fetch that runs out of memory (on its worker or here) ends as a
    // failed one, and the player is told once the page shows it.
    int n = 0;
    const bool fetched =
        platform::runs_within_memory([&] { n = online::fetch_version_catalog(online::version_catalog); });
    // Keeps the window's messages running through a further wait of 200 before the result shows.
    util::wait_pumping_messages(200);
    if (kit::LoadingSpinner* s = kit::loading_spinner(1)) s->stop_spinning();
    // Closed during the waits: the page is gone with its window.
    if (launcher_closing(shell_.form())) return;
    spin.set_visible(false);
    // n stays 0 when the fetch ran out of memory before returning, so that case also ends on the
    // retry panel.
    if (n == 0) {
        resources_->set_visible(false);
        failed_->set_visible(true);
        if (!fetched) platform::report_out_of_memory();
        return;
    }
    set_category_bar_visible(true);
    // Later fills spin over the middle of the list.
    auto& box = *resources_;
    // For later fills the spinner moves to the middle of the list box.
    spin.move({box.left() + (box.width() - spin.width()) / 2, box.top() + (box.height() - spin.height()) / 2,
               spin.width(), spin.height()});
    show_release_category();
}

void DownloadPage::show_release_category() { show_category(0, kCategoryTexts[0]); }
void DownloadPage::show_snapshot_category() { show_category(1, kCategoryTexts[1]); }
void DownloadPage::show_beta_category() { show_category(2, kCategoryTexts[2]); }
void DownloadPage::show_alpha_category() { show_category(3, kCategoryTexts[3]); }

void DownloadPage::move_category_focus(kit::Label& chosen) {
    for (kit::Label* label : categories_) label->set_selected(false);
    chosen.set_selected(true);
    // The bar lies under the labels of one row: it slides sideways.
    kit::ValueTween* t = kit::value_tween(1);
    // With no tween available the bar jumps at once.
    if (!t) {
        focus_->set_left(chosen.left());
        return;
    }
    kit::Label* focus = focus_;
    // Slides the bar's left edge, e.g. from 40 to 260 when the test category is chosen.
    t->start_tween(kit::EASE_QUINT_OUT, [focus](double v) { focus->set_left(static_cast<int>(v)); }, {}, 10, 200);
    t->reset_progress();
    t->set_from(focus_->left());
    t->set_to(chosen.left());
}

int DownloadPage::show_catalog_entries(const std::vector<online::VersionCatalogEntry>& entries) {
    auto& spin = *spinner_;
    auto& box = *resources_;
    auto& list = *list_;
    auto& bar = *bar_;
    spin.set_visible(true);
    if (kit::LoadingSpinner* s = kit::loading_spinner(1)) s->start_spinning();
    box.set_visible(false);
    waiting_->set_visible(false);
    // Each fill starts at the top, so the stored offset starts again from 0.
    download_list_offset_ = 0;

    list.clear();
    std::mt19937 random(std::random_device{}());
    // At most a random count from 210 to 230 of the entries become rows; the rest are not listed.
    const int limit = std::uniform_int_distribution<int>(210, 230)(random);
    // Every row gets the icon of the first entry's label. Entries of one category share it; an
    // empty list or an unknown label gets picture 0.
    const int icon = entries.empty() ? 0
                     : entries.front().label == "正式版" ? release_icon
                     : entries.front().label == "快照版" ? snapshot_icon
                     : entries.front().label == "测试版" ? beta_icon
                     : entries.front().label == "远古版" ? alpha_icon
                                                         : 0;
    int shown = 0;
    for (const online::VersionCatalogEntry& e : entries) {
        int row = list.insert_row();
        list.set_value(row, 1, icon);
        list.set_text(row, 2, e.id);
        list.set_text(row, 3, e.label + "  |  " + e.releaseTime);
        // Element 4 holds the row's address, which download_selected_version reads back; no layout
        // is set for it in build.
        list.set_text(row, 4, e.url);
        list.set_text(row, 5, "下载");
        if (++shown >= limit) break;
    }
    // Each row takes 52 + 2 = 54 px, so 10 rows give 540; with no rows, the max below keeps the
    // list 1 px high.
    const int height = shown * (list.row_height() + list.row_spacing());
    list.set_height(std::max(height, 1));
    // At its first row at once: a glide from where the last list stood
    // would show this one scrolled there first.
    place_top(101, list, 0);
    list.invalidate();
    // Example: 540 px of rows in the 318 px box shows the bar with range 0 to 222; 5 rows (270 px)
    // hide it, with range 0.
    bar.set_visible(box.height() < height);
    bar.set_range(0, std::max(0, height - box.height()));
    bar.set_position(0);

    box.set_visible(true);
    if (kit::LoadingSpinner* s = kit::loading_spinner(1)) s->stop_spinning();
    spin.set_visible(false);
    // Always 1.
    return 1;
}

void DownloadPage::scroll_download_list(int32_t offset) {
    // The offset is kept as asked; the list stops at its ends.
    download_list_offset_ = offset;
    // lowest is the offset that shows the last row at the box's bottom. For a 540 px list in the
    // 318 px box it is -222: an offset of -300 stops there, and +20 stops at 0.
    const int lowest = resources_->height() - list_->height();
    if (!(offset - lowest > 1e-7)) offset = lowest;
    if (offset >= 0) offset = 0;
    bar_->set_position(-offset);
    glide_top(101, *list_, offset);
}

bool DownloadPage::wheel(int32_t delta) {
    // While the list is not shown, false lets the wheel go elsewhere.
    if (!resources_->shown()) return false;
    // The sum keeps growing past the ends; scroll_download_list clamps only where the list is
    // placed.
    download_list_offset_ += delta;
    scroll_download_list(download_list_offset_);
    return true;
}

void DownloadPage::download_selected_version(int32_t row, int32_t element) {
    if (!page_) return;
    // Rows count from 1; a row outside 1 to row_count is ignored.
    if (row < 1 || row > list_->row_count()) return;
    // Passes the row's version id (element 2) and address (element 4) with the clicked element.
    online::download_selected_version(list_->text(row, 2), list_->text(row, 4), element);
}

// The focus bar takes the accent colour after shift_colour with 50, not the colour as given.
void DownloadPage::apply_accent_colour(uint32_t colour) { focus_->set_ground(shift_colour(colour, 50), 255); }

}  // namespace ui
