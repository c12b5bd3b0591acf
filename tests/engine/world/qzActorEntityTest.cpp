/*
 * Writes a small sprite file, spawns one actor from it and follows that actor through a single
 * update. The first half checks what SpawnActorEntity has linked together; the second gives the
 * actor a sequence and a target, then reads the outcome from the entity and its sprite component.
 */
#include "qzActorEntity.h"

#include <gtest/gtest.h>

#include "fixture/qzAnbWriter.h"
#include "qzActorComponent.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzEnv.h"
#include "qzRenderPass.h"
#include "support/qzRenderTestEnv.h"

namespace {
using qzActorEntityTest = qzRenderTestEnv;
}

TEST_F(qzActorEntityTest, SpawnedActorWalksWithItsSpriteUnderTheRoot) {
    CreateDevice();
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(8, 8, 0xff0000ff)};
    recipe.sequences = {{"idle", {{0, 0.1f, {}}}, {}}, {"walk", {{0, 0.1f, {}}}, {}}};
    m_folder->Write("npc.anb", fixture::WriteAnb(recipe));
    qzEnv env;

    qzActorComponent* actor = SpawnActorEntity(&env, 1.0f, 2.0f, 3.0f, "npc.anb");
    qzEntity* entity = actor->m_ownerEntity;
    EXPECT_EQ(entity->GetParent(), env.GetRootEntity());
    EXPECT_EQ(entity->m_cullMode, 0) << "an actor may walk out of view";
    EXPECT_EQ(entity->GetPosition(), qzVec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(actor->HasArrived());

    qzAnimComponent* anim = entity->FindComponent<qzAnimComponent>();
    ASSERT_EQ(anim, actor->m_anim);
    EXPECT_EQ(anim->m_pass, qzRenderPass::Get(qzRenderPass::kPass_World));
    EXPECT_TRUE(anim->IsAnb("npc.anb"));
    EXPECT_EQ(anim->m_syncFlags, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    EXPECT_FLOAT_EQ(anim->m_position.z, 3.9f) << "drawn 0.9 in front of its entity";
    // The order in this list is what lets the sprite pick up the position that the actor has set
    // in the same frame.
    EXPECT_EQ(entity->GetComponents().GetHead()->owner, actor) << "the actor updates before its sprite";

    actor->Play("walk");
    EXPECT_TRUE(anim->IsSequence("walk"));
    actor->MoveTo(-4.0f, 2.0f, 3.0f);
    // The target lies to the left, so this one step takes x from 1.0 to 0.8 and the sprite's x
    // scale becomes -1.
    env.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(entity->GetPosition().x, 0.8f);
    EXPECT_EQ(anim->m_position.x, entity->m_transform.m_position.x) << "the sprite lags its entity";
    EXPECT_EQ(anim->m_scale.x, -1.0f) << "the sprite does not face the walk";
}
