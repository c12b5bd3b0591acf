#pragma once
// Air bubbles rising from an owner under water. (The bubbles themselves come with the stage objects; the
// emitter keeps its running state and timer.)
#include <cstdint>

#include "qzObject.h"

class BubbleEmitter : public qzComponent {
public:
    void Update(float dt) override {
        if (m_running && m_delay > 0.0f) m_delay -= dt;
    }
    void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }
    // Starts emitting after the first delay (seconds).
    void Start(float firstDelay) {
        m_running = 1;
        m_delay = firstDelay;
    }
    void Reset() {
        m_running = 0;
        m_delay = 0.0f;
    }
    void EmitBubbles(int32_t) {}

    uint8_t m_enabled = 1;
    uint8_t m_running = 0;
    float m_delay = 0.0f;  // seconds until the next bubble
};
