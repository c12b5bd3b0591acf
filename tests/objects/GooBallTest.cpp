/*
 * Checks a goo blob on a hand-built floor: resting, rolling when struck, falling, dissolving at a
 * wall, out of view or after certain hits, and vanishing in a death area. The tests create blobs
 * directly, let them come to rest with Settled, hit them through Strike and then step the stage
 * while reading state, speed and position. Sounds, body flags and hit responses are checked along
 * the way.
 */
#include "objects/GooBall.h"

#include <gtest/gtest.h>

#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzGooGasBanks.h"
#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace goo_ball_test {

constexpr float kFloorTop = -6.0f;
constexpr float kRestY = kFloorTop + 0.69f;  // the body's centre on the floor

class GooBallTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kGooBallBank, fixture::GooBallRecipe());
        WriteBank("effects/flipSpak.anb", fixture::DemoSparkBank({"flip"}));  // the strikes spark
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        // The extents are halves: centred 2 below kFloorTop and reaching 2 up, the box has its top
        // at -6. It runs from x -50 to 70, so every blob here has floor under it.
        AddStaticBox(qzVec3(10.0f, kFloorTop - 2.0f, 0.0f), qzVec3(60.0f, 2.0f, 1.0f));
    }
    GooBall* Ball(float x, float y = kRestY) {
        auto* ball = new GooBall(m_env.get(), qzVec3(x, y, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        return ball;
    }
    // A resting blob on the floor.
    GooBall* Settled(float x) {
        // Dropped from half a unit up and given 30 frames, so that the landing and its sound are
        // over before a test strikes the blob.
        GooBall* ball = Ball(x, kRestY + 0.5f);
        Step(30);
        return ball;
    }
    static uint32_t Strike(GooBall* ball, int32_t kind = 1, float directionX = 1.0f) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return ball->m_combat.ReceiveHit(0, hit);
    }
    float SpeedX(const GooBall* ball) const { return ball->GetBody()->GetVelocity().x; }
};

