/*
 * Puts a catfish into a pool and checks how it wakes, emerges, swims after a player and flops on
 * land. Place builds the whole stage and waits until the fish is in the water; by default it then
 * lurks until a player comes near, emerges for a second and swims. The tileRange key changes the
 * waking distance or, when negative, skips straight to swimming. Tests move players or the fish
 * itself and read its state, visibility and velocity between frames.
 */
#include "enemies/CatfishEnemy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace catfish_enemy_test {

class CatfishEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoCatfishBank, fixture::WriteAnb(fixture::DemoCatfishBank()));
    }
    // A pool from x 0 to 30 (surface y 0, bottom y -10) with ground beside it at y 0, and a catfish.
    CatfishEnemy* Place(float x, float y, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelDesc desc;
        desc.spawnNodes = {enemy_fixture::Node(OBJECTTYPE_CATFISH_ENEMY, x, y + 0.8f, std::move(keys))};
        // The water spans x 0 to 30. The solids are the bank on the right, with its top level with
        // the surface, and a slab whose top is the pool's bottom.
        desc.layers = {{"water", 0x100, 0x2, {enemy_fixture::Solid(0, -10, 30, 0)}},
                       {"collision_hard1", 0x1, 0x2, {enemy_fixture::Solid(30, -12, 60, 0), enemy_fixture::Solid(-10, -12, 60, -10)}}};
        // Place can run several times in one test; players listed for the former stage must not
        // carry over into the new one.
        m_players.clear();
        BuildStage(desc, qzVec3(15, 0, 0));
        m_env->m_culling = 0;
        Frames(3);  // in the water by now
        return Objects<CatfishEnemy>(OBJECTTYPE_CATFISH_ENEMY).at(0);
    }
};

TEST_F(CatfishEnemyTest, ItWakesWithinItsRange) {
    struct Row {
        const char* tiles;  // null: no key
        float distance;
        bool wakes;
    };
    // Five tiles of 1.6 are 8.0 units, so 7.2 is inside and 8.8 outside. Without the key the limit
    // lies between 4.0 and 5.6, and a 0 wakes at 4.0 as if the key were absent.
    const Row rows[] = {{nullptr, 4.0f, true}, {nullptr, 5.6f, false}, {"5", 7.2f, true}, {"5", 8.8f, false}, {"0", 4.0f, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << (row.tiles ? row.tiles : "none") << " at " << row.distance);
        std::vector<fixture::LevelPropertyDesc> keys;
        if (row.tiles) keys.push_back({"tileRange", row.tiles});
        CatfishEnemy* fish = Place(10, -5, keys);
        EXPECT_EQ(fish->GetState(), CatfishEnemy::kStateLurk);
        // The player is put at the height of the fish, so the distance is purely horizontal.
        AddPlayer(fish->GetPosition() + qzVec3(row.distance, 0, 0));
        Frames(2);
        EXPECT_EQ(fish->GetState() == CatfishEnemy::kStateEmerge, row.wakes);
    }
}

TEST_F(CatfishEnemyTest, InCoopItWakesForTheNearestPlayerNotTheOneItTargets) {
    // The session manager is shared beyond this test. The destructor sets the flag back even when
    // a failed ASSERT leaves the test early.
    struct Multiplayer {
        Multiplayer() { SessionManager::Get()->m_multiplayer = 1; }
        ~Multiplayer() { SessionManager::Get()->m_multiplayer = 0; }
    } coop;
    CatfishEnemy* fish = Place(10, -5);
    // At 9 and 12 units both players start out of range, so the fish has to stay lurking at first.
    enemy_fixture::FixturePlayer* target = AddPlayer(fish->GetPosition() + qzVec3(9, 0, 0), 0);
    enemy_fixture::FixturePlayer* other = AddPlayer(fish->GetPosition() + qzVec3(-12, 0, 0), 1);
    fish->SetTargetPlayer(target);  // held for half a second
    Frames(2);
    ASSERT_EQ(fish->GetState(), CatfishEnemy::kStateLurk);
    // Four frames in all are well within the half second for which the target is held. The
    // targeted player is still 9 away, so waking can only be due to the other one at 3.
    other->SetPosition(fish->GetPosition() + qzVec3(-3, 0, 0));
    Frames(2);
    EXPECT_EQ(fish->GetState(), CatfishEnemy::kStateEmerge) << "the other player came within range";
}

