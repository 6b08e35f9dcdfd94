// Value tweens: a number moving from a start to an end value over a
// duration, eased by a curve, handed to the user's routine on every tick of
// the tween's own 10 ms timer. Window thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "kit/easing.h"

namespace kit {

using TweenValueRoutine = std::function<void(double value)>;
using TweenFinishedRoutine = std::function<void()>;

namespace detail {
// What both tween kinds share; not a public base.
class TweenCore {
public:
    TweenCore() = default;
    ~TweenCore();
    TweenCore(const TweenCore&) = delete;
    TweenCore& operator=(const TweenCore&) = delete;

    // One animation step (the timer's routine; tests call it directly).
    void tick();
    // Restarts, stops (0) or leaves the timer.
    void set_interval(int32_t ms);
    int32_t interval() const { return interval_; }
    std::uintptr_t timer_handle() const { return timer_id_; }
    const TweenValueRoutine& value_routine() const { return value_routine_; }
    double ease_value(int32_t curve, double t, int32_t from, int32_t to) const;
    double current_value() const { return value_; }

    int32_t from() const { return from_; }
    int32_t to() const { return to_; }
    double progress() const { return progress_; }
    int32_t curve() const { return curve_; }
    int32_t duration() const { return duration_; }

protected:
    bool start(bool refuse_while_running, bool set_ends, int32_t from, int32_t to, int32_t curve,
               TweenValueRoutine value_routine, TweenFinishedRoutine finished_routine, int32_t interval,
               int32_t duration);
    void finish();

    bool clears_progress_at_end_ = false;
    std::uintptr_t timer_id_ = 0;
    int32_t interval_ = 0;
    int32_t from_ = 0;
    int32_t to_ = 0;
    double progress_ = 0;
    int32_t curve_ = 0;
    int32_t duration_ = 0;
    TweenValueRoutine value_routine_;
    TweenFinishedRoutine finished_routine_;
    double value_ = 0;
};
}  // namespace detail

// Started first, given its ends afterwards; a running tween can be given
// new ends and a reset progress and continues on the same timer.
class ValueTween : public detail::TweenCore {
public:
    ValueTween() { clears_progress_at_end_ = true; }
    // Refused (false) while running or when the interval is 0.
    bool start_tween(int32_t curve, TweenValueRoutine value_routine, TweenFinishedRoutine finished_routine = {},
                     int32_t interval = 10, int32_t duration = 400);
    // The same start without the running test.
    bool restart_tween(int32_t curve, TweenValueRoutine value_routine, TweenFinishedRoutine finished_routine = {},
                       int32_t interval = 10, int32_t duration = 400);
    void set_from(int32_t value) { from_ = value; }
    void set_to(int32_t value) { to_ = value; }
    void reset_progress() { progress_ = 0; }
};

// Takes its ends in the start call; fades and slides that run once.
class RangeTween : public detail::TweenCore {
public:
    bool start_tween(int32_t from, int32_t to, int32_t curve, TweenValueRoutine value_routine,
                     TweenFinishedRoutine finished_routine = {}, int32_t interval = 10, int32_t duration = 400);
};

}  // namespace kit
