/*
 * Drives a shelled beetle through simulated frames and checks its hit rules, its flip states and
 * its turn at a ledge. The fixture writes the animation banks before a level is loaded, Place
 * builds the platform and returns the beetle, and Hit makes the blows. Blows go either to
 * GetHitResponse and AdjustDamage, which are asked directly, or through m_combat.ReceiveHit, after
 * which frames must run before the state is read. The same blow gets a different answer depending
 * on whether the beetle is upright or on its back.
 */
#include "enemies/TurtleEnemy.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzBurrowBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace turtle_enemy_test {

using enemy_fixture::Solid;

class TurtleEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kShelledBeetleBank, fixture::WriteAnb(fixture::ShelledBeetleBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A beetle standing on a platform from x -10 to `right` (top 0), in a room wide enough that only the
    // platform's end turns it. Its body (half 0.8) is built 0.8 above its node: it stands on the floor at once.
    TurtleEnemy* Place(float x, float right = 10.0f, float scaleX = 1.0f) {
        // The node's 0.05 puts the body's centre at 0.85 and its underside at 0.05, just clear of
        // the floor rather than sunk into it.
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_TURTLE_ENEMY, x, 0.05f);
        node.scaleX = scaleX;
        LoadLevel({node}, {Solid(-10, -2, right, 0)});
        m_env->m_currentBounds.Set(qzVec3(0.0f, 6.0f, 0.0f), 40.0f, 20.0f, 10.0f);
        Frames(2);
        std::vector<TurtleEnemy*> beetles = Objects<TurtleEnemy>(OBJECTTYPE_TURTLE_ENEMY);
        // Null means that the level produced no beetle, so callers assert on it before the first
        // use.
        return beetles.empty() ? nullptr : beetles[0];
    }
    static HitInfo Hit(int32_t kind, float directionX = 1.0f, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        hit.desc.flags = flags;
        return hit;
    }
    // Steps until the beetle enters the state, at most two seconds.
    bool Reach(TurtleEnemy* beetle, int32_t state) {
        // 120 frames at 60 a second are the two seconds; false means the state was not seen in
        // that time.
        return RunUntil([&] { return beetle->GetState() == state; }, 120);
    }
};

TEST_F(TurtleEnemyTest, OnlyAFlipGetsPastTheShellOfAnUprightBeetle) {
    TurtleEnemy* beetle = Place(0.0f);
    ASSERT_NE(beetle, nullptr);
    const struct {
        int32_t kind;
        uint32_t flags;
        uint32_t response;
    } rows[] = {{1, 0, 0x4a}, {2, 0, 0x4a}, {4, 0, 0x4a}, {5, 0, 0x141}, {6, 0, 0x41}, {1, 0x400, 0x41}, {5, 0x400, 0x41}};
    // These calls only ask for the answer and deliver nothing, so one upright beetle serves all
    // the rows. Flag 0x400 overrides the shell as well as the flip: kind 1 goes from 0x4a to 0x41,
    // and kind 5 from 0x141 to 0x41.
    for (const auto& row : rows) {
        EXPECT_EQ(beetle->GetHitResponse(Hit(row.kind, 1.0f, row.flags)), row.response) << row.kind << " " << row.flags;
    }
    HitInfo sword = Hit(1);
    // AdjustDamage edits the hit it is given, so each kind needs a fresh HitInfo that starts at
    // damage 1.
    beetle->AdjustDamage(sword);
    EXPECT_FLOAT_EQ(sword.desc.damage, 0.0f);
    HitInfo flip = Hit(5);
    beetle->AdjustDamage(flip);
    EXPECT_FLOAT_EQ(flip.desc.damage, 0.0f) << "the flipping hit never wounds";
    HitInfo pierce = Hit(6);
    beetle->AdjustDamage(pierce);
    EXPECT_GT(pierce.desc.damage, 0.0f);
    HitInfo swordHit = Hit(1);
    beetle->m_combat.ReceiveHit(0, swordHit);
    Frames(2);
    EXPECT_EQ(beetle->GetState(), TurtleEnemy::kStateWalk);
    EXPECT_FALSE(beetle->IsDead());
}

