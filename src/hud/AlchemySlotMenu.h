#pragma once
// The alchemy page's slot sub-menu. Confirming a choice starts a short close countdown; the page then closes it.
#include <cstdint>

#include "qzObject.h"

class AlchemySlotMenu : public qzComponent {
public:
    static constexpr float kCloseTime = 0.3f;  // seconds

    void Update(float dt) override {
        if (m_closeCountdown > 0.0f) m_closeCountdown -= dt;
    }
    // The player confirmed a choice.
    void Confirm() {
        m_closing = 1;
        m_closeCountdown = kCloseTime;
    }
    bool IsClosed() const { return m_closing && m_closeCountdown <= 0.0f; }

    uint8_t m_closing = 0;
    float m_closeCountdown = 0.0f;
};
