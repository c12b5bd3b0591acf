/*
 * Follows knives made from level nodes through two phases: a flight whose height is a sine of x
 * around each knife's start height, and the breakup after a hit. Placing runs one frame, after
 * which the knives are already flying on the wave, so that frame counts in the distances checked.
 * Blows are handed directly to the knife's combat member, and removal is seen by the knife leaving
 * the stage's list.
 */
#include "enemies/SineKnife.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzWorkshopBanks.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"

namespace sine_knife_test {

class SineKnifeTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kSineKnifeBank, fixture::WriteAnb(fixture::SineKnifeBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    std::vector<SineKnife*> Place(const std::vector<qzVec3>& at) {
        std::vector<fixture::LevelNodeDesc> nodes;
        for (const qzVec3& point : at) nodes.push_back(enemy_fixture::Node(OBJECTTYPE_SINE_KNIFE, point.x, point.y));
        LoadLevel(nodes);
        m_env->m_currentBounds.Set(qzVec3(0.0f, 0.0f, 0.0f), 200.0f, 200.0f, 10.0f);
        Frames(1);
        return Objects<SineKnife>(OBJECTTYPE_SINE_KNIFE);
    }
    static HitInfo Hit(int32_t kind, float directionX) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }
};

// Two knives crossing one x at different heights bob in step, each around its own start height; the first
// flight frame snaps a knife onto its wave.
TEST_F(SineKnifeTest, KnivesCrossingOneXBobInStepAroundTheirOwnHeights) {
    std::vector<SineKnife*> knives = Place({qzVec3(3.0f, 1.0f, 0.0f), qzVec3(3.0f, 6.0f, 0.0f)});
    ASSERT_EQ(knives.size(), 2u);
    for (SineKnife* knife : knives) {
        ASSERT_EQ(knife->GetState(), SineKnife::kStateFlight);
        const qzVec3 at = knife->GetPosition();
        // At x 3.17, after one frame, the wave is 4 * sin(0.79), about 2.85, so the first step
        // lifts a knife by nearly three units at once.
        EXPECT_NEAR(at.y - knife->m_startPosition.y, 4.0f * std::sin(at.x / 4.0f), 0.02f) << "snapped onto the wave";
    }
    EXPECT_NEAR(knives[1]->m_startPosition.y - knives[0]->m_startPosition.y, 5.0f, 1e-3f);
    for (int frame = 0; frame < 90; ++frame) {
        Frames(1);
        ASSERT_NEAR(knives[0]->GetPosition().x, knives[1]->GetPosition().x, 1e-3f);
        ASSERT_NEAR(knives[0]->GetPosition().y - knives[0]->m_startPosition.y,
                    knives[1]->GetPosition().y - knives[1]->m_startPosition.y, 0.02f)
            << frame;
        const float x = knives[0]->GetPosition().x;
        ASSERT_NEAR(knives[0]->GetPosition().y, knives[0]->m_startPosition.y + 4.0f * std::sin(SineKnife::WavePhase(x) / 4.0f), 0.02f) << frame;
    }
    // The 91 frames are the one run by Place and the 90 of the loop, giving 3 + 15.17 = 18.17.
    EXPECT_NEAR(knives[0]->GetPosition().x, 3.0f + 10.0f * 91.0f / 60.0f, 0.3f) << "level flight at 10 units a second";
    // Adding 8 pi, one full period of sin(x / 4), makes this negative x positive without changing
    // the height.
    EXPECT_NEAR(SineKnife::WavePhase(-1.0f), 8.0f * 3.14159265f - 1.0f, 1e-4f);
}

// A broken knife turns toward the blow and falls away backwards, gone 5 s later; a kind-10 kill removes it at once.
TEST_F(SineKnifeTest, ABrokenKnifeFallsAwayFromTheBlowAndAKindTenKillRemovesItAtOnce) {
    std::vector<SineKnife*> knives = Place({qzVec3(0.0f, 10.0f, 0.0f)});
    ASSERT_EQ(knives.size(), 1u);
    SineKnife* knife = knives[0];
    EXPECT_EQ(knife->GetHitResponse(Hit(4, 1.0f)), 0x41u);
    EXPECT_EQ(knife->GetHitResponse(Hit(1, 1.0f)), 0x101u);
    HitInfo blow = Hit(1, 1.0f);  // from the left
    knife->m_combat.ReceiveHit(0, blow);
    Frames(2);
    ASSERT_EQ(knife->GetState(), Enemy::kStateDying);
    // The blow pushes right while the knife faces left, so a positive x speed is backwards.
    EXPECT_TRUE(knife->IsFacingLeft());
    EXPECT_TRUE(knife->m_pAnim->IsSequence("broken"));
    EXPECT_EQ(knife->m_pAnim->m_visible, 1);
    EXPECT_GT(knife->m_pBody->GetLinearVelocity().x, 3.0f) << "away from the striker, backwards";
    Frames(60 * 4);
    ASSERT_TRUE(IsListed(knife)) << "still falling after 4 s";
    EXPECT_LT(knife->GetPosition().y, 0.0f) << "it falls";
    // Two frames, then 240, then up to 70 more come to 312, or 5.2 s, just past the five seconds a
    // broken knife lasts.
    EXPECT_TRUE(RunUntil([&] { return !IsListed(knife); }, 70)) << "gone at 5 s";

    knives = Place({qzVec3(0.0f, 10.0f, 0.0f)});
    ASSERT_EQ(knives.size(), 1u);
    HitInfo ten = Hit(10, 1.0f);
    knives[0]->m_combat.ReceiveHit(0, ten);
    // Three frames are far too few for the five-second fall of an ordinary break to end.
    EXPECT_TRUE(RunUntil([&] { return knives.empty() || !IsListed(knives[0]); }, 3));
}

}  // namespace sine_knife_test
