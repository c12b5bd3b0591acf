#include "enemies/MimicBall.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzTowerLabBanks.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace mimic_ball_test {

using enemy_fixture::Solid;

class MimicBallTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kMimicBallBank, fixture::MimicBallBank());
    }
    // A pile at x 0 on a floor whose top is 0.
    MimicBall* PlacePile() {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_MIMIC_BALL, 0.0f, 0.5f)}, {Solid(-60, -2, 60, 0)});
        Frames(1);
        std::vector<MimicBall*> piles = OfClass<MimicBall>("MimicBall");
        return piles.empty() ? nullptr : piles[0];
    }
    static HitInfo Strike(int32_t kind, float directionX) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }
    std::vector<MimicBall*> Balls() const { return Objects<MimicBall>(OBJECTTYPE_MIMIC_BALL); }
};

// A kind-26 or 27 strike wiggles the pile for 0.8 s and throws one ball at 0.4 s (struck from the left, it
// flies right at 2, up at 18); strikes of other kinds, or during the wiggle, get nothing.
TEST_F(MimicBallTest, AStrikeWigglesThePileOnceAndThrowsOneBall) {
    MimicBall* pile = PlacePile();
    ASSERT_NE(pile, nullptr);
    EXPECT_EQ(pile->m_objectType, 0u) << "only thrown balls are found by type";
    HitInfo other = Strike(1, 1.0f);
    EXPECT_EQ(pile->m_combatCore.ReceiveHit(0, other), 0u);
    HitInfo strike = Strike(26, 1.0f);
    EXPECT_NE(pile->m_combatCore.ReceiveHit(0, strike), 0u);
    Frames(1);
    ASSERT_EQ(pile->GetState(), MimicBall::kStateWiggle);
    HitInfo again = Strike(27, 1.0f);
    EXPECT_EQ(pile->m_combatCore.ReceiveHit(0, again), 0u) << "the wiggle ignores strikes";
    Frames(22);
    EXPECT_TRUE(Balls().empty()) << "not before 0.4 s";
    Frames(3);
    std::vector<MimicBall*> balls = Balls();
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_EQ(pile->ThrownBall(), balls[0]);
    Frames(28);
    EXPECT_EQ(pile->GetState(), MimicBall::kStatePile);
    EXPECT_EQ(Balls().size(), 1u);

    // The ball's first velocity, right after its making.
    MimicBall ball(m_env.get(), nullptr, qzVec3(0.0f, 3.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(ball.Body()->GetVelocity().x, 2.0f);
    EXPECT_FLOAT_EQ(ball.Body()->GetVelocity().y, 18.0f);
    EXPECT_EQ(ball.m_objectType, uint32_t(OBJECTTYPE_MIMIC_BALL));
}

// A strike with no sideways direction leaves the throw to the coin flip: over a few draws both sides come.
TEST_F(MimicBallTest, AStraightStrikeThrowsTheBallTheWayACoinFlipSays) {
    std::set<bool> rightward;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        MimicBall* pile = PlacePile();
        ASSERT_NE(pile, nullptr);
        g_random.Seed(seed);
        HitInfo strike = Strike(26, 0.0f);
        pile->m_combatCore.ReceiveHit(0, strike);
        Frames(26);
        ASSERT_NE(pile->ThrownBall(), nullptr);
        rightward.insert(pile->ThrownBall()->Body()->GetVelocity().x > 0.0f);
    }
    EXPECT_EQ(rightward.size(), 2u);
}

// Falling onto the floor a ball bounces twice, each time at 4 sideways and two thirds of its fall speed, then
// rolls to rest under 20 (|vx| / 2 after a toss).
TEST_F(MimicBallTest, AFallingBallBouncesTwiceThenRollsToRest) {
    for (const float toss : {0.0f, 10.0f}) {
        SCOPED_TRACE(toss);
        LoadLevel({}, {Solid(-60, -2, 60, 0)});
        auto* ball = new MimicBall(m_env.get(), nullptr, qzVec3(0.0f, 3.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        if (toss > 0.0f) ball->OnHit(toss, 10.0f, 0.0f);
        const float friction = toss > 0.0f ? toss * 0.5f : 20.0f;
        std::vector<qzVec3> bounces;
        qzVec3 before;
        for (int i = 0; i < 400 && bounces.size() < 3; ++i) {
            before = ball->Body()->GetVelocity();
            const uint8_t count = ball->m_bounceCount;
            Frames(1);
            if (ball->m_bounceCount != count) {
                bounces.push_back(ball->Body()->GetVelocity());
                EXPECT_NEAR(bounces.back().y, -before.y / 1.5f, 0.05f);
                EXPECT_FLOAT_EQ(bounces.back().x, 4.0f);
            }
        }
        EXPECT_EQ(bounces.size(), 2u);
        // Rolling: the speed falls by the friction each second, then stops.
        ASSERT_TRUE(RunUntil([&] { return ball->Body()->IsGrounded() && ball->Body()->GetVelocity().y == 0.0f; }, 200));
        const float rolling = ball->Body()->GetVelocity().x;
        Frames(6);
        if (rolling > 0.0f) {
            EXPECT_NEAR(rolling - ball->Body()->GetVelocity().x, friction * 0.1f, 0.05f);
        }
        Frames(240);
        EXPECT_FLOAT_EQ(ball->Body()->GetVelocity().x, 0.0f);
        EXPECT_FLOAT_EQ(ball->Body()->m_gravity.x, 0.0f);
    }
}

// The pet's toss plays "getHit" only above 12 sideways.
TEST_F(MimicBallTest, OnlyATossFasterThanTwelvePlaysTheHitLook) {
    LoadLevel({});
    const struct {
        float vx;
        bool hitLook;
    } rows[] = {{12.0f, false}, {-12.0f, false}, {12.5f, true}, {-13.0f, true}};
    for (const auto& row : rows) {
        MimicBall ball(m_env.get(), nullptr, qzVec3(0.0f, 3.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
        ball.OnHit(row.vx, 5.0f, 0.0f);
        EXPECT_EQ(ball.m_pAnim->IsSequence("getHit"), row.hitLook) << row.vx;
    }
}

}  // namespace mimic_ball_test
