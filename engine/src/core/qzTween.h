#pragma once
// Eases a number from m_start by m_change over m_duration seconds. A plain value (36 bytes, owns nothing)
// embedded in game objects; owners write m_start and m_change directly, and stop a tween by setting m_t
// to 1.0. Left alone it runs 0 to 1, the fraction most movers lerp by.
#include <cstdint>

struct qzTween {
    // Curve = 4 x family + direction; any value above 39 is linear.
    enum Family : uint32_t { kQuad, kCubic, kQuart, kQuint, kSine, kCirc, kExpo, kElastic, kBack, kBounce };
    enum Direction : uint32_t { kIn, kOut, kInOut, kOutIn };
    static constexpr uint32_t kCurveCount = 40;
    static constexpr uint32_t kLinear = kCurveCount;

    uint32_t m_curve = kLinear;
    float m_value = 0.0f;
    float m_previous = 0.0f;  // value before the last advance: m_value - m_previous is the frame's delta
    float m_t = 0.0f;         // normalised time; exactly 1.0 means finished
    float m_start = 0.0f;
    float m_change = 1.0f;
    float m_normalisedDuration = 1.0f;
    float m_step = 0.0f;      // last increment of m_t
    float m_duration = 0.0f;  // seconds

    void Init(uint32_t curve, float duration);
    void SetDuration(float duration);
    // Finishing is sticky: once m_t is 1.0 only m_step changes.
    void Advance(float dt);
    float Evaluate(float time) const;
    bool IsDone() const { return m_t == 1.0f; }
    // Normalised time of the first crossing of target, sampled every dt seconds and interpolated; 0 when
    // the curve never reaches it. The tween itself is left unchanged.
    float FindTimeForValue(float target, float dt) const;

    static float Ease(uint32_t curve, float t, float b, float c, float d);
};

static_assert(sizeof(qzTween) == 36, "qzTween is a 36-byte value of nine words");
