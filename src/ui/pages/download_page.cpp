#include "ui/pages/download_page.h"

#include <algorithm>
#include <random>

#include "core/util/threads.h"
#include "kit/kit.h"
#include "launch/version.h"
#include "online/download/download_manager.h"
#include "online/version_download.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/pages/page_pictures.h"

namespace ui {

namespace {

using kit::rgb;

kit::Form* page_form = nullptr;
kit::ImageGroup* catalog_images = nullptr;
// Image indexes of the category icons.
int release_icon = 0, snapshot_icon = 0, beta_icon = 0, alpha_icon = 0;

const char* const kCategoryLabels[4] = {"标签_下载_分类_正式版", "标签_下载_分类_快照版", "标签_下载_分类_测试版",
                                        "标签_下载_分类_远古版"};

template <class T>
T& C(const char* name) {
    return *page_form->get<T>(name);
}

void set_category_bar_visible(bool visible) {
    for (const char* name : kCategoryLabels) C<kit::Label>(name).set_visible(visible);
    C<kit::Label>("标签_下载_指引1_焦点").set_visible(visible);
}

bool spinner_shown() { return C<kit::PictureBox>("图片框_资源下载_加载转圈").visible(); }

void show_category(const char* label, const char* category) {
    if (!page_form || spinner_shown()) return;
    std::vector<online::VersionCatalogEntry> rows;
    if (online::filter_catalog_by_type(online::version_catalog, rows, category) > 0) {
        move_category_focus(label);
        show_catalog_entries(rows);
    }
}

int icon_of(const std::string& label) {
    if (label == "正式版") return release_icon;
    if (label == "快照版") return snapshot_icon;
    if (label == "测试版") return beta_icon;
    if (label == "远古版") return alpha_icon;
    return 0;
}

int ask_box(const std::string& title, const std::string& content, const std::string& confirm,
            const std::string& cancel) {
    return show_message_box(title, content, confirm, cancel);
}

bool version_installed(const std::string& id) {
    auto* list = page_form ? page_form->get<kit::IconList>("图标列表框_版本选择_列表") : nullptr;
    if (!list) return false;
    for (int r = 1; r <= list->row_count(); ++r)
        if (list->text(r, 2) == id) return true;
    return false;
}

void refresh_installed_versions() { refresh_version_list(); }

}  // namespace

void build_download_page(kit::Form& form) {
    page_form = &form;
    if (!catalog_images) catalog_images = new kit::ImageGroup();
    catalog_images->clear();
    catalog_images->add(category_icon_picture(0));
    release_icon = catalog_images->add(category_icon_picture(1));
    snapshot_icon = catalog_images->add(category_icon_picture(2));
    beta_icon = catalog_images->add(category_icon_picture(3));
    alpha_icon = catalog_images->add(category_icon_picture(4));

    auto& page = C<kit::GroupBox>("分组框_下载");
    auto& box = C<kit::GroupBox>("分组框_下载_资源列表");

    auto& list = form.add<kit::IconList>("图标列表框_资源下载_列表框", {0, 0, box.width(), 1}, &box);
    list.set_image_group(catalog_images);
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
    kit::ElementLayout action;
    action.kind = kit::ElementKind::Text;
    action.place = {box.width() - 110, 14, 80, 24};
    action.colour = rgb(120, 190, 255);
    action.align = kit::TextAlign::Center;
    list.set_element(5, action);
    auto on_row = [](kit::Control&, std::intptr_t row, std::intptr_t element) {
        download_selected_version(static_cast<int32_t>(row), static_cast<int32_t>(element));
    };
    list.on(2, on_row);
    list.on(4, on_row);
    list.on(8, [](kit::Control&, std::intptr_t, std::intptr_t element) {
        page_form->set_pointer(element == kit::IconList::kActionElement ? kit::POINTER_HAND : kit::POINTER_DEFAULT);
    });

    auto& bar = form.add<kit::ScrollBar>("图标列表框_资源下载_列表框_滚动条",
                                         {box.left() + box.width() + 6, box.top(), 8, box.height()}, &page);
    bar.set_visible(false);
    bar.on(0, [] {
        if (!C<kit::GroupBox>("分组框_下载_资源列表").visible()) return;
        download_list_offset = -C<kit::ScrollBar>("图标列表框_资源下载_列表框_滚动条").position();
        scroll_download_list(download_list_offset);
    });

    auto& failed = form.add<kit::GroupBox>("分组框_下载_指引_获取失败", {280, 140, 400, 150}, &page);
    failed.set_ground(rgb(12, 14, 20), 140, 10);
    auto& sorry = form.add<kit::Label>("标签_下载_指引_获取失败", {0, 28, 400, 30}, &failed);
    sorry.set_look({kit::kFontLarge, true, kit::TextAlign::Center, false});
    sorry.set_colour(rgb(255, 255, 255));
    sorry.set_text("QAQ！获取失败了呢！");
    auto& retry = form.add<kit::Button>("分组框_下载_指引_获取失败_重试按钮", {140, 84, 120, 36}, &failed);
    retry.set_text("重试");
    retry.on(0, [] { load_version_catalog(); });
    failed.set_visible(false);

    auto& spin = form.add<kit::PictureBox>("图片框_资源下载_加载转圈", {440, 176, 80, 80}, &page);
    spin.set_pointer_transparent(true);
    spin.set_visible(false);
    if (kit::LoadingSpinner* s = kit::loading_spinner(1)) s->attach_to_control(spin, 26, 90, 3.0, 5, 0, rgb(255, 255, 255));

    C<kit::Label>(kCategoryLabels[0]).on(4, [] { show_release_category(); });
    C<kit::Label>(kCategoryLabels[1]).on(4, [] { show_snapshot_category(); });
    C<kit::Label>(kCategoryLabels[2]).on(4, [] { show_beta_category(); });
    C<kit::Label>(kCategoryLabels[3]).on(4, [] { show_alpha_category(); });
    // Until the first load the page says the list is on its way.

    // The launch bar's progress panel, between the settings button and
    // the version button.
    auto& container = C<kit::GroupBox>("分组框_底层面板容器");
    auto& panel = form.add<kit::GroupBox>("分组框_底层面板_下载进度", {346, 14, 346, 72}, &container);
    panel.set_ground(rgb(255, 255, 255), 30, 8);
    auto& title = form.add<kit::Label>("标签_下载进度_标题", {14, 8, 220, 22}, &panel);
    title.set_look({kit::kFontSmall, true, kit::TextAlign::Left, false});
    title.set_colour(rgb(255, 255, 255));
    auto& percent = form.add<kit::Label>("标签_下载进度_百分比", {236, 8, 96, 22}, &panel);
    percent.set_look({kit::kFontSmall, true, kit::TextAlign::Right, false});
    percent.set_colour(rgb(255, 255, 255));
    auto& progress = form.add<kit::ProgressBar>("进度条_下载进度", {14, 36, 318, 8}, &panel);
    progress.set_maximum(1000);
    auto& speed = form.add<kit::Label>("标签_下载进度_速度", {14, 48, 318, 20}, &panel);
    speed.set_look({kit::kFontSmall, false, kit::TextAlign::Left, false});
    speed.set_colour(rgb(210, 214, 222));
    panel.set_visible(false);
    online::download_display_hooks.changed = [] { show_download_display(); };

    download_list_scroller = [](int32_t offset) { scroll_download_list(offset); };
    online::version_download_hooks.show_message_box = ask_box;
    online::version_download_hooks.is_installed = version_installed;
    online::version_download_hooks.refresh_version_list = refresh_installed_versions;
}

void load_version_catalog() {
    if (!page_form) return;
    auto& page = C<kit::GroupBox>("分组框_下载");
    auto& spin = C<kit::PictureBox>("图片框_资源下载_加载转圈");
    C<kit::GroupBox>("分组框_下载_指引_获取失败").set_visible(false);
    set_category_bar_visible(false);
    spin.move({(page.width() - spin.width()) / 2, (page.height() - spin.height()) / 2, spin.width(), spin.height()});
    spin.set_visible(true);
    if (kit::LoadingSpinner* s = kit::loading_spinner(1)) s->start_spinning();
    int n = online::fetch_version_catalog(online::version_catalog);
    util::wait_pumping_messages(200);
    if (kit::LoadingSpinner* s = kit::loading_spinner(1)) s->stop_spinning();
    spin.set_visible(false);
    if (n == 0) {
        C<kit::GroupBox>("分组框_下载_资源列表").set_visible(false);
        C<kit::GroupBox>("分组框_下载_指引_获取失败").set_visible(true);
        return;
    }
    set_category_bar_visible(true);
    // Later fills spin over the middle of the list.
    auto& box = C<kit::GroupBox>("分组框_下载_资源列表");
    spin.move({box.left() + (box.width() - spin.width()) / 2, box.top() + (box.height() - spin.height()) / 2,
               spin.width(), spin.height()});
    show_release_category();
}

void show_release_category() { show_category(kCategoryLabels[0], "正式版"); }
void show_snapshot_category() { show_category(kCategoryLabels[1], "快照版"); }
void show_beta_category() { show_category(kCategoryLabels[2], "测试版"); }
void show_alpha_category() { show_category(kCategoryLabels[3], "远古版"); }

void move_category_focus(const char* label) {
    for (const char* name : kCategoryLabels) C<kit::Label>(name).set_selected(false);
    auto& chosen = C<kit::Label>(label);
    chosen.set_selected(true);
    auto& focus = C<kit::Label>("标签_下载_指引1_焦点");
    // The bar lies under the labels of one row: it slides sideways.
    kit::ValueTween* t = kit::value_tween(1);
    if (!t) {
        focus.set_left(chosen.left());
        return;
    }
    t->start_tween(kit::EASE_QUINT_OUT, [](double v) { C<kit::Label>("标签_下载_指引1_焦点").set_left(static_cast<int>(v)); },
                   {}, 10, 200);
    t->reset_progress();
    t->set_from(focus.left());
    t->set_to(chosen.left());
}

int show_catalog_entries(const std::vector<online::VersionCatalogEntry>& entries) {
    auto& spin = C<kit::PictureBox>("图片框_资源下载_加载转圈");
    auto& box = C<kit::GroupBox>("分组框_下载_资源列表");
    auto& list = C<kit::IconList>("图标列表框_资源下载_列表框");
    auto& bar = C<kit::ScrollBar>("图标列表框_资源下载_列表框_滚动条");
    spin.set_visible(true);
    if (kit::LoadingSpinner* s = kit::loading_spinner(1)) s->start_spinning();
    box.set_visible(false);
    if (auto* waiting = page_form->get<kit::Label>("标签_下载_空列表")) waiting->set_visible(false);
    scroll_download_list(0);

    list.clear();
    std::mt19937 random(std::random_device{}());
    const int limit = std::uniform_int_distribution<int>(210, 230)(random);
    const int icon = entries.empty() ? 0 : icon_of(entries.front().label);
    int shown = 0;
    for (const online::VersionCatalogEntry& e : entries) {
        int row = list.insert_row();
        list.set_value(row, 1, icon);
        list.set_text(row, 2, e.id);
        list.set_text(row, 3, e.label + "  |  " + e.releaseTime);
        list.set_text(row, 4, e.url);
        list.set_text(row, 5, "下载");
        if (++shown >= limit) break;
    }
    const int height = shown * (list.row_height() + list.row_spacing());
    list.set_height(std::max(height, 1));
    list.set_top(0);
    list.invalidate();
    bar.set_visible(box.height() < height);
    bar.set_range(0, std::max(0, height - box.height()));
    bar.set_position(0);

    box.set_visible(true);
    if (kit::LoadingSpinner* s = kit::loading_spinner(1)) s->stop_spinning();
    spin.set_visible(false);
    return 1;
}

void scroll_download_list(int32_t offset) {
    auto& list = C<kit::IconList>("图标列表框_资源下载_列表框");
    auto& box = C<kit::GroupBox>("分组框_下载_资源列表");
    download_list_offset = offset;
    const int lowest = box.height() - list.height();
    if (!(offset - lowest > 1e-7)) offset = lowest;
    if (offset >= 0) offset = 0;
    C<kit::ScrollBar>("图标列表框_资源下载_列表框_滚动条").set_position(-offset);
    kit::ValueTween* t = kit::value_tween(101);
    if (!t) {
        list.set_top(offset);
        return;
    }
    t->reset_progress();
    t->start_tween(kit::EASE_CUBIC_OUT, [](double v) { C<kit::IconList>("图标列表框_资源下载_列表框").set_top(static_cast<int>(v)); },
                   {}, 10, 300);
    t->set_from(list.top());
    t->set_to(offset);
}

void download_selected_version(int32_t row, int32_t element) {
    if (!page_form) return;
    auto& list = C<kit::IconList>("图标列表框_资源下载_列表框");
    if (row < 1 || row > list.row_count()) return;
    // An id that cannot be a folder under versions is never downloaded: say so.
    if (element == 5 && !launch::is_safe_version_id(list.text(row, 2))) {
        show_message_box("无法进行下载", "版本名 " + list.text(row, 2) + " 不能用作文件夹名，无法下载该版本", "知道了", "");
        return;
    }
    online::download_selected_version(list.text(row, 2), list.text(row, 4), element);
}

void show_download_display() {
    if (!page_form) return;
    const online::DownloadDisplay& d = online::download_display;
    auto& panel = C<kit::GroupBox>("分组框_底层面板_下载进度");
    panel.set_visible(d.bottom_tab == 2);
    C<kit::Label>("标签_下载进度_标题").set_text(d.title_label);
    C<kit::Label>("标签_下载进度_百分比").set_text(d.percent_label.empty() ? "0%" : d.percent_label);
    C<kit::ProgressBar>("进度条_下载进度").set_value(d.progress_value);
    C<kit::Label>("标签_下载进度_速度").set_text(d.speed_label.empty() ? "0 kb/s" : d.speed_label);
}

}  // namespace ui
