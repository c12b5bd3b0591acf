/*
 * Each update rewrites the moved body's position with the coordinates the flags choose; an axis
 * without a flag keeps the body's own value.
 */
#include "combat/FollowPositionComponent.h"

#include "qzPhysicsComponent.h"

uint32_t FollowPositionComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void FollowPositionComponent::Update(float) {
    if (!m_enabled || !m_pPhysics) return;
    qzVec3 position = m_pPhysics->GetPosition();
    if (m_pTargetPhysics) {
        const qzVec3 target = m_pTargetPhysics->GetPosition();
        if (m_followFlags & kFollow_X) position.x = target.x;
        if (m_followFlags & kFollow_Y) position.y = target.y;
    }
    // Outside the target check, so it also works with no target.
    if (m_followFlags & kFollow_ZeroY) position.y = 0.0f;
    // Moves the body (keeping its angle) and wakes it.
    m_pPhysics->SetPosition(position);
}
