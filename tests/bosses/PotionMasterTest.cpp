/*
 * Steps a boss and the bottles it throws frame by frame through a walled arena, checking states,
 * hit responses, explosions, sounds and drops. Master and Throw put entities under the
 * environment's root, where running frames updates them; a requested state is read back after a
 * further frame. Entities can be deleted while frames run, so tests look a pointer up with
 * IsListed before they read through it. The campaign's player type decides which explosion a
 * bottle leaves, whether a special one splits and how the boss's defeat ends. Loops over rows
 * share one arena, so each row has to clear away what it made.
 */
#include "bosses/PotionMaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/PotionMasterBottle.h"
#include "combat/Explosion.h"
#include "combat/SplitBit.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzRainbowBanks.h"
#include "objects/TreasurePickup.h"
#include "stage/tqEnv.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace potion_master_test {

using M = PotionMaster;
using Bottle = PotionMasterBottle;
// Floor height and the inner faces of the two walls, which leave 32 units between them.
constexpr float kFloor = 0.0f, kLeftWall = -16.0f, kRightWall = 16.0f;

class PotionMasterTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        // The banks are written ahead of the arena, so their data is in place before a test makes
        // its first boss or bottle.
        for (const auto& bank : fixture::PotionMasterBanks()) WriteBank(bank.first.c_str(), bank.second);
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());  // its treasure
        // The floor runs on under both walls, leaving no gap at the corners. The box in the second
        // list fills the space between the walls up to 24, and the last point is its centre.
        LoadKitArena({},
                     {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, kFloor), enemy_fixture::Solid(-44.0f, -4.0f, kLeftWall, 40.0f),
                      enemy_fixture::Solid(kRightWall, -4.0f, 44.0f, 40.0f)},
                     {enemy_fixture::Solid(kLeftWall, kFloor, kRightWall, 24.0f)}, qzVec3(0.0f, 12.0f, 0.0f));
    }
    void TearDown() override {
        // Some tests finish on player type 2, their last row, so the campaign goes back to 0 while
        // the fixture still stands.
        Campaign(0);
        BossFixture::TearDown();
    }
    // The velocity is set before the bottle joins the root, so its first update already moves it.
    // The returned pointer is dead once the bottle has burst and left the list.
    Bottle* Throw(const qzVec3& at, const qzVec3& velocity, uint8_t special = 0) {
        auto* bottle = new Bottle(m_env.get(), at, special);
        bottle->SetVelocity(velocity.x, velocity.y, velocity.z);
        qzEntity::AddChild(m_env->GetRootEntity(), bottle);
        return bottle;
    }
    // Runs one frame, so the caller gets a master that is already listed and has a current state.
    // Without a point argument the master has no spawn point.
    M* Master(const qzVec3& at = qzVec3(8.0f, kFloor, 0.0f), qzSpawnPoint* point = nullptr) {
        auto* master = new M(m_env.get(), point, at, qzVec3(-1.0f, 1.0f, 1.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), master);
        Frames(1);
        return master;
    }
    // A hit by player 0 travelling towards positive x. The kind picks the target's answer; the
    // damage only matters to targets with health to lose.
    static HitInfo Hit(int32_t kind, float damage = 0.5f) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = damage;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.playerIndex = 0;
        return hit;
    }
    std::vector<Explosion*> Explosions() const { return Live<Explosion>(); }
};

TEST_F(PotionMasterTest, ABottleAnswersEachAttackKindAsItsTableSays) {
    // No frame runs in this test, so the bottle hangs where it was made, and asking for a response
    // leaves it fit for the next row.
    Bottle* bottle = Throw(qzVec3(0.0f, 10.0f, 0.0f), qzVec3());
    const struct {
        int32_t kind;
        // A set of bits: 0x102 is 0x100 and 2 together, while kind 32 answers with the 2 alone.
        // The pop test below looks for that same bit in what ReceiveHit returns.
        uint32_t response;
    } rows[] = {{5, 0x102u}, {26, 0x102u}, {28, 0u}, {27, 1u}, {32, 2u}, {2, 0u}};
    for (const auto& row : rows) EXPECT_EQ(bottle->GetHitResponse(Hit(row.kind)), row.response) << "kind " << row.kind;
}

