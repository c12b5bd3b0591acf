/*
 * Turns a curve number and a time into an eased value, and steps a tween along that curve. Advance
 * moves the normalised time and passes it through Evaluate to Ease, which splits the curve number
 * and hands over to one of four direction functions. Those share one argument order: t is the
 * time, b the start value, c the total change and d the duration. FindTimeForValue runs the same
 * evaluation on a copy to go from a value back to a time. Owners set m_start before Init, which
 * copies it into the current value.
 */
#include "qzTween.h"

#include <cmath>

#include "qzMath.h"

namespace {
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kHalfPi = kPi / 2.0f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kExpoCorrection = 0.001f;  // pulls the ends of the expo curves onto 0 and 1
constexpr float kExpoScale = 1.001f;
constexpr float kExpoInOutCorrection = 0.0005f;
constexpr float kExpoInOutScale = 1.0005f;
constexpr float kBackOvershoot = 1.70158f;
constexpr float kBackInOutOvershoot = 2.5949094f;  // 1.70158 x 1.525
constexpr float kElasticPeriod = 0.3f;
constexpr float kElasticInOutPeriod = 0.3f * 1.5f;
// 2.75 squared, so an arc of half width w / 2.75 rises by w squared: 1, 0.25, 0.0625 and 0.015625.
// Added to the offsets 0, 0.75, 0.9375 and 0.984375 this gives 1 at every joint, which keeps the
// curve continuous.
constexpr float kBounceScale = 7.5625f;
constexpr float kBounceLimit1 = 1.0f / 2.75f;
constexpr float kBounceLimit2 = 2.0f / 2.75f;
constexpr float kBounceLimit3 = 2.5f / 2.75f;
constexpr float kBounceShift2 = 1.5f / 2.75f;
constexpr float kBounceShift3 = 2.25f / 2.75f;
constexpr float kBounceShift4 = 2.625f / 2.75f;

inline float Pow2(float e) { return std::pow(2.0f, e); }

// Bounce out with start 0; the other bounce curves are built from it.
float BounceOut(float t, float c, float d) {
    // With c = 1 and d = 1, t = 0.5 falls in the second arc: 0.5 - 0.545455 is -0.045455, its
    // square times 7.5625 is 0.015625, and adding 0.75 gives 0.765625.
    float x = t / d;
    if (x < kBounceLimit1) return c * kBounceScale * x * x;
    if (x < kBounceLimit2) {
        x -= kBounceShift2;
        return c * (kBounceScale * x * x + 0.75f);
    }
    if (x < kBounceLimit3) {
        x -= kBounceShift3;
        return c * (kBounceScale * x * x + 0.9375f);
    }
    x -= kBounceShift4;
    return c * (kBounceScale * x * x + 0.984375f);
}

float EaseIn(uint32_t family, float t, float b, float c, float d) {
    const float x = t / d;
    switch (family) {
        case qzTween::kQuad: return c * x * x + b;
        case qzTween::kCubic: return c * x * x * x + b;
        case qzTween::kQuart: return c * x * x * x * x + b;
        case qzTween::kQuint: return c * x * x * x * x * x + b;
        case qzTween::kSine: return -c * std::cos(x * kHalfPi) + c + b;
        case qzTween::kCirc: return -c * (std::sqrt(1.0f - x * x) - 1.0f) + b;
        case qzTween::kExpo:
            // The formula alone would start at b + c * (2^-10 - 0.001), slightly off b.
            if (t == 0.0f) return b;
            return c * Pow2(10.0f * (x - 1.0f)) + b - kExpoCorrection * c;
        case qzTween::kElastic: {
            if (x == 0.0f) return b;
            if (x == 1.0f) return b + c;
            const float p = kElasticPeriod * d;
            // A quarter period of lag puts the sine at -1 when y is 0, so the wave meets b + c at
            // the end.
            const float s = p / 4.0f;
            const float y = x - 1.0f;
            return -(c * Pow2(10.0f * y) * std::sin((y * d - s) * kTwoPi / p)) + b;
        }
        // Below x = 0.63 the bracket is negative and the value first backs away from the target:
        // at x = 0.5 it is 0.25 * (1.35079 - 1.70158), about -0.088 of c.
        case qzTween::kBack: return c * x * x * ((kBackOvershoot + 1.0f) * x - kBackOvershoot) + b;
        default: return c - BounceOut(d - t, c, d) + b;
    }
}

float EaseOut(uint32_t family, float t, float b, float c, float d) {
    const float x = t / d;
    const float y = x - 1.0f;
    switch (family) {
        case qzTween::kQuad: return -c * x * (x - 2.0f) + b;
        case qzTween::kCubic: return c * (y * y * y + 1.0f) + b;
        case qzTween::kQuart: return -c * (y * y * y * y - 1.0f) + b;
        case qzTween::kQuint: return c * (y * y * y * y * y + 1.0f) + b;
        case qzTween::kSine: return c * std::sin(x * kHalfPi) + b;
        case qzTween::kCirc: return c * std::sqrt(1.0f - y * y) + b;
        case qzTween::kExpo:
            if (t == d) return b + c;
            return kExpoScale * c * (1.0f - Pow2(-10.0f * x)) + b;
        case qzTween::kElastic: {
            if (x == 0.0f) return b;
            if (x == 1.0f) return b + c;
            const float p = kElasticPeriod * d;
            const float s = p / 4.0f;
            return c * Pow2(-10.0f * x) * std::sin((x * d - s) * kTwoPi / p) + c + b;
        }
        case qzTween::kBack: return c * (y * y * ((kBackOvershoot + 1.0f) * y + kBackOvershoot) + 1.0f) + b;
        default: return BounceOut(t, c, d) + b;
    }
}

float EaseInOut(uint32_t family, float t, float b, float c, float d) {
    // u runs from 0 to 2: below 1 the in half applies, from 1 on the out half, where v runs from
    // -1 to 0. Quad with b = 0, c = 1 and d = 1 gives 0.125 at t = 0.25 (u = 0.5) and 0.875 at t =
    // 0.75 (u = 1.5).
    const float u = t / (d / 2.0f);
    const float half = c / 2.0f;
    const float v = u - 2.0f;
    switch (family) {
        case qzTween::kQuad:
            if (u < 1.0f) return half * u * u + b;
            return -half * ((u - 1.0f) * (u - 3.0f) - 1.0f) + b;
        case qzTween::kCubic:
            if (u < 1.0f) return half * u * u * u + b;
            return half * (v * v * v + 2.0f) + b;
        case qzTween::kQuart:
            if (u < 1.0f) return half * u * u * u * u + b;
            return -half * (v * v * v * v - 2.0f) + b;
        case qzTween::kQuint:
            if (u < 1.0f) return half * u * u * u * u * u + b;
            return half * (v * v * v * v * v + 2.0f) + b;
        case qzTween::kSine: return -half * (std::cos(kPi * (t / d)) - 1.0f) + b;
        case qzTween::kCirc:
            if (u < 1.0f) return -half * (std::sqrt(1.0f - u * u) - 1.0f) + b;
            return half * (std::sqrt(1.0f - v * v) + 1.0f) + b;
        case qzTween::kExpo:
            if (u == 0.0f) return b;
            if (u == 2.0f) return b + c;
            if (u < 1.0f) return half * Pow2(10.0f * (u - 1.0f)) + b - kExpoInOutCorrection * c;
            return kExpoInOutScale * half * (2.0f - Pow2(-10.0f * (u - 1.0f))) + b;
        case qzTween::kElastic: {
            if (u == 0.0f) return b;
            if (u == 2.0f) return b + c;
            const float p = kElasticInOutPeriod * d;
            const float s = p / 4.0f;
            const float y = u - 1.0f;
            // At u = 1 the wave is -1 and both branches give b + c / 2, so the halves join.
            const float wave = std::sin((y * d - s) * kTwoPi / p);
            if (u < 1.0f) return -0.5f * c * Pow2(10.0f * y) * wave + b;
            return 0.5f * c * Pow2(-10.0f * y) * wave + c + b;
        }
        case qzTween::kBack:
            if (u < 1.0f) return half * u * u * ((kBackInOutOvershoot + 1.0f) * u - kBackInOutOvershoot) + b;
            return half * (v * v * ((kBackInOutOvershoot + 1.0f) * v + kBackInOutOvershoot) + 2.0f) + b;
        default:
            if (t < d / 2.0f) return (c - BounceOut(d - 2.0f * t, c, d)) * 0.5f + b;
            return BounceOut(2.0f * t - d, c, d) * 0.5f + c * 0.5f + b;
    }
}

// The out curve over the first half, then the in curve, each covering half the change.
float EaseOutIn(uint32_t family, float t, float b, float c, float d) {
    const float half = c / 2.0f;
    if (t < d / 2.0f) return EaseOut(family, 2.0f * t, b, half, d);
    return EaseIn(family, 2.0f * t - d, b + half, half, d);
}
}  // namespace

