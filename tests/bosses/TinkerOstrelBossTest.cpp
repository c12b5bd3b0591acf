/*
 * Runs the tinker boss through its act on foot, its walking machine and its defeats, in an arena
 * of two rooms, one far below the other. The tests reach a scene by building a boss, requesting a
 * state directly and stepping frames; OnFoot and InMachine give the starts of the two acts. The
 * order and length of scenes are read from a state trace, which has to be attached before the
 * states it should record. Wrenches, gear balls and missiles are checked by walking or counting
 * the live objects.
 */
#include "bosses/TinkerOstrelBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/TinkerOstrelGearBall.h"
#include "bosses/TinkerOstrelGearMissile.h"
#include "bosses/TinkerOstrelPlatformMissile.h"
#include "bosses/TinkerOstrelWrench.h"
#include "combat/DeathDrop.h"
#include "fixture/qzTinkerOstrelBanks.h"
#include "heroes/MobileGear.h"
#include "player/Player.h"
#include "player/TolvinOstrel.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"
#include "qzTexture.h"

namespace tinker_ostrel_boss_test {

using B = TinkerOstrelBoss;
constexpr float kLeft = -20.0f, kRight = 20.0f, kTop = 24.0f;
constexpr float kStand = 1.25f;
constexpr float kMachineFloor = -96.0f;  // the machine room, four view heights below

class TinkerOstrelBossTest : public BossFixture {
protected:
    // The banks go in before the arena and before a boss is built. The bare fixture further down
    // leaves them out, and its boss gets no frame bodies.
    void SetUp() override {
        BossFixture::SetUp();
        Campaign(0);
        for (const auto& bank : fixture::TinkerOstrelBanks()) WriteBank(bank.first, bank.second);
        Arena();
    }
    // The fight room (40 x 24, the view's size, floor at 0) and the machine room four view heights below it.
    void Arena() {
        LoadKitArena({},
                     {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f), enemy_fixture::Solid(-44.0f, -4.0f, kLeft, 40.0f),
                      enemy_fixture::Solid(kRight, -4.0f, 44.0f, 40.0f),
                      enemy_fixture::Solid(-40.0f, kMachineFloor - 4.0f, 40.0f, kMachineFloor)},
                     {enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop),
                      enemy_fixture::Solid(kLeft, kMachineFloor, kRight, kMachineFloor + kTop)},
                     qzVec3(0.0f, 12.0f, 0.0f));
    }
    B* Build(qzSpawnPoint* point = nullptr, const qzVec3& at = qzVec3(4.0f, kStand, 0.0f)) {
        auto* boss = new B(m_env.get(), point, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // A boss past its intro, in its idle of the wrench act.
    B* OnFoot() {
        B* boss = Build();
        // Asking for the act's start goes past the intro; two frames then take the boss through
        // that state into the idle.
        boss->RequestState(B::kStateActStart);
        Frames(2);
        return boss;
    }
    // A boss in its walking machine in the machine room, the room's box its arena.
    B* InMachine() {
        B* boss = Build(nullptr, qzVec3(8.0f, kMachineFloor + kStand, 0.0f));
        PlaceCamera(qzVec3(0.0f, kMachineFloor + 12.0f, 0.0f));
        // The arena box comes from the camera's bounds at the boss's place, so the boss is built
        // in the machine room and the camera moved there before the box is read.
        boss->m_arenaBox = m_camera->GetBoundsAt(boss->GetPosition(), true);
        // In a played fight the first act's defeat leaves m_ignoreHits set, and the fight start
        // that follows turns the machine act on. Setting it by hand gives the same start without
        // playing the defeat, so it has to come before the request.
        boss->m_ignoreHits = true;
        boss->RequestState(B::kStateFightStart);
        Frames(1);
        boss->RequestState(B::kStateActStart);
        Frames(2);
        return boss;
    }
    template <typename T>
    size_t Count() const {
        return Live<T>().size();
    }
    // Sets the attack kind and leaves the hit type at its default, because the kind is what the
    // damage rows are chosen by.
    static HitInfo Strike(int32_t kind, float damage) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        return hit;
    }
};

// ---- The class ----

TEST_F(TinkerOstrelBossTest, TheSpawnRecordsMarksSkipTheLineOrStartTheSecondAct) {
    const struct {
        float introSeen, secondAct;
        int32_t after;
    } rows[] = {{0.0f, 0.0f, B::kStateSurprise}, {1.0f, 0.0f, B::kStateFightStart}, {0.0f, 1.0f, B::kStateSecondAct}};
    for (const auto& row : rows) {
        Arena();
        LoadDialogue({"DEF_TIQ_BossIntro_01"});
        AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
        qzSpawnPoint* point = MakeKeyedPoint({});
        // The record is written before the boss is built, because m_skipIntro is checked straight
        // after construction.
        point->m_objectValues[B::kRecordIntroSeen] = row.introSeen;
        point->m_objectValues[B::kRecordSecondAct] = row.secondAct;
        B* boss = Build(point);
        EXPECT_EQ(boss->m_skipIntro, row.introSeen >= 1.0f);
        enemy_fixture::StateTrace& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateWalkIn; }, 10));
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateWalkIn; }, 70));
        EXPECT_EQ(boss->GetState(), row.after) << "intro seen " << row.introSeen << ", second act " << row.secondAct;
        // The last two entries of the trace are the walk-in and the state after it, so their
        // difference is the walk-in's length.
        EXPECT_NEAR(trace.times.back() - trace.times[trace.states.size() - 2], 1.0f, 0.05f) << "the heroes walk in for 1 s";
        EXPECT_FALSE(Talking());
        DialogueManager::Get().Close();
        // Closed and marked as not loaded, so that the next row loads its dialogue anew.
        m_dialogueLoaded = false;
    }
}

