// The loading spinner: dots chasing each other twice round a circle, one
// frame every 10 ms, drawn on a component laid over a picture box.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/component.h"

namespace kit {

class LoadingSpinner : public ElementWidget {
public:
    struct Point {
        float x = 0, y = 0;
    };

    LoadingSpinner() = default;
    ~LoadingSpinner() override;

    int attach_to_control(Control& control, double radius, double start_angle, double dot_size, int dot_count,
                          int colour_cycling, Colour colour);
    void start_spinning();
    void stop_spinning();
    void pause_spinning();
    void resume_spinning();
    void tick();
    void draw_frame() override;

    // The run of one dot over u in 0..1 (fast at the ends, slow mid-way).
    static double dot_ease(double u);

    bool spinning() const { return spinning_ != 0; }
    float phase() const { return phase_; }
    int point_index() const { return point_index_; }
    const std::vector<Point>& points() const { return points_; }
    // The places (1..719) drawn by the last frame.
    const std::vector<int>& drawn_places() const { return drawn_; }
    int colour_stage() const { return colour_stage_; }
    const int* colour_parts() const { return colour_parts_; }
    bool timer_running() const { return timer_on_; }

private:
    void released() override;
    void on_timer() override { tick(); }
    void advance_colour();
    double radius_ = 0;
    double start_angle_ = 0;
    double dot_size_ = 0;
    int dot_count_ = 0;
    int colour_cycling_ = 0;
    Colour colour_ = 0;
    int spinning_ = 0;
    std::vector<Point> points_;
    int point_index_ = 0;
    int timer_id_ = 0;
    float phase_ = 0;
    float position_ = 0;
    float saved_phase_ = 0;
    int colour_stage_ = 0;
    int colour_parts_[3] = {0, 0, 0};
    std::vector<int> drawn_;
    bool timer_on_ = false;
};

}  // namespace kit
