/*
 * Checks a fixed enemy that opens at a steady beat to shoot upward, and the bullets it fires.
 * Place builds a stage with a floor and a body of water, so one layout serves both the dry and the
 * wet cases. Shots then steps the stage and notes the frame and starting velocity of each new
 * bullet, from which the tests read order, timing and speed. The bullet tests add their own bullet
 * well away from the barnacle and follow its velocity, wobble and attack mask.
 */
#include "enemies/BarnacleEnemy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "enemies/BarnacleBullet.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"

namespace barnacle_enemy_test {

constexpr float kCentre = 0.0f;  // stands for a centre shot (-0.5..0.5)

class BarnacleEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoBarnacleBank, fixture::WriteAnb(fixture::DemoBarnacleBank()));
    }
    // A floor barnacle at (x, 0.8) over a floor (top y 0); water (category 0x100) fills x 20..60, y -20..20.
    BarnacleEnemy* Place(float x, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_BARNACLE_ENEMY, x, 0.8f, std::move(keys));
        node.spawnKind = 3;
        fixture::LevelDesc desc;
        desc.spawnNodes = {node};
        // The stage is described by hand because the water has to be a layer with its own
        // category, apart from the solid floor.
        desc.layers = {{"collision_hard1", 0x1, 0x2, {enemy_fixture::Solid(-80, -2, 80, 0)}},
                       {"water", BarnacleEnemy::kWaterCategory, 0x2, {enemy_fixture::Solid(20, -20, 60, 20)}}};
        // Place can be called several times in one test, so players left from the former stage are
        // dropped before the new one is built.
        m_players.clear();
        BuildStage(desc);
        m_env->m_culling = 0;
        Frames(1);
        return Objects<BarnacleEnemy>(OBJECTTYPE_BARNACLE_ENEMY).at(0);
    }
    std::vector<BarnacleBullet*> Bullets() const {
        std::vector<BarnacleBullet*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* bullet = dynamic_cast<BarnacleBullet*>(child)) {
                if (!child->IsDead()) out.push_back(bullet);
            }
        });
        return out;
    }
    // The frames and starting velocities of the shots fired within the frames given.
    std::vector<std::pair<int, qzVec3>> Shots(int frames) {
        // A bullet counts as new when it was missing in the frame before. The velocity comes from
        // m_initialVelocity, so what the bullet has done since it was fired does not alter the
        // result.
        std::vector<std::pair<int, qzVec3>> shots;
        std::set<BarnacleBullet*> before;
        for (int frame = 1; frame <= frames; ++frame) {
            Frames(1);
            std::set<BarnacleBullet*> now;
            for (BarnacleBullet* bullet : Bullets()) {
                now.insert(bullet);
                if (!before.count(bullet)) shots.push_back({frame, bullet->m_initialVelocity});
            }
            before = now;
        }
        return shots;
    }
};

TEST_F(BarnacleEnemyTest, TheKeysPickTheOrderOfTheShots) {
    struct Row {
        std::vector<fixture::LevelPropertyDesc> keys;
        float order[4];
    };
    // Without keys the cycle is left, right, centre, and the fourth shot repeats the first.
    // START_TWO enters that cycle at its second shot, REVERSE with START_THREE runs it backward
    // from the third, IN_ORDER sweeps from left to right, and RIGHT fires one way throughout.
    const Row rows[] = {
        {{}, {-5.0f, 5.0f, kCentre, -5.0f}},
        {{{"IN_ORDER", "1"}}, {-5.0f, kCentre, 5.0f, -5.0f}},
        {{{"REVERSE", "1"}, {"SHOTDIR", "START_THREE"}}, {kCentre, 5.0f, -5.0f, kCentre}},
        {{{"SHOTDIR", "RIGHT"}}, {5.0f, 5.0f, 5.0f, 5.0f}},
        {{{"SHOTDIR", "START_TWO"}}, {5.0f, kCentre, -5.0f, 5.0f}},
    };
    for (const Row& row : rows) {
        Place(0.0f, row.keys);
        const int sounds = Plays(BarnacleEnemy::kShotSound);
        // Shots fall at about 1.0, 2.5, 4.0 and 5.5 s, so 400 frames, or 6.7 s, hold the four that
        // are compared.
        const std::vector<std::pair<int, qzVec3>> shots = Shots(400);
        ASSERT_GE(shots.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const float vx = shots[i].second.x;
            // A centre shot may be anything from -0.5 to 0.5 and is checked by range, while the
            // side shots must be exactly 5 either way.
            if (row.order[i] == kCentre) EXPECT_LE(std::fabs(vx), 0.5f) << row.keys.size() << " shot " << i;
            else EXPECT_FLOAT_EQ(vx, row.order[i]) << row.keys.size() << " shot " << i;
        }
        // The first after its 1.0 s wait, then one every 1.5 s (1.0 s waiting, 0.5 s open).
        EXPECT_NEAR(shots[0].first / 60.0f, 1.0f, 1.5f / 60.0f);
        EXPECT_NEAR((shots[1].first - shots[0].first) / 60.0f, 1.5f, 1.5f / 60.0f);
        EXPECT_NEAR((shots[3].first - shots[2].first) / 60.0f, 1.5f, 1.5f / 60.0f);
        EXPECT_EQ(Plays(BarnacleEnemy::kShotSound) - sounds, int(shots.size()));
    }
}

