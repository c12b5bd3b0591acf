/*
 * Checks how launched balls of several kinds react to hits, walls, heroes and nearby tiles. The
 * fixture writes the animation banks, then a test loads a level, builds a ball under the root
 * entity, gives it a frame or two and calls Launch. Strikes are delivered by hand: GetHitResponse
 * asks for the answer, then OnDamaged or OnKilled carries it out, so no striking object is needed.
 * The results are read from the state machine, from a state trace, or from the bolts, blocks and
 * tiles left in the world.
 */
#include "enemies/GearBall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "combat/Projectile.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzMagicBallBanks.h"
#include "objects/AnimTile.h"
#include "objects/DirtBlock.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace gear_ball_test {

using enemy_fixture::kStep;

class GearBallTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        for (const auto& [path, recipe] : fixture::MagicBallBanks()) m_folder->Write(path, fixture::WriteAnb(recipe));
        m_folder->Write(DirtBlock::BankOf(DirtBlock::kFormed, 0), fixture::WriteAnb(fixture::DemoBlockBank(32, 150, 100, 60)));
    }
    // The environment goes in as the first constructor argument and the rest follow in order.
    // Adding the ball to the root entity is what lets Frames update it and IsListed find it.
    template <class T, class... Args>
    T* Make(Args... args) {
        auto* ball = new T(m_env.get(), args...);
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        return ball;
    }
    // Sets nothing but the attack kind, so damage, flags and origin keep the defaults of HitInfo.
    static HitInfo Strike(int32_t attackKind) {
        HitInfo hit;
        hit.desc.attackKind = attackKind;
        return hit;
    }
};

// The loop uses up the allowed spins, one hit for each, so the hit after it is the first one over
// the limit. The two answers differ in one bit: 0x141 while a spin is left, 0x41 when none is.
TEST_F(GearBallTest, TenSpinUpsAtMostTheEleventhKind26HitDestroysIt) {
    LoadLevel({}, {enemy_fixture::Solid(-60, -4, 60, -0.7f)});
    auto* gear = Make<GearBall>(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(0.0f, 0.0f, 0.0f), MagicBall::kKindEnemy);
    Frames(1);
    gear->Launch();
    Frames(2);
    for (int spin = 1; spin <= GearBall::kMaxSpins; ++spin) {
        HitInfo hit = Strike(26);
        ASSERT_EQ(gear->GetHitResponse(hit), 0x141u) << spin;
        gear->OnDamaged(hit);
        ASSERT_TRUE(RunUntil([&] { return gear->m_stateMachine.GetState() == GearBall::kStateSpinUp; }, 5)) << spin;
        EXPECT_EQ(gear->m_spinCount, spin);
        // The ball must be active again before the next strike; a spin-up gets up to 240 frames,
        // or 4 s, to end.
        ASSERT_TRUE(RunUntil([&] { return gear->m_stateMachine.GetState() == MagicBall::kStateActive; }, 60 * 4)) << spin;
    }
    HitInfo hit = Strike(26);
    EXPECT_EQ(gear->GetHitResponse(hit), 0x41u);
    // The trace starts before the last hit, so a further spin-up ahead of the burst would show as
    // an extra entry in the list.
    enemy_fixture::StateTrace& trace = Trace(gear);
    gear->OnDamaged(hit);
    ASSERT_TRUE(RunUntil([&] { return !IsListed(gear); }, 5));
    EXPECT_EQ(trace.states, std::vector<int32_t>{MagicBall::kStateBursting});
}

TEST_F(GearBallTest, AGearAgainstAWallReversesAtMostOncePerFifteenth) {
    // The second solid is a wall whose near face is at x = 3, in the path of a gear that starts at
    // 0 and heads toward +x.
    LoadLevel({}, {enemy_fixture::Solid(-60, -4, 60, -0.7f), enemy_fixture::Solid(3, -4, 5, 8)});
    auto* gear = Make<GearBall>(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(8.0f, 0.0f, 0.0f), MagicBall::kKindEnemy);
    Frames(1);
    gear->Launch();
    ASSERT_TRUE(RunUntil([&] { return gear->m_direction.x < 0.0f; }, 60)) << "it turns at the wall";
    // Held against the wall, it cannot turn back at once.
    gear->m_direction.x = 8.0f;
    auto* body = gear->m_pPhysics->AsCharacter();
    // Direction and body velocity are both put back, so the gear really pushes into the wall
    // again. A turn is held off for 1/15 s, which is four frames, so one frame later the timer
    // must still be running.
    body->SetVelocity(8.0f, 0.0f, 0.0f);
    Frames(1);
    EXPECT_GT(gear->m_direction.x, 0.0f) << "no second turn within 1/15 s";
    EXPECT_GT(gear->m_turnTimer, 0.0f);
}

// The hero stands straight below the ball, 4 lower, and that is what sets off the wait. 11/30 s is
// 22 frames, and the check allows two frames either way.
TEST_F(GearBallTest, ALightningBallOverAHeroWaits11ThirtiethsThenBurstsIntoBoltsAtHeroes) {
    LoadLevel({});
    AddPlayer(qzVec3(0.0f, -4.0f, 0.0f));
    auto* ball = Make<LightningMagicBall>(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(0.0f, 0.0f, 0.0f));
    Frames(1);
    ball->Launch();
    enemy_fixture::StateTrace& trace = Trace(ball);
    ASSERT_TRUE(RunUntil([&] { return ball->m_stateMachine.GetState() == LightningMagicBall::kStateBurst; }, 60));
    EXPECT_NEAR(trace.times.back() - trace.times.front(), 11.0f / 30.0f, 2 * kStep);
    const std::vector<Projectile*> bolts = Objects<Projectile>(Projectile::kObjectType);
    ASSERT_EQ(bolts.size(), 2u);
    for (const Projectile* bolt : bolts) EXPECT_EQ(bolt->m_combat.GetAttackMask(), 1u) << "it burst by itself";
    EXPECT_TRUE(ball->m_pAnim->IsSequence("lightningBallExplosion"));
    ASSERT_TRUE(RunUntil([&] { return !IsListed(ball); }, 60));
}

