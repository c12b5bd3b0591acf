#include "qzLayerAutoScroll.h"

#include "qzSpawnPoint.h"

namespace {
constexpr float kPixelsToUnits = 0.1f;
constexpr float kWrapDepth = 2.0f;
}  // namespace

qzLayerAutoScroll::qzLayerAutoScroll(qzEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
                                     const qzVec3& scale)
    : qzEntity(env, spawnPoint),
      m_wrapSize(scale.x * kPixelsToUnits, scale.y * kPixelsToUnits, kWrapDepth) {
    m_transform.m_position = position;
    if (!spawnPoint) return;
    m_speed.x = spawnPoint->GetPropertyFloat("XSPEED");
    m_scrollX = m_speed.x != 0.0f;
    m_noWrapX = spawnPoint->GetProperty("NOWRAP_X") != nullptr;
    m_noWrapY = spawnPoint->GetProperty("NOWRAP_Y") != nullptr;
    m_speed.y = spawnPoint->GetPropertyFloat("YSPEED");
    m_scrollY = m_speed.y != 0.0f;
}
