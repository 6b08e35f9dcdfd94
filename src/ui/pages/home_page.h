// The home page: the launcher's name over the wallpaper and the news panel
// with its details button.
#pragma once

#include <functional>
#include <string>

#include "kit/control.h"

namespace kit {
class GroupBox;
class Label;
class PictureBox;
class TabControl;
}

namespace ui {

class Shell;

class HomePage {
public:
    explicit HomePage(Shell& shell) : shell_(shell) {}
    void build(kit::TabControl& pages);
    // The title and the news panel show only with the news switched on.
    void show_news(bool on);
    // The news panel's blurred layer: the part of the panels' copy of the
    // wallpaper where the panel lies (bytes of that part only, see
    // picture_parts).
    void set_blur_layer(const std::string& bytes);
    kit::Place blur_layer_part() const { return blur_layer_part_; }

    // The page behind the news panel's details button, and how a web page
    // is opened (the shell; tests record instead).
    std::string news_page_address = "https://github.com/tavro-launcher/tavro/discussions";
    std::function<void(const std::string& address)> open_web_page;

private:
    Shell& shell_;
    kit::Label* title_ = nullptr;
    kit::Label* subtitle_ = nullptr;
    kit::GroupBox* news_ = nullptr;
    kit::PictureBox* blur_layer_ = nullptr;
    kit::Place blur_layer_part_;
};

}  // namespace ui