TEST_F(TinkerOstrelBossTest, TheVariantLayoutMirrorsTheFrameBodiesAndLiftsThem) {
    B* plain = Build();
    ASSERT_NE(plain->m_pTopCollision, nullptr);
    ASSERT_NE(plain->m_pRideCollision, nullptr);
    const qzVec3 top = plain->m_topCollisionOffset, ride = plain->m_rideCollisionOffset;
    EXPECT_FLOAT_EQ(ride.y, fixture::kTinkerDeckY);
    // The layout goes by the campaign at the time a boss is built, so the campaign changes between
    // the two builds and the plain offsets are copied beforehand. The variant turns the top body's
    // x around and adds kVariantLift to y.
    Campaign(2);
    B* variant = Build(nullptr, qzVec3(-4.0f, kStand, 0.0f));
    EXPECT_TRUE(variant->m_variantLayout);
    EXPECT_FLOAT_EQ(variant->m_topCollisionOffset.x, -top.x);
    EXPECT_NE(top.x, 0.0f) << "the cabin stands off the centre, so the mirror shows";
    EXPECT_FLOAT_EQ(variant->m_topCollisionOffset.y, top.y + B::kVariantLift);
    EXPECT_FLOAT_EQ(variant->m_rideCollisionOffset.y, ride.y + B::kVariantLift);
}

TEST_F(TinkerOstrelBossTest, OnFootHitKindsDealTheirDamageAndANonLethalBossNeverDies) {
    B* boss = OnFoot();
    // The attack kind picks the row, whatever the hit type word holds.
    const struct {
        // The last row pairs hit type 11 with kind 1 and expects 1 * 2 = 2. Were the type used, it
        // would get the 40 of kind 11 instead.
        int32_t hitType, kind;
        float damage, dealt;
    } rows[] = {{0, 11, 1.0f, 40.0f}, {3, 3, 1.5f, 1.5f}, {0, 4, 1.0f, 1.0f}, {3, 5, 2.0f, 2.0f},
                {0, 17, 1.0f, 4.0f}, {0, 2, 1.0f, 2.0f}, {11, 1, 1.0f, 2.0f}};
    for (const auto& row : rows) {
        HitInfo hit = Strike(row.kind, row.damage);
        hit.desc.hitType = row.hitType;
        boss->B::AdjustDamage(hit);
        EXPECT_FLOAT_EQ(hit.desc.damage, row.dealt) << "hit type " << row.hitType << ", attack kind " << row.kind;
    }
    // The armoured hero's dig slash takes its own damage; a driven mobile gear fells the tinker at once.
    const struct {
        const HitDesc& desc;
        float dealt;
    } heroes[] = {{TolvinOstrel::kHitDescs[0], 1.0f}, {MobileGear::kGearDriveHit, 40.0f}};
    for (const auto& row : heroes) {
        HitInfo hit;
        hit.desc = row.desc;
        boss->B::AdjustDamage(hit);
        EXPECT_FLOAT_EQ(hit.desc.damage, row.dealt) << "attack kind " << row.desc.attackKind;
    }
    // The table holds for the tinker on foot alone: the same kind 11 that dealt 40 now stays at 1.
    boss->m_machineAct = true;
    HitInfo machine = Strike(11, 1.0f);
    boss->B::AdjustDamage(machine);
    EXPECT_FLOAT_EQ(machine.desc.damage, 1.0f) << "the machine takes hits as they come";

    boss->m_nonLethal = true;
    HitInfo lethal = Strike(2, 100.0f);
    // A non-lethal boss may be brought to 0 health, but OnKilled must not lead on to the defeat
    // state.
    boss->OnKilled(lethal);
    Frames(2);
    EXPECT_NE(boss->GetState(), B::kStateDefeat);
    EXPECT_EQ(boss->m_combat.m_health, 0.0f);
}

// Without its banks (nor the sweat's) the boss still builds, with no frame bodies and a stand-in body.
class TinkerOstrelBossBareTest : public BossFixture {};

TEST_F(TinkerOstrelBossBareTest, WithoutItsBanksTheBossStillBuildsAndRuns) {
    Campaign(0);
    LoadKitArena({}, {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f)}, {enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop)},
                 qzVec3(0.0f, 12.0f, 0.0f));
    auto* boss = new B(m_env.get(), nullptr, qzVec3(4.0f, kStand, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), boss);
    EXPECT_EQ(boss->m_pTopCollision, nullptr);
    EXPECT_EQ(boss->m_pRideCollision, nullptr);
    boss->RequestState(B::kStateActStart);
    Frames(60);
    EXPECT_EQ(B::s_pInstance, boss);
}

// ---- Intro and the wrench act ----