TEST_F(BarnacleEnemyTest, OutOfWaterTheShotRisesAtTwentyFiveInWaterAtVelY) {
    BarnacleEnemy* dry = Place(0.0f, {{"VEL_Y", "10"}});
    EXPECT_FALSE(dry->m_inWater);
    // 70 frames last just under 1.2 s, long enough for the first shot at 1.0 s and too short for
    // the second at 2.5 s.
    std::vector<std::pair<int, qzVec3>> shots = Shots(70);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_FLOAT_EQ(shots[0].second.y, 25.0f);
    // This builds a new stage, so the dry barnacle must not be used from here on. At x 40 the new
    // one stands in the middle of the water.
    BarnacleEnemy* wet = Place(40.0f, {{"VEL_Y", "10"}});
    EXPECT_TRUE(wet->m_inWater);
    shots = Shots(70);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_FLOAT_EQ(shots[0].second.y, 10.0f);
}

TEST_F(BarnacleEnemyTest, ABulletEnteringWaterLosesHalfItsSidewaysSpeedAtOnceAndWobblesAsItSinks) {
    Place(-40.0f);
    // Starts 1 unit left of the water at 4 units a second, so it enters after about 15 frames.
    auto* bullet = new BarnacleBullet(m_env.get(), qzVec3(19.0f, 3.0f, 0.0f), qzVec3(4.0f, 0.0f, 0.0f), false);
    qzEntity::AddChild(m_env->GetRootEntity(), bullet);
    int frames = 0;
    while (!bullet->m_inWater && frames++ < 60) Frames(1);
    ASSERT_TRUE(bullet->m_inWater);
    // Halved to 2, then one step of the water's drag (1%); falling at -2 and slowed by 10 x dt.
    EXPECT_NEAR(bullet->m_velocity.x, 2.0f * 0.99f, 1e-4f);
    // With a frame of 1/60 s this comes to about -2.17.
    EXPECT_NEAR(bullet->m_velocity.y, -2.0f - 10.0f / 60.0f, 1e-4f);
    float widest = 0.0f;
    // Watched for a second, while it sinks in view (it is culled once it leaves the view).
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        ASSERT_TRUE(IsListed(bullet)) << "gone after " << i + 1 << " frames in the water";
        // The wobble swings to both sides, so its size is compared without the sign. Over the
        // second it must pass 0.1 yet stay within 0.2.
        widest = std::max(widest, std::fabs(bullet->m_wobble));
    }
    EXPECT_GT(widest, 0.1f);
    EXPECT_LE(widest, 0.2f);
}

TEST_F(BarnacleEnemyTest, ABulletSentBackByKind5StrikesEnemies) {
    Place(-40.0f);
    auto* bullet = new BarnacleBullet(m_env.get(), qzVec3(0.0f, 3.0f, 0.0f), qzVec3(4.0f, 25.0f, 0.0f), false);
    qzEntity::AddChild(m_env->GetRootEntity(), bullet);
    EXPECT_EQ(bullet->m_combat.GetAttackMask(), 1u);
    Frames(10);
    HitInfo hit;
    hit.desc.attackKind = 5;
    EXPECT_EQ(bullet->GetHitResponse(hit), 0x101u);
    // The speed is read right before the hit, after the ten frames of flight, so that the reversal
    // is compared with what the bullet really had.
    const float vx = bullet->m_velocity.x;
    bullet->OnDamaged(hit);
    // The bullet changes state in the frame after the hit, and its mask and speed are checked once
    // that has happened. The mask goes from 1 to 3, which keeps the old target and adds the bit 2
    // for enemies.
    Frames(1);
    EXPECT_EQ(bullet->GetState(), BarnacleBullet::kStateSentBack);
    EXPECT_EQ(bullet->m_combat.GetAttackMask(), 3u) << "it strikes enemies too";
    EXPECT_FLOAT_EQ(bullet->m_velocity.x, -vx);
    EXPECT_EQ(Plays(BarnacleBullet::kReturnSound), 1);
}

TEST_F(BarnacleEnemyTest, AfterAStunItFiresAgain) {
    BarnacleEnemy* barnacle = Place(0.0f);
    barnacle->RequestState(Enemy::kStateStunned);
    Frames(1);
    barnacle->RequestState(Enemy::kStateNormal);
    // Two frames after normal is requested it is back in its waiting state, so the full 1.0 s wait
    // runs again and one shot fits into the 70 frames below.
    Frames(2);
    EXPECT_EQ(barnacle->GetState(), BarnacleEnemy::kStateWait);
    EXPECT_EQ(Shots(70).size(), 1u);
}

}  // namespace barnacle_enemy_test
