/*
 * Throws balls of the magic ball family into a stepped level and checks how they fly, collide,
 * burst, credit kills and answer a blow. Balls go under the root entity through Make, and the
 * simulation must run a frame before they are launched, moved or struck. A blow is delivered by
 * hand: the test builds a HitInfo, passes it to OnKilled, and reads the new state one frame later,
 * because state changes take effect while the simulation steps. Results are read from the state
 * machine, the combat masks, the physics velocity and the achievement list.
 */
#include "enemies/FireBall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzMagicBallBanks.h"
#include "hud/RelicUsage.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"

namespace fire_ball_test {

using enemy_fixture::kStep;

class FireBallTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        // The banks have to be in the folder before a test makes its first ball, since the
        // animation checks below look for sequences such as "explode" and "snowflake".
        for (const auto& [path, recipe] : fixture::MagicBallBanks()) m_folder->Write(path, fixture::WriteAnb(recipe));
    }
    // The entity tree takes the new ball, so the returned pointer is only borrowed. Once the ball
    // may have burst or left the view, ask IsListed before reading through it.
    template <class T, class... Args>
    T* Make(Args... args) {
        auto* ball = new T(m_env.get(), args...);
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        return ball;
    }
    // Only the sign of directionX varies between tests: -1 is a blow towards the left, against a
    // ball that flies right.
    static HitInfo Strike(int32_t attackKind, float directionX = 1.0f) {
        HitInfo hit;
        hit.desc.attackKind = attackKind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }
    // A dropped flake is an IceBall like its parent, so the kind tells them apart: the tests throw
    // the parent as kKindEnemy, while flakes carry kKindSilent.
    std::vector<IceBall*> Snowflakes() const {
        std::vector<IceBall*> out;
        for (IceBall* ball : Objects<IceBall>(MagicBall::kObjectType)) {
            if (ball->m_kind == MagicBall::kKindSilent) out.push_back(ball);
        }
        return out;
    }
};

TEST_F(FireBallTest, AWizardsFireBallSentBackLobsAtEnemiesAndBurstsOnLandingOrAtFiveSeconds) {
    const struct {
        bool floor;
        float burstAfter;  // seconds in the lob, 0: before 5 s
    } rows[] = {{true, 0.0f}, {false, 5.0f}};
    for (const auto& row : rows) {
        // The floor's top lies at y -2, two below the throw, so the lobbed ball lands on it.
        // Without a floor nothing stops the fall, and only the time limit can end the lob.
        LoadLevel({}, row.floor ? std::vector<fixture::LevelRectDesc>{enemy_fixture::Solid(-60, -4, 60, -2)}
                                : std::vector<fixture::LevelRectDesc>{});
        auto* ball = Make<FireBall>(qzVec3(), qzVec3(10.0f, 0.0f, 0.0f), MagicBall::kKindEnemy);
        Frames(1);
        ball->Launch();
        Frames(2);
        ASSERT_EQ(ball->m_stateMachine.GetState(), MagicBall::kStateActive);
        EXPECT_EQ(ball->m_combat.GetAttackMask(), MagicBall::kAttackMaskEnemy);
        HitInfo blow = Strike(5, -1.0f);
        EXPECT_EQ(ball->GetHitResponse(blow), 0x101u);
        // The response is only asked for above; this call is what delivers the blow and sends the
        // ball back.
        ball->OnKilled(blow);
        // Tracing starts after the blow but before the frame that enters the lob, so the first
        // recorded time is the start of the lob and not of the flight.
        enemy_fixture::StateTrace& trace = Trace(ball);
        Frames(1);
        ASSERT_EQ(ball->m_stateMachine.GetState(), StrikingMagicBall::kStateLob);
        EXPECT_TRUE(ball->IsFacingLeft());
        EXPECT_EQ(ball->m_combat.GetAttackMask(), 14u) << "it hurts enemies now";
        EXPECT_TRUE(ball->m_combat.GetAttackHitInfo().desc.flags & StrikingMagicBall::kLobHitFlag);
        EXPECT_LT(ball->m_pPhysics->GetLinearVelocity().x, 0.0f);
        // 360 frames are six seconds, one more than the longest lob expected, so a ball that never
        // bursts fails here instead of hanging the test.
        ASSERT_TRUE(RunUntil([&] { return ball->m_stateMachine.GetState() == MagicBall::kStateBursting; }, 60 * 6));
        const float lob = trace.Now() - trace.times.front();
        if (row.burstAfter > 0.0f) {
            EXPECT_NEAR(lob, row.burstAfter, 2 * kStep);
        } else {
            EXPECT_LT(lob, 4.0f) << "landed";
        }
        EXPECT_TRUE(ball->m_pAnim->IsSequence("explode"));
        EXPECT_EQ(ball->m_objectType, 0u) << "no longer a magic projectile";
        ASSERT_TRUE(RunUntil([&] { return !IsListed(ball); }, 60));
    }
    // A dark ball struck the same way simply explodes.
    auto* dark = Make<DarkBall>(qzVec3(), qzVec3(10.0f, 0.0f, 0.0f), MagicBall::kKindEnemy);
    Frames(1);
    dark->Launch();
    Frames(2);
    // The last row left a level without a floor, so a burst one frame after this blow can come
    // only from the blow and not from a landing.
    HitInfo blow = Strike(5, -1.0f);
    dark->OnKilled(blow);
    Frames(1);
    EXPECT_EQ(dark->m_stateMachine.GetState(), MagicBall::kStateBursting);
}

