/*
 * Flies torpedoes through a small physics stage and checks what they do between loading, shaking,
 * flight and explosion. Make hangs a torpedo on the stage's root; a test then sets its wait time,
 * which counts down to launch, and advances the stage with Step at sixty steps a second. Walls and
 * water are boxes told apart by their layer bits. An exploding torpedo leaves the stage, so its
 * position has to be read before the steps that remove it.
 */
#include "objects/Torpedo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "objects/TrapStageFixture.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace torpedo_test {

class TorpedoTest : public TrapStageFixture {
protected:
    // A torpedo held at (x, y): its body hangs 1.6 below.
    Torpedo* Make(float x, float y, float facing = 1.0f, qzSpawnPoint* point = nullptr) {
        auto* torpedo = new Torpedo(m_env.get(), point, qzVec3(x, y, 0.0f), qzVec3(facing, 1.0f, 1.0f), 0.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), torpedo);
        return torpedo;
    }
    static float Speed(const Torpedo* torpedo) {
        const qzVec3 v = torpedo->m_pBody->GetVelocity();
        return std::sqrt(v.x * v.x + v.y * v.y);
    }
    static HitInfo Sword() {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = 1;
        return hit;
    }
};

TEST_F(TorpedoTest, ANoseWithinAFeelersLengthOfAWallGoesStraightToTheHitState) {
    const struct {
        float wallGap;  // from the torpedo's centre to the wall's face
        int32_t state;
    } rows[] = {{3.0f, Torpedo::kState_Hit}, {3.5f, Torpedo::kState_Flying}};
    float y = 0.0f;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.wallGap);
        y += 20.0f;
        // The body hangs 1.6 below, so adding 1.6 brings it level with the wall's centre at y.
        // Rows stand 20 apart and walls reach 3 up and down, which keeps one row's wall away from
        // the other's torpedo.
        Torpedo* torpedo = Make(0.0f, y + 1.6f);
        // Sizes are half extents: a gap of 3 puts the centre at x 4 and the near face at 3.
        AddBox(qzVec3(row.wallGap + 1.0f, y, 0.0f), qzVec3(1.0f, 3.0f, 1.0f), 1);
        torpedo->SetWaitTime(0.0f);
        Step(2);
        EXPECT_EQ(torpedo->GetState(), row.state);
    }
}

TEST_F(TorpedoTest, UnderWaterItTrailsBubblesElseFire) {
    AddBox(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(5.0f, 5.0f, 1.0f), 0x100);
    Torpedo* wet = Make(0.0f, 0.0f);
    Torpedo* dry = Make(20.0f, 20.0f);
    EXPECT_FALSE(wet->m_pExhaust->m_visible) << "hidden while loaded";
    for (Torpedo* torpedo : {wet, dry}) torpedo->SetWaitTime(0.0f);
    Step(2);
    EXPECT_TRUE(wet->m_inWater);
    EXPECT_FALSE(dry->m_inWater);
    EXPECT_TRUE(wet->m_pExhaust->m_visible);
    EXPECT_TRUE(wet->m_pExhaust->IsSequence("bubbleExhaust"));
    EXPECT_TRUE(dry->m_pExhaust->m_visible);
    EXPECT_TRUE(dry->m_pExhaust->IsSequence("fireExhaust"));
    EXPECT_EQ(Plays(Torpedo::kSoundLaunch), 1) << "only the one in view is heard";
}

