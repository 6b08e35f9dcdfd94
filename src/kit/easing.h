// Easing curves: the time position of an animation (0..1) to a value
// between its start and end. Pure functions, no state.
#pragma once

#include <cstdint>

namespace kit {

enum EasingCurve : int32_t {
    EASE_QUAD_IN = 1,
    EASE_QUAD_OUT = 2,
    EASE_QUAD_IN_OUT = 3,
    EASE_CUBIC_IN = 4,
    EASE_CUBIC_OUT = 5,
    EASE_CUBIC_IN_OUT = 6,
    EASE_QUART_IN = 7,
    EASE_QUART_OUT = 8,
    EASE_QUART_IN_OUT = 9,
    EASE_QUINT_IN = 10,
    EASE_QUINT_OUT = 11,
    EASE_QUINT_IN_OUT = 12,
    EASE_SINE_IN = 13,
    EASE_SINE_OUT = 14,
    EASE_SINE_IN_OUT = 15,
    EASE_EXPO_IN = 16,
    EASE_EXPO_OUT = 17,
    EASE_EXPO_IN_OUT = 18,
    EASE_CIRC_IN = 19,
    EASE_CIRC_OUT = 20,
    EASE_CIRC_IN_OUT = 21,
    EASE_BOUNCE_IN = 22,
    EASE_BOUNCE_OUT = 23,
    EASE_BOUNCE_IN_OUT = 24,
    EASE_BACK_IN = 25,
    EASE_BACK_OUT = 26,
    EASE_BACK_IN_OUT = 27,
    EASE_ELASTIC_IN = 28,
    EASE_ELASTIC_OUT = 29,
    EASE_ELASTIC_IN_OUT = 30,
    EASE_ANGLE = 31,
    EASE_SPRING = 32,
    EASE_ELASTIC_AMPLITUDE = 33,
};

// The value at time t (clamped to 0..1) of the move from `from` to `to`
// along `curve`; an unknown curve number gives 0.
double apply_easing(double t, int32_t from, int32_t to, int32_t curve);

double bounce_ease_out(double a, double b, double t);
double bounce_ease_in(double a, double b, double t);

}  // namespace kit
