/*
 * Exercises a ghost's answers to hits, its dodge, death, waiting, glide and orbit, and the
 * conditions under which it does not appear. Place loads a level with one ghost node and returns
 * the ghost after a frame. Tests then either let it act by itself or write its fields and request
 * a state, which takes effect on the next frame. Some outcomes hang on state outside the ghost:
 * the current game state, the active save record and a value kept on the spawn point. These must
 * be set before a ghost is constructed, because the constructor already decides whether it is
 * dead.
 */
#include "enemies/GhostEncroacher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "objects/TreasurePickup.h"
#include "save/SaveManager.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace ghost_encroacher_test {

class GhostEncroacherTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kDemoGhostBank, fixture::DemoGhostBank());
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());
    }
    // The save record is reached through a singleton and outlives a test. If 0x1f stayed in it,
    // ghosts built in the hall by a later test would be dead from the start.
    void TearDown() override {
        SaveManager::Get()->GetActiveRecord().uGhostRoomsCleared = 0;
        EnemyFixture::TearDown();
    }
    // A ghost whose node stands at (x, y): it floats 2.2 higher.
    GhostEncroacher* Place(float x, float y, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_GHOST_ENCROACHER, x, y, std::move(keys));
        node.spawnKind = 3;
        LoadLevel({node});
        Frames(1);
        std::vector<GhostEncroacher*> ghosts = Objects<GhostEncroacher>(OBJECTTYPE_GHOST_ENCROACHER);
        // Null means that no ghost was listed after the first frame. Each call loads a new level,
        // so a pointer from an earlier call should not be used afterwards.
        return ghosts.empty() ? nullptr : ghosts[0];
    }
    // Adds up the worth of the treasure pickups that are direct children of the root entity; other
    // children fail the cast and are skipped.
    uint32_t GemMoney() const {
        uint32_t money = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* gem = dynamic_cast<TreasurePickup*>(child)) money += TreasurePickup::ValueOfKind(gem->m_kind);
        });
        return money;
    }
    // The damage of 1 equals the ghost's health, so a ghost that keeps its health after such a
    // strike really did refuse it. The origin matters for the direction of a dodge.
    static HitInfo Strike(uint32_t flags, const qzVec3& from = qzVec3()) {
        HitInfo hit;
        hit.desc.attackKind = 1;
        hit.desc.damage = 1.0f;
        hit.desc.flags = flags;
        hit.origin = from;
        hit.playerIndex = 0;
        return hit;
    }
};

TEST_F(GhostEncroacherTest, OnlyAHitWithFlag8000KillsOthersMakeItDodgeOrPassThrough) {
    struct Row {
        int32_t state;
        uint32_t flags;
        uint32_t response;
    };
    // Drifting and orbiting ghosts answer 0x1 to flag 0x8000 and 0x400 to a strike without it.
    // While materialising or dodging the answer is 0, even with 0x8000. One ghost serves all rows,
    // because asking for the response does not kill it; that is left to OnKilled.
    const Row rows[] = {{GhostEncroacher::kStateDrift, 0x8000, 0x1},
                        {GhostEncroacher::kStateDrift, 0x2, 0x400},
                        {GhostEncroacher::kStateMaterialise, 0x8000, 0},
                        {GhostEncroacher::kStateMaterialise, 0x2, 0},
                        {GhostEncroacher::kStateDodge, 0x8000, 0},
                        {GhostEncroacher::kStateOrbit, 0x8000, 0x1},
                        {GhostEncroacher::kStateOrbit, 0x0, 0x400}};
    GhostEncroacher* ghost = Place(0.0f, 0.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "state " << row.state << " flags " << row.flags);
        ghost->m_stateMachine.RequestState(row.state);
        Frames(1);
        ASSERT_EQ(ghost->GetState(), row.state);
        HitInfo hit = Strike(row.flags);
        EXPECT_EQ(ghost->GetHitResponse(hit), row.response);
    }
    // A contact test without damage (0x20) makes it dodge at once.
    ghost->m_stateMachine.RequestState(GhostEncroacher::kStateDrift);
    Frames(1);
    HitInfo touch = Strike(0x20);
    // Here the query itself starts the dodge: OnRepelled is not called, yet the ghost is dodging a
    // frame later.
    EXPECT_EQ(ghost->GetHitResponse(touch), 0x400u);
    Frames(1);
    EXPECT_EQ(ghost->GetState(), GhostEncroacher::kStateDodge);
}

