/*
 * Runs the timer down and moves each matching sibling of the owner one step closer per update; the
 * timer is started from outside.
 */
#include "objects/MoneyMagnet.h"

#include <cmath>

#include "tables/ObjectType.h"
#include "qzEntity.h"

bool MoneyMagnet::IsPulled(uint32_t objectType) {
    return objectType == OBJECTTYPE_PICKUP || objectType == OBJECTTYPE_MONEY_BAG ||
           objectType == OBJECTTYPE_TREASURE_PICKUP;
}

void MoneyMagnet::Update(float dt) {
    if (!(m_timer > 0.0f)) return;
    m_timer = m_timer - dt > 0.0f ? m_timer - dt : 0.0f;
    qzEntity* parent = m_pOwner ? m_pOwner->GetParent() : nullptr;
    if (!parent) return;
    const qzVec3 target = m_pOwner->GetPosition();
    parent->GetChildren().ForEach([&](qzEntity* e) {
        if (e == m_pOwner || e->IsDead() || !IsPulled(e->m_objectType)) return;
        const qzVec3 at = e->GetPosition();
        const float dx = target.x - at.x;
        const float dy = target.y - at.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        // Zero distance is left out because the step divides by it.
        if (distance > m_radius || distance <= 0.0f) return;
        // The cap stops money at the owner: at dt 0.05 a step is 0.8, but money 0.5 away moves
        // 0.5.
        const float step = std::fmin(kPullSpeed * dt, distance);
        e->SetPosition(qzVec3(at.x + dx / distance * step, at.y + dy / distance * step, at.z));
    });
}