TEST_F(FireBallTest, AFightersFireBallSentBackTurnsOnItsSenderAndInABattleTakesTheStrikersTeam) {
    constexpr uint32_t kStrikerDefence = 0x40, kStrikerAttack = 0x20;
    // The versus rows follow one rule: swap a lone side bit (1 and 2), take out the striker's
    // defence bit 0x40 and side bit 1, then add its attack bit 0x20. So 0x41 becomes 0x42, then
    // 0x2, then 0x22. 0x42 becomes 0x41, then 0, then 0x20. 0x43 holds both sides and is not
    // swapped, so it becomes 0x2, then 0x22. In mode 0 the extra 0x40 goes too: 0x42 ends as plain
    // 0x1.
    const struct {
        int32_t mode;         // 4: a versus battle, whose heroes carry team masks
        uint32_t maskBefore;  // the ball's attack mask as its owner left it
        int32_t striker;      // the striking hero's index, -1: no hero
        uint32_t maskAfter;
        int32_t playerAfter;
    } rows[] = {
        {0, 0x1, 0, 0x2, 0},                                  // the heroes' side turns to the enemies'
        {0, 0x2 | 0x40, 1, 0x1, 1},                           // and back
        {0, 0x3, -1, 0x3, -1},                                // both sides: kept
        {4, 0x1 | 0x40, 1, 0x2 | kStrikerAttack, 1},          // the striker's team: its own bits out, its targets in
        {4, 0x2 | 0x40, 1, kStrikerAttack, 1},                // the side bit 1 goes with the striker's own
        {4, 0x3 | kStrikerDefence, 1, 0x2 | kStrikerAttack, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << ", mask 0x" << std::hex << row.maskBefore);
        // The mode belongs to the environment, so it is rebuilt before the heroes and the ball are
        // made in it.
        RebuildEnv(row.mode);
        for (int32_t index = 0; index < 2; ++index) {
            enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(float(index) * 6.0f - 20.0f, 0.0f, 0.0f), index);
            // Hero 0 gets bits that appear in no expected mask, so taking the masks of the wrong
            // hero would show up in the result.
            hero->m_defenseMask = index == 1 ? kStrikerDefence : 0x80;
            hero->m_attackHitMask = index == 1 ? kStrikerAttack : 0x100;
        }
        auto* ball = Make<FireBall>(qzVec3(), qzVec3(10.0f, 0.0f, 0.0f), MagicBall::kKindVersus);
        Frames(1);
        ball->Launch();
        Frames(2);
        // Set after the launch, so that the row's mask is the one in force when the blow arrives.
        // The player index is cleared as well: a 0 or 1 read afterwards must have come from the
        // blow.
        ball->m_combat.SetAttackMask(row.maskBefore);
        ball->m_combat.SetAttackPlayerIndex(-1);
        HitInfo blow = Strike(5, -1.0f);
        blow.playerIndex = row.striker;
        EXPECT_EQ(ball->GetHitResponse(blow), 0x101u);
        ball->OnKilled(blow);
        Frames(1);
        EXPECT_EQ(ball->m_stateMachine.GetState(), StrikingMagicBall::kStateLob);
        EXPECT_TRUE(ball->IsFacingLeft());
        // OnKilled does not finish this ball: it has health again and flies on under its new
        // owner.
        EXPECT_FLOAT_EQ(ball->m_combat.m_health, 1.0f);
        EXPECT_EQ(ball->m_combat.GetAttackMask(), row.maskAfter);
        EXPECT_EQ(ball->m_combat.GetAttackPlayerIndex(), row.playerAfter);
    }
}