TEST_F(GhostEncroacherTest, RepelledItDodgesAwayKeepsItsHealthAndDriftsAgainAfterItsPhaseOut) {
    GhostEncroacher* ghost = Place(0.0f, 0.0f);
    AddPlayer(qzVec3(8.0f, 2.2f, 0.0f));
    Frames(5);
    ASSERT_EQ(ghost->GetState(), GhostEncroacher::kStateDrift);
    const qzVec3 at = ghost->GetPosition();
    // The strike comes from 1 to the right, so the dodge must go left. Either speed, 3 or 4, is
    // accepted.
    HitInfo hit = Strike(0x2, at + qzVec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(ghost->GetHitResponse(hit), 0x400u);
    ghost->OnRepelled(hit);
    EXPECT_TRUE(ghost->m_dodgeVelocity.x == -3.0f || ghost->m_dodgeVelocity.x == -4.0f) << ghost->m_dodgeVelocity.x;
    EXPECT_FALSE(ghost->IsFacingLeft()) << "it faces the striker";
    Frames(1);
    ASSERT_EQ(ghost->GetState(), GhostEncroacher::kStateDodge);
    EXPECT_EQ(Plays(GhostEncroacher::kSoundDodge), 1);
    EXPECT_LT(ghost->m_velocity.x, 0.0f) << "away from the hit";
    int frames = 0;
    while (ghost->GetState() == GhostEncroacher::kStateDodge && frames < 300) {
        EXPECT_FALSE(ghost->m_combat.m_pAttackShape->m_bActive);
        Frames(1);
        ++frames;
    }
    // The dodge and its phase-out add up to 2.63334 s, or 158 frames, with three frames of slack.
    // The cap of 300 in the loop keeps a stuck dodge from hanging the test.
    EXPECT_NEAR(frames / 60.0f, 2.33334f + 0.3f, 3.0f / 60.0f);
    EXPECT_EQ(ghost->GetState(), GhostEncroacher::kStateDrift);
    EXPECT_FLOAT_EQ(ghost->m_combat.m_health, 1.0f);
    EXPECT_TRUE(ghost->m_combat.m_pAttackShape->m_bActive);
    EXPECT_TRUE(ghost->m_pAnim->m_visible);
}

TEST_F(GhostEncroacherTest, KilledItShiversAndBurstsIntoGemsWorth200After0Point6) {
    GhostEncroacher* ghost = Place(0.0f, 0.0f);
    HitInfo hit = Strike(0x8000);
    ghost->OnKilled(hit);
    int frames = 0;
    // The gems must not show while the ghost is still listed. 0.6 s is 36 frames, and the removal
    // is seen about one frame later.
    while (IsListed(ghost) && frames < 120) {
        EXPECT_EQ(GemMoney(), 0u);
        Frames(1);
        ++frames;
    }
    EXPECT_NEAR(frames, 37, 1) << "0.6 s";
    EXPECT_EQ(GemMoney(), 200u);
}

TEST_F(GhostEncroacherTest, InTheHallADefeatedGhostStaysAwayAndNoneAppearOnceTheHuntIsDone) {
    qzWorldManager::s_currentState = GAMESTATE_HALL_OF_CHAMPS;
    GhostEncroacher* ghost = Place(0.0f, 0.0f);
    ASSERT_NE(ghost, nullptr);
    qzSpawnPoint* node = ghost->m_spawnPoint;
    HitInfo hit = Strike(0x8000);
    ghost->OnKilled(hit);
    Frames(1);
    EXPECT_FLOAT_EQ(node->m_objectValues[1], 1.0f) << "the node remembers the defeat";
    // Entered again: a ghost built for the same node goes at once.
    GhostEncroacher again(m_env.get(), node, qzVec3());
    EXPECT_TRUE(again.IsDead());
    node->m_objectValues[1] = 0.0f;
    GhostEncroacher fresh(m_env.get(), node, qzVec3());
    EXPECT_FALSE(fresh.IsDead());
    // The node's value is 0 again by now, so this ghost can be dead only because of the save
    // record.
    SaveManager::Get()->GetActiveRecord().uGhostRoomsCleared = 0x1f;
    GhostEncroacher done(m_env.get(), node, qzVec3());
    EXPECT_TRUE(done.IsDead());
    // Elsewhere the marker means nothing.
    qzWorldManager::s_currentState = GAMESTATE_ENEMY_GYM;
    // The record still holds 0x1f and the node's value is still 0, so what this ghost ignores
    // outside the hall is the finished hunt.
    GhostEncroacher gym(m_env.get(), node, qzVec3());
    EXPECT_FALSE(gym.IsDead());
}

// Both ghosts have the same range, and the first stays put with a hero just 1 away. The second
// wakes for a hero at 7, which is beyond 5 units but within the 8 that a tileRange of 5 reaches.
TEST_F(GhostEncroacherTest, AStationaryGhostWithARangeNeverLeavesItsWait) {
    GhostEncroacher* stationary = Place(0.0f, 0.0f, {{"tileRange", "5"}, {"stationary", ""}});
    EXPECT_EQ(stationary->GetState(), GhostEncroacher::kStateWait);
    AddPlayer(qzVec3(1.0f, 2.2f, 0.0f));
    Frames(60);
    EXPECT_EQ(stationary->GetState(), GhostEncroacher::kStateWait);
    GhostEncroacher* waiting = Place(0.0f, 0.0f, {{"tileRange", "5"}});
    AddPlayer(qzVec3(7.0f, 2.2f, 0.0f));
    Frames(2);
    EXPECT_EQ(waiting->GetState(), GhostEncroacher::kStateMaterialise) << "within 8";
}

TEST_F(GhostEncroacherTest, HeldItGlidesToItsPlaceThenSpinsUpAroundTheOrbitCentre) {
    GhostEncroacher* ghost = Place(0.0f, 0.0f);
    // The glide ends at (0, 8), which is 3 above the centre at (0, 5). That distance gives the
    // expected orbit time of 3 * 0.125 = 0.375 on arrival.
    ghost->m_orbitCentre = qzVec3(0.0f, 5.0f, 0.0f);
    ghost->m_delay = 0.5f;
    ghost->m_glideStart = qzVec3(-10.0f, 0.0f, 0.0f);
    ghost->m_glideEnd = qzVec3(0.0f, 8.0f, 0.0f);
    ghost->m_stateMachine.RequestState(GhostEncroacher::kStateHold);
    Frames(1);
    ASSERT_EQ(ghost->GetState(), GhostEncroacher::kStateHold);
    EXPECT_EQ(ghost->m_combat.GetDefenseMask(), 0u);
    // The delay of 0.5 s is 30 frames. The glide then takes 60: after 30 the ghost is between the
    // two ends, and 31 more bring it past arrival.
    Frames(30);
    ASSERT_EQ(ghost->GetState(), GhostEncroacher::kStateGlide) << "after its delay";
    Frames(30);
    EXPECT_GT(ghost->GetPosition().x, -10.0f);
    EXPECT_LT(ghost->GetPosition().x, 0.0f);
    Frames(31);
    ASSERT_EQ(ghost->GetState(), GhostEncroacher::kStateSpinUp) << "the glide takes 1 s";
    EXPECT_NEAR(ghost->m_orbitTime, 3.0f * 0.125f, 0.1f) << "3 from the centre when it arrived";
    Frames(30);
    const qzVec3 d = ghost->GetPosition() - ghost->m_orbitCentre;
    // The radius has settled at 1.5 by now, no longer the 3 at which the ghost arrived.
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y), 1.5f, 1e-3f);
}

