// The version panel: the installed versions in a panel that slides in from
// the window's right edge over a dimmed window; a click on a row selects
// the version to launch, the row's delete area asks before deleting it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class GroupBox;
class IconList;
class ImageGroup;
class Label;
class ScrollBar;
class SuperButton;
}

namespace ui {

class Shell;

// The launch button's two texts (in the launch bar), which show the
// selected version.
class LaunchButtonTexts {
public:
    virtual ~LaunchButtonTexts() = default;
    virtual void set_launch_button_texts(const std::string& title, const std::string& subtitle) = 0;
};

class VersionPanel {
public:
    VersionPanel(Shell& shell, LaunchButtonTexts& launch_texts);
    ~VersionPanel();
    void build();

    // Refills the list and selects the version the settings file names
    // (last_select), or the first row.
    // `listed`: the game folder's versions as list_versions gave them a
    // moment ago (the start lists them while the window builds itself);
    // null to list them now.
    void refresh_version_list(const std::vector<std::string>* listed = nullptr);
    // A row's click (origin -1: from code, which keeps the panel open).
    void select_version(int32_t row, int32_t origin);
    void delete_version_row(int32_t row);
    // Slides the panel in or out; nothing while it slides.
    void show_version_panel(bool open);
    bool version_panel_sliding() const { return version_panel_sliding_; }
    bool visible() const;
    // Refreshed, then slid in.
    void open_version_panel();
    // The back button and a press on the overlay: slid out.
    void close_version_panel();
    // The get-game button: the download page, the panel slid out.
    void go_to_download_page();
    void scroll_version_list(int32_t offset);
    int32_t version_list_offset() const { return version_list_offset_; }
    // The wheel while the panel shows.
    void wheel(int32_t delta);
    // True when the list holds the version `id`.
    bool lists(const std::string& id) const;
    void apply_accent_colour(uint32_t colour);

private:
    int fill_version_list(const std::vector<std::string>* listed);
    void layout_version_list();
    // Scrolls the list, without a glide, so that its selected row shows.
    void show_selected_row();

    Shell& shell_;
    LaunchButtonTexts& launch_texts_;
    std::unique_ptr<kit::ImageGroup> images_;
    int version_icon = -1;
    int32_t version_list_offset_ = 0;
    bool version_panel_sliding_ = false;
    kit::GroupBox* panel_ = nullptr;
    kit::GroupBox* box_ = nullptr;
    kit::Label* accent_ = nullptr;
    kit::GroupBox* viewport_ = nullptr;
    kit::IconList* list_ = nullptr;
    kit::ScrollBar* bar_ = nullptr;
    kit::GroupBox* empty_ = nullptr;
    kit::SuperButton* get_game_ = nullptr;
};

}  // namespace ui
