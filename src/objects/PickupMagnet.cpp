/*
 * Each update gathers the live pickups of one type into a fixed array, then tests them and hands
 * those near enough to their own state machines, which do the actual pulling.
 */
#include "objects/PickupMagnet.h"

#include <cmath>
#include <initializer_list>

#include "objects/Pickup.h"
#include "tables/ObjectType.h"
#include "qzEntity.h"
#include "qzEnv.h"

namespace {

// A body's position with z 0 where there is one, else the entity's.
qzVec3 PlaceOf(const qzEntity* entity) {
    if (entity->m_physics) {
        qzVec3 at = entity->m_physics->GetPosition();
        at.z = 0.0f;
        return at;
    }
    return entity->GetPosition();
}

}  // namespace

void PickupMagnet::Update(float dt) {
    if (!(m_timer > 0.0f) || !m_pOwner || !m_pOwner->m_env) return;
    m_timer -= dt;
    qzEnv* env = m_pOwner->m_env;
    const qzVec3 owner = PlaceOf(m_pOwner);
    for (uint32_t type : {uint32_t(OBJECTTYPE_PICKUP), uint32_t(OBJECTTYPE_MONEY_BAG), uint32_t(OBJECTTYPE_TREASURE_PICKUP)}) {
        Pickup* gathered[kMaxPerType];
        uint32_t count = 0;
        env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* entity) {
            // The cap counts what is gathered, before the distance test, so a pickup out of range
            // still takes one of the 24 places.
            if (count >= kMaxPerType || entity->IsDead() || entity->m_objectType != type) return;
            if (auto* pickup = dynamic_cast<Pickup*>(entity)) gathered[count++] = pickup;
        });
        for (uint32_t i = 0; i < count; ++i) {
            Pickup* pickup = gathered[i];
            const qzVec3 d = PlaceOf(pickup) - owner;
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // States 0 to 13 pass, so a pickup in kStateFlyToPlayer (10) can still be taken over,
            // while kStatePulled (14) and above cannot.
            if (distance > m_radius || pickup->m_collectDelay > 0.0f || pickup->m_noAttract ||
                pickup->GetState() >= Pickup::kStatePulled) {
                continue;
            }
            pickup->m_pFollowTarget = m_pOwner;
            if (pickup->GetState() != Pickup::kStatePulled) pickup->RequestState(Pickup::kStatePulled);
        }
    }
}
