/*
 * Implements the group box and tab control, each with a numbered property table. Every public
 * setter and getter runs its work through call. A setter that changes the drawing invalidates the
 * control, and alpha or page changes also tell the host that layout changed. The tab control
 * counts only non-Component children as pages, numbered from 1, and child_shown shows one page at
 * a time. A release in its tab row becomes a page change followed by event 0.
 */
#include "kit/controls/containers.h"

#include <algorithm>

#include "kit/controls/detail/look.h"
#include "kit/controls/detail/properties.h"
#include "kit/detail/painter.h"

namespace kit {

using detail::argb;
using detail::argb_of_colorref;
using detail::number;
using detail::Painter;
using detail::RectF;
using detail::rf;
using detail::style_of;
using detail::text;
using detail::wide;

namespace {

// The kinds' numbered properties (see containers.h).
constexpr Property kGroupBoxProperties[] = {
    number<&GroupBox::visible, &GroupBox::set_visible>(16),
    number<&GroupBox::alpha, &GroupBox::set_alpha>(17),
};
constexpr Property kTabControlProperties[] = {
    number<&TabControl::page, &TabControl::set_page>(8),
};

}  // namespace

// GroupBox --------------------------------------------------------------

GroupBox::GroupBox() : Control(Kind::GroupBox, kGroupBoxProperties) {}

void GroupBox::set_alpha(int alpha) {
    call([&] {
        // Out-of-range values are clamped, not refused: 300 becomes 255 and -5 becomes 0. The
        // clamped value is what gets compared, so no work is done when it is unchanged.
        alpha = std::clamp(alpha, 0, 255);
        if (alpha_ == alpha) return;
        alpha_ = alpha;
        invalidate_raw();
        // Alpha is also the box's opacity for its children, so the host hears of a layout change
        // besides the repaint.
        if (host_ != nullptr) host_->layout_changed();
    });
}
int GroupBox::alpha() const {
    return call([&] { return alpha_; });
}
void GroupBox::set_ground(Colour colour, int alpha, float radius) {
    call([&] {
        ground_ = colour;
        ground_alpha_ = alpha;
        radius_ = radius;
        invalidate_raw();
    });
}
bool GroupBox::opaque_ground(Colour& colour) const {
    return call([&] {
        // Only a ground of alpha exactly 255 counts. On false, colour is left untouched, so a
        // caller can pass its fallback in it.
        if (ground_alpha_ != 255) return false;
        colour = ground_;
        return true;
    });
}
void GroupBox::set_caption(std::string_view caption) {
    call([&] {
        caption_ = std::string(caption);
        invalidate_raw();
    });
}

void GroupBox::paint(Painter& painter, const Rect&) {
    // Inset half a pixel and one pixel smaller, so a 100x40 box spans 0.5 to 99.5 across.
    RectF r = rf(0.5f, 0.5f, static_cast<float>(width()) - 1, static_cast<float>(height()) - 1);
    if (ground_alpha_ > 0) painter.fill_round_rect(r, radius_, argb_of_colorref(ground_, ground_alpha_));
    if (!caption_.empty()) {
        TextLook look;
        look.bold = true;
        painter.draw_text(wide(caption_), rf(12, 4, static_cast<float>(width()) - 24, 24), style_of(look),
                          argb_of_colorref(theme().muted, 255));
    }
}

// TabControl ------------------------------------------------------------

namespace {
constexpr int kTabRow = 32;
constexpr int kTabWidth = 96;
// Tabs are 96 pixels wide unless that is too wide for all of them: 5 tabs in 300 pixels get 60
// each.
int tab_width(int control_width, size_t tabs) {
    return tabs == 0 ? kTabWidth : std::min(kTabWidth, control_width / static_cast<int>(tabs));
}
}

TabControl::TabControl() : Control(Kind::TabControl, kTabControlProperties) {}

void TabControl::set_page(int page) {
    call([&] {
        if (page_ == page) return;
        page_ = page;
        invalidate_raw();
        if (host_ != nullptr) host_->layout_changed();
    });
}
int TabControl::page() const {
    return call([&] { return page_; });
}
int TabControl::page_count() const {
    return call([&] {
        int n = 0;
        for (Control* c : children_)
            if (c->kind() != Kind::Component) ++n;
        return n;
    });
}
void TabControl::set_titles(std::vector<std::string> titles) {
    call([&] {
        titles_ = std::move(titles);
        invalidate_raw();
    });
}

bool TabControl::child_shown(const Control* child) const {
    if (child->kind() == Kind::Component) return true;
    int index = 0;
    for (Control* c : children_) {
        if (c->kind() == Kind::Component) continue;
        // index is c's 1-based page number, so the second non-Component child shows only while
        // page_ is 2.
        ++index;
        if (c == child) return index == page_;
    }
    return false;
}

void TabControl::left_up(int x, int y, bool inside) {
    if (!inside || titles_.empty() || y >= kTabRow) return;
    // Tabs are numbered from 1: with 96-pixel tabs, x = 200 gives 200/96 + 1 = 3. The range check
    // drops clicks in the unused strip right of the last tab.
    int tab = x / tab_width(width(), titles_.size()) + 1;
    if (tab < 1 || tab > static_cast<int>(titles_.size())) return;
    if (tab == page_) return;
    set_page(tab);
    // Event 0 carries the chosen page and is raised only for a change made here by clicking.
    raise(0, tab);
}

void TabControl::paint(Painter& painter, const Rect&) {
    if (titles_.empty()) return;
    painter.fill_rect(rf(0, 0, static_cast<float>(width()), kTabRow), argb(60, 0, 0, 0));
    TextLook look;
    look.align = TextAlign::Center;
    const int tw = tab_width(width(), titles_.size());
    const float fw = static_cast<float>(tw);
    for (size_t i = 0; i < titles_.size(); ++i) {
        float x = static_cast<float>(i) * fw;
        bool current = static_cast<int>(i) + 1 == page_;
        painter.draw_text(wide(titles_[i]), rf(x, 0, fw, kTabRow - 3), style_of(look),
                          argb_of_colorref(current ? theme().text : theme().muted, 255));
        // The current tab gets a 3-pixel accent bar across the middle three fifths of its width.
        if (current) painter.fill_rect(rf(x + fw / 5, kTabRow - 3, fw * 3 / 5, 3), argb_of_colorref(theme().accent, 255));
    }
}

}  // namespace kit