TEST_F(TinkerOstrelBossTest, TheIntroPlaysTheLineAndTheCrownedHeroTalksFirst) {
    // opened: the lines open before the boss builds; a file started straight onto its map has met none yet.
    const struct {
        uint32_t campaign;
        int32_t afterLine;
        bool opened;
    } rows[] = {{0, B::kStateFightStart, true}, {3, B::kStateDialogue, true}, {3, B::kStateDialogue, false}};
    for (const auto& row : rows) {
        Campaign(row.campaign);
        Arena();
        LoadDialogue({"DEF_TIQ_BossIntro_01"});
        if (!row.opened) DialogueManager::Get().Close();
        AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
        B* boss = Build();
        enemy_fixture::StateTrace& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIntroLine; }, 180));
        ASSERT_TRUE(RunUntil([&] { return Talking(); }, 10));
        // Twenty frames with the text open show that the state waits on the dialogue and not on a
        // short timer.
        Frames(20);
        EXPECT_EQ(boss->GetState(), B::kStateIntroLine) << "the line holds it";
        DialogueManager::Get().SkipToEnd();
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateIntroLine; }, 10));
        const std::vector<int32_t> expected = {B::kStateTinkering, B::kStateWalkIn, B::kStateSurprise,
                                               B::kStateIntroLine, row.afterLine};
        std::vector<int32_t> seen = trace.From(B::kStateTinkering);
        // Cut to the expected length, since the boss may already have moved on; min keeps a trace
        // that is too short from being padded with zeros, so it fails as it is.
        seen.resize(std::min(seen.size(), expected.size()));
        EXPECT_EQ(seen, expected) << "campaign " << row.campaign << (row.opened ? "" : ", the lines unopened");
        DialogueManager::Get().Close();
        m_dialogueLoaded = false;
    }
}

// The first trip comes 1 s into the run and leaves a next delay of 12 to 15 s. That timer counts
// running time, so it has to hold its exact value through the trip until the idle.
TEST_F(TinkerOstrelBossTest, TheFirstRunTripsAfterOneSecondAndLaterTripsComeOnlyWithRunning) {
    AddBossPlayer(qzVec3(-16.0f, 20.0f, 0.0f));
    B* boss = OnFoot();
    enemy_fixture::StateTrace& trace = Trace(boss);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRun; }, 60));
    const float runStart = trace.Now();
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateTrip; }, 120));
    EXPECT_NEAR(trace.Now() - runStart, 1.0f, 0.05f);
    EXPECT_GE(boss->m_tripTimer, 12.0f);
    EXPECT_LE(boss->m_tripTimer, 15.0f);
    // The timer stands still outside the run.
    const float left = boss->m_tripTimer;
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 120));
    EXPECT_EQ(boss->m_tripTimer, left);
}

TEST_F(TinkerOstrelBossTest, NoSecondBoomerangWhileOneIsOutAndTheCooldownWaitsForTheCatch) {
    AddBossPlayer(qzVec3(-16.0f, 20.0f, 0.0f));
    B* boss = OnFoot();
    boss->m_tripTimer = 100.0f;
    boss->m_idleCount = 1;  // a run that ends in a jump, not an idle
    boss->RequestState(B::kStateRun);
    Frames(1);
    ASSERT_NE(boss->Wrench(), nullptr) << "thrown at once";
    EXPECT_FLOAT_EQ(boss->m_wrenchCooldown, 1.0f);
    size_t most = 0;
    // Ends when the wrench is back or after 40 frames. The cooldown is looked at after the frame,
    // and the wrench is asked for again first, because that frame may have ended it.
    for (int frame = 0; frame < 40 && boss->Wrench(); ++frame) {
        most = std::max(most, Count<TinkerOstrelWrench>());
        Frames(1);
        if (boss->Wrench()) {
            EXPECT_FLOAT_EQ(boss->m_wrenchCooldown, 1.0f) << "no cooldown while the wrench is out";
        }
    }
    EXPECT_EQ(most, 1u);
}

// The wrench deletes itself just after it is gone: a boss that did not see it go still forgets it.
TEST_F(TinkerOstrelBossTest, AWrenchDeletedBeforeTheBossSeesItGoIsForgotten) {
    AddBossPlayer(qzVec3(-16.0f, 20.0f, 0.0f));
    B* boss = OnFoot();
    boss->m_tripTimer = 100.0f;
    boss->m_idleCount = 1;
    boss->RequestState(B::kStateRun);
    Frames(1);
    TinkerOstrelWrench* wrench = boss->Wrench();
    ASSERT_NE(wrench, nullptr);
    wrench->m_stateMachine.RequestState(TinkerOstrelWrench::kStateGone);
    // The wrench is updated by hand so that the boss gets no frame in which to see it go. Each
    // update is worth the full gone time, and three of them leave room for the requested state to
    // be entered first.
    for (int i = 0; i < 3; ++i) wrench->Update(TinkerOstrelWrench::kGoneTime);
    ASSERT_TRUE(wrench->IsDead());
    // Deletes the wrench while the boss may still hold on to it. Wrench() must then answer null
    // and not a pointer to the freed object.
    m_env->GetRootEntity()->DeleteMarkedChildren();
    EXPECT_EQ(boss->Wrench(), nullptr);
    Frames(2);
    EXPECT_LT(boss->m_wrenchCooldown, 1.0f) << "the cooldown runs once the wrench is gone";
}

// After the frames are removed the scene states that place them run without them.
TEST_F(TinkerOstrelBossTest, TheMachineScenesRunOnWithoutTheirRemovedFrames) {
    B* boss = OnFoot();
    // Both scene states place the frames, so they have to cope with null frame pointers, and must
    // not bring the frames back.
    boss->RemoveFrames();
    ASSERT_EQ(boss->m_pBottomFrame, nullptr);
    for (int32_t state : {B::kStateHeadIn, B::kStateFramesDrop}) {
        SCOPED_TRACE(state);
        boss->RequestState(state);
        Frames(3);
        EXPECT_EQ(boss->m_pTopFrame, nullptr);
        EXPECT_EQ(boss->m_pShootAnim, nullptr);
    }
}

