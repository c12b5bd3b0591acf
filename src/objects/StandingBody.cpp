/*
 * Two helpers used in order: the first gives the owner its sprite, and the second measures that
 * sprite's rect to build the body. Both attach their result to the owner and return it for further
 * setup.
 */
#include "objects/StandingBody.h"

#include "stage/LevelObject.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

qzAnimComponent* AddStandingSprite(LevelObject* owner, const char* bank, const char* sequence, float depth) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(bank);
    anim->Play(sequence, -1, 1.0f, true);
    anim->m_localOffset = qzVec3(0.0f, 0.0f, depth);
    // Only the position is followed, so the owner's scale does not reach the sprite through this
    // link.
    anim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position);
    owner->AddComponent(anim, true);
    return anim;
}

qzPhysicsCharacter* AttachStandingBody(LevelObject* owner, qzAnimComponent* anim, const qzVec3& at, uint32_t category,
                                       uint32_t mask) {
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(anim, owner, "world_collision", at,
                                                                  owner->m_env->m_physicsWorld, nullptr, 0.0f, 0);
    // The null test comes first, so a failed creation is reported here before the body's fields
    // are used below.
    QZ_ASSERT_TEXT(body && body->m_primaryShape.IsValid(), "m_primaryShape.IsValid()", "%s needs the \"world_collision\" rect of its bank",
                   owner->GetClassName());
    body->m_carrier = 1;  // riders go with it
    owner->AttachPhysics(body);
    owner->SetPosition(at);
    body->SetFilter(category, mask);
    return body;
}
