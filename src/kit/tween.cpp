#include "kit/tween.h"

#include <utility>

#include "kit/timers.h"

namespace kit {
namespace detail {

TweenCore::~TweenCore() {
    if (timer_id_ != 0) kill_timer(nullptr, timer_id_);
}

double TweenCore::ease_value(int32_t curve, double t, int32_t from, int32_t to) const {
    return apply_easing(t, from, to, curve);
}

void TweenCore::set_interval(int32_t ms) {
    if (ms == interval_) return;
    if (timer_id_ != 0) {
        kill_timer(nullptr, timer_id_);
        timer_id_ = 0;
    }
    if (ms != 0) {
        timer_id_ = set_thread_timer(static_cast<unsigned>(ms), [this] { tick(); });
        if (timer_id_ == 0) {
            // A tween without a timer would count as running for ever and
            // block whoever waits for its end (a box whose buttons unblock
            // when the fade ends): jump to the end instead.
            interval_ = 0;
            if (value_routine_) finish();
            return;
        }
    }
    interval_ = ms;
}

bool TweenCore::start(bool refuse_while_running, bool set_ends, int32_t from, int32_t to, int32_t curve,
                      TweenValueRoutine value_routine, TweenFinishedRoutine finished_routine, int32_t interval,
                      int32_t duration) {
    if (interval == 0) return false;
    if (refuse_while_running && interval_ != 0) return false;
    finished_routine_ = nullptr;
    progress_ = 0;
    from_ = 0;
    to_ = 0;
    value_routine_ = nullptr;
    value_ = 0;
    if (set_ends) {
        from_ = from;
        to_ = to;
    }
    value_routine_ = std::move(value_routine);
    finished_routine_ = std::move(finished_routine);
    curve_ = curve;
    duration_ = duration;
    set_interval(interval);
    return true;
}

void TweenCore::finish() {
    set_interval(0);
    if (clears_progress_at_end_) progress_ = 0;
    value_ = to_;
    // Taken, not copied (a copy can run short): a routine may start this
    // tween again and replace both.
    TweenValueRoutine value_routine = std::move(value_routine_);
    TweenFinishedRoutine finished = std::move(finished_routine_);
    value_routine_ = nullptr;
    finished_routine_ = nullptr;
    // Whoever waits for the end (a box whose buttons unblock when its fade
    // ends) hears it even when the last step runs short.
    try {
        if (value_routine) value_routine(value_);
    } catch (...) {
        if (finished) finished();
        throw;
    }
    if (finished) finished();
}

void TweenCore::tick() {
    // The step assumes 10 ms ticks whatever the interval.
    progress_ += 10.0 / static_cast<double>(duration_);
    // A negative duration would walk the progress away from its end and
    // never finish; it ends at once like a duration of 0.
    if (duration_ < 0) progress_ = 1;
    if (progress_ - 1 >= -1e-7) {
        finish();
        return;
    }
    value_ = apply_easing(progress_, from_, to_, curve_);
    TweenValueRoutine value_routine = value_routine_;
    if (value_routine) value_routine(value_);
}

}  // namespace detail

bool ValueTween::start_tween(int32_t curve, TweenValueRoutine value_routine, TweenFinishedRoutine finished_routine,
                             int32_t interval, int32_t duration) {
    return start(true, false, 0, 0, curve, std::move(value_routine), std::move(finished_routine), interval, duration);
}

bool ValueTween::restart_tween(int32_t curve, TweenValueRoutine value_routine,
                               TweenFinishedRoutine finished_routine, int32_t interval, int32_t duration) {
    return start(false, false, 0, 0, curve, std::move(value_routine), std::move(finished_routine), interval,
                 duration);
}

bool RangeTween::start_tween(int32_t from, int32_t to, int32_t curve, TweenValueRoutine value_routine,
                             TweenFinishedRoutine finished_routine, int32_t interval, int32_t duration) {
    return start(true, true, from, to, curve, std::move(value_routine), std::move(finished_routine), interval,
                 duration);
}

}  // namespace kit
