// The launch bar along the window's bottom: the account chip, the settings
// button, the launcher's mark (or a download's progress), the version
// button and the launch button with its animated texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kit/control.h"
#include "kit/timers.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/version_panel.h"
#include "ui/version_list.h"

namespace kit {
class GroupBox;
class Label;
class PictureBox;
class ProgressBar;
class SuperButton;
class TabControl;
}

namespace ui {

class Shell;

class LaunchBar : public AccountChip, public LaunchButtonTexts {
public:
    explicit LaunchBar(Shell& shell) : shell_(shell) {}
    ~LaunchBar() override;
    // `choose_version` and `launch` are the two buttons' clicks.
    void build(std::function<void()> choose_version, std::function<void()> launch);
    // The texts the launch button converges on (see step_launch_texts);
    // the 5 ms timer started by start_text_timer animates them, from each
    // change until the labels show them.
    void set_launch_button_texts(const std::string& title, const std::string& subtitle) override;
    void start_text_timer();
    // Puts the texts asked for in place at once, without their fade: the
    // window's first frame reads what the folder offers.
    void show_texts_now();

    // The account chip ("点击管理帐户" is its hint).
    void show_account(const std::string& name, const std::string& badge, bool show_badge,
                      const std::string& head) override;
    void set_account_name(const std::string& name) override;

    // The panels' copy's part that shows under the panel (bytes of that
    // part only, see picture_parts).
    void set_wallpaper(const std::string& bytes);
    kit::Place wallpaper_part() const { return wallpaper_part_; }
    void set_visible(bool visible);
    // The progress panel follows the download manager's display: this bar
    // takes the manager's display hooks (built, it has them), its figures
    // glide and its window runs the monitor.
    void take_download_display();
    void show_download_display();
    bool download_display_open() const;
    void set_download_monitor_period(int period_ms);
    void apply_accent_colour(uint32_t colour);

private:
    // One step of the text animation; false when nothing moved.
    bool on_launch_text_timer();

    Shell& shell_;
    kit::DemandTimer text_timer_;
    LaunchTexts launch_texts_;
    std::string launch_title_text = "启动游戏";
    std::string launch_subtitle_text;
    kit::GroupBox* bar_ = nullptr;
    kit::PictureBox* ground_ = nullptr;
    kit::Place wallpaper_part_;
    kit::Label* account_name_ = nullptr;
    kit::Label* account_hint_ = nullptr;
    kit::PictureBox* account_head_ = nullptr;
    kit::PictureBox* account_badge_ = nullptr;
    kit::SuperButton* choose_ = nullptr;
    kit::SuperButton* launch_ = nullptr;
    kit::Label* title_ = nullptr;
    kit::Label* subtitle_ = nullptr;
    kit::TabControl* middle_ = nullptr;
    kit::GroupBox* progress_ = nullptr;
    kit::Label* progress_title_ = nullptr;
    kit::Label* progress_percent_ = nullptr;
    kit::ProgressBar* progress_bar_ = nullptr;
    kit::Label* progress_speed_ = nullptr;
    std::uintptr_t download_monitor_timer_ = 0;
};

}  // namespace ui
