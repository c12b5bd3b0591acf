/*
 * Runs a flying stomper through its cycle of waiting above the view, falling, braking, slamming
 * down and hopping, and checks the bombs it throws on landing. Place builds the level and the
 * stomper, RunToLanding steps to the slam, and BombVelocities then reads the throws as a sorted
 * list. The hard variant depends on the player type in the shared save record, so that value must
 * be set before Place. The remaining tests cover its mirrored start, its defence boxes and its
 * death, after which the right wall opens.
 */
#include "enemies/FlyingStomper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "combat/Bomb.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzFixtureFilter.h"
#include "qzGameCamera.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"

namespace flying_stomper_test {

class FlyingStomperTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kDemoFlyingStomperBank, fixture::DemoFlyingStomperBank());
        WriteBombBanks();
    }
    void TearDown() override {
        // The save record belongs to a singleton that outlives the test. Left at 2 by the hard
        // campaign test, it would make the stompers of later tests hard as well.
        SaveManager::Get()->GetActiveRecord().uPlayerType = 0;
        EnemyFixture::TearDown();
    }
    void WriteBombBanks() {
        WriteBank(fixture::kDemoBombBank, fixture::DemoBombBank());
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());  // the death drop's money
    }
    // A stomper whose node stands at (x, 0.8) over a floor whose top is y -10; the view spans x -20..20.
    FlyingStomper* Place(float x, bool mirrored = false) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_FLYING_STOMPER, x, 0.8f);
        node.spawnKind = 3;
        if (mirrored) node.scaleX = -1.0f;
        LoadLevel({node}, {enemy_fixture::Solid(-60, -14, 60, -10)});
        Frames(1);
        return Objects<FlyingStomper>(OBJECTTYPE_FLYING_STOMPER).at(0);
    }
    std::vector<Bomb*> Bombs() const {
        std::vector<Bomb*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* bomb = dynamic_cast<Bomb*>(child)) out.push_back(bomb);
        });
        return out;
    }
    // Runs until the first landing; the frames it took.
    int RunToLanding(FlyingStomper* stomper) {
        // Stops after 600 frames, so a stomper that never lands gives 600 instead of hanging. One
        // that is already landing gives 0, so leave the landing state before calling this for a
        // second slam.
        int frames = 0;
        while (stomper->GetState() != FlyingStomper::kStateLand && frames < 600) Frames(1), ++frames;
        return frames;
    }
    // The launch velocities of the bombs, sorted by x.
    std::vector<std::pair<float, float>> BombVelocities() const {
        std::vector<std::pair<float, float>> out;
        for (Bomb* bomb : Bombs()) {
            // The tests call this on the frame of the landing, while the bombs still have their
            // launch velocity, and so can compare the values without a tolerance.
            const qzVec3 v = bomb->m_pPhysics->GetVelocity();
            out.push_back({v.x, v.y});
        }
        // Pairs sort by x and then by y, so the expected lists do not depend on the order in which
        // the bombs entered the tree.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(FlyingStomperTest, MirroredItStartsFacingLeftHalfItsWidthLeftOfItsNode) {
    FlyingStomper* right = Place(0.0f);
    EXPECT_FALSE(right->IsFacingLeft());
    EXPECT_FLOAT_EQ(right->m_moveDirection, 1.0f);
    EXPECT_NEAR(right->GetPosition().x, 0.0f, 1e-4f);
    // Copied now, because the next Place loads a new level and the first stomper must not be read
    // after that.
    const float rightSweat = right->m_sweat[0] ? right->m_sweat[0]->m_localOffset.x : 0.0f;
    FlyingStomper* left = Place(0.0f, true);
    EXPECT_TRUE(left->IsFacingLeft());
    EXPECT_FLOAT_EQ(left->m_moveDirection, -1.0f);
    // The whole body is 4.8 wide, so mirroring moves the centre 2.4 to the left.
    EXPECT_NEAR(left->GetPosition().x, -2.4f, 1e-4f);
    EXPECT_EQ(left->GetState(), FlyingStomper::kStateWaitAbove);
    // Its body's centre stands 3.6 above the node; it waits 24 higher, out of sight.
    EXPECT_NEAR(left->GetPosition().y, 0.8f + 3.6f + 24.0f, 1e-3f);
    ASSERT_NE(left->m_sweat[0], nullptr);
    // The anim's points turn with the facing; the effects of a mirrored stomper sit 1.2 further right.
    EXPECT_NEAR(left->m_sweat[0]->m_localOffset.x + rightSweat, 1.2f, 1e-4f);
}

TEST_F(FlyingStomperTest, ItDropsInBrakesSlamsAndThrowsTwoBombs) {
    FlyingStomper* stomper = Place(0.0f);
    std::vector<int32_t> states;
    int frames = 0;
    while (stomper->GetState() != FlyingStomper::kStateLand && frames < 600) {
        Frames(1);
        ++frames;
        // A state is added only when it differs from the last one, so the list holds one entry per
        // stay, and the second fall, after the brake, stands on its own.
        if (states.empty() || states.back() != stomper->GetState()) states.push_back(stomper->GetState());
    }
    const std::vector<int32_t> road = {FlyingStomper::kStateWaitAbove, FlyingStomper::kStateFall,
                                       FlyingStomper::kStateBrake, FlyingStomper::kStateFall, FlyingStomper::kStateLand};
    EXPECT_EQ(states, road);
    EXPECT_NE(m_env->m_pWallLeft, nullptr) << "the view is walled in from the fall on";
    EXPECT_NE(m_env->m_pWallRight, nullptr);
    EXPECT_EQ(Plays(FlyingStomper::kSoundLand), 1);
    const std::vector<std::pair<float, float>> expected = {{-10.0f, 24.0f}, {10.0f, 24.0f}};
    EXPECT_EQ(BombVelocities(), expected);
    // Then it hops, drops and lands again.
    frames = 0;
    while (stomper->GetState() != FlyingStomper::kStateHop && frames < 300) Frames(1), ++frames;
    // Counted from the landing: it stays down for 150 frames, give or take two.
    EXPECT_NEAR(frames / 60.0f, 2.5f, 2.0f / 60.0f);
    EXPECT_LT(RunToLanding(stomper), 300);
    // The sounds are not cleared in between, so 2 means one more since the first slam.
    EXPECT_EQ(Plays(FlyingStomper::kSoundLand), 2);
}

