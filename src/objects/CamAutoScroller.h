#pragma once
// Built by the object factory for CAMAUTOSCROLLER (105).
#include "stage/LevelObject.h"

class CamAutoScroller : public LevelObject {
public:
    CamAutoScroller(tqEnv* env, qzSpawnPoint* spawnPoint);
    float m_safeSide = 0.0f;        // "SAFESIDE"
    bool m_edgesMayOpen = true;     // the side edges may drop once the room stops the scroll
    bool m_hold = false;            // set by other objects: no scrolling
    bool m_exit = false;            // set by other objects: hand the camera back
    qzVec3 m_velocity;              // the wanted scroll velocity, "VEL_X" (5) and "VEL_Y"
    qzVec3 m_effectiveVelocity;     // the velocity the camera really moved at
    // Set while the scroller carries riders along; a respawn spot on it reports the scroller.
    uint8_t m_rideFlag = 0;
};

#include <cstdint>

#include "qzObject.h"

// The scroller's per-player component: the scroller blocks a rider at the view's edges through the two bytes.
class CamAutoScrollRider : public qzComponent {
public:
    void Update(float) override {
        if (m_reenableRequest) {
            m_active = 1;
            m_reenableRequest = 0;
        }
    }

    uint8_t m_active = 1;
    uint8_t m_reenableRequest = 0;
    uint8_t m_blockLeft = 0;
    uint8_t m_blockRight = 0;
};