TEST_F(CatfishEnemyTest, ANegativeRangeStartsItSwimmingAndVisible) {
    CatfishEnemy* fish = Place(10, -5, {{"tileRange", "-1"}});
    EXPECT_EQ(fish->GetState(), CatfishEnemy::kStateSwim);
    EXPECT_TRUE(fish->m_pAnim->m_visible);
}

TEST_F(CatfishEnemyTest, HiddenOrEmergingItCannotBeHitNorHarmsAndFlickersForExactlyASecond) {
    CatfishEnemy* fish = Place(10, -5);
    HitInfo hit;
    hit.desc.attackKind = 1;
    hit.desc.damage = 1.0f;
    EXPECT_EQ(fish->GetHitResponse(hit), 0u) << "lurking";
    EXPECT_FALSE(fish->m_combat.m_pAttackShape->m_bActive);
    AddPlayer(fish->GetPosition() + qzVec3(3, 0, 0));
    Frames(2);
    ASSERT_EQ(fish->GetState(), CatfishEnemy::kStateEmerge);
    int frames = 0, toggles = 0;
    bool visible = fish->m_pAnim->m_visible;
    // The limit of 120 frames ends the loop if the fish never leaves the state; the check on the
    // count then fails.
    while (fish->GetState() == CatfishEnemy::kStateEmerge && frames < 120) {
        EXPECT_EQ(fish->GetHitResponse(hit), 0u) << "emerging";
        EXPECT_FALSE(fish->m_combat.m_pAttackShape->m_bActive);
        Frames(1);
        ++frames;
        toggles += fish->m_pAnim->m_visible != visible;
        visible = fish->m_pAnim->m_visible;
    }
    EXPECT_NEAR(frames, 60, 1) << "one second";
    // A change every 1/30 s is one in two frames, about 30 over the second, so 20 leaves room.
    EXPECT_GT(toggles, 20) << "flickering every 1/30 s";
    EXPECT_EQ(fish->GetState(), CatfishEnemy::kStateSwim);
    EXPECT_TRUE(fish->m_pAnim->m_visible);
    EXPECT_TRUE(fish->m_combat.m_pAttackShape->m_bActive);
    EXPECT_NE(fish->GetHitResponse(hit), 0u);
}

TEST_F(CatfishEnemyTest, ChasingAPlayerAboveTheSurfaceItBouncesOffTheSurfaceAndOutOfWaterItFlops) {
    CatfishEnemy* fish = Place(10, -1.5f, {{"tileRange", "-1"}});
    // The player hovers straight above the fish, 8 over the surface, which keeps it steering
    // upwards into the surface.
    AddPlayer(qzVec3(10, 8, 0));
    float maxY = -99;
    int bounces = 0;
    for (int i = 0; i < 240; ++i) {
        // The speed is taken before the frame, since a bounce shows as a change from rising to
        // sinking within one frame.
        const float before = fish->m_swimVelocity.y;
        Frames(1);
        maxY = std::fmax(maxY, fish->GetPosition().y);
        if (before > 0.0f && fish->m_swimVelocity.y < 0.0f) {
            ++bounces;
            // Steered up by 6 x dt, then turned down whole: once its centre is above the top, before a look-ahead
            // box half a unit tall can miss the water (that would halve it).
            EXPECT_NEAR(fish->m_swimVelocity.y, -std::fmin(before + 0.1f, 5.0f), 1e-4f) << "frame " << i;
        }
    }
    EXPECT_GT(bounces, 0) << "vy reversed at the surface";
    EXPECT_LT(maxY, 0.5f) << "it never leaves the water";
    EXPECT_EQ(fish->GetState(), CatfishEnemy::kStateSwim);

    // Carried out onto the bank, it flops after 0.1 s.
    fish->m_pBody->SetPosition(qzVec3(40, 2, 0));
    // Without this the body would keep its speed from the water.
    fish->m_pBody->SetVelocity(qzVec3());
    int frames = 0;
    while (fish->GetState() == CatfishEnemy::kStateSwim && frames < 30) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(fish->GetState(), CatfishEnemy::kStateFlop);
    // 0.1 s is 6 frames; up to four more are allowed for the fish to notice that it is out of the
    // water.
    EXPECT_LE(frames, 10);
    EXPECT_GE(frames, 6);
}

}  // namespace catfish_enemy_test
