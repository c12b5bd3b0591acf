/*
 * Builds death boxes from spawn nodes and checks the size, place and collision filter they get,
 * then drops a body onto one to see the contact reported. Both tests go through BuildFromNode,
 * which runs the stage's own spawn pass rather than constructing the box directly. The box hangs
 * below its node, so its top edge lies at the node's height.
 */
#include "objects/DeathCollision.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include "objects/StageObjectFixture.h"
#include "objects/Stander.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace death_collision_test {

constexpr uint32_t kInstantDeath = 0x20;  // the category heroes test for pit falls

class DeathCollisionTest : public StageObjectFixture {
protected:
    // The one death box a node of the given pixel size at (10, 5) builds through the spawn pass.
    DeathCollision* BuildFromNode(float width, float height) {
        fixture::LevelDesc level;
        // Node positions are in pixels with y pointing down: 100 and -50 become 10 and 5 units,
        // ten pixels to a unit.
        level.spawnNodes.push_back(Node(OBJECTTYPE_DEATH_COLLISION, 100.0f, -50.0f));
        level.spawnNodes.back().scaleX = width;
        level.spawnNodes.back().scaleY = height;
        level.spawnNodes.back().spawnKind = 3;
        BuildStage(level);
        Step();
        const std::vector<DeathCollision*> boxes = Objects<DeathCollision>(OBJECTTYPE_DEATH_COLLISION);
        // Any count other than one gives null, so the tests assert on the result before using it.
        return boxes.size() == 1 ? boxes[0] : nullptr;
    }
};

TEST_F(DeathCollisionTest, ANodeRectangleGivesAStaticDeathBoxOfHalfItsSizeCentredATileBelowTheNode) {
    // The signs stand for mirrored nodes; all four rows must give the same box.
    const struct {
        float width, height;
    } rows[] = {{64.0f, 32.0f}, {-64.0f, 32.0f}, {64.0f, -32.0f}, {-64.0f, -32.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        DeathCollision* box = BuildFromNode(row.width, row.height);
        ASSERT_NE(box, nullptr);
        // 64 pixels are 6.4 units, half of which is 3.2; 32 pixels give 1.6 in the same way.
        EXPECT_FLOAT_EQ(box->m_halfExtents.x, 3.2f);
        EXPECT_FLOAT_EQ(box->m_halfExtents.y, 1.6f);
        EXPECT_NEAR(box->m_body->GetHalfExtents().x, 3.2f, 0.003f) << "with the polygon skin";
        EXPECT_NEAR(box->m_body->GetHalfExtents().y, 1.6f, 0.003f);
        // m_boxCentre keeps the node's own point, while the body's centre is one half height
        // lower: 5 - 1.6 = 3.4.
        EXPECT_NEAR(box->m_boxCentre.x, 10.0f, 1e-5f);
        EXPECT_NEAR(box->m_boxCentre.y, 5.0f, 1e-5f);
        EXPECT_NEAR(box->m_body->GetPosition().x, 10.0f, 1e-5f);
        EXPECT_NEAR(box->m_body->GetPosition().y, 3.4f, 1e-5f) << "1.6 below the node";
        EXPECT_NEAR(box->GetPosition().y, 3.4f, 1e-5f);
        EXPECT_EQ(box->m_body->m_pPhysicsBody->GetType(), b2_staticBody);
        EXPECT_EQ(box->m_body->GetCategoryBits(), kInstantDeath);
        // The box's own mask is empty, yet the landing test below still gets its contact from it.
        EXPECT_EQ(box->m_body->GetMaskBits(), 0u);
        EXPECT_EQ(box->m_cullMode, 2);
        EXPECT_EQ(box->m_physics, box->m_body) << "the entity's own body";
    }
}

TEST_F(DeathCollisionTest, AHerosBoxLandingOnItTouchesTheDeathCategory) {
    DeathCollision* box = BuildFromNode(64.0f, 32.0f);
    ASSERT_NE(box, nullptr);
    // The box's top is at 3.4 + 1.6 = 5 and the stander reaches 0.8 below its centre, so from y =
    // 6 it falls only 0.2 units.
    auto* hero = new stage_object_test::Stander(m_env.get(), qzVec3(10.0f, 6.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), hero);
    uint32_t touched = 0;
    // Stops at the first frame that reports the category; 60 frames bound the wait if none does.
    for (int frame = 0; frame < 60 && !(touched & kInstantDeath); ++frame) {
        Step();
        touched = hero->body->m_touchedCategories;
    }
    EXPECT_TRUE(touched & kInstantDeath) << "the hero's contacts report it";
    EXPECT_NEAR(hero->GetPosition().y - 0.8f, 5.0f, 0.05f) << "standing on its top, at the node's height";
}

}  // namespace death_collision_test
