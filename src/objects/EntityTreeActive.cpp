#include "objects/EntityTreeActive.h"

#include "qzAnimComponent.h"
#include "qzEntity.h"

void SetEntityTreeActive(qzEntity* entity, bool active) {
    if (active) entity->m_flags &= ~kEntityFlag_TreeInactive;
    else entity->m_flags |= kEntityFlag_TreeInactive;
    entity->GetComponents().ForEach([active](qzComponent* component) {
        if (component->GetTypeId() != qzAnimComponent::StaticTypeId()) return;
        uint32_t& flags = static_cast<qzAnimComponent*>(component)->m_sprite.m_flags;
        if (active) flags &= ~kSpriteFlag_TreeInactive;
        else flags |= kSpriteFlag_TreeInactive;
    });
    entity->GetChildren().ForEach([active](qzEntity* child) { SetEntityTreeActive(child, active); });
}
