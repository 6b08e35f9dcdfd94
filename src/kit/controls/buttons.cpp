/*
 * Implements the button family: the plain Button with its fading hover shade, the SuperButton that
 * reports every pointer event, and check and radio boxes. Public accessors wrap their work in
 * call, and the *_raw helpers change state without that wrapper, for use from pointer handlers.
 * Pointer handlers change state, request a repaint with invalidate_raw and raise the numbered
 * events listed in buttons.h. paint reads that state together with the theme and enabled_chain to
 * pick the colours for each look. RadioBox reuses CheckBox's state and its property table, and
 * overrides toggle and paint.
 */
#include "kit/controls/buttons.h"

#include <algorithm>

#include "kit/controls/detail/look.h"
#include "kit/controls/detail/properties.h"
#include "kit/detail/painter.h"

namespace kit {

using detail::Argb;
using detail::argb;
using detail::argb_of_colorref;
using detail::enabled_chain;
using detail::mix;
using detail::number;
using detail::Painter;
using detail::RectF;
using detail::rf;
using detail::own_ground;
using detail::style_of;
using detail::text;
using detail::whole;
using detail::wide;

namespace {

// The kinds' numbered properties (see buttons.h).
constexpr Property kButtonProperties[] = {
    text<&Button::text, &Button::set_text>(8),
    number<&Button::visible, &Button::set_visible>(12),
    number<&Button::input_blocked, &Button::set_input_blocked>(15),
};
// SuperButton exposes visible under number 19, not 12 as Button does, and has no input-blocked
// property.
constexpr Property kSuperButtonProperties[] = {
    text<&SuperButton::text, &SuperButton::set_text>(8),
    number<&SuperButton::visible, &SuperButton::set_visible>(19),
};
// Radio boxes have the same.
constexpr Property kCheckBoxProperties[] = {
    text<&CheckBox::text, &CheckBox::set_text>(8),
    number<&CheckBox::checked, &CheckBox::set_checked>(10),
};

}  // namespace

// Button ----------------------------------------------------------------

Button::Button() : Control(Kind::Button, kButtonProperties) {}

// The timer's callback captures this, so a running fade timer is killed before the button goes
// away; without a host there is no window handle to kill it on.
Button::~Button() {
    if (fade_timer_ != 0 && host_ != nullptr) kit::kill_timer(host_->handle(), fade_timer_);
}

void Button::set_text(std::string_view text) {
    call([&] {
        text_ = std::string(text);
        invalidate_raw();
    });
}
std::string Button::text() const {
    return call([&] { return text_; });
}
void Button::set_style(ButtonStyle style) {
    call([&] {
        style_ = style;
        invalidate_raw();
    });
}
void Button::set_input_blocked(bool blocked) {
    call([&] { blocked_ = blocked; });
}
bool Button::input_blocked() const {
    return call([&] { return blocked_; });
}

// Each tick moves 51 toward the target and stops the timer on arrival: from 0, entering goes 51,
// 102, 153, 204, 255, which is five ticks of 20 ms.
void Button::fade_step() {
    // The hover shade comes and goes over 100 ms.
    int target = hovered() ? 255 : 0;
    int step = target > hover_level_ ? 51 : -51;
    hover_level_ = std::clamp(hover_level_ + step, 0, 255);
    invalidate_raw();
    if (hover_level_ == target && fade_timer_ != 0) {
        kill_timer(fade_timer_);
        fade_timer_ = 0;
    }
}

void Button::pointer_enter(int, int) {
    if (fade_timer_ == 0) fade_timer_ = set_timer(20, [this] { fade_step(); });
    // set_timer gave no timer, so the shade jumps straight to full rather than fading.
    if (fade_timer_ == 0) {
        hover_level_ = 255;
        invalidate_raw();
    }
}

void Button::pointer_leave() {
    // Leaving reuses a fade already running, which then reverses, because fade_step reads
    // hovered() on each tick.
    if (fade_timer_ == 0) fade_timer_ = set_timer(20, [this] { fade_step(); });
    if (fade_timer_ == 0) {
        hover_level_ = 0;
        invalidate_raw();
    }
}

// The repaint is always done so the pressed look clears; the click fires only for a release inside
// and an unblocked button.
void Button::left_up(int, int, bool inside) {
    invalidate_raw();
    if (inside && !blocked_) raise(0);
}

void Button::paint(Painter& painter, const Rect&) {
    bool on = enabled_chain(this);
    // The half-pixel offset and one-pixel shrink put the one-pixel border on whole pixels.
    RectF r = rf(0.5f, 0.5f, static_cast<float>(width()) - 1, static_cast<float>(height()) - 1);
    TextLook look;
    look.align = TextAlign::Center;
    look.size_pt = kFontSmall;
    Colour text_colour;
    // When bit 0 of forced_look_ is set, the button paints as fully hovered whatever the fade
    // level.
    int hover_level = (forced_look_ & 1) != 0 ? 255 : hover_level_;
    if (style_ == ButtonStyle::Heavy) {
        // The accent is the player's (or the wallpaper's): the text's colour
        // is decided with it, once for all the looks.
        const Theme& t = theme();
        const StateColours s =
            on ? state_colours(t.accent, t.text) : state_colours(t.disabled_ground, t.disabled_text);
        Colour fill = s.ground;
        if (on) fill = looks_pressed() ? s.pressed : mixed(s.ground, s.hovered, hover_level);
        painter.fill_round_rect(r, 4, argb_of_colorref(fill, 255));
        text_colour = s.text;
    } else {
        // A light veil over whatever lies below, under light text: hovering
        // lightens it a little, pressing darkens it, so that the text keeps
        // its contrast in every look.
        painter.fill_round_rect(r, 4, argb(on ? 30 + hover_level * 20 / 255 : 20, 255, 255, 255));
        if (on && looks_pressed()) painter.fill_round_rect(r, 4, argb(50, 0, 0, 0));
        painter.draw_round_rect(r, 4, argb(on ? 120 : 60, 255, 255, 255), 1);
        text_colour = on ? theme().text : theme().disabled_text;
    }
    painter.draw_text(wide(text_), whole(*this),
                      style_ == ButtonStyle::Heavy ? own_ground(style_of(look)) : style_of(look),
                      argb_of_colorref(text_colour, 255));
}

// SuperButton -----------------------------------------------------------

SuperButton::SuperButton() : Control(Kind::SuperButton, kSuperButtonProperties), ground_(theme().accent), text_colour_(theme().text) {
    // The accent ground and theme text colour are read once here; set_ground and set_text_look
    // replace them.
    look_.align = TextAlign::Center;
    look_.size_pt = kFontLarge;
}

void SuperButton::set_text(std::string_view text) {
    call([&] {
        text_ = std::string(text);
        invalidate_raw();
    });
}
std::string SuperButton::text() const {
    return call([&] { return text_; });
}
// With alpha 255, paint derives the hover and pressed shades from the colour; with alpha 0, no
// ground is drawn and only the veils show.
void SuperButton::set_ground(Colour colour, int alpha, float radius) {
    call([&] {
        ground_ = colour;
        ground_alpha_ = alpha;
        radius_ = radius;
        invalidate_raw();
    });
}
void SuperButton::set_text_look(const TextLook& look, Colour colour) {
    call([&] {
        look_ = look;
        text_colour_ = colour;
        invalidate_raw();
    });
}

void SuperButton::pointer_enter(int x, int y) {
    invalidate_raw();
    // Events 2, 4 and 5 carry the point packed by pack_point.
    raise(2, pack_point(x, y));
}
void SuperButton::pointer_leave() {
    invalidate_raw();
    raise(3);
}
void SuperButton::left_down(int x, int y) { raise(4, pack_point(x, y)); }
void SuperButton::left_up(int x, int y, bool inside) {
    // Event 5 goes out on every release and comes before the click, which only a release inside
    // adds.
    raise(5, pack_point(x, y));
    if (inside) raise(0);
}

void SuperButton::paint(Painter& painter, const Rect&) {
    bool on = enabled_chain(this);
    RectF r = whole(*this);
    Colour text_colour = on ? text_colour_ : theme().disabled;
    if (ground_alpha_ == 255) {
        // On an opaque ground (the accent, say) the text reads whatever
        // colour the ground was given, in one colour for all the looks.
        const Theme& t = theme();
        const StateColours s =
            on ? state_colours(ground_, text_colour_) : state_colours(t.disabled_ground, t.disabled_text);
        const Colour fill = !on ? s.ground : looks_pressed() ? s.pressed : looks_hovered() ? s.hovered : s.ground;
        painter.fill_round_rect(r, radius_, argb_of_colorref(fill, 255));
        text_colour = s.text;
    } else {
        // Translucent grounds turn a fixed grey when disabled, keeping their alpha.
        if (ground_alpha_ > 0)
            painter.fill_round_rect(r, radius_, argb_of_colorref(on ? ground_ : rgb(120, 124, 132), ground_alpha_));
        if (on && looks_pressed())
            painter.fill_round_rect(r, radius_, argb(40, 0, 0, 0));
        else if (on && looks_hovered())
            painter.fill_round_rect(r, radius_, argb(30, 255, 255, 255));
    }
    // Empty text skips the text draw entirely.
    if (!text_.empty())
        painter.draw_text(wide(text_), r, ground_alpha_ == 255 ? own_ground(style_of(look_)) : style_of(look_),
                          argb_of_colorref(text_colour, 255));
}

// CheckBox and RadioBox -------------------------------------------------

CheckBox::CheckBox() : Control(Kind::CheckBox, kCheckBoxProperties) {}
// Lets RadioBox give its own kind while sharing the check box's property table.
CheckBox::CheckBox(Kind kind) : Control(kind, kCheckBoxProperties) {}

void CheckBox::set_text(std::string_view text) {
    call([&] {
        text_ = std::string(text);
        invalidate_raw();
    });
}
std::string CheckBox::text() const {
    return call([&] { return text_; });
}
void CheckBox::set_checked(bool checked) {
    // A change from code raises no event; only toggle, driven by the pointer, raises event 0.
    call([&] { set_checked_raw(checked); });
}
void CheckBox::set_checked_raw(bool checked) {
    // Setting the same value again does nothing and requests no repaint.
    if (checked_ == checked) return;
    checked_ = checked;
    invalidate_raw();
}
bool CheckBox::checked() const {
    return call([&] { return checked_; });
}

void CheckBox::toggle() {
    set_checked_raw(!checked_);
    // Event 0 carries the new state, 1 for checked and 0 for unchecked.
    raise(0, checked_ ? 1 : 0);
}

void CheckBox::left_up(int, int, bool inside) {
    if (inside) toggle();
    invalidate_raw();
}

CheckBox::BoxLook CheckBox::box_look(bool on) const {
    const Theme& t = theme();
    const bool hot = on && looks_hovered(), held = on && looks_pressed();
    if (checked_) {
        const Colour accent = on ? t.accent : t.disabled;
        const StateColours s = state_colours(accent, readable_text_on(accent));
        const Colour fill = held ? s.pressed : hot ? s.hovered : accent;
        // A checked box is filled with its edge in the same colour, so the border vanishes into
        // the fill; the tick takes readable_text_on of that fill so it stays readable in every
        // look.
        return {fill, fill, readable_text_on(fill)};
    }
    // Pressed, the accent comes into the field: the box is about to be
    // checked (the field may be light or dark, so no shade alone shows).
    const Colour field = on ? t.field : rgb(226, 228, 232);
    // Unchecked boxes never draw a mark, so mark is left as 0.
    return {held ? mixed(field, t.accent, 110) : field, hot || held ? t.accent : t.border, 0};
}

void CheckBox::paint(Painter& painter, const Rect&) {
    bool on = enabled_chain(this);
    float box = 16;
    // The 16-pixel box is centred vertically: a height of 24 gives y = 4.
    float y = (static_cast<float>(height()) - box) / 2;
    RectF r = rf(1.5f, y + 0.5f, box, box);
    const BoxLook l = box_look(on);
    painter.fill_round_rect(r, 3, argb_of_colorref(l.fill, 255));
    if (checked_) {
        const Argb tick = argb_of_colorref(l.mark, 255);
        // The tick is two 2-pixel strokes meeting at (7, 11.5) inside the box.
        painter.draw_line(r.x + 3.5f, r.y + 8, r.x + 7, r.y + 11.5f, tick, 2);
        painter.draw_line(r.x + 7, r.y + 11.5f, r.x + 12.5f, r.y + 4.5f, tick, 2);
    } else {
        painter.draw_round_rect(r, 3, argb_of_colorref(l.edge, 255), 1.2f);
    }
    detail::TextStyle s = style_of(TextLook{});
    // Text starts 9 pixels past the box, at x = 25, and takes the rest of the width.
    painter.draw_text(wide(text_), rf(box + 9, 0, static_cast<float>(width()) - box - 9, static_cast<float>(height())),
                      s, argb_of_colorref(on ? theme().text : theme().disabled, 255));
}


RadioBox::RadioBox() : CheckBox(Kind::RadioBox) {}

void RadioBox::set_group(int group) {
    call([&] { group_ = group; });
}

void RadioBox::uncheck_others() {
    // Siblings are the parent's children, or the host's roots for a top-level box; with neither a
    // parent nor a host this dereferences null.
    const std::vector<Control*>& siblings = parent_ != nullptr ? parent_->children() : host_->roots();
    for (Control* c : siblings) {
        auto* other = dynamic_cast<RadioBox*>(c);
        // dynamic_cast skips siblings that are not radio boxes, and set_checked_raw unchecks the
        // rest without raising their events.
        if (other != nullptr && other != this && other->group_ == group_) other->set_checked_raw(false);
    }
}

void RadioBox::toggle() {
    // Clicking a box that is already checked changes nothing and raises nothing.
    if (checked_) return;  // a radio box is unchecked only by another one
    // Others are unchecked before this one is checked, so the group never shows two checked at
    // once.
    uncheck_others();
    set_checked_raw(true);
    raise(0, 1);
}

void RadioBox::paint(Painter& painter, const Rect&) {
    bool on = enabled_chain(this);
    float box = 16;
    float y = (static_cast<float>(height()) - box) / 2;
    RectF r = rf(1.5f, y + 0.5f, box, box);
    const BoxLook l = box_look(on);
    if (checked_) {
        // The ring and the dot on the field, in the look's colour.
        painter.fill_ellipse(r, argb_of_colorref(on ? theme().field : rgb(226, 228, 232), 255));
        painter.draw_ellipse(r, argb_of_colorref(l.fill, 255), 1.6f);
        painter.fill_ellipse(rf(r.x + 4, r.y + 4, box - 8, box - 8), argb_of_colorref(l.fill, 255));
    } else {
        painter.fill_ellipse(r, argb_of_colorref(l.fill, 255));
        painter.draw_ellipse(r, argb_of_colorref(l.edge, 255), 1.2f);
    }
    painter.draw_text(wide(text_), rf(box + 9, 0, static_cast<float>(width()) - box - 9, static_cast<float>(height())),
                      style_of(TextLook{}), argb_of_colorref(on ? theme().text : theme().disabled, 255));
}

}  // namespace kit
