/*
 * Puts a BoltBoss in a walled room and checks how it answers blows, opens, chooses, attacks and
 * ends its fight, with the campaign number deciding which form it takes. Most tests load the
 * arena, set the campaign, then bring the boss into the fight with its own choices held off, so
 * that they can write one timer, index or state and watch a single behaviour. The save record, the
 * session record, the current game state and the notification queue are shared by the whole
 * program. What a test writes there is therefore put back or reset, and rows that load a new arena
 * set their campaign after it.
 */
#include "bosses/BoltBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bosses/BossFixture.h"
#include "combat/Projectile.h"
#include "fixture/qzBoltBossBanks.h"
#include "fixture/qzClimbGameBanks.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionManager.h"
#include "support/qzUnlockWatch.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzShapeDraw.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace bolt_boss_test {

using B = BoltBoss;
// To the right of the room's middle and just above the floor. Heroes placed at x -6 are on its
// left, and blows from x 0 or x 12 reach it from either side.
const qzVec3 kHome(6.0f, 0.05f, 0.0f);

// Tests own neither the boss nor its shots, which live in the entity tree. One that needs a clean
// count of shots deletes the live ones itself first.
class BoltBossTest : public BossFixture {
protected:
    // The banks are written before any boss is built. The shared save flags and the campaign are
    // set to known values, so that the result of a test does not depend on the one before it.
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::BoltBossBanks()) WriteBank(bank.first.c_str(), bank.second);
        // One 1 x 1 image shown for 0.1 s is enough here, as the tests look at a bolt's number and
        // filter and not at its picture.
        fixture::AnbRecipe bolt;
        bolt.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        bolt.sequences.push_back({"lightningBolt", {{0, 0.1f, {}}}, {}});
        WriteBank(B::kBoltBank, bolt);
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());
        WriteBank(fixture::kDemoLeavesBank, fixture::DemoLeavesBank());
        // The introduction test overwrites this global, so it is kept here for TearDown to put
        // back.
        m_savedState = qzWorldManager::s_currentState;
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = 0;
        Campaign(0);
        Arena();
    }
    void TearDown() override {
        qzWorldManager::s_currentState = m_savedState;
        BossFixture::TearDown();
    }
    // One 40 x 24 room from (-20, 0) on a floor at y 0, walled at its sides.
    void Arena(int32_t mode = 0, std::vector<fixture::LevelRectDesc> more = {}) {
        // Mode 0 keeps the present environment; another mode rebuilds it first, since the level
        // has to be loaded into the new one.
        if (mode != 0) RebuildEnv(mode);
        // The side walls reach inwards to x -18.4 and 18.4, so the boss has 36.8 units to move in,
        // a little less than the width of the room.
        std::vector<fixture::LevelRectDesc> solids = {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f),
                                                      enemy_fixture::Solid(-44.0f, -4.0f, -18.4f, 40.0f),
                                                      enemy_fixture::Solid(18.4f, -4.0f, 44.0f, 40.0f)};
        // Extra solids, such as the thin post of the last test, join the same list as the floor
        // and walls.
        solids.insert(solids.end(), more.begin(), more.end());
        LoadKitArena({}, solids, {enemy_fixture::Solid(-20.0f, 0.0f, 20.0f, 24.0f)}, qzVec3(0.0f, 12.0f, 0.0f));
    }
    B* Build(qzSpawnPoint* point = nullptr) {
        // The spawn point may be null; the introduction test passes one to say whether this boss
        // has been met before.
        auto* boss = new B(m_env.get(), point, kHome);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // Skips the introduction. Both timers are then set to 10 s, so neither a new choice nor a
    // melee attack comes up while a test prepares its case. A test that wants a choice sets them
    // back to zero or calls Choose.
    B* Fighting() {
        B* boss = Build();
        boss->RequestState(B::kStateFightStart);
        Frames(2);
        // Landed at home before its first choice.
        boss->m_decisionTimer = 10.0f;
        boss->m_meleeCooldown = 10.0f;
        Frames(30);
        return boss;
    }
    // Fighting, back on its feet: its first walking frame, before the body reaches its home, finds no floor
    // ahead and jumps.
    B* Standing() {
        B* boss = Fighting();
        // Gives up after 180 frames. With the 30 run before, that is 210 frames, well inside the
        // 10 s hold if 60 make a second.
        EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateWalk && boss->m_pBody->IsGrounded(); }, 60 * 3));
        return boss;
    }
    // Only fromX says which side the blow comes from; the direction stays to the right in every
    // hit. With the boss at x 6 facing left, 0 is in front of it and 12 behind.
    static HitInfo Hit(int32_t kind, float fromX) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.origin = qzVec3(fromX, 1.0f, 0.0f);
        return hit;
    }
    // Takes in every live projectile, not just those of the attack under test, which is why
    // callers often clear them first.
    std::vector<Projectile*> Shots() const { return Live<Projectile>(); }

    int32_t m_savedState = 0;
};