TEST_F(FireBallTest, BallsFlyingTheSameWayPassThroughEachOtherAndHeadOnTheyCollide) {
    const struct {
        float speedB;
        // In the first row a starts 4 behind and gains 10 a second, so it passes b after about 0.4
        // s, well inside the 60 frames. In the second they close at 40 a second and meet after
        // about 0.1 s.
        bool collide;
    } rows[] = {{10.0f, false}, {-20.0f, true}};
    for (const auto& row : rows) {
        LoadLevel({});
        // There is no Launch call for wand balls here; they fly from their velocity alone, as the
        // overtaking check confirms.
        auto* a = Make<FireBall>(qzVec3(-4.0f, 0.0f, 0.0f), qzVec3(20.0f, 0.0f, 0.0f), FireBall::kKindWand);
        auto* b = Make<FireBall>(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(row.speedB, 0.0f, 0.0f), FireBall::kKindWand);
        bool burst = false;
        for (int frame = 0; frame < 60 && !burst; ++frame) {
            Frames(1);
            burst = a->m_stateMachine.GetState() == MagicBall::kStateBursting ||
                    b->m_stateMachine.GetState() == MagicBall::kStateBursting;
        }
        EXPECT_EQ(burst, row.collide) << "b at " << row.speedB;
        if (!row.collide) {
            EXPECT_GT(a->GetPosition().x, b->GetPosition().x) << "a overtook b";
        }
    }
}

TEST_F(FireBallTest, ARelicFireBallKillingFartherThan32FromItsStartUnlocksAchievement20) {
    LoadLevel({});
    const struct {
        float distance;
        // Exactly 32 is not enough, and the negative row shows that distance counts in either
        // direction.
        bool unlocks;
    } rows[] = {{32.0f, false}, {-32.5f, true}, {40.0f, true}};
    for (const auto& row : rows) {
        // The list keeps growing across the rows, so the check is for one more entry than before,
        // not for presence.
        const auto before = std::count(Unlocked().begin(), Unlocked().end(), 20u);
        auto* ball = Make<FireBall>(qzVec3(), qzVec3(20.0f, 0.0f, 0.0f), FireBall::kKindWand);
        Frames(1);
        ball->SetPosition(qzVec3(row.distance, 0.0f, 0.0f));
        // At 20 a second a single frame would carry the first row's ball from 32 to about 32.33,
        // past the limit it is meant to sit on.
        ball->m_pPhysics->SetVelocity(qzVec3());  // it bursts where it struck
        ball->OnAttackLanded(nullptr, kHitDamage | kHitLethal);
        // The mark is set inside OnAttackLanded itself, while the unlock is looked for only after
        // the next frames.
        EXPECT_EQ(ball->m_killMark, 1);
        Frames(2);
        const bool unlocked = std::count(Unlocked().begin(), Unlocked().end(), 20u) == before + 1;
        EXPECT_EQ(unlocked, row.unlocks) << row.distance;
        EXPECT_TRUE(RelicUsage::GetUsedMask() & (1u << 1)) << "the fire relic counts as used";
    }
    // A landing that did not kill leaves no mark.
    const auto before = std::count(Unlocked().begin(), Unlocked().end(), 20u);
    auto* ball = Make<FireBall>(qzVec3(), qzVec3(20.0f, 0.0f, 0.0f), FireBall::kKindWand);
    Frames(1);
    ball->SetPosition(qzVec3(40.0f, 0.0f, 0.0f));
    // At 40 the distance would qualify, so the missing kHitLethal is the only thing that holds the
    // achievement back.
    ball->OnAttackLanded(nullptr, kHitDamage);
    Frames(2);
    EXPECT_EQ(std::count(Unlocked().begin(), Unlocked().end(), 20u), before);
}

