#pragma once
// Gathers the pushes of the wind sources overlapping its owner's body. (The wind sources come with the stage
// objects; until then no wind blows.)
#include <cstdint>

#include "qzObject.h"

class qzPhysicsComponent;

class WindListener : public qzComponent {
public:
    void Update(float) override {}
    void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }
    bool IsEnabled() const { return m_enabled != 0; }
    // Whether a wind source pushes the owner now.
    bool IsWindActive() const { return m_enabled && m_windActive; }

    qzPhysicsComponent* m_pPhysics = nullptr;
    uint8_t m_enabled = 1;
    uint8_t m_windActive = 0;
    uint32_t m_teamMask = 0;
};