TEST_F(BoltBossTest, HitsAreRefusedOrBlockedByStateKindAndSide) {
    B* boss = Fighting();
    boss->FaceLeft();
    const struct {
        const char* what;
        int32_t state;
        int32_t kind;
        float fromX;
        uint32_t response;
    } rows[] = {
        {"mid-teleport", B::kStateTeleport, 2, 0.0f, 0},
        {"sword in front while walking", B::kStateWalk, 5, 0.0f, B::kBlockResponse},
        {"own lightning", B::kStateGuard, 12, 0.0f, B::kOwnLightningResponse},
        {"kind 2 while walking", B::kStateWalk, 2, 12.0f, B::kBlockResponse},
        {"kind 10 in the parry", B::kStateParry, 10, 12.0f, B::kBlockResponse},
        {"the storm", B::kStateStorm, 2, 0.0f, B::kBlockResponse},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Written directly, without entry code, so the boss stays in place facing left and only
        // the state number differs between rows.
        boss->m_stateMachine.m_state = row.state;
        EXPECT_EQ(boss->GetHitResponse(Hit(row.kind, row.fromX)), row.response);
    }
    boss->m_stateMachine.m_state = B::kStateWalk;
    // The sword of the second row again, now from behind: the side decides for kind 5, while kind
    // 2 was blocked from behind in the same state.
    EXPECT_NE(boss->GetHitResponse(Hit(5, 12.0f)), B::kBlockResponse) << "from behind";
    boss->m_stateMachine.m_state = B::kStateGuard;
    EXPECT_NE(boss->GetHitResponse(Hit(2, 0.0f)), B::kBlockResponse);
    // This flag comes before the state: the blow that the guard just let through is now refused
    // with 0.
    boss->m_combat.m_bIgnoreHits = 1;
    EXPECT_EQ(boss->GetHitResponse(Hit(2, 0.0f)), 0u) << "dying";
}

TEST_F(BoltBossTest, ItsOwnBoltInTheStrikeFlashesItAndSendsTwoShortWavesWithoutDamage) {
    B* boss = Fighting();
    boss->RequestState(B::kStateStrike);
    Frames(1);
    // The strike may have sent something in its first frame. With those gone, the count of two
    // belongs to the hit alone.
    for (Projectile* shot : Shots()) shot->DetachAndDelete();
    const float health = boss->m_combat.m_health;
    HitInfo bolt = Hit(12, 0.0f);
    // Goes through the whole hit path, not just the response. No frame runs before the checks, so
    // the flash sequence and both waves must start while the hit is being handled.
    boss->m_combat.ReceiveHit(0, bolt);
    EXPECT_TRUE(boss->m_pAnim->IsSequence("lightningStrikeFlash"));
    EXPECT_EQ(Shots().size(), 2u);
    EXPECT_FLOAT_EQ(boss->m_combat.m_health, health);
}

TEST_F(BoltBossTest, AHeldFlashStaysOnItsBlackStepUntilRestartedWithoutHold) {
    B* boss = Fighting();
    boss->StartFlash(true);
    // Long enough to pass through the earlier steps and come to rest on step 3, where the hold
    // keeps it.
    Frames(30);
    EXPECT_EQ(boss->m_flashStep, 3);
    EXPECT_TRUE(boss->m_flashHold);
    boss->StartFlash(false);
    // Few enough that the restarted flash is still under way, which shows that letting go of the
    // hold runs the steps again and does not just switch the flash off.
    Frames(6);
    EXPECT_GT(boss->m_flashStep, 0);
    Frames(30);
    EXPECT_EQ(boss->m_flashStep, 0) << "the flash ran its steps once more and ended";
    EXPECT_LE(boss->m_flashTimer, 0.0f);
}

