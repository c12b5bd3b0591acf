// A stage of the demo data booted in process: its level's collision stands in the environment's physics world.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include "framework/GameState.h"
#include "framework/tqEnv.h"
#include "framework/tqWorld.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzPhysicsWorld.h"
#include "support/qzDemoGame.h"

TEST(tqWorld, DemoStageLevelCollisionIsInThePhysicsWorld) {
    qzDemoGame game;
    ASSERT_TRUE(game.RunToSplash());
    ASSERT_TRUE(game.RunToState(GAMESTATE_SIMPLE_GYM));

    tqEnv* env = tqWorld::Get()->m_pEnv;
    qzPhysicsWorld* physics = env->m_physicsWorld;
    ASSERT_NE(physics, nullptr);
    EXPECT_FLOAT_EQ(physics->GetBox2DWorld()->GetGravity().y, tqEnv::kGravityY);

    // The demo level: four rectangles in one layer, one camera room.
    const qzLevel* level = env->GetLevel();
    const int32_t slot = level->FindCollisionLayer("collision_hard");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(level->m_collisionBodyCount[slot], 4);
    EXPECT_GE(physics->GetBox2DWorld()->GetBodyCount(), 4);
    EXPECT_EQ(env->m_camera->GetRoomCount(), 1u);

    // Straight down from the room's middle height onto the floor, whose top lies at y -20.
    qzRayCastResult hit;
    physics->RayCast(hit, qzVec3(10.0f, 0.0f, 0.0f), qzVec3(10.0f, -40.0f, 0.0f), 0xffffffffu, 0);
    ASSERT_TRUE(hit.m_hit);
    EXPECT_NEAR(hit.m_closestFraction, 0.5f, 1e-3f);
    bool levelBody = false;
    for (int32_t i = 0; i < level->m_collisionBodyCount[slot]; ++i) {
        levelBody = levelBody || level->m_pCollisionBodies[slot][i] == hit.m_pHitComponent;
    }
    EXPECT_TRUE(levelBody);
}