TEST_F(FireBallTest, AnIceBallDropsASnowflakeAtItsTimerThenEveryFiveTwelfthsAndFlakesDropNone) {
    LoadLevel({});
    auto* ice = Make<IceBall>(qzVec3(), qzVec3(2.0f, 0.0f, 0.0f), MagicBall::kKindEnemy, 0.4f);
    Frames(1);
    ice->Launch();
    enemy_fixture::StateTrace& trace = Trace(ice);
    std::vector<float> droppedAt;
    size_t seen = 0;
    // 90 frames are 1.5 s. With drops at 0.4 s and then every 25 frames, the fourth would fall at
    // 1.65 s, so three is the full count; flakes that dropped flakes would push it higher.
    for (int frame = 0; frame < 90; ++frame) {
        Frames(1);
        const size_t now = Snowflakes().size();
        for (size_t i = seen; i < now; ++i) droppedAt.push_back(trace.Now() - trace.times.front());
        seen = now;
    }
    ASSERT_EQ(droppedAt.size(), 3u) << "0.4, 0.82 and 1.23 s; the flakes drop none";
    EXPECT_NEAR(droppedAt[0], 0.4f, 1.5f * kStep);
    for (size_t i = 1; i < droppedAt.size(); ++i) EXPECT_NEAR(droppedAt[i] - droppedAt[i - 1], 5.0f / 12.0f, 1.5f * kStep);
    IceBall* flake = Snowflakes().front();
    EXPECT_TRUE(flake->m_pAnim->IsSequence("snowflake"));
    EXPECT_FLOAT_EQ(flake->m_pPhysics->GetLinearVelocity().y, -5.0f);
}

TEST_F(FireBallTest, AnIceBallInItsLobIsReachedOnlyByAttackKinds6_2_18And31) {
    LoadLevel({});
    // The first flake is due only after 10 s, long after this test ends, so no drop interferes.
    auto* ice = Make<IceBall>(qzVec3(), qzVec3(10.0f, 0.0f, 0.0f), MagicBall::kKindEnemy, 10.0f);
    Frames(1);
    ice->Launch();
    Frames(2);
    HitInfo blow = Strike(5, 1.0f);
    ice->OnKilled(blow);
    Frames(1);
    ASSERT_EQ(ice->m_stateMachine.GetState(), StrikingMagicBall::kStateLob);
    // The refused kinds include the neighbours of the accepted ones, such as 1 and 3 around 2 or
    // 30 and 32 around 31, so a range check in place of exact values would fail.
    for (int32_t kind : {0, 1, 3, 4, 5, 7, 17, 19, 28, 30, 32}) EXPECT_EQ(ice->GetHitResponse(Strike(kind)), 0u) << kind;
    for (int32_t kind : {2, 6, 18, 31}) EXPECT_EQ(ice->GetHitResponse(Strike(kind)), kHitDamage) << kind;
}

TEST_F(FireBallTest, AWizardsDarkBallFliesThroughWallsAndGoesThreeOutsideTheView) {
    // The wall spans y -4 to 4 across the ball's path at y 0, so the ball cannot miss it.
    LoadLevel({}, {enemy_fixture::Solid(6, -4, 8, 4)});
    auto* dark = Make<DarkBall>(qzVec3(), qzVec3(30.0f, 0.0f, 0.0f), MagicBall::kKindEnemy);
    Frames(1);
    dark->Launch();
    float lastX = 0.0f;
    ASSERT_TRUE(RunUntil([&] {
        // Asked first, because the ball's state and position may be read only while it is still in
        // the tree.
        if (!IsListed(dark)) return true;
        EXPECT_NE(dark->m_stateMachine.GetState(), MagicBall::kStateBursting) << "at " << dark->GetPosition().x;
        lastX = dark->GetPosition().x;
        return false;
    }, 120));
    // The view ends at x 20, so the limit is 23. The ball moves 0.5 a frame, so the last position
    // seen lies less than one step beyond it.
    EXPECT_GE(lastX, 23.0f);
    EXPECT_LE(lastX, 23.5f);
}

}  // namespace fire_ball_test