TEST_F(BoltBossTest, TheIntroductionTakesItsPathByFormSkipModeAndStage) {
    // The intro bit drops the spoken line, the boss's own stage adds the darkening, and mode 3 or
    // a record of 1 goes straight from the wait to taking off the robe.
    const struct {
        const char* what;
        uint32_t campaign;
        uint32_t dialogueFlags;
        float record;
        int32_t mode;
        bool boltStage;
        std::vector<int32_t> states;
    } rows[] = {
        {"first form, intro seen, in its stage", 0, B::kIntroSeenBit, 0.0f, 0, true,
         {B::kStateWait, B::kStateDarken, B::kStateIntroStrike, B::kStateSpeech, B::kStateRobeOff}},
        {"first form elsewhere", 0, B::kIntroSeenBit, 0.0f, 0, false,
         {B::kStateWait, B::kStateIntroStrike, B::kStateSpeech, B::kStateRobeOff}},
        {"a challenge", 0, 0, 0.0f, 3, true, {B::kStateWait, B::kStateRobeOff}},
        {"second form met before", 2, 0, 1.0f, 0, false, {B::kStateWait, B::kStateRobeOff}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row gets a new environment, as the mode is fixed when it is built. The arena has
        // to be loaded again after it.
        RebuildEnv(row.mode);
        Arena();
        // A new stage starts from the demo slot: the campaign and flags come after it.
        Campaign(row.campaign);
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = row.dialogueFlags;
        qzWorldManager::s_currentState = row.boltStage ? GAMESTATE_ENCOUNTER_BOLT : 0;
        // A local that the boss is given a pointer to, so the boss is deleted below before the
        // pass, and the point with it, ends.
        qzSpawnPoint point;
        point.m_objectValues[0] = row.record;
        B* boss = Build(&point);
        // Attached before any frame runs, so that the wait state is caught as the start of the
        // path.
        enemy_fixture::StateTrace& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRobeOff; }, 60 * 12));
        EXPECT_EQ(trace.From(B::kStateWait), row.states);
        EXPECT_FALSE(Talking()) << "no intro line";
        boss->DetachAndDelete();
        // The trace belonged to the boss just deleted; the next row must begin with one of its
        // own.
        m_traces.clear();
    }
}

TEST_F(BoltBossTest, TheFirstFormPaysTwoThousandForACleanFightAndTheSecondNothing) {
    // Each plain row spoils one condition of the clean one: a hit taken, a heal, or health at 0.4
    // of the maximum. The second form pays nothing even for a clean fight.
    const struct {
        const char* what;
        uint32_t campaign;
        float heroHealth;
        uint8_t hit;
        uint8_t healed;
        uint32_t gems;
    } rows[] = {
        {"clean", 0, 1.0f, 0, 0, B::kCleanRing},
        {"hurt once", 0, 1.0f, 1, 0, B::kPlainRing},
        {"healed", 0, 1.0f, 0, 1, B::kPlainRing},
        {"below half health", 0, 0.4f, 0, 0, B::kPlainRing},
        {"second form", 3, 1.0f, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Arena();
        Campaign(row.campaign);
        boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-6.0f, 0.05f, 0.0f));
        B* boss = Fighting();
        // Health and record are written after the fight has started and just before its end is
        // asked for, so nothing in the fight start can overwrite them.
        hero->m_combat.m_health = hero->m_combat.m_maxHealth * row.heroHealth;
        SessionManager::Get()->m_stageRecords[0].m_hitTaken = row.hit;
        SessionManager::Get()->m_stageRecords[0].m_healed = row.healed;
        boss->RequestState(B::kStateGone);
        Frames(2);
        EXPECT_EQ(GemMoney(), row.gems);
        // The session record outlasts the row, and a flag left at 1 would spoil the next clean
        // fight.
        SessionManager::Get()->m_stageRecords[0].m_hitTaken = 0;
        SessionManager::Get()->m_stageRecords[0].m_healed = 0;
    }
}

