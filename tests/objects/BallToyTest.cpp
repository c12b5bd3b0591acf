// The ball game's toy balls: how hits knock them, the bonus ball's burst into fragments, the capped fall of a
// dropped ball, its appearing and its break on landing, each counted out of its host.
#include "objects/BallToy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "combat/EffectsFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzTownToyBanks.h"
#include "objects/StageObjectFixture.h"
#include "towns/BallGameHost.h"
#include "qzPhysicsCharacter.h"

namespace ball_toy_test {

// Works with two kinds of ball: those dropped by m_host, which appear, fall and are counted, and
// those made directly, which have no host and rest.
class BallToyTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kBallToyBank, fixture::BallToyRecipe());
        WriteEffectBanks(*m_folder);
        WriteBank("effects/flipSpak.anb", fixture::DemoSparkBank({"flip"}));  // the strikes spark
        BuildStage(fixture::LevelDesc());
        // The floor lies 18 units below the drop height of 8, far enough for a dropped ball to
        // reach its top speed.
        AddStaticBox(qzVec3(0.0f, -10.5f, 0.0f), qzVec3(30.0f, 0.5f, 1.0f));  // a floor with its top at -10
    }
    std::vector<BallToy*> Balls() const { return Objects<BallToy>(OBJECTTYPE_BALL_TOY); }
    // A dropped ball that has appeared and is falling, high over the floor.
    BallToy* FreeBall(bool bonus = false) {
        // Appearing takes about 90 steps. The loop has no limit of its own, so a ball that never
        // became free would hang the test.
        BallToy* ball = m_host.DropBall(m_env.get(), qzVec3(0.0f, 8.0f, 0.0f), bonus);
        while (ball->GetState() != BallToy::kState_Free) Step();
        return ball;
    }
    // The direction matters to a free ball and the origin to a resting one, so both can be set
    // separately.
    static HitInfo Strike(int32_t kind, float directionX, float originX = 0.0f) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        hit.origin = qzVec3(originX, 0.0f, 0.0f);
        return hit;
    }
    BallGameHost m_host;
};

// Kinds 5, 19 and 20 knock the ball sideways at 33 and up at 22, with a direction of 0 counting as
// right. Kind 4 drives it straight down whatever the direction, and kind 1 gets no response.
TEST_F(BallToyTest, StrikesKnockAFreeBallByTheirKindAndOthersPassThrough) {
    const struct {
        int32_t kind;
        float directionX;
        uint32_t response;
        float vx, vy;
    } rows[] = {{5, 1.0f, 0x101, 33.0f, 22.0f},  {19, -1.0f, 0x101, -33.0f, 22.0f}, {20, 0.0f, 0x101, 33.0f, 22.0f},
                {4, -1.0f, 0x21, 0.0f, -32.0f},  {1, 1.0f, 0, 0.0f, 0.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " direction " << row.directionX);
        BallToy* ball = FreeBall();
        HitInfo hit = Strike(row.kind, row.directionX);
        EXPECT_EQ(ball->GetHitResponse(hit), row.response);
        if (row.response == 0) continue;
        ball->m_combat.ReceiveHit(0, hit);
        EXPECT_FALSE(ball->IsDead()) << "a hit never breaks it";
        // Read before any step, so gravity has not yet changed the velocity and it can be compared
        // exactly.
        EXPECT_EQ(ball->GetBody()->GetVelocity(), qzVec3(row.vx, row.vy, 0.0f));
        EXPECT_TRUE(ball->m_hitThisFrame);
        // The ball is removed before the next row drops its own at the same place.
        ball->Kill();
        Step();
    }
    // Four of the five rows get a response, and each of those sounds once.
    EXPECT_EQ(Plays(BallToy::kHitSound), 4);
}

