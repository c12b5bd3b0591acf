#pragma once
// Lets its owner ride rails. (The rails come with the stage objects; until then nothing is ridden.)
#include <cstdint>

#include "qzObject.h"

class qzEntity;

class RailListener : public qzComponent {
public:
    void Update(float) override {}
    void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }
    // Leaves the rail ridden.
    void Reset() {
        m_pRail = nullptr;
        m_release = 0;
    }

    uint8_t m_enabled = 1;
    qzEntity* m_pRail = nullptr;  // the ridden rail
    uint8_t m_release = 0;
};