// The fight start resets the first hero's boss-fight trackers its own way (the group's first flag cleared, the
// lightning flag and the no-death flag set, the two hit flags cleared; bytes 2 and 4 as they were) and moves the
// boss bar's rate value from the intro's 0.4 to 1.0, leaving the bar's fill speed alone.
TEST_F(BoltBossTest, TheFightStartSetsItsTrackersAndTheBossBarsRate) {
    AddBossPlayer(qzVec3(-6.0f, 0.05f, 0.0f));
    // Fills the trackers with a marker first. The two entries that still read kUnwritten at the
    // end prove that the fight start did not touch them.
    SeedTrackers();
    B* boss = Build();
    // Starts from the last state of the introduction and not from the fight start, so that the bar
    // is seen at its intro rate before it changes.
    boss->RequestState(B::kStateRobeOff);
    ExpectBarRateFromIntroToFight([&] { return boss->GetState() == B::kStateWalk; });
    EXPECT_EQ(Trackers(), (std::vector<int>{0, 1, kUnwritten, 1, kUnwritten, 0, 0}));
}

// Beaten by a ground spark (the stage record's event byte), its defeat unlocks the spark's achievement; beaten any
// other way it does not.
TEST_F(BoltBossTest, ADefeatByAGroundSparkUnlocksItsAchievement) {
    // An earlier fight in another mode may have switched the queue off for the run.
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    // The queue is shared by the whole run, so its switch is kept and put back at the end.
    const uint8_t enabled = queue->m_enabled;
    queue->m_enabled = 1;
    for (uint8_t spark : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(spark));
        // Lives for one pass, so the unlocks of the first defeat are not counted for the second.
        qzUnlockWatch watch(64);
        Arena();
        Campaign(0);
        B* boss = Fighting();
        SessionManager::Get()->m_stageRecords[0].m_eventBytes[2] = spark;
        boss->RequestState(B::kStateDefeated);
        Frames(2);
        const std::vector<uint32_t>& unlocked = qzUnlockWatch::Unlocked();
        // The byte doubles as the expected count: 0 for no unlock, 1 for exactly one.
        EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), B::kGroundSparkAchievement), spark);
        SessionManager::Get()->m_stageRecords[0].m_eventBytes[2] = 0;
    }
    queue->m_enabled = enabled;
}

TEST_F(BoltBossTest, AHeroStraightAboveNeverDrawsTheThrustButOneInFrontDoes) {
    // The second hero stands 3 units to the left, in front of a boss facing left. The first has no
    // sideways distance at all, only 10 units of height, and must get the strike even though the
    // melee cooldown has run out.
    const struct {
        const char* what;
        qzVec3 hero;
        int32_t next;
    } rows[] = {
        {"straight above", kHome + qzVec3(0.0f, 10.0f, 0.0f), B::kStateStrike},
        {"close in front", kHome + qzVec3(-3.0f, 0.0f, 0.0f), B::kStateThrust},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Arena();
        AddBossPlayer(row.hero);
        B* boss = Fighting();
        boss->FaceLeft();
        // Undoes the hold set by Fighting: with both timers at zero the choice is due at once and
        // the thrust is allowed.
        boss->m_meleeCooldown = 0.0f;
        boss->m_decisionTimer = 0.0f;
        enemy_fixture::StateTrace& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateWalk; }, 60));
        // The last state traced is the one that ended the walk, so it is the choice itself.
        EXPECT_EQ(trace.states.back(), row.next);
        m_traces.clear();
    }
}

