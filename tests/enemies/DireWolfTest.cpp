/*
 * Runs a dire wolf through a small level frame by frame and checks how it gathers speed, turns at
 * ledges and walls, and recovers from a stun. Place loads a level with one wolf, and the tests
 * then read or overwrite its body's velocity and its own timers between frames. Horizontal
 * acceleration is read from the body's gravity x, so its sign gives the way the wolf pushes. The
 * sums count 60 frames to the second.
 */
#include "enemies/DireWolf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace dire_wolf_test {

class DireWolfTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoDireWolfBank, fixture::WriteAnb(fixture::DemoDireWolfBank()));
    }
    // A wolf at (x, 1) facing right over the solids, built in its first frame.
    DireWolf* Place(float x, std::vector<fixture::LevelRectDesc> solids, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_DIRE_WOLF, x, 1.6f, std::move(keys));
        node.spawnKind = 3;
        LoadLevel({node}, solids);
        Frames(1);
        return Objects<DireWolf>(OBJECTTYPE_DIRE_WOLF).at(0);
    }
    static qzPhysicsCharacter* Body(DireWolf* wolf) { return wolf->m_pBody->AsCharacter(); }
};

TEST_F(DireWolfTest, APlacedWolfAcceleratesAtElevenForASecondThenThirtyTwo) {
    DireWolf* wolf = Place(-30.0f, {enemy_fixture::Solid(-40, -2, 60, 0)});
    while (wolf->GetState() != DireWolf::kStateRun || wolf->m_rampTime == 0.0f) Frames(1);
    EXPECT_FLOAT_EQ(Body(wolf)->m_gravity.x, 11.0f) << "starts from rest";
    EXPECT_LT(std::fabs(Body(wolf)->m_velocity.x), 1.0f);
    while (wolf->m_rampTime < 1.0f) {
        // Checked before the frame that advances the ramp, so 11 must hold at each ramp time seen
        // below 1; the loop ends at the first value of 1 or more, where 32 is due.
        ASSERT_FLOAT_EQ(Body(wolf)->m_gravity.x, 11.0f) << "ramp " << wolf->m_rampTime;
        Frames(1);
    }
    EXPECT_FLOAT_EQ(Body(wolf)->m_gravity.x, 32.0f);
    Frames(60);
    EXPECT_FLOAT_EQ(Body(wolf)->m_velocity.x, 16.75f) << "held at its top speed";
}

TEST_F(DireWolfTest, ASpawnersWolfRunsAtTheHeroAtFullSpeedAtOnce) {
    DireWolf* wolf = Place(0.0f, {enemy_fixture::Solid(-40, -2, 40, 0)});
    AddPlayer(qzVec3(-10, 1, 0));
    // Place ran its frame with no hero in the level, so this is called by hand once one stands at
    // -10; facing and speed must be set without a further frame.
    wolf->OnFirstUpdate();
    EXPECT_TRUE(wolf->IsFacingLeft());
    EXPECT_FLOAT_EQ(Body(wolf)->m_velocity.x, -16.75f);
}

TEST_F(DireWolfTest, WithEdgeAtFullSpeedItProbesSevenAheadAndTurns) {
    // The ground ends at x = 10; the wolf runs right at full speed from x = 0.
    DireWolf* wolf = Place(0.0f, {enemy_fixture::Solid(-40, -2, 10, 0)}, {{"EDGE", "1"}});
    Frames(5);
    Body(wolf)->m_velocity.x = 16.75f;
    wolf->m_rampTime = 1.0f;
    // 0 doubles as "not turned yet", which works because the wolf runs right from x = 0.
    float turnedAt = 0.0f;
    for (int i = 0; i < 60 && turnedAt == 0.0f; ++i) {
        Frames(1);
        if (wolf->GetState() == DireWolf::kStateTurn) turnedAt = wolf->GetPosition().x;
    }
    ASSERT_NE(turnedAt, 0.0f);
    EXPECT_LT(turnedAt, 10.0f - 4.0f) << "well before the ledge";
    // The probe passes the ledge once the wolf is beyond 10 - 7 = 3. One frame covers 16.75 / 60,
    // about 0.28, so the accepted turn lies between 2.72 and 6.
    EXPECT_GT(turnedAt, 10.0f - 7.0f - 16.75f / 60.0f) << "once its probe 7.0 ahead passes the ledge";
    EXPECT_FLOAT_EQ(wolf->m_turnCooldown, DireWolf::kTurnCooldown);
    while (wolf->GetState() != DireWolf::kStateRun) Frames(1);
    Frames(1);  // its first run update
    ASSERT_GT(wolf->m_turnCooldown, 0.0f);
    EXPECT_FLOAT_EQ(Body(wolf)->m_gravity.x, -42.0f) << "the cooldown's acceleration, facing back";
}

TEST_F(DireWolfTest, AWallSendsItBackAtHalfSpeedAndItNeverGrowlsOffScreen) {
    DireWolf* wolf = Place(0.0f, {enemy_fixture::Solid(-40, -2, 40, 0), enemy_fixture::Solid(3, 0, 5, 6)});
    Body(wolf)->m_velocity.x = 10.0f;
    float before = 0.0f;
    for (int i = 0; i < 30; ++i) {
        // Taken ahead of the frame, so when the sign flips it still holds the speed the wolf
        // brought to the wall.
        before = Body(wolf)->m_velocity.x;
        Frames(1);
        if (Body(wolf)->m_velocity.x < 0.0f) break;
    }
    ASSERT_LT(Body(wolf)->m_velocity.x, 0.0f);
    EXPECT_NEAR(Body(wolf)->m_velocity.x, -0.5f * before, 1.5f) << "back at about half speed";
    EXPECT_TRUE(wolf->IsFacingLeft());

    PlaceCamera(qzVec3(200.0f, 0.0f, 0.0f));
    const float timer = wolf->m_growlTimer;
    Frames(30);
    EXPECT_FLOAT_EQ(wolf->m_growlTimer, timer) << "off screen the growl timer stands";
    EXPECT_EQ(Plays(DireWolf::kGrowlSound), 0);
}

TEST_F(DireWolfTest, AfterAStunItRunsAgain) {
    DireWolf* wolf = Place(0.0f, {enemy_fixture::Solid(-40, -2, 40, 0)});
    Frames(60);
    wolf->RequestState(Enemy::kStateStunned);
    // The stun gets a frame to be entered before the normal state is asked for.
    Frames(1);
    wolf->RequestState(Enemy::kStateNormal);
    Frames(2);
    EXPECT_EQ(wolf->GetState(), DireWolf::kStateRun);
}

}  // namespace dire_wolf_test