TEST_F(TinkerOstrelBossTest, TheTurnRuleWaitsForAHeroWithinReach) {
    enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(-16.0f, kStand, 0.0f));
    B* boss = OnFoot();
    boss->m_tripTimer = 100.0f;
    boss->RequestState(B::kStateRun);
    Frames(1);
    // 0.05 s is 3 frames, so the timer runs out well inside the next 10. With the hero far off it
    // is held at 0.001 instead of reaching 0; the first frame with the hero 1 away makes the turn
    // and sets 0.
    boss->m_turnTimer = 0.05f;
    const float facing = boss->Facing();
    Frames(10);
    EXPECT_EQ(boss->Facing(), facing) << "a far hero is never turned toward";
    EXPECT_FLOAT_EQ(boss->m_turnTimer, 0.001f);
    hero->SetPosition(boss->GetPosition() + qzVec3(1.0f, 0.0f, 0.0f));
    Frames(1);
    EXPECT_EQ(boss->Facing(), -facing);
    EXPECT_EQ(boss->m_turnTimer, 0.0f);
}

TEST_F(TinkerOstrelBossTest, TheArenaVariantsDoorSlidesShutDuringTheFightStart) {
    Campaign(3);
    B* boss = Build();
    boss->RequestState(B::kStateFightStart);
    Frames(15);
    // Fourteen frames and not 15, as the first one enters the state: 20 * 14 / 60 is about 4.67
    // down. The tolerance of 0.4 covers one frame of sliding, 0.33.
    EXPECT_NEAR(boss->m_doorOffset.y, -20.0f * 14.0f / 60.0f, 0.4f) << "sliding at 20 a second";
    Frames(30);
    EXPECT_FLOAT_EQ(boss->m_doorOffset.y, B::kDoorLow) << "it stops shut";
    Campaign(0);
    B* plain = Build(nullptr, qzVec3(-4.0f, kStand, 0.0f));
    plain->RequestState(B::kStateFightStart);
    Frames(30);
    EXPECT_EQ(plain->m_doorOffset.y, 0.0f) << "only the arena variant has the door";
}

TEST_F(TinkerOstrelBossTest, AfterTwoTripsTheIdleLeadsToAPanicThatSpraysLobbedWrenches) {
    AddBossPlayer(qzVec3(-16.0f, 20.0f, 0.0f));
    B* boss = OnFoot();
    enemy_fixture::StateTrace& trace = Trace(boss);
    boss->m_tripCount = 2;
    boss->RequestState(B::kStateIdle);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStatePanic; }, 60));
    Frames(20);
    size_t lobbed = 0;
    // Adds 1 per lobbed wrench, since the comparison converts to a number; a wrench in another
    // mode adds 0.
    for (auto* wrench : Live<TinkerOstrelWrench>()) lobbed += wrench->m_mode == TinkerOstrelWrench::kModeLobbed;
    EXPECT_GE(lobbed, 1u);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRun; }, 150));
    EXPECT_NEAR(trace.times.back() - trace.times[trace.states.size() - 2], 2.0f, 0.05f) << "the panic lasts 2 s";
}

TEST_F(TinkerOstrelBossTest, TheEntranceJumpLandsIntoTheFightStart) {
    B* boss = OnFoot();
    enemy_fixture::StateTrace& trace = Trace(boss);
    boss->RequestState(B::kStateEntrance);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFightStart; }, 180));
    EXPECT_EQ(trace.From(B::kStateEntrance),
              (std::vector<int32_t>{B::kStateEntrance, B::kStateEntranceJump, B::kStateEntranceFall, B::kStateFightStart}));
}

// ---- The walking machine ----

TEST_F(TinkerOstrelBossTest, APhaseTwoCycleIsThreeBallsThenThreePlatformMissiles) {
    B* boss = InMachine();
    ASSERT_EQ(boss->GetState(), B::kStateWalkFire);
    boss->m_machinePhase = 1;  // the next entry is phase 2
    // The detour through the wind-up makes the next request a fresh entry into walk-fire, which is
    // what moves the phase from 1 to 2.
    boss->RequestState(B::kStateWindUp);
    Frames(1);
    boss->RequestState(B::kStateWalkFire);
    Frames(1);
    ASSERT_EQ(boss->m_machinePhase, 2);
    // Shots: the time of each cannon shot and what it was.
    std::vector<std::pair<float, bool>> shots;  // (time, ball)
    float clock = 0.0f;
    size_t balls = Count<TinkerOstrelGearBall>(), platforms = Count<TinkerOstrelPlatformMissile>();
    for (int frame = 0; frame < 60 * 20 && shots.size() < 7; ++frame) {
        Frames(1);
        clock += enemy_fixture::kStep;
        const size_t b = Count<TinkerOstrelGearBall>(), p = Count<TinkerOstrelPlatformMissile>();
        // A rise in the count marks a shot, and a ball that vanished in the same frame would hide
        // one. Refilling the fuses below keeps the balls from going off by themselves.
        if (b > balls) shots.push_back({clock, true});
        if (p > platforms) shots.push_back({clock, false});
        balls = b;
        platforms = p;
        // Keep the cannon's output from leaving the count by bursting or landing.
        for (auto* ball : Live<TinkerOstrelGearBall>()) ball->m_fuse = 10.0f;
    }
    ASSERT_EQ(shots.size(), 7u);
    // Three balls, three platform missiles, and the first ball of the next cycle. gaps[i] lies
    // between shots i and i + 1: 1.8333 s is 110 frames, 0.75 s is 45 and 2.1 s is 126. Together
    // they take 9.1 s of the 20 allowed.
    const std::vector<bool> kinds = {true, true, true, false, false, false, true};
    const std::vector<float> gaps = {1.8333333f, 1.8333333f, 1.8333333f, 0.75f, 0.75f, 2.1f};
    for (size_t i = 0; i < shots.size(); ++i) EXPECT_EQ(shots[i].second, kinds[i]) << "shot " << i;
    for (size_t i = 0; i < gaps.size(); ++i) {
        EXPECT_NEAR(shots[i + 1].first - shots[i].first, gaps[i], 0.04f) << "after shot " << i;
    }
}

