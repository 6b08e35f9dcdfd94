/*
 * Draws dots chasing round a ring. attach_to_control works out 720 dot places, one per degree over
 * two turns. On each tick, draw_frame advances a shared phase and starts each dot 0.1 behind the
 * one before. It eases that value into a place index and fills a disc there. Ticks draw nothing
 * until start_spinning has run, and pause and resume act only while spinning.
 */
#include "kit/spinner.h"

#include <cmath>

#include "imaging/gdiplus_extras.h"
#include "kit/detail/painter.h"

namespace kit {

namespace {
constexpr double kPi = 3.1415926535;
constexpr double kEps = 1e-7;
}  // namespace

LoadingSpinner::~LoadingSpinner() = default;

// A cubic through (0,0), (0.5,0.5) and (1,1), with slope 2 at the ends and 0.5 mid-way.
double LoadingSpinner::dot_ease(double u) {
    double v = u - 0.5;
    return (4 * v * v * v + u + 0.5) / 2;
}

int LoadingSpinner::attach_to_control(Control& control, double radius, double start_angle, double dot_size,
                                      int dot_count, int colour_cycling, Colour colour) {
    radius_ = radius;
    start_angle_ = start_angle;
    dot_size_ = dot_size;
    dot_count_ = dot_count;
    colour_cycling_ = colour_cycling;
    colour_ = colour;
    width_ = control.width();
    height_ = control.height();
    int r = static_cast<int>(radius);
    float a = static_cast<float>(start_angle);
    points_.clear();
    points_.reserve(720);
    // Place i sits at start_angle plus i degrees, so points_[k-1] is k degrees on. The control's
    // size is read only here, so a later resize leaves the ring where it was.
    for (int i = 1; i <= 720; ++i) {
        a += 1;
        double angle = static_cast<double>(a) * kPi / 180;
        points_.push_back({static_cast<float>((width_ - dot_size) / 2 + r * std::cos(angle)),
                           static_cast<float>((height_ - dot_size) / 2 + r * std::sin(angle))});
    }
    return attach_common(control, 2);
}

void LoadingSpinner::start_spinning() {
    phase_ = 0;
    spinning_ = 1;
    timer_on_ = set_timer();
    // tick draws only while timer_id_ matches component_id_, and this copy is what makes them
    // match.
    timer_id_ = component_id_;
    draw_frame();
    if (control_ != nullptr) control_->set_visible(true);
}

void LoadingSpinner::stop_spinning() {
    kill_timer();
    timer_on_ = false;
    if (control_ != nullptr) control_->set_visible(false);
    spinning_ = 0;
}

void LoadingSpinner::pause_spinning() {
    if (spinning_ != 1) return;
    kill_timer();
    timer_on_ = false;
}

void LoadingSpinner::resume_spinning() {
    if (spinning_ != 1) return;
    timer_on_ = set_timer();
}

void LoadingSpinner::tick() {
    if (timer_id_ == component_id_) draw_frame();
}

void LoadingSpinner::released() { spinning_ = 0; }

void LoadingSpinner::advance_colour() {
    int& r = colour_parts_[0];
    int& g = colour_parts_[1];
    int& b = colour_parts_[2];
    // Stage 0 raises red by 2, from 0 up to 214. In that same call it falls into stage 1, because
    // the next test is a separate if. Stages 1 to 3 then cycle through ramps where one part rises
    // as another falls.
    if (colour_stage_ == 0) {
        r += 2;
        g = 5;
        b = 0;
        if (r >= 213) colour_stage_ = 1;
    }
    if (colour_stage_ == 1) {
        r += 1;
        g = 255 - r;
        b = 0;
        if (r == 255) colour_stage_ = 2;
    } else if (colour_stage_ == 2) {
        r = 255 - b;
        g = 0;
        b += 1;
        if (b == 255) colour_stage_ = 3;
    } else if (colour_stage_ == 3) {
        r = 0;
        g += 1;
        b = 255 - g;
        if (g == 255) colour_stage_ = 1;
    }
}

void LoadingSpinner::draw_frame() {
    graphics_.clear(0);
    detail::Argb pen;
    if (colour_cycling_ == 0) {
        pen = detail::argb_of_colorref(colour_, 200);
    } else {
        advance_colour();
        pen = detail::argb(200, colour_parts_[0], colour_parts_[1], colour_parts_[2]);
    }
    phase_ = static_cast<float>(static_cast<double>(phase_) + 0.01);
    // The phase climbs 0.01 a frame and wraps once it passes 2.7, which is about 270 frames a
    // cycle.
    if (static_cast<double>(phase_) - 2.7 > kEps) phase_ = 0;
    saved_phase_ = phase_;
    drawn_.clear();
    float d = static_cast<float>(dot_size_);
    imaging::GdiplusSolidBrush brush;
    brush.create(pen);
    for (int j = 0; j < dot_count_; ++j) {
        double t = phase_;
        // For example, t 0.5 gives position 0.5 and place 180. t 1.5 gives 1.5 and place 540, a
        // turn and a half.
        if (t - 1 <= kEps)
            position_ = static_cast<float>(dot_ease(t));
        else
            position_ = static_cast<float>(1 + dot_ease(t - 1));
        phase_ = static_cast<float>(static_cast<double>(phase_) - 0.1);
        int k = static_cast<int>(static_cast<double>(position_) * 360);
        // A dot that has not started (t below 0) or has gone past two turns falls outside 1..719
        // and is skipped.
        if (k >= 1 && k <= 719) {
            point_index_ = k;
            const Point& p = points_[static_cast<size_t>(k - 1)];
            // A disc of radius d round the place's centre (a d-wide stroke
            // on a d-wide circle covers exactly that).
            graphics_.fill_ellipse(brush, p.x + d / 2 - d, p.y + d / 2 - d, 2 * d, 2 * d);
            drawn_.push_back(k);
        }
    }
    // Undoes the 0.1 taken off per dot, so the next frame carries on from this frame's phase.
    phase_ = saved_phase_;
    brush.delete_();
    redraw();
}

}  // namespace kit