TEST_F(FlyingStomperTest, FarFromTheCentreABombThrownOutwardComesBackHigh) {
    FlyingStomper* stomper = Place(12.0f);
    RunToLanding(stomper);
    // From x 12 the bomb thrown right would head out of the view, so instead of (10, 24) it goes
    // left, faster and higher, at (-20, 42). The inward bomb keeps its usual (-10, 24).
    const std::vector<std::pair<float, float>> expected = {{-20.0f, 42.0f}, {-10.0f, 24.0f}};
    EXPECT_EQ(BombVelocities(), expected);
}

TEST_F(FlyingStomperTest, InTheHardCampaignsItThrowsFourBombsAndItsHopLevelsOffAfter1Point1) {
    // Set before Place, because the stomper has already taken its difficulty when Place returns.
    SaveManager::Get()->GetActiveRecord().uPlayerType = 2;
    FlyingStomper* stomper = Place(0.0f);
    EXPECT_TRUE(stomper->m_hard);
    EXPECT_EQ(stomper->m_combat.m_defenseBoxCount, 2);
    RunToLanding(stomper);
    // Each side gets the ordinary bomb and a second one with the same sideways speed that is
    // thrown higher, at 32.
    const std::vector<std::pair<float, float>> expected = {
        {-10.0f, 24.0f}, {-10.0f, 32.0f}, {10.0f, 24.0f}, {10.0f, 32.0f}};
    EXPECT_EQ(BombVelocities(), expected);
    while (stomper->GetState() != FlyingStomper::kStateHop) Frames(1);
    int frames = 0;
    std::vector<float> vy;
    while (stomper->GetState() == FlyingStomper::kStateHop && frames < 200) {
        Frames(1);
        ++frames;
        // Entry i is taken after i + 1 frames, so entry 60 comes before the change at 1.1 s (66
        // frames) and entry 67 after it.
        vy.push_back(stomper->m_pBody->GetLinearVelocity().y);
    }
    EXPECT_NEAR(frames / 60.0f, 1.8f, 2.0f / 60.0f);
    // Has to stop the test on failure, because fixed entries are read from the list below.
    ASSERT_GT(vy.size(), 70u);
    EXPECT_FLOAT_EQ(vy[60], 4.0f) << "rising at 1.0 s";
    EXPECT_FLOAT_EQ(vy[67], 0.0f) << "level at 1.13 s";
}

TEST_F(FlyingStomperTest, OnlyTheFirstDefenceBoxTakesOrdinaryHits) {
    FlyingStomper* stomper = Place(0.0f);
    HitInfo hit;
    hit.desc.damage = 1.0f;
    hit.desc.attackKind = 1;
    // The index of the box that was struck is set by hand; 1 is the second box, which lets kind 27
    // through but not kind 1.
    stomper->m_combat.m_hitByBoxIndex = 1;
    EXPECT_EQ(stomper->GetHitResponse(hit), 0u);
    hit.desc.attackKind = 27;
    EXPECT_EQ(stomper->GetHitResponse(hit), 0x42u);
    stomper->m_combat.m_hitByBoxIndex = 0;
    // The qualified call bypasses the stomper's own override, which shows that the first box
    // simply passes on the base answer. The next check makes sure that this answer is not just two
    // zeros.
    EXPECT_EQ(stomper->GetHitResponse(hit), stomper->Enemy::GetHitResponse(hit));
    EXPECT_NE(stomper->GetHitResponse(hit) & 0x1u, 0u);
}

TEST_F(FlyingStomperTest, ItsDeathOpensOnlyTheRightWallAndItGoesWhenTheFlashEnds) {
    FlyingStomper* stomper = Place(0.0f);
    RunToLanding(stomper);
    HitInfo hit;
    stomper->OnKilled(hit);
    Frames(1);
    ASSERT_EQ(stomper->GetState(), Enemy::kStateDying);
    EXPECT_NE(qzFixtureGetFilter(m_env->m_pWallLeft).m_categoryBits, 0u) << "the left wall stays";
    // The wall is still there, but without category bits no other fixture's mask can match it, so
    // things pass through.
    EXPECT_EQ(qzFixtureGetFilter(m_env->m_pWallRight).m_categoryBits, 0u);
    // Starts at 1 for the frame already run since the kill, so the total is the full 1.8 s, about
    // 108 frames.
    int frames = 1;
    while (IsListed(stomper) && frames < 300) Frames(1), ++frames;
    EXPECT_NEAR(frames / 60.0f, 1.8f, 3.0f / 60.0f);
    EXPECT_EQ(Plays(FlyingStomper::kSoundDeath), 3);
    EXPECT_EQ(Plays(FlyingStomper::kSoundDeathEnd), 1);
}

}  // namespace flying_stomper_test