TEST_F(GhostEncroacherTest, DodgingFromItsOrbitItKeepsOrbitingWithThePulseAndReturnsToIt) {
    GhostEncroacher* ghost = Place(0.0f, 0.0f);
    ghost->m_orbitCentre = qzVec3(0.0f, 5.0f, 0.0f);
    ghost->m_delay = 0.0f;
    ghost->m_stateMachine.RequestState(GhostEncroacher::kStateOrbit);
    Frames(1);
    ASSERT_EQ(ghost->GetState(), GhostEncroacher::kStateOrbit);
    EXPECT_EQ(ghost->m_motion, GhostEncroacher::kMotionOrbit);
    EXPECT_FALSE(ghost->m_combat.m_pAttackShape->m_bActive);
    // 70 frames are a little more than the 1 s during which the attack shape stays off.
    Frames(70);
    EXPECT_TRUE(ghost->m_combat.m_pAttackShape->m_bActive) << "awake after 1 s";
    // The pulse swings the radius between 4.5 and 15.5.
    const qzVec3 d = ghost->GetPosition() - ghost->m_orbitCentre;
    EXPECT_GE(std::sqrt(d.x * d.x + d.y * d.y), 4.4f);
    EXPECT_LE(std::sqrt(d.x * d.x + d.y * d.y), 15.6f);
    HitInfo hit = Strike(0x2, ghost->GetPosition() + qzVec3(1.0f, 0.0f, 0.0f));
    ghost->OnRepelled(hit);
    Frames(1);
    ASSERT_EQ(ghost->GetState(), GhostEncroacher::kStateDodge);
    // Sampled once the dodge has begun, so a change after 30 frames proves that the orbit runs on
    // during it.
    const float orbitTime = ghost->m_orbitTime;
    Frames(30);
    EXPECT_NE(ghost->m_orbitTime, orbitTime) << "still orbiting";
    const qzVec3 e = ghost->GetPosition() - ghost->m_orbitCentre;
    EXPECT_GE(std::sqrt(e.x * e.x + e.y * e.y), 4.4f);
    EXPECT_LE(std::sqrt(e.x * e.x + e.y * e.y), 15.6f);
    int frames = 0;
    while (ghost->GetState() == GhostEncroacher::kStateDodge && frames < 300) Frames(1), ++frames;
    EXPECT_EQ(ghost->GetState(), GhostEncroacher::kStateOrbit);
    // A fresh orbit would have to wait out its 1 s again. The state time is already past 2.1 on
    // return, so the attack shape is on without that wait.
    EXPECT_GE(ghost->m_stateMachine.GetStateTime(), 2.1f) << "awake at once";
    EXPECT_TRUE(ghost->m_combat.m_pAttackShape->m_bActive);
}

}  // namespace ghost_encroacher_test
