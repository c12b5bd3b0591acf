#include "qzPhysicsComponent.h"

#include <box2d/box2d.h>

uint32_t qzPhysicsComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void qzPhysicsComponent::Update(float) {
    if (m_pLinkedTransform && m_pPhysicsBody) m_pLinkedTransform->m_position = GetPosition();
}

void qzPhysicsComponent::SetPosition(const qzVec3& position) {
    if (!m_pPhysicsBody) return;
    m_pPhysicsBody->SetTransform(b2Vec2(position.x, position.y), m_pPhysicsBody->GetAngle());
    // SetAwake(true) also zeroes the sleep time of a sleeping body.
    m_pPhysicsBody->SetAwake(true);
}

qzVec3 qzPhysicsComponent::GetPosition() const {
    if (!m_pPhysicsBody) return qzVec3();
    const b2Vec2& p = m_pPhysicsBody->GetPosition();
    return qzVec3(p.x, p.y, 0.0f);
}