TEST_F(TinkerOstrelBossTest, TheChargeStopsAtTheRightEdgeAndElevenMissilesRainAndPhaseThreeNeverCharges) {
    B* boss = InMachine();
    enemy_fixture::StateTrace& trace = Trace(boss);
    // Half health takes the machine into its charge and on to phase 2; a fifth, set further down,
    // brings the rain and phase 3.
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.5f;
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateMissilesUp; }, 120));
    // 20 - 1.6 = 18.4. The charge has to end on that x itself, so a last step that overshoots
    // would show here.
    EXPECT_FLOAT_EQ(boss->GetPosition().x, kRight - 1.6f) << "exactly at the edge";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRain; }, 240));
    size_t rain = 0;
    ASSERT_TRUE(RunUntil([&] {
        for (auto* missile : Live<TinkerOstrelGearMissile>()) {
            // A missile is counted once, when it falls with its off-screen time still running.
            // m_reflected serves as the mark, since a missile seen in several frames would
            // otherwise be counted again in the next one.
            if (missile->m_keepOffscreen > 0.0f && missile->m_velocity.y < 0.0f && !missile->m_reflected) {
                missile->m_reflected = true;  // counted
                ++rain;
            }
        }
        return boss->GetState() == B::kStateWalkFire;
    }, 60 * 10));
    EXPECT_EQ(rain, 11u);
    EXPECT_EQ(boss->m_machinePhase, 2);

    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.2f;
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRain; }, 60 * 5));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateWalkFire; }, 60 * 10));
    EXPECT_EQ(boss->m_machinePhase, 3);
    // Taken after phase 3 has begun, so the earlier charge is in the number; five more seconds
    // must add none.
    const size_t charges = std::count(trace.states.begin(), trace.states.end(), B::kStateWindUp);
    Frames(60 * 5);
    EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), B::kStateWindUp), long(charges)) << "phase 3 never charges";
    EXPECT_GT(Count<TinkerOstrelGearBall>(), 0u);
}

TEST_F(TinkerOstrelBossTest, InPhaseThreeTheCannonRestsLongerAfterEveryThirdBall) {
    B* boss = InMachine();
    // Phase and counters are set by hand so that the first ball seen is the first of its three.
    // The usual 1.8333 s between balls doubles to 3.6667 after the third, and four balls take
    // about 7.3 of the 12 s.
    boss->m_machinePhase = 3;
    boss->m_phaseDelay = 0.0f;
    boss->m_shotCooldown = 0.0f;
    boss->m_shotCount = 0;
    std::vector<float> times;
    float clock = 0.0f;
    size_t balls = Count<TinkerOstrelGearBall>();
    for (int frame = 0; frame < 60 * 12 && times.size() < 4; ++frame) {
        Frames(1);
        clock += enemy_fixture::kStep;
        for (auto* ball : Live<TinkerOstrelGearBall>()) ball->m_fuse = 10.0f;
        const size_t now = Count<TinkerOstrelGearBall>();
        if (now > balls) times.push_back(clock);
        balls = now;
    }
    ASSERT_EQ(times.size(), 4u);
    EXPECT_NEAR(times[1] - times[0], 1.8333333f, 0.04f);
    EXPECT_NEAR(times[2] - times[1], 1.8333333f, 0.04f);
    EXPECT_NEAR(times[3] - times[2], 3.6666665f, 0.04f) << "the rest after the third";
}