TEST_F(TurtleEnemyTest, AFlipPopsItOntoItsBackWhereAPoundKillsItAndASecondFlipRightsIt) {
    TurtleEnemy* beetle = Place(0.0f);
    ASSERT_NE(beetle, nullptr);
    ASSERT_FALSE(beetle->IsFacingLeft());
    HitInfo flip = Hit(5, -1.0f);  // struck from the right, leftward: it turns to face right and pops left
    beetle->m_combat.ReceiveHit(0, flip);
    Frames(1);
    ASSERT_EQ(beetle->GetState(), TurtleEnemy::kStateFlip);
    const qzPhysicsCharacter* body = beetle->m_pBody->AsCharacter();
    EXPECT_FALSE(beetle->IsFacingLeft());
    EXPECT_TRUE(beetle->m_onBack);
    // The pop follows the blow's direction, -1 giving -4, while the facing goes against it.
    EXPECT_NEAR(body->m_velocity.x, -4.0f, 1e-4f);
    EXPECT_GT(body->m_velocity.y, 10.0f);
    ASSERT_TRUE(Reach(beetle, TurtleEnemy::kStateOnBack));
    EXPECT_TRUE(beetle->m_pAnim->IsSequence("flippedInGround"));
    EXPECT_FLOAT_EQ(body->m_velocity.x, 0.0f);
    EXPECT_EQ(beetle->GetHitResponse(Hit(4)), 0x41u) << "on its back a pound reaches it";
    // Only the pound's answer changes with the pose: kind 4 goes from 0x4a upright to 0x41 here,
    // while kind 1 stays at 0x4a.
    EXPECT_EQ(beetle->GetHitResponse(Hit(1)), 0x4au);

    HitInfo again = Hit(5, 1.0f);
    beetle->m_combat.ReceiveHit(0, again);
    Frames(1);
    // Both turns use the same flip state, so the animation sequence is what tells righting itself
    // from being overturned.
    ASSERT_EQ(beetle->GetState(), TurtleEnemy::kStateFlip);
    EXPECT_TRUE(beetle->m_pAnim->IsSequence("walk")) << "it rolls back onto its feet";
    ASSERT_TRUE(Reach(beetle, TurtleEnemy::kStateWalk));

    HitInfo flipOnce = Hit(5);
    beetle->m_combat.ReceiveHit(0, flipOnce);
    ASSERT_TRUE(Reach(beetle, TurtleEnemy::kStateOnBack));
    Frames(30);  // past the hit's re-hit and flash
    HitInfo pound = Hit(4);
    beetle->m_combat.ReceiveHit(0, pound);
    EXPECT_TRUE(RunUntil([&] { return !IsListed(beetle); }, 60)) << "health 1: one pound kills it";
}

TEST_F(TurtleEnemyTest, WalkingToALedgeItTurnsJustShortOfTheEdge) {
    // The platform ends at x 4; walking right, it turns when the probe 0.3 deep ahead of it finds nothing.
    TurtleEnemy* beetle = Place(0.0f, 4.0f);
    ASSERT_NE(beetle, nullptr);
    float furthest = beetle->GetPosition().x;
    // 180 frames are three seconds. At speed 2 it needs about 1.5 s to reach x 3, which leaves as
    // long again to walk back, still far from the platform's left end.
    for (int frame = 0; frame < 180; ++frame) {
        Frames(1);
        furthest = std::max(furthest, beetle->GetPosition().x);
    }
    EXPECT_EQ(beetle->GetState(), TurtleEnemy::kStateWalk);
    EXPECT_TRUE(beetle->IsFacingLeft());
    // The edge at 4 less the probe's 1.0 gives 3.0; two steps of 2/60 add about 0.07, inside the
    // 0.1 allowed.
    EXPECT_NEAR(furthest, 3.0f, 0.1f) << "its probe 1.0 ahead of its centre passes the edge (give or take two steps)";
    EXPECT_NEAR(beetle->m_pBody->AsCharacter()->m_velocity.x, -2.0f, 1e-4f);
}

}  // namespace turtle_enemy_test
