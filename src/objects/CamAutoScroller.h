#pragma once
// Built by the object factory for CAMAUTOSCROLLER (105).
#include "stage/LevelObject.h"

class CamAutoScroller : public LevelObject {
public:
    CamAutoScroller(tqEnv* env, qzSpawnPoint* spawnPoint) : LevelObject("CamAutoScroller", env, spawnPoint, qzVec3()) {}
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
