#include "enemies/SlimeClone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzMagicBallBanks.h"
#include "player/Player.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace slime_clone_test {

constexpr float kNodeY = 0.05f;  // the body (half height 1.4) stands on the floor

constexpr float kHeroY = -0.2f;  // the fixture hero's body centre 1.6 above: level with the slime's
constexpr float kNoHero = 1e9f;

class SlimeCloneTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kSlimeCloneBank, fixture::SlimeCloneBank());
    }
    // A slime at (x, y) over a floor from -40 to 40 (or the given solids), built at once, facing the hero when
    // there is one.
    SlimeClone* Place(float x, float y = kNodeY, std::vector<fixture::LevelRectDesc> solids = {}, float heroX = kNoHero) {
        if (solids.empty()) solids.push_back(enemy_fixture::Solid(-40, -2, 40, 0));
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_SLIME_CLONE, x, y)}, solids);
        if (heroX != kNoHero) AddPlayer(qzVec3(heroX, kHeroY, 0.0f));
        Frames(1);
        std::vector<SlimeClone*> found = Objects<SlimeClone>(OBJECTTYPE_SLIME_CLONE);
        return found.empty() ? nullptr : found[0];
    }
    // The hero seen as just jumping (the slime reads the state and the time in it).
    static void Jump(Player* hero) {
        hero->m_stateMachine.m_state = Player::kStateJump;
        hero->m_stateMachine.m_requestPending = 0;
        hero->m_stateMachine.m_timeInState = 0.0f;
    }
    static void Stand(Player* hero) { hero->m_stateMachine.m_state = Player::kStateIdle; }
    static int Count(const enemy_fixture::StateTrace& trace, int32_t state) {
        return static_cast<int>(std::count(trace.states.begin(), trace.states.end(), state));
    }
};

TEST_F(SlimeCloneTest, FallingFromALedgeOrFromAboveStartsADownThrustAtOnce) {
    SlimeClone* slime = Place(0.0f, 6.0f);
    ASSERT_NE(slime, nullptr);
    ASSERT_TRUE(RunUntil([&] { return slime->GetState() == SlimeClone::kStateDownThrust; }, 10));
    EXPECT_EQ(slime->m_combat.GetAttackMask(), 13u);
    EXPECT_TRUE(slime->m_thrustUsed);
    ASSERT_TRUE(RunUntil([&] { return slime->GetState() == SlimeClone::kStateChase; }, 90)) << "it lands and runs";
    EXPECT_EQ(slime->m_combat.GetAttackMask(), 1u);
    EXPECT_FLOAT_EQ(slime->m_combat.GetAttackHitInfo().desc.damage, 1.0f) << "the contact hit again";

    // Running off the edge of a ledge (the hero below, beyond it) drops it into a thrust as well.
    slime = Place(0.0f, kNodeY, {enemy_fixture::Solid(-40, -2, 1.5f, 0), enemy_fixture::Solid(-40, -12, 40, -10)});
    AddPlayer(qzVec3(12.0f, kHeroY - 10.0f, 0.0f));
    enemy_fixture::StateTrace& ledge = Trace(slime);
    ASSERT_TRUE(RunUntil([&] { return slime->GetPosition().y < -5.0f; }, 240));
    EXPECT_GE(Count(ledge, SlimeClone::kStateDownThrust), 1);
}

