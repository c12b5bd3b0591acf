#include "objects/EntityTreeActive.h"

#include "combat/CombatCore.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"

namespace {

// Sets or clears the entity flag and sprite flag, and the combat cores' byte (set when on), down the tree.
void SwitchTree(qzEntity* entity, bool on, uint32_t entityFlag, uint32_t spriteFlag, bool CombatCore::*byte) {
    if (on) entity->m_flags &= ~entityFlag;
    else entity->m_flags |= entityFlag;
    // Collected first, as the Part's fixed arrays do: only the first 128 of each kind are switched.
    qzAnimComponent* anims[kEntityTreeMaxComponents];
    CombatCore* cores[kEntityTreeMaxComponents];
    uint32_t animCount = 0;
    uint32_t coreCount = 0;
    entity->GetComponents().ForEach([&](qzComponent* component) {
        const uint32_t type = component->GetTypeId();
        if (type == qzAnimComponent::StaticTypeId()) {
            if (animCount < kEntityTreeMaxComponents) anims[animCount++] = static_cast<qzAnimComponent*>(component);
        } else if (type == CombatCore::StaticTypeId()) {
            if (coreCount < kEntityTreeMaxComponents) cores[coreCount++] = static_cast<CombatCore*>(component);
        }
    });
    for (uint32_t i = 0; i < animCount; ++i) {
        uint32_t& flags = anims[i]->m_sprite.m_flags;
        if (on) flags &= ~spriteFlag;
        else flags |= spriteFlag;
    }
    for (uint32_t i = 0; i < coreCount; ++i) cores[i]->*byte = on;
    entity->GetChildren().ForEach(
        [&](qzEntity* child) { SwitchTree(child, on, entityFlag, spriteFlag, byte); });
}

}  // namespace

void SetEntityTreeActive(qzEntity* entity, bool active) {
    SwitchTree(entity, active, kEntityFlag_TreeInactive, kSpriteFlag_TreeInactive, &CombatCore::m_bScreenWrap);
}

void SetEntityTreeSuspended(qzEntity* entity, bool active) {
    SwitchTree(entity, active, kEntityFlag_TreeSuspended, kSpriteFlag_TreeSuspended, &CombatCore::m_bWrapQueryFlag);
}
