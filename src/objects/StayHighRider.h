#pragma once
// The stay-high trigger's per-player component: while active, the trigger blocks its player at a room's left
// and right edges (the two bytes) unless the player's state allows a room change.
#include <cstdint>

#include "qzObject.h"

class StayHighRider : public qzComponent {
public:
    void Update(float) override {}

    uint8_t m_active = 0;
    uint8_t m_roomChangeAllowed = 1;
    uint8_t m_blockLeft = 0;
    uint8_t m_blockRight = 0;
};