TEST_F(BoltBossTest, ThePlanWrapsAtFiveInTheSecondFormAndTheAlchemistsWindComesOnce) {
    Arena();
    Campaign(2);
    B* boss = Fighting();
    // The second form goes through entries 0 to 4, so from 4 the next index is 0 and not 5.
    boss->m_patternIndex = 4;
    boss->Choose();
    EXPECT_EQ(boss->m_patternIndex, 0) << "entries 5 and 6 are never used";

    Arena();
    Campaign(1);
    boss = Fighting();
    // Campaign 1 at 0.7 of full health with no wind blowing yet is the case in which the wind
    // takes the place of the planned move.
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.7f;
    boss->m_patternIndex = 2;
    boss->Choose();
    // Choose only asks for the state; this frame enters it.
    Frames(1);
    EXPECT_EQ(boss->GetState(), B::kStateWind);
    EXPECT_EQ(boss->m_patternIndex, 2) << "the alchemist's wind leaves the plan where it was";
    ASSERT_NE(boss->m_pLeaves, nullptr);
    EXPECT_FALSE(boss->m_pLeaves->GetEffect()->m_running) << "no leaves before the wind";
    ASSERT_TRUE(RunUntil([&] { return boss->IsWindOn(); }, 60 * 5));
    // Kept to compare with the later wind, which must blow exactly the other way.
    const float first = boss->m_wind.m_direction.x;
    EXPECT_TRUE(boss->m_pLeaves->GetEffect()->m_running) << "the wind blows leaves";
    // The leaves start 0.1 outside the view on the side the wind comes from: for a wind to the
    // right, that is the left edge less 0.1.
    const qzBox view = m_env->m_camera->GetViewRect();
    EXPECT_FLOAT_EQ(boss->m_pLeaves->m_position.x, first > 0.0f ? view.GetMin().x - 0.1f : view.GetMax().x + 0.1f)
        << "they come in from the edge the wind blows from";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateWalk; }, 60 * 5));
    // Same index and same health as before, but now the wind is already on, so the planned strike
    // comes instead.
    boss->Choose();
    Frames(1);
    EXPECT_EQ(boss->GetState(), B::kStateStrike) << "the wind is on: the plan goes on";
    boss->RequestState(B::kStateWind);
    Frames(1);
    // Waits for the second wind state to end, since the direction is turned somewhere during it.
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateWind; }, 60 * 5));
    EXPECT_EQ(boss->m_wind.m_direction.x, -first) << "a later wind only turns it";
    ASSERT_TRUE(boss->m_pLeaves->GetEffect()->m_running);
    // Asked for while the leaves are running, so their stopping is due to the defeat.
    boss->RequestState(B::kStateDying);
    Frames(1);
    EXPECT_FALSE(boss->m_pLeaves->GetEffect()->m_running) << "his defeat ends the leaves with the wind";
    EXPECT_FALSE(boss->m_wind.m_registered);
}

TEST_F(BoltBossTest, ATeleportSeriesShowsFourSpotsAndFiresABallFromEach) {
    B* boss = Fighting();
    for (Projectile* shot : Shots()) shot->DetachAndDelete();
    // Three left plus the one requested below make four jumps, each with its own ball.
    boss->m_teleportsLeft = 3;
    enemy_fixture::StateTrace& trace = Trace(boss);
    boss->RequestState(B::kStateTeleport);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFall; }, 60 * 5));
    // Every entry into the state is traced, including one straight from itself, so four spots give
    // four entries.
    EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), int32_t(B::kStateTeleport)), 4);
    EXPECT_EQ(Shots().size(), 4u);
    // Out of the last jump its weight comes back: it falls to the floor and walks on.
    EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateWalk; }, 60 * 3)) << "state " << boss->GetState();
}

TEST_F(BoltBossTest, FirstFormBoltsStopAtTheGroundAndSecondFormBoltsPassThrough) {
    for (uint32_t campaign : {0u, 2u}) {
        SCOPED_TRACE(campaign);
        Arena();
        Campaign(campaign);
        B* boss = Fighting();
        // After this the only live shot is the bolt dropped below, so front() is sure to be that
        // one.
        for (Projectile* shot : Shots()) shot->DetachAndDelete();
        boss->DropLightningBolt();
        ASSERT_EQ(Shots().size(), 1u);
        uint32_t category = 0, mask = 0;
        ASSERT_NE(Shots().front()->m_pPhysics, nullptr);
        Shots().front()->m_pPhysics->GetFilter(category, mask);
        // The mask names what the bolt may collide with: 1 in the first form lets it meet the
        // ground, 0 in the second lets it meet nothing.
        EXPECT_EQ(mask, campaign == 0 ? 1u : 0u);
    }
}

// The sword combo's sequences in the order it shows them, until it walks again.
std::vector<std::string> ComboSequences(B* boss, const std::function<bool()>& step) {
    static const char* const kNames[] = {"combo1", "combo2", "combo2Air", "combo2AirLand", "combo3"};
    std::vector<std::string> shown;
    // Ends when the boss walks again, or after 300 frames if it never does. The caller must
    // already have it in the combo, as a boss still walking gives an empty list.
    for (int32_t frame = 0; frame < 60 * 5 && boss->GetState() != B::kStateWalk; ++frame) {
        for (const char* name : kNames) {
            // Looks before stepping, so the sequence of the first frame is not missed. A name is
            // added only when it differs from the last one, so a cut shown for many frames appears
            // once.
            if (boss->m_pAnim->IsSequence(name) && (shown.empty() || shown.back() != name)) shown.push_back(name);
        }
        if (!step()) break;
    }
    return shown;
}

