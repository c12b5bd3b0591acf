/*
 * Takes a zombie from hidden underground through its rise, walk and leap, and checks what triggers
 * each step. Place builds it on a wide floor with optional level keys; tests then add a hero and
 * move it across the trigger box, run frames and read the state. While hidden, the zombie has no
 * visible animation, no defense mask and no gravity, and these come back in stages as it rises and
 * walks. The startOut key skips the underground part for the leap tests.
 */
#include "enemies/ZombieEnemy.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzBurrowBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace zombie_enemy_test {

using enemy_fixture::Solid;

class ZombieEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kZombieBank, fixture::WriteAnb(fixture::ZombieBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A zombie on a floor from x -40 to 40 (top 0), at x 0, built in its first frame.
    ZombieEnemy* Place(std::vector<fixture::LevelPropertyDesc> keys = {}) {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_ZOMBIE_ENEMY, 0.0f, 0.05f, std::move(keys))}, {Solid(-40, -2, 40, 0)});
        m_env->m_currentBounds.Set(qzVec3(0.0f, 10.0f, 0.0f), 40.0f, 20.0f, 10.0f);
        Frames(1);
        std::vector<ZombieEnemy*> zombies = Objects<ZombieEnemy>(OBJECTTYPE_ZOMBIE_ENEMY);
        return zombies.empty() ? nullptr : zombies[0];
    }
};

TEST_F(ZombieEnemyTest, UnderTheGroundItIsHiddenAndUnhurtUntilAHeroEntersItsBox) {
    // The box's half width per "tileRange": 8 by default, 3 tiles of 1.6, and a 0 that keeps the default.
    const struct {
        const char* tileRange;
        float range;
    } rows[] = {{nullptr, 8.0f}, {"3", 4.8f}, {"0", 8.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tileRange ? row.tileRange : "none");
        std::vector<fixture::LevelPropertyDesc> keys;
        if (row.tileRange) keys.push_back({"tileRange", row.tileRange});
        ZombieEnemy* zombie = Place(keys);
        ASSERT_NE(zombie, nullptr);
        EXPECT_FLOAT_EQ(zombie->m_rangeX, row.range);
        // The key changes the width only; the height keeps its 8 in all three rows.
        EXPECT_FLOAT_EQ(zombie->m_rangeY, 8.0f);
        // The hero stands 0.3 outside the edge and is then put 0.3 inside it: for three tiles, x
        // 5.1 and then 4.5 around the 4.8 limit.
        enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(row.range + 0.3f, 1.0f, 0.0f));
        Frames(5);
        EXPECT_EQ(zombie->GetState(), ZombieEnemy::kStateUnderground);
        EXPECT_FALSE(zombie->m_pAnim->m_visible);
        EXPECT_EQ(zombie->m_combat.GetDefenseMask(), 0u);
        // With no floor to hold it up underground, gravity must stay off until the rise is over.
        EXPECT_FLOAT_EQ(zombie->m_pBody->AsCharacter()->m_gravity.y, 0.0f);
        hero->SetPosition(qzVec3(row.range - 0.3f, 1.0f, 0.0f));
        Frames(2);
        ASSERT_EQ(zombie->GetState(), ZombieEnemy::kStateRise);
        EXPECT_TRUE(zombie->m_pAnim->m_visible);
        // It can be hit from the start of the rise, before it can walk.
        EXPECT_EQ(zombie->m_combat.GetDefenseMask(), 2u);
        EXPECT_FALSE(zombie->IsFacingLeft()) << "it turns to the hero before it rises";
        EXPECT_TRUE(RunUntil([&] { return zombie->GetState() == ZombieEnemy::kStateWalk; }, 120));
        EXPECT_FLOAT_EQ(zombie->m_pBody->AsCharacter()->m_gravity.y, ZombieEnemy::kGravity) << "falls once risen";
    }
}

