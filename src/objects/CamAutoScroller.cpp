#include "objects/CamAutoScroller.h"

#include "qzSpawnPoint.h"

namespace {
constexpr float kDefaultVelocityX = 5.0f;
}  // namespace

CamAutoScroller::CamAutoScroller(tqEnv* env, qzSpawnPoint* spawnPoint)
    : LevelObject("CamAutoScroller", env, spawnPoint, qzVec3()), m_velocity(kDefaultVelocityX, 0.0f, 0.0f) {
    if (spawnPoint) {
        if (spawnPoint->GetProperty("VEL_X")) m_velocity.x = spawnPoint->GetPropertyFloat("VEL_X");
        if (spawnPoint->GetProperty("VEL_Y")) m_velocity.y = spawnPoint->GetPropertyFloat("VEL_Y");
        m_safeSide = spawnPoint->GetPropertyFloat("SAFESIDE");
    }
    m_effectiveVelocity = m_velocity;
}
