#pragma once
// An invisible static box of the instant-death category, sized by its level node's rectangle: a hero that
// touches it falls as into a pit. Built by the object factory for DEATH_COLLISION (149).
#include <cstdint>

#include "stage/LevelObject.h"

class qzPhysicsComponent;

class DeathCollision : public LevelObject {
public:
    static constexpr uint32_t kCategory = 0x20;
    static constexpr float kRectScale = 0.05f;  // node pixels to half extents in units
    static constexpr float kDrop = 1.6f;        // the box stands this far below its node

    // size: the node's rectangle in pixels (either sign).
    DeathCollision(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size);

    qzPhysicsComponent* m_body = nullptr;
    qzVec3 m_boxCentre;
    qzVec3 m_halfExtents;
};
