// The download page: the official version catalogue, one category at a
// time, and the download of a version from a row (the batch's progress
// shows in the launch bar).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "online/version_catalog.h"

namespace kit {
class GroupBox;
class IconList;
class ImageGroup;
class Label;
class PictureBox;
class ScrollBar;
class TabControl;
}

namespace ui {

class Shell;
class VersionPanel;

class DownloadPage {
public:
    // The version panel answers whether a version is installed and lists a
    // downloaded one.
    DownloadPage(Shell& shell, VersionPanel& versions);
    ~DownloadPage();
    void build(kit::TabControl& pages);

    // Fetches the catalogue on a worker (the window keeps running) and lists
    // the releases, or shows the failure panel with its retry button.
    void load_version_catalog();
    void show_release_category();
    void show_snapshot_category();
    void show_beta_category();
    void show_alpha_category();
    // Slides the category focus bar under the label.
    void move_category_focus(kit::Label& label);
    // Fills the list with `entries` (at most 210..230 rows, drawn at random); 1.
    int show_catalog_entries(const std::vector<online::VersionCatalogEntry>& entries);
    void scroll_download_list(int32_t offset);
    int32_t download_list_offset() const { return download_list_offset_; }
    // The wheel over the page: true when it scrolled the list.
    bool wheel(int32_t delta);
    // A row's event: element 5 (its download button) asks and downloads.
    void download_selected_version(int32_t row, int32_t element);
    // The four category labels, whose highlight the window's hover timer fades.
    const std::array<kit::Label*, 4>& category_labels() const { return categories_; }
    // Recolours what follows the accent colour.
    void apply_accent_colour(uint32_t colour);

private:
    void show_category(int index, const char* category);
    void set_category_bar_visible(bool visible);

    Shell& shell_;
    VersionPanel& versions_;
    std::unique_ptr<kit::ImageGroup> images_;
    // Image indexes of the category icons.
    int release_icon = 0, snapshot_icon = 0, beta_icon = 0, alpha_icon = 0;
    int32_t download_list_offset_ = 0;
    kit::GroupBox* page_ = nullptr;
    std::array<kit::Label*, 4> categories_{};
    kit::Label* focus_ = nullptr;
    kit::GroupBox* resources_ = nullptr;
    kit::Label* waiting_ = nullptr;
    kit::IconList* list_ = nullptr;
    kit::ScrollBar* bar_ = nullptr;
    kit::GroupBox* failed_ = nullptr;
    kit::PictureBox* spinner_ = nullptr;
};

}  // namespace ui
