#include "enemies/RailRiderEnemy.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzRailBanks.h"
#include "fixture/qzTowerLabBanks.h"
#include "objects/GrindRail.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace rail_rider_test {

class RailRiderEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kRailRiderBank, fixture::RailRiderBank());
        WriteBank(fixture::kGrindRailBank, fixture::GrindRailRecipe());
        WriteBank(fixture::kSlideSparkBank, fixture::SlideSparkRecipe());
    }
    // A rider facing right on a node at x -16 over a rail through the points given (world units), and a second
    // rail when asked.
    RailRiderEnemy* Place(std::vector<fixture::LevelPropertyDesc> keys, std::vector<std::vector<float>> track,
                          std::vector<std::vector<float>> lower = {}) {
        m_traces.clear();
        m_players.clear();
        fixture::LevelDesc level;
        level.paths = {fixture::StraightSpline("track", track, 1.0f)};
        level.spawnNodes = {enemy_fixture::Node(OBJECTTYPE_GRIND_RAIL, 0.0f, 0.0f, {{"PATH", "track"}, {"SPEED", "10"}})};
        if (!lower.empty()) {
            level.paths.push_back(fixture::StraightSpline("lower", lower, 1.0f));
            level.spawnNodes.push_back(enemy_fixture::Node(OBJECTTYPE_GRIND_RAIL, 0.0f, 0.0f, {{"PATH", "lower"}}));
        }
        level.spawnNodes.push_back(enemy_fixture::Node(OBJECTTYPE_RAIL_RIDER_ENEMY, -16.0f, 1.5f, keys));
        BuildStage(level);
        m_env->m_culling = 0;
        Frames(1);
        std::vector<RailRiderEnemy*> riders = Objects<RailRiderEnemy>(OBJECTTYPE_RAIL_RIDER_ENEMY);
        return riders.empty() ? nullptr : riders[0];
    }
    float X(RailRiderEnemy* rider) const { return rider->GetPosition().x; }
};

// With "DELAY_TIME" 2 it sits on its rail for 2 s, then rides at "SPEED", or at the rail's own 10 without it.
TEST_F(RailRiderEnemyTest, ADelayedRiderWaitsThenRidesAtItsOwnOrTheRailsSpeed) {
    const struct {
        std::vector<fixture::LevelPropertyDesc> keys;
        float speed;
    } rows[] = {{{{"DELAY_TIME", "2"}, {"SPEED", "6"}}, 6.0f}, {{{"DELAY_TIME", "2"}}, 10.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.speed);
        RailRiderEnemy* rider = Place(row.keys, {{-20, 0, 0}, {40, 0, 0}});
        ASSERT_NE(rider, nullptr);
        ASSERT_TRUE(RunUntil([&] { return rider->GetState() == RailRiderEnemy::kStateRide; }, 30));
        const float start = X(rider);
        Frames(110);
        EXPECT_NEAR(X(rider), start, 1e-3f) << "still while it waits";
        Frames(20);
        const float before = X(rider);
        Frames(30);
        EXPECT_NEAR(X(rider) - before, row.speed * 0.5f, 0.1f);
    }
}

// A jumping rider leaps at a hero in front at most 8.0 away and not below it, never in its first 0.2 s of riding.
TEST_F(RailRiderEnemyTest, AJumpingRiderLeapsOnlyAtAHeroCloseInFrontNotBelowIt) {
    const struct {
        float ahead, below;
        bool leaps;
    } rows[] = {{8.0f, 0.0f, true}, {8.1f, 0.0f, false}, {4.0f, 1.0f, false}, {-4.0f, 0.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ahead);
        RailRiderEnemy* rider = Place({{"JUMP", ""}, {"DELAY_TIME", "100"}}, {{-20, 0, 0}, {40, 0, 0}});
        ASSERT_NE(rider, nullptr);
        enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(30.0f, 0.0f, 0.0f));
        ASSERT_TRUE(RunUntil([&] { return rider->GetState() == RailRiderEnemy::kStateRide; }, 30));
        bool leapt = false;
        for (int frame = 0; frame < 30 && !leapt; ++frame) {
            const qzVec3 at = rider->GetPosition();
            hero->SetPosition(qzVec3(at.x + row.ahead, at.y - row.below, 0.0f));
            Frames(1);
            leapt = rider->GetState() == RailRiderEnemy::kStateFlyOff;
            if (frame < 10) {
                ASSERT_FALSE(leapt) << "not in its first 0.2 s";
            }
        }
        EXPECT_EQ(leapt, row.leaps);
        if (leapt) {
            EXPECT_FLOAT_EQ(rider->m_startDelay, 0.0f) << "the leap ends the wait";
        }
    }
}

// At its rail's end it drops off at -5 when the rail went down, pops up at 20 when level; then it keeps drifting
// at its speed and catches the next rail it meets falling.
TEST_F(RailRiderEnemyTest, AtTheRailsEndItDropsOrPopsOffAndCatchesTheNextRail) {
    const struct {
        std::vector<std::vector<float>> track;
        float lift;
    } rows[] = {{{{-20, 0, 0}, {-8, 0, 0}}, 20.0f}, {{{-20, 0, 0}, {-10, 0, 0}, {-6, -2, 0}}, -5.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lift);
        RailRiderEnemy* rider = Place({{"SPEED", "8"}}, row.track, {{-4, -8, 0}, {30, -8, 0}});
        ASSERT_NE(rider, nullptr);
        ASSERT_TRUE(RunUntil([&] { return rider->GetState() == RailRiderEnemy::kStateFlyOff; }, 240));
        const float vy = rider->m_pBody->AsCharacter()->GetVelocity().y;
        EXPECT_LE(vy, row.lift);
        EXPECT_GT(vy, row.lift - 1.5f);
        const float leftAt = X(rider);
        ASSERT_TRUE(RunUntil([&] { return rider->GetState() == RailRiderEnemy::kStateRide; }, 240));
        EXPECT_GT(X(rider), leftAt) << "it drifted on";
        EXPECT_LT(rider->GetPosition().y, -5.0f) << "on the lower rail";
    }
}

}  // namespace rail_rider_test