TEST_F(TinkerOstrelBossTest, TheSwayDrawsEveryFrameAndItsPeriodSetsTheTreadRate) {
    EXPECT_FLOAT_EQ(B::TreadRate(10.0f), 1.5f);
    EXPECT_FLOAT_EQ(B::TreadRate(20.0f), 1.0f);
    B* boss = InMachine();
    boss->m_machinePhase = 3;  // balls only, no other draws
    boss->m_phaseDelay = 100.0f;
    boss->m_missileTimer = 100.0f;
    Frames(1);
    // The draws made since `before`: a copy of it stepped until its next output is the generator's.
    const auto drawsSince = [](qzRandom before) {
        // Works on copies, so that g_random is not disturbed. If the frame made two draws, the
        // third output of `before` equals the next one of `now`, and the loop returns 2. No match
        // within 64 draws gives -1.
        qzRandom now = g_random;
        const uint32_t next = now.Next();
        for (int n = 0; n < 64; ++n) {
            if (before.Next() == next) return n;
        }
        return -1;
    };
    // The sway's draw is the frame's first, made even when the leg does not end: a leg that ends takes it.
    boss->m_swayTween.m_t = 0.5f;
    const qzRandom beforeMidLeg = g_random;
    Frames(1);
    // One frame moves the leg on by 1/60 s over the period; with a period of 10 that is 1/600, so
    // from 0.5 the leg does not end.
    EXPECT_FLOAT_EQ(boss->m_swayTween.m_t, 0.5f + 1.0f / 60.0f / boss->m_swayPeriod);
    const int midLegDraws = drawsSince(beforeMidLeg);
    // Even at the longest period of 20 a frame adds 1/1200, about 0.00083, which is more than the
    // 0.0001 left, so the next frame ends the leg.
    boss->m_swayTween.m_t = 0.9999f;
    // The coming period is worked out beforehand by making the same draw, 10 to 20, from the same
    // generator state. The generator is then put back, so the boss draws that value itself. This
    // holds because the sway draws before anything else in the frame.
    const qzRandom saved = g_random;
    const float period = qzRandomFloat(1.0f) * 10.0f + 10.0f;
    g_random = saved;
    const bool back = boss->m_swayBack;
    Frames(1);
    EXPECT_FLOAT_EQ(boss->m_swayPeriod, period);
    EXPECT_EQ(drawsSince(saved), midLegDraws) << "a leg's end draws no more than a frame inside it";
    EXPECT_NE(boss->m_swayBack, back);
    const float rate = std::fabs(boss->m_pBottomFrame->m_speed);
    EXPECT_FLOAT_EQ(rate, B::TreadRate(boss->m_swayPeriod));
}

// ---- The defeats ----

// The first act lost on the main road: the boss lands and the floor collapses; there is no way out by time.
TEST_F(TinkerOstrelBossTest, TheFirstActLostOnTheMainRoadAlwaysCollapsesTheFloorAndWalksLaggardsIntoTheHole) {
    Player* hero = AddBossPlayer(qzVec3(-18.0f, kStand, 0.0f));
    B* boss = OnFoot();
    enemy_fixture::StateTrace& trace = Trace(boss);
    boss->RequestState(B::kStateDefeat);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateCollapse; }, 60 * 12));
    EXPECT_EQ(trace.From(B::kStateDefeat), (std::vector<int32_t>{B::kStateDefeat, B::kStateDefeatLanded, B::kStateCollapse}));
    EXPECT_FALSE(boss->m_machineDown);
    // Left of the room's centre - 16 and above the fall line (the view's bottom), the hero walks right, locked.
    hero->SetPosition(qzVec3(-18.0f, kStand, 0.0f));
    Frames(1);
    EXPECT_FALSE(hero->InputOn());
    EXPECT_TRUE(hero->HasForced(Player::kForcedRight));
    // -15 is right of the line at 0 - 16 = -16, so both the lock and the forced walk have to go in
    // the next frame.
    hero->SetPosition(qzVec3(-15.0f, kStand, 0.0f));
    Frames(1);
    EXPECT_TRUE(hero->InputOn()) << "right of the line he has his input back";
    EXPECT_FALSE(hero->HasForced(Player::kForcedRight));
    // Back at -18, left of the line, but at y -2 and so under the view's bottom at 0: a hero
    // already falling is not led.
    hero->SetPosition(qzVec3(-18.0f, -2.0f, 0.0f));
    Frames(1);
    EXPECT_TRUE(hero->InputOn()) << "below the fall line too";
}

// The first act's defeat takes the tinker out of the fight (its team masks cleared); the walking machine's act
// gives them back, so that the heroes' strikes reach its head and its body strikes them.
TEST_F(TinkerOstrelBossTest, TheWalkingMachineTakesHitsAgainAfterTheFirstActsDefeat) {
    B* boss = OnFoot();
    EXPECT_EQ(boss->m_combat.GetDefenseMask(), 2u);
    boss->RequestState(B::kStateDefeat);
    Frames(2);
    EXPECT_EQ(boss->m_combat.GetDefenseMask(), 0u);
    EXPECT_EQ(boss->m_combat.GetAttackMask(), 0u);
    ASSERT_TRUE(boss->m_ignoreHits);
    boss->RequestState(B::kStateFightStart);
    Frames(1);
    EXPECT_TRUE(boss->m_machineAct);
    EXPECT_EQ(boss->m_combat.GetDefenseMask(), 2u);
    EXPECT_EQ(boss->m_combat.GetAttackMask(), 1u);
}

// The fall's cue (hurt flash and music) waits for the view to stay low for 1.1 s; rising starts the count over.
TEST_F(TinkerOstrelBossTest, TheFallCueWaitsForTheViewToStayLowAndFiresOnce) {
    B* boss = OnFoot();
    boss->RequestState(B::kStateDefeat);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateCollapse; }, 60 * 12));
    const qzVec3 high(0.0f, 12.0f, 0.0f), low(0.0f, kMachineFloor + 12.0f, 0.0f);
    // Time alone does not end the collapse: two seconds with the view up neither move the boss on
    // nor start the count.
    PlaceCamera(high);
    Frames(120);
    EXPECT_EQ(boss->GetState(), B::kStateCollapse);
    EXPECT_EQ(boss->m_fallTimer, 0.0f) << "no count while the view is up";
    PlaceCamera(low);
    // 54 frames are 0.9 s, just short of the 1.1 s the cue needs. The single frame with the view
    // up has to bring the count back to 0, or the cue below would come 54 frames early.
    Frames(54);
    PlaceCamera(high);
    Frames(1);
    EXPECT_EQ(boss->m_fallTimer, 0.0f) << "the view rose: the count starts over";
    PlaceCamera(low);
    int cues = 0, cueFrame = -1, frames = 0;
    // The condition counts frames as it waits. 1.1 s is 66 frames and 2.8 s is 168; both are
    // expected one frame later, with a tolerance of 2.
    ASSERT_TRUE(RunUntil([&] {
        ++frames;
        if (boss->m_hurtTimer > 0.0f && cueFrame < 0) cueFrame = frames;
        cues += boss->m_hurtTimer > 0.0f;
        return boss->GetState() == B::kStateHeadIn;
    }, 60 * 4));
    EXPECT_NEAR(cueFrame, 67, 2) << "1.1 s after the view came down";
    EXPECT_LE(cues, 2) << "once";
    EXPECT_NEAR(frames, 169, 2) << "the machine room's scene begins 2.8 s after";
}

