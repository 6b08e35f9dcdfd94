/*
 * Maps an animation's time position to a value between two whole-number ends, along one of the
 * numbered curves of easing.h. apply_easing clamps t and takes the change c = to - from. For the
 * in-out curves it doubles t into u, so the first half runs the in curve over u in 0..1 and the
 * second half runs the out curve over u in 1..2, each covering half of c. The bounce curves are
 * built on a single four-arc bounce. All comparisons use a 1e-7 tolerance.
 */
#include "kit/easing.h"

#include <cmath>

namespace kit {
namespace {

// The curves were tuned with these exact constants (a short pi among them);
// the full-precision values would shift every frame slightly.
constexpr double kPi = 3.1415926535;
constexpr double kTwoPi = 6.283185307;
constexpr double kBack = 1.70158;
constexpr double kElasticPeriod = 0.3;
constexpr double kElasticShift = 0.075;
constexpr double kEps = 1e-7;

// less is true only when x is below y by more than 1e-7, and same when they differ by no more than
// that, so a t of 0.99999999 counts as 1 in the endpoint checks.
bool less(double x, double y) { return x - y < -kEps; }
bool greater(double x, double y) { return x - y > kEps; }
bool same(double x, double y) { return std::fabs(x - y) <= kEps; }

// Four arcs, each 7.5625 times a square, rising from 0 to 1. After the first, each arc dips below
// 1 and comes back. At t = 1 the last arc gives v = 0.0454545, and 7.5625 * v * v = 0.015625,
// which plus 0.984375 is exactly 1.
double bounce(double t) {
    if (less(t, 0.36363636363636365)) return 7.5625 * t * t;
    if (less(t, 0.7272727272727273)) {
        double v = t - 0.5454545454545454;
        return 7.5625 * v * v + 0.75;
    }
    if (less(t, 0.9090909090909091)) {
        double v = t - 0.8181818181818182;
        return 7.5625 * v * v + 0.9375;
    }
    double v = t - 0.9545454545454546;
    return 7.5625 * v * v + 0.984375;
}

}  // namespace

double bounce_ease_out(double a, double b, double t) { return a + (b - a) * bounce(t); }

// Plays the out curve backwards. At t = 0, bounce_ease_out(0, b - a, 1) is b - a, so the result is
// a; at t = 1 the inner call gives 0, so the result is b.
double bounce_ease_in(double a, double b, double t) {
    return a + ((b - a) - bounce_ease_out(0, b - a, 1 - t));
}

double apply_easing(double t, int32_t from_i, int32_t to_i, int32_t curve) {
    // A t outside 0..1 by no more than 1e-7 is left as it is.
    if (less(t, 0)) t = 0;
    if (greater(t, 1)) t = 1;
    const double from = from_i;
    const double to = to_i;
    const double c = to - from;
    const double u = 2 * t;
    switch (curve) {
    case EASE_QUAD_IN: return c * t * t + from;
    case EASE_QUAD_OUT: return -c * t * (t - 2) + from;
    // From 0 to 100, t = 0.25 gives u = 0.5 and 50 * 0.25 = 12.5; t = 0.75 gives v = 0.5 and -50 *
    // (0.5 * -1.5 - 1) = 87.5, which mirrors the first half.
    case EASE_QUAD_IN_OUT: {
        if (less(u, 1)) return (c / 2) * u * u + from;
        double v = u - 1;
        return -(c / 2) * (v * (v - 2) - 1) + from;
    }
    case EASE_CUBIC_IN: return c * t * t * t + from;
    case EASE_CUBIC_OUT: {
        double v = t - 1;
        return c * (v * v * v + 1) + from;
    }
    case EASE_CUBIC_IN_OUT: {
        if (less(u, 1)) return (c / 2) * u * u * u + from;
        double v = u - 2;
        return (c / 2) * (v * v * v + 2) + from;
    }
    case EASE_QUART_IN: return c * t * t * t * t + from;
    case EASE_QUART_OUT: {
        double v = t - 1;
        return -c * (v * v * v * v - 1) + from;
    }
    case EASE_QUART_IN_OUT: {
        if (less(u, 1)) return (c / 2) * u * u * u * u + from;
        double v = u - 2;
        return -(c / 2) * (v * v * v * v - 2) + from;
    }
    case EASE_QUINT_IN: return c * t * t * t * t * t + from;
    case EASE_QUINT_OUT: {
        double v = t - 1;
        return c * (v * v * v * v * v + 1) + from;
    }
    case EASE_QUINT_IN_OUT: {
        if (less(u, 1)) return (c / 2) * u * u * u * u * u + from;
        double v = u - 2;
        return (c / 2) * (v * v * v * v * v + 2) + from;
    }
    case EASE_SINE_IN: return -c * std::cos(t * kPi / 2) + c + from;
    case EASE_SINE_OUT: return c * std::sin(t * kPi / 2) + from;
    case EASE_SINE_IN_OUT: return -(c / 2) * (std::cos(kPi * t) - 1) + from;
    case EASE_EXPO_IN: return c * std::pow(2.0, 10 * (t - 1)) + from;
    case EASE_EXPO_OUT: return c * (1 - std::pow(2.0, -10 * t)) + from;
    case EASE_EXPO_IN_OUT:
        if (less(u, 1)) return (c / 2) * std::pow(2.0, 10 * (u - 1)) + from;
        return (c / 2) * (2 - std::pow(2.0, -10 * (u - 1))) + from;
    case EASE_CIRC_IN: return -c * (std::sqrt(1 - t * t) - 1) + from;
    case EASE_CIRC_OUT: {
        double v = t - 1;
        return c * std::sqrt(1 - v * v) + from;
    }
    case EASE_CIRC_IN_OUT: {
        if (less(u, 1)) return -(c / 2) * (std::sqrt(1 - u * u) - 1) + from;
        double v = u - 2;
        return (c / 2) * (std::sqrt(1 - v * v) + 1) + from;
    }
    case EASE_BOUNCE_IN: return bounce_ease_in(from, to, t);
    case EASE_BOUNCE_OUT: return bounce_ease_out(from, to, t);
    case EASE_BOUNCE_IN_OUT:
        // The first half ends at from + c / 2, and the second half starts there.
        if (less(t, 0.5)) return 0.5 * bounce_ease_in(0, c, u) + from;
        return 0.5 * bounce_ease_out(0, c, u - 1) + 0.5 * c + from;
    case EASE_BACK_IN: return c * t * t * ((kBack + 1) * t - kBack) + from;
    case EASE_BACK_OUT: {
        double v = t - 1;
        return c * (v * v * ((kBack + 1) * v + kBack) + 1) + from;
    }
    case EASE_BACK_IN_OUT: {
        const double s = kBack * 1.525;
        if (less(u, 1)) return (c / 2) * u * u * ((s + 1) * u - s) + from;
        double v = u - 2;
        return (c / 2) * (v * v * ((s + 1) * v + s) + 2) + from;
    }
    case EASE_ELASTIC_IN:
        if (same(t, 0)) return from;
        if (same(t, 1)) return to;
        return -(c * std::pow(2.0, 10 * (t - 1)) * std::sin(((t - 1) - kElasticShift) * kTwoPi / kElasticPeriod)) +
               from;
    case EASE_ELASTIC_OUT:
        if (same(t, 0)) return from;
        if (same(t, 1)) return to;
        return c * std::pow(2.0, -10 * t) * std::sin((t - kElasticShift) * kTwoPi / kElasticPeriod) + to;
    case EASE_ELASTIC_IN_OUT: {
        if (same(t, 0)) return from;
        if (same(u, 2)) return to;
        double v = u - 1;
        if (less(v, 0))
            return -0.5 * c * std::pow(2.0, 10 * v) * std::sin((v - kElasticShift) * kTwoPi / kElasticPeriod) + from;
        return 0.5 * c * std::pow(2.0, -10 * v) * std::sin((v - kElasticShift) * kTwoPi / kElasticPeriod) + to;
    }
    // Angles in degrees: a move of more than 180 either way goes the other way round through 360,
    // and the result is not wrapped. From 350 to 10, d = -340, which gives 350 + 20 * t and
    // reaches 370; from 10 to 350 it gives 10 - 20 * t and reaches -10.
    case EASE_ANGLE: {
        double d = to - from;
        if (less(d, -180)) return from + ((360 - from) + to) * t;
        if (greater(d, 180)) return from - ((360 - to) + from) * t;
        return from + d * t;
    }
    case EASE_SPRING:
        // At t = 0 the sine is 0, giving from; at t = 1 the power of 1 - t is 0 and the last
        // factor is 1, giving to.
        return from + c * (t + std::sin(kPi * t * (2.5 * t * t * t + 0.2)) * std::pow(1 - t, 2.2)) * (1 + 1.2 * (1 - t));
    case EASE_ELASTIC_AMPLITUDE:
        if (same(t, 0) || same(t, 1)) return 0;
        // Uses only `to`, as the height of a wave that decays around 0; `from` is ignored, and
        // both ends give 0.
        return to * std::pow(2.0, -10 * t) * std::sin(t * kTwoPi / kElasticPeriod);
    default: return 0;
    }
}

}  // namespace kit
