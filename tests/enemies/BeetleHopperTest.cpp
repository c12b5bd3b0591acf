#include "enemies/BeetleHopper.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"

namespace beetle_hopper_test {

class BeetleHopperTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoBeetleHopperBank, fixture::WriteAnb(fixture::DemoBeetleHopperBank()));
    }
    // One beetle node at (x, 0.5) over ground from x -40 to 40 (or none), built in its first frame.
    BeetleHopper* Place(std::vector<fixture::LevelPropertyDesc> keys, float x = 0.0f, bool ground = true) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_BEETLE_HOPPER, x, 1.3f, std::move(keys));
        node.spawnKind = 3;
        std::vector<fixture::LevelRectDesc> solids;
        if (ground) solids.push_back(enemy_fixture::Solid(-40, -2, 40, 0));
        LoadLevel({node}, solids);
        Frames(1);
        std::vector<BeetleHopper*> beetles = Objects<BeetleHopper>(OBJECTTYPE_BEETLE_HOPPER);
        return beetles.empty() ? nullptr : beetles[0];
    }
};

TEST_F(BeetleHopperTest, OnlyTheNodesValuesAreScaledByATile) {
    const struct {
        std::vector<fixture::LevelPropertyDesc> keys;
        float range, apex, speedMin, speedMax, liftMin, liftMax;
    } rows[] = {
        {{}, 8.0f, 12.0f, 17.0f, 19.0f, 7.0f, 10.0f},
        {{{"RANGE_X", "5"}, {"JUMP_Y", "10"}}, 8.0f, 16.0f, 17.0f, 19.0f, 7.0f, 10.0f},
        {{{"SPEED_MIN", "10"}}, 8.0f, 12.0f, 10.0f, 12.0f, 7.0f, 10.0f},
        {{{"SPEED_MIN", "10"}, {"SPEED_MAX", "11"}, {"JUMP_MIN", "4"}}, 8.0f, 12.0f, 10.0f, 11.0f, 4.0f, 7.0f},
    };
    for (const auto& row : rows) {
        BeetleHopper* beetle = Place(row.keys);
        ASSERT_NE(beetle, nullptr);
        EXPECT_FLOAT_EQ(beetle->m_triggerRange, row.range);
        EXPECT_FLOAT_EQ(beetle->m_jumpApex, row.apex);
        EXPECT_FLOAT_EQ(beetle->m_speedMin, row.speedMin);
        EXPECT_FLOAT_EQ(beetle->m_speedMax, row.speedMax);
        EXPECT_FLOAT_EQ(beetle->m_liftMin, row.liftMin);
        EXPECT_FLOAT_EQ(beetle->m_liftMax, row.liftMax);
    }
}

TEST_F(BeetleHopperTest, AWaitingBeetleStaysHiddenUntilTheViewHasLeftItBehind) {
    // The view is 40 wide around the camera at 0: its left edge at -20.
    BeetleHopper* beetle = Place({{"WAIT_OFFSCREEN", "1"}}, 0.0f);
    ASSERT_NE(beetle, nullptr);
    for (float cameraX : {0.0f, 20.0f, 21.5f}) {
        PlaceCamera(qzVec3(cameraX, 0, 0));
        Frames(2);
        EXPECT_EQ(beetle->GetState(), BeetleHopper::kStateWaitOffscreen) << "camera at " << cameraX;
        EXPECT_FALSE(beetle->m_pAnim->m_visible);
        EXPECT_EQ(beetle->m_combat.GetDefenseMask(), 0u);
    }
    PlaceCamera(qzVec3(21.7f, 0, 0));  // the beetle now lies 1.7 beyond the left edge
    Frames(2);
    EXPECT_NE(beetle->GetState(), BeetleHopper::kStateWaitOffscreen);
    EXPECT_TRUE(beetle->m_pAnim->m_visible);
}

TEST_F(BeetleHopperTest, AJumpBeetleWithNoFloorBelowItsLandingColumnLandsLevelWithItself) {
    // A node the spawn pass leaves alone gives the keys; the beetles are built at y 5 above ground ending at x 0.
    fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_BEETLE_HOPPER, 0, 5, {{"JUMP", "5"}});
    node.spawnKind = tqEnv::kSpawnMode_Removed;
    LoadLevel({node}, {enemy_fixture::Solid(-40, -2, 0, 0)});
    auto build = [&](float x, float facing) {
        auto* beetle = new BeetleHopper(m_env.get(), Points()[0], qzVec3(x, 5, 0), qzVec3(facing, 1, 1));
        qzEntity::AddChild(m_env->GetRootEntity(), beetle);
        return beetle;
    };
    BeetleHopper* overGap = build(2.0f, 1.0f);
    EXPECT_FLOAT_EQ(overGap->m_jumpDistance, 8.0f);
    EXPECT_FLOAT_EQ(overGap->m_landingPoint.x, 10.0f);
    EXPECT_FLOAT_EQ(overGap->m_landingPoint.y, overGap->GetPosition().y) << "no floor within 25.6: level with itself";
    // Facing left the column is over the ground: its top (0) + 0.8, truncated to a tile, is 0.
    BeetleHopper* overGround = build(2.0f, -1.0f);
    EXPECT_FLOAT_EQ(overGround->m_landingPoint.x, -6.0f);
    EXPECT_FLOAT_EQ(overGround->m_landingPoint.y, 0.0f);
    Frames(1);
    EXPECT_EQ(overGround->GetState(), BeetleHopper::kStateWaitToJump);
}

TEST_F(BeetleHopperTest, ItHopsRestsAndAfterAStunHopsAgain) {
    BeetleHopper* beetle = Place({});
    std::vector<int32_t> states;
    for (int i = 0; i < 120; ++i) {
        Frames(1);
        if (states.empty() || states.back() != beetle->GetState()) states.push_back(beetle->GetState());
    }
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0], BeetleHopper::kStateHop);
    EXPECT_EQ(states[1], BeetleHopper::kStateRest);
    EXPECT_EQ(states[2], BeetleHopper::kStateHop);
    beetle->RequestState(Enemy::kStateStunned);
    Frames(1);
    beetle->RequestState(Enemy::kStateNormal);
    Frames(2);
    EXPECT_EQ(beetle->GetState(), BeetleHopper::kStateHop);
}

TEST_F(BeetleHopperTest, ItsPlayerTimerRunsOnlyWhileItFacesAwayFromThePlayer) {
    // A right-facing beetle at x 0 and a hero 10 ahead of it or 10 behind it, over its first hop (high in
    // the air, a beetle that turns at ledges would turn about).
    for (float playerX : {10.0f, -10.0f}) {
        SCOPED_TRACE(playerX);
        BeetleHopper* beetle = Place({{"PLAYER_TIMER", "5"}, {"IGNORE_EDGE", "1"}});
        ASSERT_NE(beetle, nullptr);
        beetle->SetTargetPlayer(AddPlayer(qzVec3(playerX, 1.0f, 0.0f)));
        ASSERT_EQ(beetle->GetState(), BeetleHopper::kStateHop);
        ASSERT_FALSE(beetle->IsFacingLeft());
        const float before = beetle->m_playerTimer;  // it ran while there was no one to face
        Frames(6);
        ASSERT_EQ(beetle->GetState(), BeetleHopper::kStateHop);
        if (playerX > 0.0f) EXPECT_FLOAT_EQ(beetle->m_playerTimer, before);
        else EXPECT_NEAR(beetle->m_playerTimer, before - 6 * enemy_fixture::kStep, 1e-4f);
    }
}

}  // namespace beetle_hopper_test