float qzTween::Ease(uint32_t curve, float t, float b, float c, float d) {
    if (curve >= kCurveCount) return c * t / d + b;
    // Curve 14 is family 3 (quint) and direction 2 (in-out). The test above keeps family within 0
    // to 9.
    const uint32_t family = curve / 4;
    switch (curve % 4) {
        case kIn: return EaseIn(family, t, b, c, d);
        case kOut: return EaseOut(family, t, b, c, d);
        case kInOut: return EaseInOut(family, t, b, c, d);
        default: return EaseOutIn(family, t, b, c, d);
    }
}

void qzTween::Init(uint32_t curve, float duration) {
    m_curve = curve;
    m_t = 0.0f;
    // A start written after Init shows in m_value only from the next Advance on.
    m_value = m_previous = m_start;
    m_normalisedDuration = 1.0f;
    SetDuration(duration);
}

void qzTween::SetDuration(float duration) {
    // An estimate for a 60 Hz frame, 1/120 for a duration of 2 seconds, until Advance stores the
    // real step. m_t is kept, so a change midway alters the pace of the rest and not the current
    // value.
    m_step = (1.0f / duration) * kFrame;
    m_duration = duration;
}

void qzTween::Advance(float dt) {
    m_step = dt / m_duration;
    if (m_t == 1.0f) return;
    m_t += m_step;
    // The equality tests here and in IsDone need the end to be exactly 1.0: steps of 0.3 give 0.3,
    // 0.6, 0.9 and then 1.0.
    if (m_t > 1.0f) m_t = 1.0f;
    m_previous = m_value;
    m_value = Evaluate(m_t);
}

