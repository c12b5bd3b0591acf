#include "objects/RiderLift.h"

#include <algorithm>
#include <cmath>

#include "qzBox.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

namespace {
constexpr float kRiderReach = 0.1f;  // how far a rider's feet may be from the top
// Riders are looked for among everything but the level, the solid platforms and water, which would fill the
// query's few places beside a wall.
constexpr uint32_t kRiderCategories = ~(0x1u | 0x4u | 0x100u);
}  // namespace

void RiderLift::Release() {
    for (qzEntityRef& rider : m_riders) {
        if (qzEntity* entity = rider.Get(); entity && entity->m_physics) {
            static_cast<qzPhysicsComponent*>(entity->m_physics)->m_behaviourFlags &= ~kPhysicsFlag_Liftable;
        }
        qzEntityRef::Set(&rider, nullptr);
    }
}

void RiderLift::Lift(qzEnv* env, qzPhysicsCharacter* body) {
    Release();
    const qzVec3 at = body->GetPosition();
    const qzVec3 half = body->GetHalfExtents();
    const float top = at.y + half.y;
    qzBox strip;
    strip.Set(qzVec3(at.x, top + kRiderReach, at.z), half.x, kRiderReach, 1.0f);
    qzAabbQueryResult found;
    env->m_physicsWorld->QueryAABB(strip, kRiderCategories, found, true);
    uint32_t riders = 0;
    for (uint32_t i = 0; i < std::min(found.m_count, qzAabbQueryResult::kMaxFound) && riders < kMaxRiders; ++i) {
        qzPhysicsCharacter* rider = found.m_found[i] ? found.m_found[i]->AsCharacter() : nullptr;
        if (!rider || rider == body || !rider->m_carriable || !rider->m_pOwnerEntity) continue;
        if (rider->HasFlag(kPhysicsFlag_Liftable)) continue;  // someone else's to clear
        const float feet = rider->GetPosition().y - rider->GetHalfExtents().y;
        if (std::fabs(feet - top) > kRiderReach) continue;
        rider->m_behaviourFlags |= kPhysicsFlag_Liftable;
        qzEntityRef::Set(&m_riders[riders++], rider->m_pOwnerEntity);
        // Moved before the body, a rider would land on the top it is leaving and be overlapped by the rise: it
        // is queued behind the body for the step.
        if (rider->IsManaged() && rider->m_priority <= body->m_priority) {
            rider->RemoveFromManager();
            env->m_physicsWorld->GetCharacterManager().Add(rider, rider->m_priority);
        }
    }
}
