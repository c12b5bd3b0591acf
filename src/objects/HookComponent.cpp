#include "objects/HookComponent.h"

#include "tables/ObjectType.h"

HookComponent::HookComponent(qzPhysicsComponent* ownerPhysics) : m_ownerPhysics(ownerPhysics) {}

void HookComponent::Attach(qzPhysicsComponent* hookBody, qzComponent*, float direction) {
    if (!hookBody) return;
    qzEntity* line = hookBody->m_pOwnerEntity;
    if (!line || line->m_objectType != OBJECTTYPE_FISHING_LINE) return;
    m_hookPhysics = hookBody;
    qzEntityRef::Set(&m_line, line);
    m_faceLeft = direction < 0.0f ? 1 : 0;
}

void HookComponent::Release() {
    m_hookPhysics = nullptr;
    qzEntityRef::Set(&m_line, nullptr);
}

void HookComponent::OnContactBegin(const qzContactInfo& info) {
    Attach(info.m_pOther, nullptr, info.m_normal.x > 0.0f ? -1.0f : 1.0f);
}