TEST_F(BallToyTest, ARestingBallHopsAwayFromTheHitWhateverItsKind) {
    auto* ball = new BallToy(m_env.get(), qzVec3(0.0f, 8.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
    Step();
    EXPECT_TRUE(ball->m_resting);
    // The hit comes from x 2 and the ball is at 0, so it hops left. The next hit has the same
    // direction but starts level with the ball and sends it right, which shows that the origin
    // decides.
    HitInfo fromRight = Strike(4, -1.0f, 2.0f);
    ball->m_combat.ReceiveHit(0, fromRight);
    EXPECT_EQ(ball->GetBody()->GetVelocity(), qzVec3(-4.0f, 13.3f, 0.0f));
    HitInfo level = Strike(5, -1.0f, 0.0f);
    ball->m_combat.ReceiveHit(0, level);
    EXPECT_EQ(ball->GetBody()->GetVelocity(), qzVec3(4.0f, 13.3f, 0.0f)) << "level counts as from the left";
}

TEST_F(BallToyTest, ABonusBallHitOnceBecomesFiveFragmentsThatCannotBeHitAndLeavesItsHost) {
    BallToy* ball = FreeBall(true);
    ASSERT_EQ(m_host.m_liveBalls, 1);
    // Taken before the hit, as the fragments are placed relative to where the ball burst.
    const qzVec3 at = ball->GetPosition();
    HitInfo hit = Strike(5, 1.0f);
    ball->m_combat.ReceiveHit(0, hit);
    EXPECT_TRUE(ball->IsDead());
    EXPECT_EQ(m_host.m_liveBalls, 0);
    EXPECT_EQ(Plays(BallToy::kBurstSound), 1);
    std::vector<BallToy*> fragments;
    for (BallToy* piece : Balls()) {
        // The burst ball is dead but may still be listed until the next step, so it is left out by
        // pointer.
        if (piece != ball) fragments.push_back(piece);
    }
    ASSERT_EQ(fragments.size(), 5u);
    const qzVec3 velocities[] = {{-15.0f, 48.0f, 0.0f}, {0.0f, 48.0f, 0.0f}, {15.0f, 48.0f, 0.0f},
                                 {-32.0f, 22.0f, 0.0f}, {32.0f, 22.0f, 0.0f}};
    // The two sideways fragments start 0.4 units on the side opposite to their flight: the one
    // going left begins to the right.
    const qzVec3 offsets[] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.4f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.0f},
                              {-0.4f, 0.0f, 0.0f}};
    for (size_t i = 0; i < fragments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(fragments[i]->m_fragment);
        EXPECT_TRUE(fragments[i]->m_bonus);
        EXPECT_TRUE(fragments[i]->m_resting);
        EXPECT_EQ(fragments[i]->GetBody()->GetVelocity(), velocities[i]);
        EXPECT_EQ(fragments[i]->GetPosition(), at + offsets[i]);
        // The same strike gets 0x101 from a free ball.
        EXPECT_EQ(fragments[i]->GetHitResponse(Strike(5, 1.0f)), 0u);
    }
    Step();
    const float first = fragments[0]->GetBody()->GetVelocity().y;
    Step();
    // The loss of speed over one frame is 18 / 60 = 0.3.
    EXPECT_NEAR(first - fragments[0]->GetBody()->GetVelocity().y, 18.0f / 60.0f, 1e-3f) << "resting gravity";
}

TEST_F(BallToyTest, ADroppedBallAppearsForOneAndAHalfSecondsThenFallsNoFasterThanSevenAndBreaksOnTheFloor) {
    BallToy* ball = m_host.DropBall(m_env.get(), qzVec3(0.0f, 8.0f, 0.0f), false);
    EXPECT_EQ(m_host.m_liveBalls, 1);
    Step();
    // Starts at 1 to count the step just taken; 90 frames at 60 per second are the one and a half
    // seconds.
    int frames = 1;
    const float appearedAt = ball->GetPosition().y;
    while (ball->GetState() != BallToy::kState_Free && frames < 200) Step(), ++frames;
    EXPECT_NEAR(frames, 90, 1);
    EXPECT_NEAR(ball->GetPosition().y, appearedAt, 1e-4f) << "still while it appears";
    // The reference turns null if the ball is deleted, so the raw pointer is used only while the
    // reference shows it alive.
    qzEntityRef held(ball);
    float slowest = 0.0f;
    while (held.Get() && !held.Get()->IsDead() && frames < 600) {
        // Falling speeds are negative, so the minimum is the fastest fall. The two bounds below
        // show that the cap of 7 is reached as well as kept.
        slowest = std::fmin(slowest, ball->GetBody()->GetVelocity().y);
        Step();
        ++frames;
    }
    EXPECT_GE(slowest, -7.0f);
    EXPECT_LT(slowest, -6.9f);
    EXPECT_TRUE(!held.Get() || held.Get()->IsDead()) << "broken on the floor";
    EXPECT_EQ(m_host.m_liveBalls, 0);

    // Without a host the fall is not capped.
    auto* free = new BallToy(m_env.get(), qzVec3(0.0f, 8.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), free);
    // 45 frames are 0.75 seconds; at the resting gravity of 18 that makes about 13.5, well past
    // the cap of 7.
    Step(45);
    EXPECT_LT(free->GetBody()->GetVelocity().y, -12.0f);
}

}  // namespace ball_toy_test
