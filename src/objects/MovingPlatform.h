#pragma once
// Built by the object factory for MOVING_PLATFORM (29), GHOST_PLATFORM (298).
#include <cstdint>

#include "stage/LevelObject.h"

class MovingPlatform : public LevelObject {
public:
    MovingPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation,
                   int32_t ghostFlag)
        : LevelObject("MovingPlatform", env, spawnPoint, position, scale, rotation), m_ghostFlag(ghostFlag) {}

    int32_t m_ghostFlag;
};

// A player's rider component of the moving platforms: carries the player while active. (The riding itself
// comes with the platforms.)
class MovingPlatformRider : public qzComponent {
public:
    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }
    // Hides the rider's sprite.
    void Hide() { m_hidden = 1; }

    uint8_t m_active = 1;
    uint8_t m_hidden = 0;
};
