// Containers and tabs: controls that hold others, placed relative to them
// and clipped by them. Property and event numbers:
//
//   GroupBox     props 16 visible, 17 alpha; events 1 pointer moves, 3 left pressed
//   TabControl   props 8 page (1-based); event 0 page chosen on a tab
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/control.h"

namespace kit {

// A container: its children are placed relative to it and clipped by it;
// its alpha applies to all of them.
class GroupBox : public Control {
public:
    GroupBox();
    void set_alpha(int alpha);
    int alpha() const;
    // Ground (alpha 0: none), corner radius.
    void set_ground(Colour colour, int alpha, float radius = 0);
    // Whether the box covers what lies under it with a ground of one
    // colour, and which.
    bool opaque_ground(Colour& colour) const;
    // A caption drawn at the top left.
    void set_caption(std::string_view caption);

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    int opacity() const override { return alpha_; }
    bool is_container() const override { return true; }
    void pointer_move(int x, int y) override { raise(1, pack_point(x, y)); }
    void left_down(int x, int y) override { raise(3, pack_point(x, y)); }

private:
    int alpha_ = 255;
    Colour ground_ = 0;
    int ground_alpha_ = 0;
    float radius_ = 0;
    std::string caption_;
};

// Pages are the control's children in order (page 1 is the first child);
// only the current one is drawn. With tab titles it draws a tab row.
class TabControl : public Control {
public:
    TabControl();
    void set_page(int page);
    int page() const;
    int page_count() const;
    // Titles shown in a tab row at the top (none: no tab row).
    void set_titles(std::vector<std::string> titles);

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    bool is_container() const override { return true; }
    bool child_shown(const Control* child) const override;
    void left_up(int x, int y, bool inside) override;

private:
    int page_ = 1;
    std::vector<std::string> titles_;
};

}  // namespace kit
