/*
 * Checks the size, tiles and push of a roller platform and how it carries the characters that
 * touch it. Build spawns one roller from a level node above a static floor, then a test adds a
 * Stander, steps the stage and compares the stander's Feet with the roller's Top. The push acts as
 * a move per step on top of the snap, so a resting character's feet lie one step's push away from
 * the top and not on it.
 */
#include "objects/RollerPlatform.h"

#include <gtest/gtest.h>

#include "fixture/qzPropBanks.h"
#include "hud/TiledSpriteBox.h"
#include "objects/StageObjectFixture.h"
#include "objects/Stander.h"
#include "qzPhysicsCharacter.h"

namespace roller_platform_test {

using stage_object_test::Stander;

class RollerPlatformTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        m_folder->Write(fixture::kRollerBank, fixture::WriteAnb(fixture::RollerRecipe()));
    }
    // A roller of w x h pixels with its bottom centre at (x, y) units, on a stage with a floor at y = 0.
    // Standers stand with their feet where they are put.
    RollerPlatform* Build(float x, float y, float w = 64.0f, float h = 32.0f, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelDesc level;
        // Nodes are in pixels, ten to a unit, with y running down, hence the factor and the
        // changed sign.
        fixture::LevelNodeDesc node = Node(OBJECTTYPE_ROLLER_PLATFORM, x * 10.0f, -y * 10.0f, std::move(keys));
        node.scaleX = w;
        node.scaleY = h;
        level.spawnNodes = {node};
        BuildStage(level);
        // The box is centred at y -1 with a half height of 1, which puts the floor's surface at y
        // 0.
        AddStaticBox(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(40.0f, 1.0f, 1.0f));
        Step();
        const std::vector<RollerPlatform*> rollers = Objects<RollerPlatform>(OBJECTTYPE_ROLLER_PLATFORM);
        // Null stands for a failed build, with no roller or more than one, so the callers assert
        // on it before use.
        return rollers.size() == 1 ? rollers[0] : nullptr;
    }
    Stander* AddStander(const qzVec3& at) {
        auto* stander = new Stander(m_env.get(), at);
        qzEntity::AddChild(m_env->GetRootEntity(), stander);
        return stander;
    }
    static float Top(const RollerPlatform* roller) { return roller->GetPosition().y + roller->m_halfExtents.y; }
    static float Feet(const Stander* stander) { return stander->GetPosition().y - stander->body->GetHalfExtents().y; }
};

TEST_F(RollerPlatformTest, ANode64By32PixelsGivesHalfExtents3Point2By1Point6AndFourByTwoTiles) {
    RollerPlatform* roller = Build(0.0f, 0.0f, -64.0f, 32.0f);
    ASSERT_NE(roller, nullptr);
    // 64 pixels are 6.4 units, half of which is 3.2. The sign of the width is dropped.
    EXPECT_FLOAT_EQ(roller->m_halfExtents.x, 3.2f) << "a mirrored node gives the same box";
    EXPECT_FLOAT_EQ(roller->m_halfExtents.y, 1.6f);
    EXPECT_NEAR(roller->GetBody()->GetHalfExtents().x, 3.2f, 0.005f);
    EXPECT_NEAR(roller->GetPosition().y, 1.6f, 0.005f) << "the node is the box's bottom centre";
    // 64 by 32 pixels in 4 by 2 tiles makes a tile 16 pixels square.
    EXPECT_EQ(roller->GetBox()->GetColumns(), 4u);
    EXPECT_EQ(roller->GetBox()->GetRows(), 2u);
    EXPECT_EQ(roller->GetBody()->GetCategoryBits(), 0x4004u);
    EXPECT_EQ(roller->GetBody()->GetMaskBits(), 0u);
    EXPECT_EQ(roller->GetBody()->m_behaviourFlags, 0x18u);
}

TEST_F(RollerPlatformTest, PushSpeedZeroOrAbsentGivesMinus3Point6) {
    const struct {
        // A null value leaves the key out of the node altogether, and a written zero ends up with
        // the same default.
        const char* value;
        float speed;
    } rows[] = {{nullptr, -3.6f}, {"0", -3.6f}, {"-1.5", -1.5f}, {"2", 2.0f}};
    for (const auto& row : rows) {
        std::vector<fixture::LevelPropertyDesc> keys;
        if (row.value) keys.push_back({"PUSH_SPEED", row.value});
        RollerPlatform* roller = Build(0.0f, 0.0f, 64.0f, 32.0f, keys);
        ASSERT_NE(roller, nullptr);
        EXPECT_FLOAT_EQ(roller->m_pushVel.y, row.speed) << (row.value ? row.value : "absent");
        // The move per step is derived once from the speed: -3.6 / 60 is -0.06 units.
        EXPECT_FLOAT_EQ(roller->m_stepMove.y, row.speed * kStep);
    }
}

