/*
 * Turns a level node's rectangle into a static box, so that 32 by -64 pixels give half extents of
 * 1.6 by 3.2, and then lowers the object by kDrop.
 */
#include "objects/DeathCollision.h"

#include <cmath>

#include "stage/tqEnv.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"

DeathCollision::DeathCollision(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size)
    : LevelObject("DeathCollision", env, spawnPoint, position),
      m_boxCentre(position),
      m_halfExtents(std::fabs(size.x) * kRectScale, std::fabs(size.y) * kRectScale, 0.0f) {
    m_cullMode = 2;
    m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, m_halfExtents, m_boxCentre, this, 0.0f, kCategory, true);
    m_body->SetFilter(kCategory, 0);
    AttachPhysics(m_body);
    SetPosition(position - qzVec3(0.0f, kDrop, 0.0f));
}