TEST_F(BoltBossTest, TheSecondFormsJumpHoldsItsRiseShorterTheHigherItStandsOverTheArenaFloor) {
    const struct {
        float height;
        float hold;
    } rows[] = {{2.0f, 0.1f}, {4.8f, 0.1f}, {7.0f, 1.0f / 6.0f}, {9.6f, 1.0f / 30.0f}, {14.0f, 1.0f / 30.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.height);
        Arena();
        Campaign(2);
        B* boss = Standing();
        // The floor of the camera's override box is moved under the standing boss: the boss itself stays put,
        // as the arena's floor would catch it before any jump.
        qzBox bounds;
        // The box reaches 20 down from its centre, so its floor ends up row.height below the boss.
        // For a height of 7 the centre is 13 above the boss and the floor 20 under that, 7 below
        // it.
        bounds.Set(qzVec3(0.0f, boss->GetPosition().y - row.height + 20.0f, 0.0f), 40.0f, 20.0f, 0.0f);
        m_env->m_camera->SetOverrideBounds(bounds);
        boss->RequestState(B::kStateJump);
        // The hold time is worked out as the jump is entered, so one frame is enough to read it.
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStateJump);
        EXPECT_FLOAT_EQ(boss->m_jumpHoldTime, row.hold);
    }
}

TEST_F(BoltBossTest, TheSecondFormsComboLeapsBackBetweenItsFirstAndLastCuts) {
    const struct {
        uint32_t campaign;
        // Counts cuts, not sequences: in the second form the second cut is made of combo2Air and
        // combo2AirLand, so a length of 2 shows three names.
        uint8_t length;
        std::vector<std::string> shown;
    } rows[] = {
        {0, 3, {"combo1", "combo2", "combo3"}},
        {2, 3, {"combo1", "combo2Air", "combo2AirLand", "combo3"}},
        {2, 2, {"combo1", "combo2Air", "combo2AirLand"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "campaign " << row.campaign << ", length " << int(row.length));
        Arena();
        Campaign(row.campaign);
        B* boss = Standing();
        boss->FaceLeft();
        boss->m_comboLength = row.length;
        const qzVec3 start = boss->GetPosition();
        // Both start from where it stands, so they grow only if the leap really carries it. Facing
        // left, backwards is towards larger x.
        float top = start.y, furthestBack = start.x;
        boss->RequestState(B::kStateCombo);
        // Enters the combo first; otherwise ComboSequences would find it still walking and return
        // at once.
        Frames(1);
        const std::vector<std::string> shown = ComboSequences(boss, [&] {
            Frames(1);
            if (boss->m_pAnim->IsSequence("combo2Air")) {
                top = std::max(top, boss->GetPosition().y);
                furthestBack = std::max(furthestBack, boss->GetPosition().x);
            }
            return true;
        });
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(boss->GetState(), B::kStateWalk);
        // The first form has no air sequence, so its two values never leave the start.
        if (row.campaign == 2) {
            EXPECT_GT(top - start.y, 2.0f) << "the leap";
            EXPECT_GT(furthestBack - start.x, 0.5f) << "facing left, it is carried right while in the air";
        }
    }
}

TEST_F(BoltBossTest, AComboFrameMarkedTwiceSendsTwoWavesOnce) {
    fixture::AnbRecipe bank = fixture::BoltBossRecipe();
    for (auto& sequence : bank.sequences) {
        if (sequence.name != "combo1") continue;
        // Both marks sit on the second frame of combo1, 1.6 to either side of the boss, so one
        // frame has to send two waves.
        sequence.frames[1].properties.push_back(fixture::AnbPoint("trigger", 1.6f, 1.0f));
        sequence.frames[1].properties.push_back(fixture::AnbPoint("trigger2", -1.6f, 1.0f));
    }
    // Has to be written before the boss is built, so that it loads the marked bank; the assertion
    // on trigger2 below confirms that it did.
    WriteBank(B::kBank, bank);
    B* boss = Standing();
    for (Projectile* shot : Shots()) shot->DetachAndDelete();
    Frames(1);
    // One cut only, so that waves from later cuts cannot add to the count.
    boss->m_comboLength = 1;
    boss->RequestState(B::kStateCombo);
    Frames(1);
    ASSERT_TRUE(boss->m_pAnim->IsSequence("combo1"));
    ASSERT_NE(boss->m_pAnim->FindPropertyByName("trigger2", 1), nullptr) << "the marked bank is loaded";
    // Each wave as first seen: they are short-lived.
    std::vector<Projectile*> waves;
    std::vector<float> sides;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (Projectile* shot : Shots()) {
                // Waves are told apart by pointer. The list is used only for comparing, as a wave
                // may be gone by the time the loop ends.
                if (std::find(waves.begin(), waves.end(), shot) != waves.end()) continue;
                waves.push_back(shot);
                // Taken when the wave is first seen, as its offset from the boss. Offsets of
                // opposite sign, such as 1.6 and -1.6, give a negative product, which is what the
                // last check relies on.
                sides.push_back(shot->GetPosition().x - boss->GetPosition().x);
            }
            return boss->GetState() == B::kStateWalk;
        },
        60 * 2));
    ASSERT_EQ(waves.size(), 2u) << "one wave for each mark, once for the frame";
    EXPECT_LT(sides[0] * sides[1], 0.0f) << "one on each side";
}