TEST_F(PotionMasterTest, APlainBottleBurstsOnItsFirstTouchIntoAnExplosionOfItsCampaignsKind) {
    const struct {
        const char* what;
        uint32_t playerType;
        int32_t kind;
    } rows[] = {{"the armoured hero's", 0, 2}, {"the reaper's", 2, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Campaign(row.playerType);
        Bottle* bottle = Throw(qzVec3(0.0f, 3.0f, 0.0f), qzVec3(0.0f, -10.0f, 0.0f));
        qzPhysicsCharacter* body = bottle->m_pBody;
        // The list is checked first because the body must not be read once its bottle is gone.
        // Falling 3 units at 10 a second takes about 18 frames, well within the 60.
        ASSERT_TRUE(RunUntil([&] { return !IsListed(bottle) || body->m_touchingFlags != 0; }, 60));
        EXPECT_TRUE(!IsListed(bottle) || bottle->IsDead()) << "gone on the update that touched";
        std::vector<Explosion*> explosions = Explosions();
        ASSERT_EQ(explosions.size(), 1u);
        EXPECT_EQ(explosions[0]->m_kind, row.kind);
        // The next row expects exactly one explosion, so this one is killed and given a frame to
        // leave the list.
        explosions[0]->Kill();
        Frames(1);
    }
}

TEST_F(PotionMasterTest, ABottleBattedOnTheFrameItTouchesAWallDoesNotBurstThatFrame) {
    // Left alone, a bottle flying at the wall bursts on the update that touches it.
    const qzVec3 at(kRightWall - 3.0f, 8.0f, 0.0f);
    Bottle* bottle = Throw(at, qzVec3(20.0f, 0.0f, 0.0f));
    // Without gravity the bottle flies level and meets the wall, not the floor: 3 units at 20 a
    // second is at most 9 frames.
    bottle->m_pBody->m_gravity = qzVec3();
    int frames = 0;
    ASSERT_TRUE(RunUntil([&] {
        ++frames;
        return !IsListed(bottle) || bottle->IsDead();
    }, 60));
    for (Explosion* e : Explosions()) e->Kill();
    Frames(1);

    // Batted in the frame its body met the wall, its update lets the touch pass; left alone, it bursts.
    for (bool batted : {true, false}) {
        SCOPED_TRACE(batted ? "batted" : "left alone");
        bottle = Throw(at, qzVec3(20.0f, 0.0f, 0.0f));
        // One frame moves the bottle about a third of a unit, so it is still well short of the
        // wall when the touch is set by hand.
        Frames(1);
        if (batted) {
            HitInfo bat = Hit(5);
            bottle->m_combat.ReceiveHit(0, bat);
            EXPECT_GT(bottle->GetVelocity().y, 30.0f) << "a plain bottle goes straight up";
        }
        // Setting the flag and calling Update directly puts the touch in the same update as the
        // hit, with no physics step in between.
        bottle->m_pBody->m_touchingFlags = kTouching_Right;
        bottle->Update(enemy_fixture::kStep);
        EXPECT_EQ(bottle->IsDead(), !batted);
        // The mark covers one update only; if it stayed set, a later touch could pass without a
        // burst as well.
        EXPECT_FALSE(bottle->m_struck) << "cleared at the end of the update";
        bottle->Kill();
        for (Explosion* e : Explosions()) e->Kill();
        Frames(1);
    }
}

TEST_F(PotionMasterTest, AKind32HitPopsTheBottleAndItBurstsAFuseLaterInMidAir) {
    Bottle* bottle = Throw(qzVec3(0.0f, 8.0f, 0.0f), qzVec3(5.0f, 0.0f, 0.0f));
    HitInfo pop = Hit(32);
    EXPECT_EQ(bottle->m_combat.ReceiveHit(0, pop) & 2u, 2u);
    EXPECT_FLOAT_EQ(bottle->GetVelocity().y, 38.0f);
    EXPECT_EQ(bottle->m_combat.GetAttackMask() & 2u, 2u) << "now it reaches enemies";
    // Seven frames are 0.117 s and nine are 0.15 s, so the fuse has to run out between the two.
    Frames(7);
    EXPECT_FALSE(bottle->IsDead()) << "0.117 s";
    Frames(2);
    EXPECT_TRUE(!IsListed(bottle) || bottle->IsDead());
    ASSERT_EQ(Explosions().size(), 1u);
    // At 38 a second the bottle climbs at most 5.7 units in 0.15 s; asking for only half a unit
    // leaves room for gravity.
    EXPECT_GT(Explosions()[0]->GetPosition().y, 8.5f) << "up in the air";
}

TEST_F(PotionMasterTest, OnlyASpecialBottleInTheHardCampaignsSplits) {
    const struct {
        const char* what;
        uint32_t playerType;
        uint8_t special;
        size_t bits;
    } rows[] = {{"plain, reaper", 2, 0, 0}, {"special, reaper", 2, 1, 2}, {"special, armoured hero", 0, 1, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Campaign(row.playerType);
        Bottle* bottle = Throw(qzVec3(0.0f, 8.0f, 0.0f), qzVec3(), row.special);
        // Bursting twice with no frame in between shows that the second call adds nothing: still
        // one explosion, and two bits rather than four.
        bottle->Burst(true);
        bottle->Burst(true);
        EXPECT_EQ(Live<SplitBit>().size(), row.bits);
        EXPECT_EQ(Explosions().size(), 1u) << "one burst";
        for (SplitBit* bit : Live<SplitBit>()) bit->Kill();
        for (Explosion* e : Explosions()) e->Kill();
        Frames(1);
    }
}

TEST_F(PotionMasterTest, CountdownsOfZeroMakeEachArcsFirstBottleSpecialAndFiftyNeverDoesInARummage) {
    const struct {
        const char* what;
        int32_t countdown;
        std::vector<bool> firstFour;
        size_t specials;
    } rows[] = {{"zero", 0, {true, true, false, false}, 2}, {"fifty", 50, {false, false, false, false}, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        M* master = Master();
        master->RequestState(M::kStateRummage);
        Frames(1);
        ASSERT_EQ(master->GetState(), M::kStateRummage);
        // Written after the rummage has begun, so these values replace whatever the countdowns
        // held on entering it.
        master->m_leftCountdown = master->m_rightCountdown = row.countdown;
        // A bottle is new when it was not listed on the frame before (a freed one's address may come back).
        std::set<Bottle*> before;
        std::vector<bool> special;
        ASSERT_TRUE(RunUntil([&] {
            std::set<Bottle*> now;
            m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                auto* bottle = dynamic_cast<Bottle*>(child);
                if (!bottle) return;
                now.insert(bottle);
                // Read on the frame the bottle first appears, while the pointer is good. The
                // vector keeps the order of appearance, which the check of the first four needs.
                if (!before.count(bottle)) special.push_back(bottle->m_special != 0);
            });
            before = now;
            // The run ends with the rummage, which lasts about 5 s, so the 6 s limit is only
            // reached if the boss gets stuck.
            return master->GetState() != M::kStateRummage;
        }, 60 * 6));
        // This has to be an ASSERT: taking begin() + 4 below needs at least four entries.
        ASSERT_GE(special.size(), 8u) << "bottles thrown all through the rummage";
        // With a countdown of 0 the opening bottle of each of the two arcs is special, giving two
        // specials at the front and none after. A countdown of 50 does not run out within one
        // rummage.
        EXPECT_EQ(std::vector<bool>(special.begin(), special.begin() + 4), row.firstFour);
        EXPECT_EQ(size_t(std::count(special.begin(), special.end(), true)), row.specials);
        master->Kill();
        Frames(1);
    }
}

TEST_F(PotionMasterTest, TheArcsSweepByTheRummageCount) {
    M* master = Master();
    float a = 0.0f, b = 0.0f;
    master->m_rummageCount = 0;
    // The first argument is the time into the rummage and the two speeds come back through a and
    // b. A quarter of the way in they are 12 apart; at 5 s, the rummage's full length, both are
    // 1.75.
    master->ArcSpeeds(1.25f, a, b);
    EXPECT_FLOAT_EQ(a, 7.75f);
    EXPECT_FLOAT_EQ(b, 19.75f);
    master->m_rummageCount = 2;
    master->ArcSpeeds(5.0f, a, b);
    EXPECT_FLOAT_EQ(a, 1.75f);
    EXPECT_FLOAT_EQ(b, 1.75f);
}

TEST_F(PotionMasterTest, HitsWhileTransformingDoNoDamage) {
    M* master = Master();
    for (int32_t state : {M::kStateTransform, M::kStateDevolve}) {
        SCOPED_TRACE(state);
        master->RequestState(state);
        Frames(1);
        const float before = master->m_combat.m_health;
        HitInfo hit = Hit(2, 3.0f);
        // 0x4A is 0x40, 8 and 2. The answer is not zero, so unchanged health has to be checked
        // apart from it.
        EXPECT_EQ(master->GetHitResponse(hit), 0x4Au);
        master->m_combat.ReceiveHit(0, hit);
        EXPECT_FLOAT_EQ(master->m_combat.m_health, before);
    }
}

TEST_F(PotionMasterTest, TheYetiRunsFasterPerHitUpToSixAndStopsAfterItsFifthWall) {
    M* master = Master();
    master->RequestState(M::kStateCharge);
    Frames(1);
    for (int i = 1; i <= 7; ++i) {
        // Seven hits of 0.1 take 0.7 at most, so the boss is sped up without being beaten.
        HitInfo hit = Hit(2, 0.1f);
        master->m_combat.ReceiveHit(0, hit);
        // One hit gives 10, six give 25, and the seventh still gives 25 because the count is
        // capped at 6.
        EXPECT_FLOAT_EQ(master->ChargeSpeed(), 7.0f + 3.0f * float(std::min(i, 6))) << i << " hits";
    }
    auto& trace = Trace(master);
    ASSERT_TRUE(RunUntil([&] { return master->GetState() == M::kStateDevolve; }, 60 * 20));
    EXPECT_EQ(master->m_chargeTurns, 5);
    // The trace opens with the state the boss is in when it is attached, so this also shows that
    // nothing came between the charge and the devolving.
    EXPECT_EQ(trace.states, (std::vector<int32_t>{M::kStateCharge, M::kStateDevolve}));
}

TEST_F(PotionMasterTest, DefeatOpensTheRightWallOrInTheHardCampaignsShattersAfterItGoes) {
    const struct {
        const char* what;
        uint32_t playerType;
        bool gone;
    } rows[] = {{"armoured hero", 0, false}, {"reaper", 2, true}};
    const int32_t shatterSound = NamedSoundEvents::Id("EFFECT_EXPLODE_MEDIUM");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Campaign(row.playerType);
        M* master = Master();
        auto* env = static_cast<tqEnv*>(m_env.get());
        ASSERT_NE(env->m_pWallRight, nullptr);
        auto& trace = Trace(master);
        HitInfo kill = Hit(2, 100.0f);
        master->m_combat.ReceiveHit(0, kill);
        Frames(2);
        EXPECT_EQ(master->GetState(), M::kStateDying);
        // The play count is not reset between rows, so only the difference belongs to this defeat.
        const int shattersBefore = Plays(shatterSound);
        int framesGone = 0;
        ASSERT_TRUE(RunUntil([&] {
            // Counts the frames spent in the gone state; 1.4 s is 84 of them, and the tolerance
            // allows 3 either way.
            if (IsListed(master) && master->GetState() == M::kStateGone) ++framesGone;
            return !IsListed(master);
        }, 60 * 5));
        EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), M::kStateGone) > 0, row.gone);
        EXPECT_EQ(Plays(shatterSound) - shattersBefore, row.gone ? 1 : 0);
        if (row.gone) {
            EXPECT_NEAR(framesGone * enemy_fixture::kStep, 1.4f, 0.05f) << "1.4 s after it went";
        }
        const qzFixtureFilter wall = qzFixtureGetFilter(env->m_pWallRight);
        // Or-ing the two makes zero only if both are zero, which leaves the wall colliding with
        // nothing.
        EXPECT_EQ(wall.m_categoryBits | wall.m_maskBits, 0u) << "the right wall is open";
    }
}

}  // namespace potion_master_test

