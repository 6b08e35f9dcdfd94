/*
 * Implements three range-driven controls. A shared RangeControl base keeps minimum, maximum and
 * position in order. Slider and ScrollBar turn pointer drags into positions, and ProgressBar draws
 * a value as a share of its maximum. The property tables tie numbered properties to getter and
 * setter pairs. Changes made by the player go through set_from_user, which clamps and raises event
 * 0, while the public setters only clamp and redraw.
 */
#include "kit/controls/sliders.h"

#include <algorithm>
#include <cmath>

#include "kit/controls/detail/look.h"
#include "kit/controls/detail/properties.h"
#include "kit/detail/painter.h"

namespace kit {

using detail::argb;
using detail::argb_of_colorref;
using detail::enabled_chain;
using detail::number;
using detail::Painter;
using detail::rf;

namespace {

// The kinds' numbered properties (see sliders.h).
constexpr Property kSliderProperties[] = {
    number<&Slider::position, &Slider::set_position>(8),
    number<&Slider::filled_length, &Slider::set_filled_length>(15),
};
constexpr Property kScrollBarProperties[] = {
    number<&ScrollBar::position, &ScrollBar::set_position>(8),
    number<&ScrollBar::maximum, &ScrollBar::set_maximum>(9),
    number<&ScrollBar::minimum, &ScrollBar::set_minimum>(10),
    number<&ScrollBar::visible, &ScrollBar::set_visible>(19),
};
constexpr Property kProgressBarProperties[] = {
    number<&ProgressBar::value, &ProgressBar::set_value>(8),
    number<&ProgressBar::maximum, &ProgressBar::set_maximum>(9),
};

}  // namespace

// Slider ----------------------------------------------------------------

namespace {
constexpr int kThumb = 8;  // thumb radius; the track is inset by it
}

// A maximum below the minimum collapses to it, and the position is pulled into the new range:
// set_range(50, 10) gives 50..50 with position 50.
void RangeControl::set_range(int minimum, int maximum) {
    call([&] {
        minimum_ = minimum;
        maximum_ = std::max(minimum, maximum);
        position_ = std::clamp(position_, minimum_, maximum_);
        invalidate_raw();
    });
}
void RangeControl::set_minimum(int minimum) {
    call([&] { set_range(minimum, std::max(maximum_, minimum)); });
}
void RangeControl::set_maximum(int maximum) {
    call([&] { set_range(minimum_, maximum); });
}
int RangeControl::minimum() const {
    return call([&] { return minimum_; });
}
int RangeControl::maximum() const {
    return call([&] { return maximum_; });
}
// The value is clamped silently and no event is raised, unlike set_from_user.
void RangeControl::set_position(int position) {
    call([&] {
        position_ = std::clamp(position, minimum_, maximum_);
        invalidate_raw();
    });
}
int RangeControl::position() const {
    return call([&] { return position_; });
}

void RangeControl::set_from_user(int position) {
    position = std::clamp(position, minimum_, maximum_);
    // When the clamped position is unchanged, nothing is redrawn and event 0 is not raised.
    if (position == position_) return;
    position_ = position;
    invalidate_raw();
    raise(0, position_);
}

Slider::Slider() : RangeControl(Kind::Slider, kSliderProperties) {}

void Slider::set_filled_length(int length) {
    call([&] {
        filled_ = length;
        invalidate_raw();
    });
}
int Slider::filled_length() const {
    return call([&] { return filled_; });
}

void Slider::drag_to(int x) {
    // max(1, …) keeps the divisor positive on a control narrower than two thumb radii. For
    // example, with width 116 the track is 100; x 58 gives t 0.5, which is position 50 in 0..100.
    int track = std::max(1, width() - 2 * kThumb);
    double t = std::clamp((x - kThumb) / static_cast<double>(track), 0.0, 1.0);
    set_from_user(minimum_ + static_cast<int>(std::lround(t * (maximum_ - minimum_))));
}

void Slider::left_down(int x, int) {
    // The position is recorded before drag_to moves it, so left_up compares against where the
    // press found the thumb.
    pressed_at_ = position_;
    invalidate_raw();
    drag_to(x);
}
// The costly work a position drives (a blur, say) waits for the player to
// let go: event 0 follows every step, event 5 only the end of a change.
void Slider::left_up(int, int, bool) {
    invalidate_raw();
    if (position_ != pressed_at_) raise(5, position_);
}
void Slider::pointer_move(int x, int) {
    if (pressed()) drag_to(x);
}

void Slider::paint(Painter& painter, const Rect&) {
    bool on = enabled_chain(this);
    float track = static_cast<float>(std::max(1, width() - 2 * kThumb));
    float cy = static_cast<float>(height()) / 2;
    // max(1, …) avoids a division by zero when minimum equals maximum.
    float range = static_cast<float>(std::max(1, maximum_ - minimum_));
    painter.fill_round_rect(rf(kThumb, cy - 2, track, 4), 2, argb(90, 255, 255, 255));
    // filled_ is taken as a length in range units from the track's start: 50 in a range of 0..100
    // fills half the track.
    float filled = std::clamp(static_cast<float>(filled_) / range, 0.0f, 1.0f) * track;
    Colour accent = on ? theme().accent : theme().disabled;
    painter.fill_round_rect(rf(kThumb, cy - 2, filled, 4), 2, argb_of_colorref(accent, 255));
    float tx = kThumb + (static_cast<float>(position_ - minimum_) / range) * track;
    // Under the pointer the thumb grows a halo of the accent; held, the
    // halo deepens and the thumb dims, as a pressed button darkens.
    const bool hot = on && looks_hovered(), held = on && looks_pressed();
    // The radius is 8 when held, 7.5 under the pointer, and 6.5 otherwise.
    float r = held ? kThumb : hot ? kThumb - 0.5f : kThumb - 1.5f;
    if (hot || held) {
        const float halo = kThumb + 4;
        painter.fill_ellipse(rf(tx - halo, cy - halo, 2 * halo, 2 * halo), argb_of_colorref(accent, held ? 110 : 60));
    }
    painter.fill_ellipse(rf(tx - r, cy - r, 2 * r, 2 * r), held ? argb(255, 222, 226, 232) : argb(255, 255, 255, 255));
    painter.draw_ellipse(rf(tx - r, cy - r, 2 * r, 2 * r), argb_of_colorref(accent, 255), 2);
}

// ScrollBar -------------------------------------------------------------

ScrollBar::ScrollBar() : RangeControl(Kind::ScrollBar, kScrollBarProperties) {}

Rect ScrollBar::thumb() const {
    int h = height();
    int range = maximum_ - minimum_;
    // The thumb's length is h·h/(h+range), at least 24 and at most h; the multiplication uses long
    // long so it cannot overflow. With h 200 and range 200 the length is 100. An empty range makes
    // the thumb fill the whole bar.
    int length = range <= 0 ? h : std::max(24, static_cast<int>(static_cast<long long>(h) * h / (h + range)));
    length = std::min(length, h);
    // For example, with h 200, length 100, range 0..200 and position 100, top is 100·100/200 = 50.
    int top = range <= 0 ? 0 : static_cast<int>(static_cast<long long>(h - length) * (position_ - minimum_) / range);
    return {0, top, width(), top + length};
}

void ScrollBar::left_down(int x, int y) {
    Rect t = thumb();
    if (t.contains(x, y)) {
        // The offset keeps the point of the thumb that was pressed under the pointer, so the thumb
        // does not jump when the drag starts.
        drag_offset_ = y - t.top;
        invalidate_raw();
        return;
    }
    // A press on the track brings the thumb's middle under the pointer.
    drag_offset_ = t.height() / 2;
    pointer_move(x, y);
}

void ScrollBar::pointer_move(int, int y) {
    // A negative offset means no drag is under way; left_up resets it to -1.
    if (!pressed() || drag_offset_ < 0) return;
    Rect t = thumb();
    int free = height() - t.height();
    // A thumb as tall as the bar leaves nothing to drag.
    if (free <= 0) return;
    int top = std::clamp(y - drag_offset_, 0, free);
    int range = maximum_ - minimum_;
    // This inverts thumb(): a top of 50 with free 100 and range 200 gives position 100.
    set_from_user(minimum_ + static_cast<int>(std::lround(static_cast<double>(top) * range / free)));
}

void ScrollBar::left_up(int, int, bool) {
    drag_offset_ = -1;
    invalidate_raw();
}

void ScrollBar::paint(Painter& painter, const Rect&) {
    float w = static_cast<float>(width());
    painter.fill_round_rect(rf(0, 0, w, static_cast<float>(height())), w / 2, argb_of_colorref(ink_, 40));
    Rect t = thumb();
    const bool light = ink_ == rgb(255, 255, 255);
    // Pressed gives alpha 200 and hovered 160. At rest, white ink uses 110 and any other ink 150.
    int a = looks_pressed() ? 200 : looks_hovered() ? 160 : light ? 110 : 150;
    painter.fill_round_rect(rf(1, static_cast<float>(t.top) + 1, w - 2, static_cast<float>(t.height()) - 2),
                            (w - 2) / 2, argb_of_colorref(ink_, a));
}

void ScrollBar::set_ink(Colour colour) {
    call([&] {
        ink_ = colour;
        invalidate_raw();
    });
}

// ProgressBar -----------------------------------------------------------

ProgressBar::ProgressBar() : Control(Kind::ProgressBar, kProgressBarProperties) {}

void ProgressBar::set_value(int value) {
    call([&] {
        // An unchanged value skips the redraw; set_maximum always redraws.
        if (value_ == value) return;
        value_ = value;
        invalidate_raw();
    });
}
int ProgressBar::value() const {
    return call([&] { return value_; });
}
void ProgressBar::set_maximum(int maximum) {
    call([&] {
        maximum_ = maximum;
        invalidate_raw();
    });
}
int ProgressBar::maximum() const {
    return call([&] { return maximum_; });
}

void ProgressBar::paint(Painter& painter, const Rect&) {
    float w = static_cast<float>(width()), h = static_cast<float>(height());
    painter.fill_round_rect(rf(0, 0, w, h), h / 2, argb(60, 255, 255, 255));
    // A maximum of zero or less shows no bar, and the fraction is clamped to 0..1.
    float t = maximum_ <= 0 ? 0 : std::clamp(static_cast<float>(value_) / static_cast<float>(maximum_), 0.0f, 1.0f);
    if (t > 0)
        painter.fill_round_rect(rf(0, 0, std::max(h, w * t), h), h / 2,
                                argb_of_colorref(enabled_chain(this) ? theme().accent : theme().disabled, 255));
}

}  // namespace kit
