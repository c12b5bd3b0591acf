/*
 * Assembles the entity from the outside in: its position first, then the animation that follows
 * its transform, then the actor component that is handed both. The actor is what the caller gets
 * back as its handle on the whole.
 */
#include "qzActorEntity.h"

#include "qzActorComponent.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzEnv.h"
#include "qzRenderPass.h"

namespace {
constexpr float kSpriteDepth = 0.9f;  // in front of the entity's own depth
}  // namespace

qzActorComponent* SpawnActorEntity(qzEnv* env, float x, float y, float z, const char* animPath) {
    qzEntity* entity = new qzEntity(env, nullptr);
    entity->m_cullMode = 0;
    // Moves a body too, keeping its angle, and wakes it.
    entity->SetPosition(qzVec3(x, y, z));
    qzEntity::AddChild(env->GetRootEntity(), entity);

    qzAnimComponent* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(animPath, nullptr, false);
    anim->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    // Rotation is not among the synced parts, so turning the entity does not turn its picture.
    anim->SetParent(&entity->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    qzActorComponent* actor = new qzActorComponent(entity, anim);
    entity->AddComponent(actor, true);
    entity->AddComponent(anim, true);
    return actor;
}
