// The click ripple: a translucent disc that grows from the pointer and
// fades out over 27 ticks of a 10 ms timer, drawn on a component laid over
// a button. The timer runs only while a ripple shows.
#pragma once

#include "kit/component.h"

namespace kit {

class RippleEffect : public ElementWidget {
public:
    RippleEffect() = default;
    ~RippleEffect() override;

    // colour 0x00BBGGRR; growth in pixels per tick; start opacity 0..255.
    int attach_to_control(Control& control, Colour colour, double growth, int start_opacity);
    // Lets ripples tick (the timer itself starts with a ripple).
    void start_timer();
    // Stops the ticks for good, then draws one frame.
    void stop_timer();
    void start_ripple_at(int x, int y);
    void tick();
    void draw_frame() override;

    bool running() const { return running_ != 0; }
    int opacity() const { return opacity_; }
    double radius() const { return radius_; }
    float click_x() const { return click_x_; }
    float click_y() const { return click_y_; }
    bool timer_running() const { return timer_on_; }

private:
    void on_timer() override;
    void ensure_timer();
    Colour colour_ = 0;
    double growth_ = 0;
    int start_opacity_ = 0;
    float click_x_ = 0, click_y_ = 0;
    double radius_ = 0;
    int opacity_ = 0;
    int running_ = 0;
    double step_ = 0;
    bool timer_wanted_ = false;
    bool timer_on_ = false;
};

}  // namespace kit
