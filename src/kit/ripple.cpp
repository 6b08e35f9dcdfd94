#include "kit/ripple.h"

#include "imaging/gdiplus_extras.h"
#include "kit/detail/painter.h"

namespace kit {

RippleEffect::~RippleEffect() = default;

int RippleEffect::attach_to_control(Control& control, Colour colour, double growth, int start_opacity) {
    colour_ = colour;
    growth_ = growth;
    start_opacity_ = start_opacity;
    return attach_common(control, 1);
}

void RippleEffect::start_timer() {
    timer_wanted_ = true;
    if (running_ != 0) ensure_timer();
}

void RippleEffect::stop_timer() {
    timer_wanted_ = false;
    kill_timer();
    timer_on_ = false;
    draw_frame();
}

void RippleEffect::ensure_timer() {
    if (!timer_on_) timer_on_ = set_timer();
}

void RippleEffect::start_ripple_at(int x, int y) {
    radius_ = 0;
    opacity_ = start_opacity_;
    click_x_ = static_cast<float>(x);
    click_y_ = static_cast<float>(y);
    step_ = growth_;
    running_ = 1;
    // Ticking for ever at 100 Hz costs a wake-up every 10 ms per button;
    // the timer runs only while a ripple shows.
    if (timer_wanted_) ensure_timer();
}

void RippleEffect::tick() {
    if (running_ == 1) draw_frame();
}

void RippleEffect::on_timer() { tick(); }

void RippleEffect::draw_frame() {
    graphics_.clear(0);
    radius_ += step_;
    opacity_ -= 3;
    if (opacity_ <= 0) {
        opacity_ = 0;
        running_ = 0;
    }
    float r = static_cast<float>(radius_);
    // The disc of radius r round the click point: what a stroke r wide on
    // the circle of diameter r covers, filled directly (Wine's wide pens
    // leave seams across the middle).
    imaging::GdiplusSolidBrush brush;
    brush.create(detail::argb_of_colorref(colour_, opacity_));
    graphics_.fill_ellipse(brush, click_x_ - r, click_y_ - r, 2 * r, 2 * r);
    brush.delete_();
    redraw();
    if (running_ == 0 && timer_on_) {
        kill_timer();
        timer_on_ = false;
    }
}

}  // namespace kit