namespace potion_master_test {

// A whole round, then its defeat: struck down, it drops its treasure, which falls to the floor.
TEST_F(PotionMasterTest, TheMasterThrowsAnArcTurnsYetiChargesTurnsBackStartsOverAndItsDefeatDropsItsTreasure) {
    M* master = Master(qzVec3(8.0f, kFloor, 0.0f), MakeKeyedPoint({}));
    auto& trace = Trace(master);
    size_t thrown = 0;
    std::set<Bottle*> before;
    ASSERT_TRUE(RunUntil([&] {
        std::set<Bottle*> now;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* bottle = dynamic_cast<Bottle*>(child)) {
                now.insert(bottle);
                // A bottle counts once, on the frame it first shows up, and only if the boss is
                // rummaging then.
                if (!before.count(bottle) && master->GetState() == M::kStateRummage) ++thrown;
            }
        });
        before = now;
        // The second rummage marks a full round. The yeti flag must be down too, so the boss has
        // really turned back.
        return trace.states.size() > 1 && trace.states.back() == M::kStateRummage && master->m_yeti == false &&
               std::count(trace.states.begin(), trace.states.end(), M::kStateRummage) == 2;
    }, 60 * 60));
    EXPECT_EQ(trace.From(M::kStateRummage),
              (std::vector<int32_t>{M::kStateRummage, M::kStateDrink, M::kStateTransform, M::kStateYeti, M::kStateCharge,
                                    M::kStateDevolve, M::kStateIdle, M::kStateRummage}));
    EXPECT_GE(thrown, 8u) << "an arc of bottles";
    // Entry 0 is the state before the first rummage, so entries 1 and 2 are when the rummage and
    // the drink began.
    const float rummage = trace.times[2] - trace.times[1];
    EXPECT_NEAR(rummage, 5.0f, 0.1f);
    EXPECT_EQ(master->m_combat.GetAttackHitInfo().desc.damage, 1.0f) << "the master's own touch again";

    int hits = 0;
    ASSERT_TRUE(RunUntil([&] {
        // Checked before hitting, so a dying boss is not struck again and the count holds only the
        // blows up to its defeat.
        if (master->GetState() == M::kStateDying) return true;
        HitInfo hit = Hit(2, 1.0f);
        master->m_combat.ReceiveHit(0, hit);
        ++hits;
        return false;
    }, 60 * 10)) << "health " << master->m_combat.m_health;
    EXPECT_GE(hits, 2) << "beaten down by hits";
    // Taken while the boss is still listed, as the loop below runs until it is deleted.
    const float dropAt = master->GetPosition().y;
    float highest = kFloor;
    ASSERT_TRUE(RunUntil([&] {
        // The gems rise and then fall, so their peak has to be gathered frame by frame. The list
        // is fetched anew each time and holds no stale pointers.
        for (TreasurePickup* gem : Live<TreasurePickup>()) highest = std::max(highest, gem->GetPosition().y);
        return !IsListed(master);
    }, 60 * 5));
    Frames(60 * 2);
    const std::vector<TreasurePickup*> gems = Live<TreasurePickup>();
    ASSERT_FALSE(gems.empty()) << "its treasure";
    EXPECT_GT(highest, dropAt + 1.0f) << "thrown up";
    for (TreasurePickup* gem : gems) EXPECT_LT(gem->GetPosition().y, kFloor + 1.0f) << "and come down to the floor";
}

}  // namespace potion_master_test