// There is no hero in this level, so the burst can come only from the kill. The bolts then carry
// attack mask 6, where a ball that bursts by itself gives them 1.
TEST_F(GearBallTest, ALightningBallStruckDownSendsItsBoltsAtEnemies) {
    LoadLevel({});
    auto* ball = Make<LightningMagicBall>(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(5.0f, 0.0f, 0.0f));
    Frames(1);
    ball->Launch();
    Frames(2);
    HitInfo hit = Strike(7);
    ASSERT_EQ(ball->GetHitResponse(hit), kHitDamage);
    ball->OnKilled(hit);
    Frames(1);
    const std::vector<Projectile*> bolts = Objects<Projectile>(Projectile::kObjectType);
    ASSERT_EQ(bolts.size(), 2u);
    for (const Projectile* bolt : bolts) EXPECT_EQ(bolt->m_combat.GetAttackMask(), 6u);
}

// The first row launches with the block still held and expects it to fall; the second breaks the
// block first and expects the hold to be empty. In both the ball is gone one frame after launch.
TEST_F(GearBallTest, AnEarthBallDropsItsFormingBlockAndReleasesNothingOnceTheBlockIsGone) {
    LoadLevel({});
    AddPlayer(qzVec3(3.0f, 0.0f, 0.0f));
    const struct {
        bool breakFirst;
    } rows[] = {{false}, {true}};
    for (const auto& row : rows) {
        auto* ball = Make<EarthBall>(qzVec3(-3.0f, 0.0f, 0.0f), qzVec3(5.0f, 0.0f, 0.0f));
        Frames(2);
        DirtBlock* block = ball->Block();
        ASSERT_NE(block, nullptr);
        EXPECT_FLOAT_EQ(block->GetPosition().x, 3.2f) << "over the hero, on the tile grid";
        if (row.breakFirst) {
            block->Kill();
            Frames(1);
            EXPECT_EQ(ball->Block(), nullptr) << "the hold empties with the block";
        }
        ball->Launch();
        Frames(1);
        EXPECT_FALSE(IsListed(ball)) << "gone on its first update in flight";
        // In the second row the block was killed and a frame has run since, so its pointer may no
        // longer be used. Both checks of breakFirst from here on keep away from it.
        if (!row.breakFirst) {
            EXPECT_EQ(block->GetState(), DirtBlock::kStateFall);
        }
        if (!row.breakFirst) block->Kill();
        Frames(1);
    }
}

// Two idle tiles within 1.6 of a gold ball in the same frame both start gilding, and each settles into its gilded
// idle once its gilding has played; a tile further off stays as it was.
TEST_F(GearBallTest, AGoldBallGildsEveryIdleTileWithinReachInOneFrame) {
    constexpr const char* kTileBank = "objects/gildTest.anb";
    m_folder->Write(kTileBank, fixture::WriteAnb(fixture::StillsBank(
                                   {"idle1", "idle2", "gilding1", "gilding2", "gildedIdle1", "gildedIdle2"})));
    const auto tile = [&](float x, const char* sequence) {
        return enemy_fixture::Node(OBJECTTYPE_ANIM_TILE, x, 0.0f, {{"animResource", kTileBank}, {"animSequence", sequence}});
    };
    LoadLevel({tile(-1.0f, "idle1"), tile(1.0f, "idle2"), tile(4.0f, "idle1")}, {enemy_fixture::Solid(-60, -4, 60, -2.0f)});
    Frames(1);
    std::vector<AnimTile*> tiles = OfClass<AnimTile>("AnimTile");
    ASSERT_EQ(tiles.size(), 3u);
    // Sorting by x makes the indices follow the layout, whatever order the tiles were listed in.
    std::sort(tiles.begin(), tiles.end(), [](AnimTile* a, AnimTile* b) { return a->GetPosition().x < b->GetPosition().x; });
    // The gold ball goes midway between the real positions of the first two tiles. With tiles at
    // -1, 1 and 4 that is 0, which puts two tiles at distance 1, inside the reach, and the third
    // at 4, outside it.
    const qzVec3 between = (tiles[0]->GetPosition() + tiles[1]->GetPosition()) * 0.5f;
    ASSERT_LT((tiles[1]->GetPosition() - between).x, GoldBall::kReach);
    ASSERT_GT((tiles[2]->GetPosition() - between).x, GoldBall::kReach);
    auto* gold = Make<GoldBall>(between, qzVec3(0.0f, 0.0f, 0.0f));
    Frames(1);
    gold->Launch();
    ASSERT_TRUE(RunUntil([&] { return gold->m_stateMachine.GetState() == MagicBall::kStateBursting; }, 5));
    // The number at the end of the idle sequence carries over: idle1 turns to gilding1 and idle2
    // to gilding2, then to gildedIdle2.
    EXPECT_TRUE(tiles[0]->m_pAnim->IsSequence("gilding1"));
    EXPECT_TRUE(tiles[1]->m_pAnim->IsSequence("gilding2"));
    EXPECT_TRUE(tiles[2]->m_pAnim->IsSequence("idle1"));
    ASSERT_TRUE(RunUntil([&] { return tiles[1]->m_pAnim->IsSequence("gildedIdle2"); }, 60)) << "the last tile gilded";
}

}  // namespace gear_ball_test