TEST_F(GooBallTest, AStruckBlobRollsFastThenSlowsAndRestsAtSixTenths) {
    const struct {
        int32_t kind;
        float directionX;
        float sign;
    } rows[] = {{1, 1.0f, 1.0f}, {5, -1.0f, -1.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        GooBall* ball = Settled(10.0f);
        ASSERT_EQ(ball->GetState(), GooBall::kState_Resting);
        EXPECT_TRUE(ball->GetBody()->IsGrounded());
        EXPECT_TRUE(ball->m_anim->IsSequence("ground"));
        EXPECT_EQ(ball->GetBody()->m_behaviourFlags, GooBall::kBodyFlags) << "on the ground: no airborne bit";
        // Counted first because the landing has already sounded, and the second row adds to the
        // count of the first.
        const int soundsBefore = Plays(GooBall::kSound);
        Strike(ball, row.kind, row.directionX);
        EXPECT_EQ(Plays(GooBall::kSound), soundsBefore + 1);
        // Start of the distance checked below: 12 x 0.45 = 5.4 for the fast part, then 0.7575 -
        // 0.1125 = 0.645 for the slow one, about 6.05 in all.
        const float startX = ball->GetPosition().x;
        int restFrame = -1;
        for (int frame = 1; frame <= 60 && restFrame < 0; ++frame) {
            Step();
            // The speed is 12 until 0.45 s into the state, then 9.55 - 10t: 5.05 at 0.45 s and
            // 3.55 at 0.6 s. Times from 0.44 to 0.46 go unchecked, as rounding could put a frame
            // on either side of the change.
            const float t = ball->m_stateMachine.GetStateTime();
            if (ball->GetState() == GooBall::kState_Resting) {
                restFrame = frame;
            } else if (frame > 1 && t < 0.44f) {
                ASSERT_FLOAT_EQ(SpeedX(ball), row.sign * 12.0f) << frame;
            } else if (t > 0.46f) {
                ASSERT_NEAR(SpeedX(ball), row.sign * (9.55f - 10.0f * t), 1e-3f) << frame;
            }
        }
        // 0.6 s x 60 = 36 frames, plus about one for the strike to take effect.
        EXPECT_NEAR(restFrame, 37, 1) << "rests once 0.6 s have passed";
        EXPECT_EQ(SpeedX(ball), 0.0f);
        // About 12 x 0.45 + the slow part.
        EXPECT_NEAR((ball->GetPosition().x - startX) * row.sign, 5.4f + 0.15f * 5.05f - 0.5f * 10.0f * 0.0225f,
                    0.4f);
        ball->Kill();
        Step();
    }
}

TEST_F(GooBallTest, ARollingBlobDissolvesOnAWallOrOutOfViewButPushesOtherBlobs) {
    GooBall* walled = Settled(10.0f);
    // The wall's near face is at x 13, closer than the 6 or so units of a full roll, so the blob
    // meets it while still rolling.
    AddStaticBox(qzVec3(14.0f, kFloorTop + 2.0f, 0.0f), qzVec3(1.0f, 2.0f, 1.0f));
    Strike(walled);
    Step();
    for (int i = 0; i < 30 && walled->GetState() == GooBall::kState_Rolling; ++i) Step();
    EXPECT_EQ(walled->GetState(), GooBall::kState_Dissolving);
    EXPECT_EQ(walled->GetBody()->GetCategoryBits(), 0u);
    for (int i = 0; i < 30 && IsListed(walled); ++i) Step();
    EXPECT_FALSE(IsListed(walled)) << "gone once \"dissipate\" has played";

    GooBall* pusher = Settled(-4.0f);
    GooBall* other = Settled(-1.0f);
    Strike(pusher);
    Step(12);
    EXPECT_EQ(pusher->GetState(), GooBall::kState_Rolling) << "another blob does not melt it";
    EXPECT_GT(SpeedX(pusher), 0.0f);
    EXPECT_NE(other->GetState(), GooBall::kState_Dissolving);

    // The view spans x -10 to 30: past 31 the blob melts.
    GooBall* runaway = Settled(28.0f);
    Strike(runaway);
    Step();
    float lastX = 0.0f;
    for (int i = 0; i < 30 && runaway->GetState() == GooBall::kState_Rolling; ++i) {
        // Taken before each step, so it ends as the last position while rolling. A value over 30
        // shows that the blob does not melt at the view's edge itself.
        lastX = runaway->GetPosition().x;
        Step();
    }
    EXPECT_EQ(runaway->GetState(), GooBall::kState_Dissolving);
    EXPECT_GT(lastX, 30.0f);
}

TEST_F(GooBallTest, AnAirborneBlobLandsAndOneInAnInstantDeathAreaIsGoneAFifthOfASecondLater) {
    GooBall* ball = Ball(10.0f, 4.0f);
    Step(2);
    EXPECT_EQ(ball->GetBody()->m_behaviourFlags, GooBall::kBodyFlags | GooBall::kAirborneFlag);
    EXPECT_TRUE(ball->m_anim->IsSequence("fall"));
    for (int i = 0; i < 60; ++i) {
        Step();
        ASSERT_GE(ball->GetBody()->GetVelocity().y, -34.0f);
    }
    EXPECT_NEAR(ball->GetPosition().y, kRestY, 0.05f) << "the airborne bit does not let it through the floor";
    EXPECT_EQ(Plays(GooBall::kSound), 1) << "its first landing sounds";

    // The top of this box is at kFloorTop + 1, so the falling blob meets it before the floor.
    AddStaticBox(qzVec3(30.0f, kFloorTop + 0.5f, 0.0f), qzVec3(3.0f, 0.5f, 1.0f), 0x20);
    GooBall* doomed = Ball(30.0f, 0.0f);
    int frames = 0;
    while (doomed->GetState() != GooBall::kState_Vanishing && frames < 60) Step(), ++frames;
    ASSERT_EQ(doomed->GetState(), GooBall::kState_Vanishing);
    int gone = 0;
    while (IsListed(doomed) && gone < 60) Step(), ++gone;
    EXPECT_NEAR(gone, 12, 1);
}

TEST_F(GooBallTest, TheResponseFollowsTheAttackKindAndKindsFourAndSevenDissolveIt) {
    GooBall* ball = Settled(10.0f);
    // Kinds 1 and 5 share the bits 1 and 0x20, and 5 adds 0x100. A response of 0 means that the
    // blob is not struck.
    const struct {
        int32_t kind;
        uint32_t response;
    } rows[] = {{4, 0u}, {28, 0u}, {30, 0u}, {5, 0x121u}, {7, 1u}, {27, 0x40001u}, {1, 0x21u}};
    for (const auto& row : rows) {
        HitInfo hit;
        hit.desc.attackKind = row.kind;
        EXPECT_EQ(ball->GetHitResponse(hit), row.response) << row.kind;
    }
    ball->OnAttackLanded(nullptr, 0x21);
    Step();
    EXPECT_EQ(ball->GetState(), GooBall::kState_Dissolving) << "its strike landed with bits 1 and 0x20";
    HitInfo hit;
    hit.desc.attackKind = 1;
    EXPECT_EQ(ball->GetHitResponse(hit), 0u) << "a dissolving blob is not struck";

    // A second blob is needed because the first is dissolving and answers 0 by now. OnDamaged is
    // called directly, so this covers the reaction to damage and not the response.
    GooBall* second = Settled(0.0f);
    HitInfo melt;
    melt.desc.attackKind = 7;
    second->OnDamaged(melt);
    Step();
    EXPECT_EQ(second->GetState(), GooBall::kState_Dissolving);
}

}  // namespace goo_ball_test