// The walking machine's defeat flings the tinker toward the room's centre from either side; without an essence
// orb its explosions take 2 s (25), and the frames go at the landing, however often they are removed.
TEST_F(TinkerOstrelBossTest, TheMachinesDefeatFlingsTowardTheCentreAndRemovesTheFramesOnce) {
    for (const float x : {8.0f, -8.0f}) {
        Arena();
        Player* hero = AddBossPlayer(qzVec3(-2.0f, kMachineFloor + kStand, 0.0f));
        B* boss = InMachine();
        boss->SetPosition(qzVec3(x, kMachineFloor + kStand, 0.0f));
        enemy_fixture::StateTrace& trace = Trace(boss);
        boss->RequestState(B::kStateDefeat);
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStateDefeat);
        EXPECT_TRUE(boss->m_machineDown);
        // The product is negative when the speed points against the side the boss stands on, so
        // one line serves both x 8 and x -8.
        EXPECT_LT(boss->Velocity().x * x, 0.0f) << "from x " << x << ", toward the centre";
        const DeathDrop* drop = nullptr;
        boss->GetComponents().ForEach([&](qzComponent* c) { drop = drop ? drop : dynamic_cast<DeathDrop*>(c); });
        ASSERT_NE(drop, nullptr);
        EXPECT_EQ(boss->GetEssence(), nullptr);
        // The drop has run its first frame.
        EXPECT_GE(drop->m_explosionsLeft, 24);
        EXPECT_LE(drop->m_explosionsLeft, 25);
        EXPECT_NEAR(drop->m_finalDelay, 2.0f, 0.02f);
        EXPECT_EQ(drop->m_wavesLeft, 0) << "the machine throws no loot";
        // The armoured hero's frames flash in the flash's colour with its inverse in entry 8.
        Frames(1);
        ASSERT_NE(boss->m_pFrameTexture, nullptr);
        EXPECT_EQ(boss->m_pBottomFrame->m_sprite.m_palette, boss->m_pFrameTexture);
        const uint32_t colour = boss->m_deathFlash.m_colour;
        uint32_t inverse = 0;
        // Entry 8 starts at byte 4 * 8 = 32 of the palette; memcpy reads the four bytes whatever
        // their alignment. The inverse flips the low 24 bits and keeps the top byte, so 0xFF102030
        // gives 0xFFEFDFCF.
        std::memcpy(&inverse, boss->m_pFrameTexture->GetPixels() + 4 * 8, 4);
        EXPECT_EQ(inverse, (~colour & 0x00FFFFFFu) | (colour & 0xFF000000u));
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDefeatLanded; }, 60 * 12));
        Frames(1);
        EXPECT_EQ(boss->m_pBottomFrame, nullptr);
        EXPECT_EQ(boss->m_pTopFrame, nullptr);
        EXPECT_EQ(boss->m_pShootAnim, nullptr);
        // A second removal finds null pointers and has to do nothing.
        boss->RemoveFrames();
        Frames(2);
        // The heroes celebrate; after the machine's 8 s the stage is cleared.
        ASSERT_TRUE(RunUntil([&] {
            // Written anew in each check, so that the hero still counts as celebrating when the
            // boss looks and the 8 s are left as the wait.
            hero->m_stateMachine.m_state = Player::kStateVictory;
            return boss->GetState() == B::kStateStageCleared;
        }, 60 * 15)) << "the boss in state " << boss->GetState();
        EXPECT_EQ(trace.From(B::kStateDefeat), (std::vector<int32_t>{B::kStateDefeat, B::kStateDefeatLanded, B::kStateStageCleared}));
        EXPECT_NEAR(trace.times.back() - trace.times[trace.states.size() - 2], 8.0f, 0.05f);
        EXPECT_TRUE(m_env->m_bStageCompleteRequest);
    }
}