TEST_F(TorpedoTest, ItShakesForItsWaitThenAHitInTheFirstHalfSecondLeavesItFlyingAndALaterOneExplodesIt) {
    Torpedo* torpedo = Make(0.0f, 1.6f);
    torpedo->SetWaitTime(0.25f);
    // Twelve steps are 0.2 s, short of the 0.25 s wait; six more make 0.3 s and carry it past
    // launch.
    Step(12);
    EXPECT_EQ(torpedo->GetState(), Torpedo::kState_Shaking);
    Step(6);
    ASSERT_EQ(torpedo->GetState(), Torpedo::kState_Flying);
    EXPECT_EQ(torpedo->m_pMissile->m_localOffset, torpedo->m_baseOffset) << "the jitter ends at launch";
    Step(18);  // 0.3 s of flight
    HitInfo early = Sword();
    torpedo->m_combat.ReceiveHit(0, early);
    Step(2);
    EXPECT_EQ(torpedo->GetState(), Torpedo::kState_Flying);
    Step(12);  // past 0.5 s
    HitInfo late = Sword();
    torpedo->m_combat.ReceiveHit(0, late);
    Step(2);
    EXPECT_FALSE(IsListed(torpedo));
    EXPECT_EQ(Explosions(), 2);
}

TEST_F(TorpedoTest, ATopSpeedOfTenIsReachedAfterAboutFourHundredAndFiftyMilliseconds) {
    Torpedo* torpedo = Make(0.0f, 1.6f, 1.0f, Point({{"MAXVEL", "10"}}));
    torpedo->SetWaitTime(0.0f);
    Step(25);  // (10 - 1) / 20 = 0.45 s
    // Speed starts at 1 and gains 20 a second: 25 steps give about 1 + 20 x 0.417 = 9.3, while 30
    // would give 11 and are held at 10.
    EXPECT_LT(Speed(torpedo), 10.0f);
    EXPECT_GT(Speed(torpedo), 8.5f);
    Step(5);
    EXPECT_FLOAT_EQ(Speed(torpedo), 10.0f);
    Step(30);
    EXPECT_FLOAT_EQ(Speed(torpedo), 10.0f);
    EXPECT_EQ(torpedo->m_pBody->m_gravity, qzVec3());
}

TEST_F(TorpedoTest, AMirroredTorpedoFliesLeft) {
    for (float facing : {1.0f, -1.0f}) {
        SCOPED_TRACE(facing);
        Torpedo* torpedo = Make(40.0f * facing, 1.6f, facing);
        const float start = torpedo->GetPosition().x;
        torpedo->SetWaitTime(0.0f);
        Step(30);
        // Multiplying by the facing makes flight in either direction positive: from -40 to -43
        // counts as 3.
        EXPECT_GT((torpedo->GetPosition().x - start) * facing, 2.0f);
        torpedo->Kill();
        Step();
    }
}

TEST_F(TorpedoTest, InFlightItExplodesAtBothEndsWhenItRunsIntoAWall) {
    Torpedo* torpedo = Make(0.0f, 6.6f);
    AddBox(qzVec3(12.0f, 5.0f, 0.0f), qzVec3(1.0f, 3.0f, 1.0f), 0x10001);  // face at x 11
    torpedo->SetWaitTime(0.0f);
    Step();
    // The cap of 240 steps, four seconds, lets a torpedo that misses the wall fail the next check
    // instead of looping forever.
    for (int i = 0; i < 240 && torpedo->GetState() == Torpedo::kState_Flying; ++i) Step();
    EXPECT_EQ(torpedo->GetState(), Torpedo::kState_Hit);
    EXPECT_NEAR(torpedo->GetPosition().x, 11.0f - 1.2f, 0.3f) << "stopped at the wall";
    const float at = torpedo->GetPosition().x;
    Step(10);
    EXPECT_FALSE(IsListed(torpedo));
    const std::vector<Explosion*> blasts = Objects<Explosion>(Explosion::kObjectType);
    ASSERT_EQ(blasts.size(), 2u);
    // The nose's blast is listed first, the tail's second, 3.1 apart around the centre.
    EXPECT_NEAR(blasts[0]->GetPosition().x, at + 1.55f, 0.01f);
    EXPECT_NEAR(blasts[1]->GetPosition().x, at - 1.55f, 0.01f);
    EXPECT_FLOAT_EQ(blasts[0]->m_combat.GetAttackHitInfo().desc.damage, 2.0f);
    EXPECT_EQ(Plays(Torpedo::kSoundExplode), 1);
}

}  // namespace torpedo_test