TEST_F(BoltBossTest, TheFlashCoversTheViewInItsStepsColour) {
    B* boss = Standing();
    EXPECT_EQ(boss->m_pShapeDraw->GetLastTriangleVertCount(), 0u) << "no flash, no box";
    boss->StartFlash(true);
    Frames(30);
    ASSERT_EQ(boss->m_flashStep, 3);
    // Six vertices are two triangles, which make up one rectangle.
    ASSERT_EQ(boss->m_pShapeDraw->GetLastTriangleVertCount(), 6u);
    const qzBox view = m_env->m_camera->GetViewRect();
    // Start beyond any possible corner, so the first vertex replaces all four.
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (uint32_t v = 0; v < 6; ++v) {
        const auto& vertex = boss->m_pShapeDraw->GetTriangleVerts()[v];
        EXPECT_EQ(vertex.colour, 0xFF000000u) << "the held black step";
        left = std::min(left, vertex.x);
        right = std::max(right, vertex.x);
        bottom = std::min(bottom, vertex.y);
        top = std::max(top, vertex.y);
    }
    // One unit more on each side adds 2 to the full width, so no uncovered strip shows at the
    // edges of the view.
    EXPECT_NEAR(right - left, 2.0f * view.m_halfExtents.x + 2.0f, 0.01f) << "a unit past each side";
    EXPECT_NEAR(top - bottom, 2.0f * view.m_halfExtents.y + 2.0f, 0.01f);
    boss->StartFlash(false);
    Frames(30);
    EXPECT_EQ(boss->m_pShapeDraw->GetLastTriangleVertCount(), 0u) << "the flash ended";
}

TEST_F(BoltBossTest, TheSecondFormSeesAThinPostAStepAheadBeforeItsBodyTouchesIt) {
    // Its look ahead runs from past the post back to itself, so it meets a post thinner than its step.
    const float postLeft = 14.0f;
    for (uint32_t campaign : {0u, 2u}) {
        SCOPED_TRACE(campaign);
        // The post is 0.4 wide and stands between the boss's home and the right wall, so the boss
        // meets it first when walking right.
        Arena(0, {enemy_fixture::Solid(postLeft, 0.0f, postLeft + 0.4f, 8.0f)});
        Campaign(campaign);
        B* boss = Standing();
        boss->FaceRight();
        boss->m_walkDirection = 1.0f;
        // Either answer to the post counts, turning back or leaving the walk. The 10 s hold from
        // Fighting still covers this: 30 + 180 + 240 = 450 frames at most, under the 600 that 10 s
        // take at 60 a second.
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateWalk || boss->m_walkDirection < 0.0f; }, 60 * 4));
        // Measured from the right edge of the body, not its centre, so it is the free space left
        // in front of the post.
        const float gap = postLeft - (boss->GetPosition().x + boss->m_pBody->GetHalfExtents().x);
        if (campaign == 2) {
            EXPECT_GT(gap, 0.2f) << "it turned or jumped short of the post";
        } else {
            EXPECT_LT(gap, 0.1f) << "the first form walks up to it";
        }
    }
}

}  // namespace bolt_boss_test