// The reaper's frames crumble during the machine's death flash: each shows its own bank and eats a copy of its
// texture, far rows first and each from its right end, down to nothing; the bank's cached texture, which the next
// load of the bank draws, keeps every texel.
TEST_F(TinkerOstrelBossTest, TheReapersFramesCrumbleOnCopiesDownToNothing) {
    Campaign(2);
    AddBossPlayer(qzVec3(-2.0f, kMachineFloor + kStand, 0.0f));
    B* boss = InMachine();
    boss->RequestState(B::kStateDefeat);
    Frames(2);
    ASSERT_TRUE(boss->m_deathFlash.m_on);
    const struct {
        qzAnimComponent* frame;
        const char* bank;
    } frames[] = {{boss->m_pTopFrame, fixture::kTinkerBotTopFrameBank}, {boss->m_pBottomFrame, fixture::kTinkerBotBottomFrameBank}};
    // Counts the texels of a row that have a byte other than 0; an eaten texel is all zeros. The
    // size of a texel comes from the row size over the width, so the count serves textures of one
    // or more bytes per texel.
    auto texelsLeft = [](const qzTexture* t, uint32_t row) {
        const uint32_t texel = t->GetRowSize() / t->GetWidth();
        uint32_t left = 0;
        for (uint32_t x = 0; x < t->GetWidth(); ++x) {
            const uint8_t* p = t->GetPixels() + size_t(row) * t->GetRowSize() + size_t(x) * texel;
            left += std::any_of(p, p + texel, [](uint8_t b) { return b != 0; }) ? 1 : 0;
        }
        return left;
    };
    for (const auto& f : frames) {
        ASSERT_NE(f.frame, nullptr);
        EXPECT_TRUE(f.frame->IsAnb(f.bank));
        ASSERT_NE(f.frame->GetPrivateTexture(), nullptr);
        EXPECT_NE(f.frame->GetPrivateTexture(), f.frame->GetShownImage()->GetTexture());
    }
    // Part way: the far rows are eaten before the near ones (rows of every fifth start without jitter).
    Frames(12);
    for (const auto& f : frames) {
        const qzTexture* copy = f.frame->GetPrivateTexture();
        ASSERT_NE(copy, nullptr);
        const uint32_t h = copy->GetHeight();
        // Fifth row from the far end, one that starts without jitter; row 0 is the nearest and has
        // to be whole at this time.
        EXPECT_LT(texelsLeft(copy, h - 5), copy->GetWidth()) << f.bank;
        EXPECT_EQ(texelsLeft(copy, 0), copy->GetWidth()) << f.bank;
    }
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& f : frames) {
            const qzTexture* copy = f.frame->GetPrivateTexture();
            for (uint32_t r = 0; r < copy->GetHeight(); ++r) {
                if (texelsLeft(copy, r) != 0) return false;
            }
        }
        return true;
    }, 60 * 4)) << "the frames were not eaten to nothing";
    Frames(30);  // rows already eaten stay at their start
    for (size_t k = 0; k < 2; ++k) {
        // The cut moves down toward a row's start as the row is eaten, and it has to stop at 0
        // there rather than run on in front of the row.
        EXPECT_GE(*std::min_element(boss->m_dissolve[k].cut.begin(), boss->m_dissolve[k].cut.end()), 0);
        const qzTexture* cached = frames[k].frame->GetShownImage()->GetTexture();
        for (uint32_t r = 0; r < cached->GetHeight(); ++r) {
            EXPECT_EQ(texelsLeft(cached, r), cached->GetWidth()) << frames[k].bank << " cached row " << r;
        }
    }
}

// At the round table the beaten machine keeps to the floor and the table's fling ends in a guest to talk to.
TEST_F(TinkerOstrelBossTest, AtTheRoundTableTheBeatenTinkerIsFlungAndStandsToTalk) {
    AddRoundTable();
    B* boss = InMachine();
    ExpectBeatenGuestKeepsToTheFloor(boss, B::kStateDefeat, B::kStateHangingOn, B::kStateTableEnd, B::kStateTableTalk,
                                     kMachineFloor - 1.0f);
    EXPECT_NE(boss->m_pTalk, nullptr);
}

TEST_F(TinkerOstrelBossTest, AtTheRoundTableTheFramesDropInAndTheTinkerJumpsIntoThem) {
    AddRoundTable();
    AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
    B* boss = OnFoot();
    ASSERT_TRUE(boss->IsRoundTableLook());
    enemy_fixture::StateTrace& trace = Trace(boss);
    boss->m_celebrate = false;  // no victory poses to wait for: the landing's 2 s alone
    // Emptied as a lost first act would leave it, so that the machine's full health at the end is
    // known to be given back.
    boss->m_combat.m_health = 0.0f;
    boss->RequestState(B::kStateDefeat);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFramesLanded; }, 60 * 12))
        << "at " << boss->GetState() << " after " << trace.states.size() << " states";
    // The landing place is measured from the right edge of the arena, centre plus half extent, so
    // it does not depend on the x at which the tinker was beaten.
    const float right = boss->m_arenaBox.m_centre.x + boss->m_arenaBox.m_halfExtents.x;
    EXPECT_NEAR(boss->m_transformCopy.m_position.x, right - 12.8f, 1e-3f);
    EXPECT_NEAR(boss->m_transformCopy.m_position.y, boss->GetPosition().y - 1.6f, 0.05f) << "landed just below the boss";
    ASSERT_TRUE(RunUntil([&] { return boss->m_machineAct; }, 60 * 3)) << "at " << boss->GetState();
    Frames(2);
    const std::vector<int32_t> expected = {B::kStateDefeat, B::kStateDefeatLanded, B::kStateFramesDrop, B::kStateFramesLanded,
                                           B::kStateFramesJump, B::kStateMachineReady, B::kStateActStart};
    std::vector<int32_t> seen = trace.From(B::kStateDefeat);
    seen.resize(std::min(seen.size(), expected.size()));
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(boss->m_machineAct);
    EXPECT_FALSE(boss->m_ignoreHits);
    EXPECT_EQ(boss->m_combat.m_health, B::kMachineHealth);
}

}  // namespace tinker_ostrel_boss_test
