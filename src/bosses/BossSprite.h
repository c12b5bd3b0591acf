#pragma once
// A sprite of a boss or its shots: in the world pass, playing its sequence looped, following its owner's position
// and scale at the given offset; the owner owns it.
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzRenderPass.h"

inline qzAnimComponent* AddFollowingSprite(qzEntity* owner, const char* bank, const char* sequence,
                                           const qzVec3& offset) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(bank);
    anim->Play(sequence, -1, 1.0f);
    anim->StoreOffset(offset);
    anim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    owner->AddComponent(anim, true);
    return anim;
}
