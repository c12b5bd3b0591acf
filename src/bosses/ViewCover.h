#pragma once
// A box over the whole view, drawn on a screen-pass drawer, and the flicker that switches such a cover on and off
// over growing steps (the tower's black-outs).
#include <cstdint>

class qzGameCamera;
class qzShapeDraw;
struct qzBox;

// Fills the view grown by 1.6 on each side; the screen pass draws it over everything. A view of fallback's size is
// covered when there is no camera.
void DrawViewCover(qzShapeDraw& drawer, const qzGameCamera* camera, const qzBox& fallback, uint32_t colour);
// The same box on a world-pass drawer, over the view at depth z: what stands in front of it still shows.
void DrawViewBackdrop(qzShapeDraw& drawer, const qzGameCamera* camera, const qzBox& fallback, uint32_t colour, float z);

// On, off, on, off ... : every step lasts the interval, which grows by half on every second step; after the eighth
// step the cover stays as it is (off) until the flicker starts again.
struct ViewFlicker {
    static constexpr int32_t kSteps = 8;

    void Start(float interval) {
        m_interval = m_time = interval;
        m_count = 0;
        m_on = true;
    }
    // Counts the frame; true on the step that switches the cover.
    bool Step(float dt) {
        if (m_count >= kSteps || m_interval <= 0.0f) return false;
        m_time -= dt;
        if (m_time > 0.0f) return false;
        ++m_count;
        if (m_count % 2 == 0) m_interval *= 1.5f;
        m_time = m_interval;
        if (m_count < kSteps) m_on = !m_on;
        return m_count < kSteps;
    }
    bool Running() const { return m_interval > 0.0f && m_count < kSteps; }

    float m_interval = 0.0f;
    float m_time = 0.0f;
    int32_t m_count = 0;
    bool m_on = false;
};