TEST_F(ZombieEnemyTest, TheExitTriggerAndTheAppearDelayPutOffTheRise) {
    ZombieEnemy* exitZombie = Place({{"onExitRange", "TRUE"}});
    ASSERT_NE(exitZombie, nullptr);
    enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(4.0f, 1.0f, 0.0f));
    Frames(10);
    EXPECT_EQ(exitZombie->GetState(), ZombieEnemy::kStateHeroInside) << "entering only arms it";
    // x 12 is beyond the default half width of 8, so the hero has left the box, and that is what
    // sets off the rise.
    hero->SetPosition(qzVec3(12.0f, 1.0f, 0.0f));
    Frames(2);
    EXPECT_EQ(exitZombie->GetState(), ZombieEnemy::kStateRise);

    ZombieEnemy* late = Place({{"appearTime", "1.5"}});
    ASSERT_NE(late, nullptr);
    // A hero at -4 is inside the box on the left, so the delay starts at once and the zombie
    // should end up facing left.
    AddPlayer(qzVec3(-4.0f, 1.0f, 0.0f));
    enemy_fixture::StateTrace& trace = Trace(late);
    ASSERT_TRUE(RunUntil([&] { return late->GetState() == ZombieEnemy::kStateRise; }, 200));
    const std::vector<int32_t> entered = trace.From(ZombieEnemy::kStateAppearDelay);
    ASSERT_EQ(entered.size(), 2u);
    EXPECT_EQ(entered[0], ZombieEnemy::kStateAppearDelay);
    // The run stops on entering the rise, so the last entry is the rise and the one before it is
    // the delay; their times differ by the delay's length.
    const size_t delay = trace.states.size() - 2;
    EXPECT_NEAR(trace.times.back() - trace.times[delay], 1.5f, 2.0f * enemy_fixture::kStep);
    EXPECT_TRUE(late->IsFacingLeft()) << "it turns to the hero just before it rises";
}

TEST_F(ZombieEnemyTest, AHeroWithinReachDrawsALowLeapOrAHighOneWhenWellAbove) {
    // The hero 5 ahead and 2 or 4 above a walking zombie whose decision timer has run out.
    const struct {
        float heroY;
        bool high;
        float rise, push;
    } rows[] = {{2.0f, false, 20.0f, 11.0f}, {4.0f, true, 32.0f, 8.4f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.heroY);
        // With startOut the zombie is soon walking, so no trigger or rise comes before the leap.
        ZombieEnemy* zombie = Place({{"startOut", "1"}});
        ASSERT_NE(zombie, nullptr);
        const float groundY = zombie->GetPosition().y;
        enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(5.0f, groundY + row.heroY, 0.0f));
        ASSERT_TRUE(RunUntil([&] { return zombie->GetState() == ZombieEnemy::kStateWalk; }, 30));
        // The hero's body centre 2 or 4 above the zombie's (it is not updated: it stays where it is put).
        qzVec3 v;
        zombie->VectorToNearestPlayer(v);
        // The vector points from the hero to the zombie, so a hero above gives a negative y. If
        // v.y were -1.7 and the row asked for 2, the hero would move up by 0.3 and v.y would
        // become -2.
        hero->SetPosition(hero->GetPosition() + qzVec3(0.0f, v.y + row.heroY, 0.0f));
        zombie->VectorToNearestPlayer(v);
        ASSERT_NEAR(v.y, -row.heroY, 1e-3f);
        // An expired timer makes the zombie decide on its next update instead of after a wait of
        // unknown length.
        zombie->m_decisionTimer = 0.0f;
        Frames(2);
        ASSERT_EQ(zombie->GetState(), ZombieEnemy::kStateWindUp);
        ASSERT_TRUE(RunUntil([&] { return zombie->GetState() == ZombieEnemy::kStateLeapRise; }, 60));
        Frames(1);
        EXPECT_EQ(zombie->m_highJump, row.high);
        const qzPhysicsCharacter* body = zombie->m_pBody->AsCharacter();
        // One frame of gravity has already worked on the launch speed of 20 or 32, so that step is
        // added to the expected value.
        EXPECT_NEAR(body->m_velocity.y, row.rise + ZombieEnemy::kGravity * enemy_fixture::kStep, 0.5f);
        EXPECT_GT(zombie->m_decisionTimer, 0.0f) << "a decision rolls the timer again";
        hero->SetPosition(qzVec3(30.0f, groundY, 0.0f));
    }
}

TEST_F(ZombieEnemyTest, AHitInTheWindUpLaunchesAtOnce) {
    ZombieEnemy* zombie = Place({{"startOut", "1"}});
    ASSERT_NE(zombie, nullptr);
    // The hero is 20 away, so the wind-up comes from the request and not from a hero within reach.
    AddPlayer(qzVec3(20.0f, 1.0f, 0.0f));
    zombie->RequestState(ZombieEnemy::kStateWindUp);
    Frames(2);
    ASSERT_EQ(zombie->GetState(), ZombieEnemy::kStateWindUp);
    HitInfo hit;
    hit.desc.attackKind = 1;
    hit.desc.damage = 1.0f;
    zombie->m_combat.ReceiveHit(0, hit);
    Frames(1);
    // The launch may already have given way to the rise within the same frame, so either state
    // shows that the hit cut the wind-up short.
    EXPECT_TRUE(zombie->GetState() == ZombieEnemy::kStateLaunch || zombie->GetState() == ZombieEnemy::kStateLeapRise)
        << zombie->GetState();
}

}  // namespace zombie_enemy_test