TEST_F(RollerPlatformTest, ACharacterRestingOnItIsHeldOnTheTopAndMovedByThePushEachStep) {
    RollerPlatform* roller = Build(0.0f, 0.0f);
    ASSERT_NE(roller, nullptr);
    const float top = Top(roller);
    // The feet start 1.5 above the top, so the stander has to fall onto the roller, and the loop
    // waits for it to arrive.
    Stander* stander = AddStander(qzVec3(0.5f, top + 1.5f, 0.0f));
    int frames = 0;
    while (Feet(stander) > top && frames < 60) Step(), ++frames;
    Step();
    // The landing sets the feet 0.005 inside the top, and the push of -0.06 then leaves them 0.065
    // below it.
    EXPECT_NEAR(Feet(stander), top - 0.005f + roller->m_stepMove.y, 0.0001f) << "snapped onto the top, then carried";
    // The push must not add up: without the hold, 120 steps of 0.06 would sink the stander by 7.2
    // units.
    for (int frame = 0; frame < 120; ++frame) {
        Step();
        ASSERT_NEAR(stander->body->m_move.y, -3.6f * kStep, 0.0001f) << "frame " << frame;
        ASSERT_NEAR(Feet(stander), top - 3.6f * kStep, 0.001f) << "held on the top, frame " << frame;
        ASSERT_TRUE(stander->body->IsGrounded()) << "frame " << frame;
    }
}

TEST_F(RollerPlatformTest, ACharacterWalkingIntoItsSideIsLiftedOntoItsTop) {
    RollerPlatform* roller = Build(0.0f, 0.0f);
    ASSERT_NE(roller, nullptr);
    // The roller's left side is at x -3.2, so the stander starts clear of it and settles on the
    // floor first.
    Stander* stander = AddStander(qzVec3(-4.0f, 0.01f, 0.0f));
    Step(10);
    ASSERT_NEAR(Feet(stander), 0.0f, 0.01f) << "standing on the floor beside it";
    for (int frame = 0; frame < 10; ++frame) {
        stander->Move(qzVec3(3.0f, 0.0f, 0.0f));
        Step();
    }
    Step(5);
    // This is the same resting height as after a fall from above: being lifted from the side ends
    // in the same hold.
    EXPECT_NEAR(Feet(stander), Top(roller) - 3.6f * kStep, 0.01f);
}

TEST_F(RollerPlatformTest, FeetBelowItsBottomAreNotPushed) {
    // The bottom is now 0.5 above the floor, so feet on the floor are below the roller although
    // the boxes overlap at the side.
    RollerPlatform* roller = Build(0.0f, 0.5f);
    ASSERT_NE(roller, nullptr);
    // On the floor, its box reaching into the roller's lower part from beside it.
    Stander* stander = AddStander(qzVec3(-3.4f, 0.01f, 0.0f));
    Step(30);
    EXPECT_NEAR(Feet(stander), 0.0f, 0.01f) << "still on the floor";
    // The overlap does not shove the stander sideways either.
    EXPECT_NEAR(stander->GetPosition().x, -3.4f, 0.001f);
}

TEST_F(RollerPlatformTest, ACharacterRisingThroughItIsNotSnapped) {
    RollerPlatform* roller = Build(0.0f, 0.0f);
    ASSERT_NE(roller, nullptr);
    Stander* stander = AddStander(qzVec3(0.5f, 0.4f, 0.0f));
    // Without gravity the rise is exactly 6 / 60 = 0.1 per step, so any push or snap would show up
    // in the difference.
    stander->body->m_gravity = qzVec3();
    stander->body->SetVelocity(0.0f, 6.0f, 0.0f);
    Step();
    const float y = stander->GetPosition().y;
    Step();
    EXPECT_NEAR(stander->GetPosition().y - y, 6.0f * kStep, 0.0001f) << "its own move, nothing added";
    // The feet are still inside the box here, so the missing snap is not due to having left it.
    EXPECT_LT(Feet(stander), Top(roller));
}

}  // namespace roller_platform_test