float qzTween::Evaluate(float time) const { return Ease(m_curve, time, m_start, m_change, m_normalisedDuration); }

float qzTween::FindTimeForValue(float target, float dt) const {
    qzTween probe = *this;
    probe.m_t = 0.0f;
    probe.m_value = probe.m_previous = m_start;
    probe.m_normalisedDuration = 1.0f;
    const float step = dt / m_duration;
    // A step that never moves time forward would search for ever.
    if (!(step > 0.0f)) return 0.0f;

    float previousTime = 0.0f;
    float previousValue = m_start;
    for (;;) {
        // The last sample falls exactly on 1, so the end of the curve is tested before the search
        // gives up.
        probe.m_t = std::fmin(probe.m_t + step, 1.0f);
        probe.m_previous = probe.m_value;
        probe.m_value = probe.Evaluate(probe.m_t);

        // Ordering the two samples by value lets one range test serve falling stretches too.
        // Falling from 1 at time 0.4 to 0.5 at time 0.5, a target of 0.75 gives 0.5 + (0.4 - 0.5)
        // * 0.25 / 0.5 = 0.45.
        const bool rising = previousValue < probe.m_value;
        const float loTime = rising ? previousTime : probe.m_t;
        const float loValue = rising ? previousValue : probe.m_value;
        const float hiTime = rising ? probe.m_t : previousTime;
        const float hiValue = rising ? probe.m_value : previousValue;
        // A target equal to m_start matches in the first pair, at time 0. A peak lying between two
        // samples is not seen, so a smaller dt searches more finely.
        if (loValue <= target && target <= hiValue) {
            // A flat stretch reaches the target at its earlier sample.
            if (hiValue == loValue) return previousTime;
            return loTime + (hiTime - loTime) * (target - loValue) / (hiValue - loValue);
        }
        previousTime = probe.m_t;
        previousValue = probe.m_value;
        if (!(probe.m_t < 1.0f)) return 0.0f;
    }
}