TEST_F(SlimeCloneTest, ItJumpsWhenTheHeroJumpsUnlessACeilingStoppedItAndThrustsOncePerJump) {
    SlimeClone* slime = Place(0.0f, kNodeY, {}, 8.0f);
    Player* hero = m_players.at(0).get();
    slime->m_attackCooldown = 100.0f;  // no dig meanwhile
    // Settled on the floor, it turns to the hero.
    ASSERT_TRUE(RunUntil([&] { return slime->GetState() == SlimeClone::kStateChase && !slime->IsFacingLeft(); }, 90));
    Frames(6);
    ASSERT_EQ(slime->GetState(), SlimeClone::kStateChase);

    // A ceiling bump of a high jump: copying stops while the hero is as far below as then.
    slime->m_hitCeiling = true;
    slime->m_jumpHeight = 8.0f;
    hero->SetPosition(qzVec3(slime->GetPosition().x + 6.0f, slime->GetPosition().y - 9.0f, 0.0f));
    Jump(hero);
    Frames(2);
    EXPECT_NE(slime->GetState(), SlimeClone::kStateJump);
    EXPECT_TRUE(slime->m_hitCeiling);
    // Nearer vertically than at that jump, it copies again.
    hero->SetPosition(qzVec3(slime->GetPosition().x + 6.0f, slime->GetPosition().y, 0.0f));
    Jump(hero);
    enemy_fixture::StateTrace& trace = Trace(slime);
    ASSERT_TRUE(RunUntil([&] { return slime->GetState() == SlimeClone::kStateJump; }, 3));
    EXPECT_FALSE(slime->m_hitCeiling);
    EXPECT_FLOAT_EQ(slime->m_pBody->AsCharacter()->m_velocity.y, SlimeClone::kJumpSpeed);
    Stand(hero);

    // Come down above the hero: one thrust; back in the fall it does not thrust again before it jumps anew.
    // (The jump carries it 12 a second forward: at the top it is about 4.5 on.)
    hero->SetPosition(qzVec3(slime->GetPosition().x + 5.0f, kHeroY, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return slime->GetState() == SlimeClone::kStateDownThrust; }, 120));
    slime->RequestState(SlimeClone::kStateFall);
    slime->m_pBody->AsCharacter()->SetVelocity(0.0f, 10.0f, 0.0f);
    Frames(10);
    EXPECT_EQ(Count(trace, SlimeClone::kStateDownThrust), 1);
}

TEST_F(SlimeCloneTest, ADownThrustBouncesOffWhatItStrikes) {
    const struct {
        uint32_t flags;
        float vy;
        bool hard;
    } rows[] = {{0x40, 37.0f, false}, {0x10, 12.0f, false}, {0x2, 24.0f, false}, {0x80 | 0x20, 24.0f, true}};
    for (const auto& row : rows) {
        SlimeClone* slime = Place(0.0f, 6.0f);
        ASSERT_TRUE(RunUntil([&] { return slime->GetState() == SlimeClone::kStateDownThrust; }, 10));
        slime->OnAttackLanded(nullptr, row.flags);
        EXPECT_FLOAT_EQ(slime->m_pBody->AsCharacter()->m_velocity.y, row.vy) << row.flags;
        EXPECT_EQ(slime->m_thrustHard, row.hard);
        EXPECT_EQ(slime->m_thrustDrift, !row.hard);
    }
}

TEST_F(SlimeCloneTest, ItDigsAtAHeroWithinReachAndTurnsAtAWall) {
    SlimeClone* slime = Place(0.0f, kNodeY, {}, 3.0f);
    ASSERT_TRUE(RunUntil([&] { return slime->GetState() == SlimeClone::kStateChase; }, 10));
    Frames(3);  // settled
    ASSERT_EQ(slime->GetState(), SlimeClone::kStateChase);
    slime->m_attackCooldown = 0.0f;
    ASSERT_TRUE(RunUntil([&] { return slime->GetState() == SlimeClone::kStateDig; }, 3));
    EXPECT_FALSE(slime->IsFacingLeft());
    EXPECT_LT(slime->GetPosition().x, 2.2f) << "3 from the hero, within reach";
    EXPECT_FLOAT_EQ(slime->m_combat.GetAttackHitInfo().desc.damage, 2.0f);
    EXPECT_GE(slime->m_attackCooldown, 0.8f);

    // Walls on both sides, no hero: it runs to and fro between them.
    slime = Place(0.0f, kNodeY,
                  {enemy_fixture::Solid(-40, -2, 40, 0), enemy_fixture::Solid(3, 0, 4, 8), enemy_fixture::Solid(-4, 0, -3, 8)});
    int turns = 0;
    bool left = slime->IsFacingLeft();
    for (int i = 0; i < 240; ++i) {
        Frames(1);
        turns += slime->IsFacingLeft() != left;
        left = slime->IsFacingLeft();
        ASSERT_LT(std::fabs(slime->GetPosition().x), 3.0f);
    }
    EXPECT_GE(turns, 2);
}

}  // namespace slime_clone_test
