/*
 * Runs the mole boss through a room of one view's size and checks his intro, his four attacks, his
 * reactions to hits and his defeat. Campaign picks the rule set and Arena then loads the room, so
 * tests with several rows call both, in that order, before building a boss. Fighting gives a boss
 * past his intro, with the values the fight start would have set. From there a test requests a
 * state, or writes the state machine and counters directly, and reads back the states, spawned
 * objects and times. The freeze, the boss instance and the round table are shared statics that
 * outlive a single boss, so some tests check or reset them at their end.
 */
#include "bosses/MoleOstrelBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/BossRoundTable.h"
#include "towns/NPCTalkComponent.h"
#include "bosses/LavaShot.h"
#include "bosses/MoleDigPile.h"
#include "bosses/MoleFlamingRock.h"
#include "combat/CombatShape.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzMoleOstrelBanks.h"
#include "fixture/qzPaletteWriter.h"
#include "objects/DirtBlock.h"
#include "objects/EndlessSpawner.h"
#include "objects/SlimeFloor.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace mole_ostrel_boss_test {

using B = MoleOstrelBoss;
// The side walls reach 1.6 into the room, so the inner span runs from -18.4 to 18.4. Block drops
// and wall passes are measured against these limits.
constexpr float kLeft = -20.0f, kRight = 20.0f, kTop = 24.0f;
constexpr float kStand = 1.25f;  // the body's centre standing on the floor

class MoleOstrelBossTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::MoleOstrelBanks()) WriteBank(bank.first, bank.second);
        // Each block kind needs a bank for both of its variants, 32 for the first and 16 for the
        // second. They are written before the arena loads, so they exist when a test drops its
        // first block.
        for (int32_t kind : {0, 4, int32_t(B::kGooBlockKind)}) {
            WriteBank(DirtBlock::BankOf(kind, 0), fixture::DemoBlockBank(32, 150, 100, 60));
            WriteBank(DirtBlock::BankOf(kind, 1), fixture::DemoBlockBank(16, 150, 100, 60));
        }
        Arena();
    }
    // One room 40 x 24 (the view's size) on a floor at y 0, with walls beyond its sides.
    void Arena() {
        LoadKitArena({},
                     {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f), enemy_fixture::Solid(-44.0f, -4.0f, kLeft + 1.6f, 40.0f),
                      enemy_fixture::Solid(kRight - 1.6f, -4.0f, 44.0f, 40.0f)},
                     {enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop)}, qzVec3(0.0f, 12.0f, 0.0f));
    }
    // Runs no frame, so the boss has not yet entered the off-screen state he asks for, and a trace
    // attached now sees the intro from its start.
    B* Build(qzSpawnPoint* point = nullptr, const qzVec3& at = qzVec3(4.0f, kStand, 0.0f)) {
        auto* boss = new B(m_env.get(), point, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // A boss standing in its fight, past the intro.
    B* Fighting(const qzVec3& at = qzVec3(4.0f, kStand, 0.0f)) {
        B* boss = Build(nullptr, at);
        // The room's centre and the attack order are normally filled in by the fight start, which
        // is bypassed here. They get the same values it would give: (0, 12) and 0, 1, 2, 3.
        boss->m_roomCentre = qzVec3(0.0f, 12.0f, 0.0f);
        for (int32_t i = 0; i < 4; ++i) boss->m_attackOrder[i] = i;
        boss->RequestState(B::kStateIdle);
        Frames(1);
        return boss;
    }
    // The first state other than `from` the boss enters within the frames.
    int32_t NextAfter(B* boss, int32_t from, int frames = 120) {
        // When the boss stays put for all the frames, `from` is returned, so a wrong expectation
        // fails instead of hanging.
        for (int i = 0; i < frames && boss->GetState() == from; ++i) Frames(1);
        return boss->GetState();
    }
    // Takes direct children of the owner, dead ones included. Dropped blocks are children of the
    // boss, not of the root, which is why the owner is a parameter.
    template <typename T>
    std::vector<T*> Children(const qzEntity* owner) const {
        std::vector<T*> out;
        owner->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* t = dynamic_cast<T*>(child)) out.push_back(t);
        });
        return out;
    }
    static HitInfo Hit(float damage, int32_t kind = 2, qzEntity* source = nullptr) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.desc.source = source;
        return hit;
    }
};

// ---- The class ----

TEST_F(MoleOstrelBossTest, HealthFollowsTheMultiplayerFlagAndAStartedRecordSkipsTheIntroLine) {
    // The record value has to reach 1 to skip the line, so 0.5 does not. Mode 3 skips it with a
    // value of 0. The multiplayer flag doubles the health from 20 to 40.
    const struct {
        uint8_t twoPlayer;
        float valueA;
        int32_t mode;
        float health;
        bool skip;
    } rows[] = {{0, 0.0f, 0, 20.0f, false}, {1, 0.0f, 0, 40.0f, false}, {0, 1.0f, 0, 20.0f, true}, {0, 0.5f, 0, 20.0f, false},
                {0, 0.0f, 3, 20.0f, true}};
    for (const auto& row : rows) {
        RebuildEnv(row.mode);
        m_env->m_bTwoPlayer = row.twoPlayer;
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = row.valueA;
        B* boss = Build(point);
        EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, row.health);
        EXPECT_EQ(boss->m_skipIntro, row.skip) << row.valueA << " mode " << row.mode;
        EXPECT_EQ(B::s_pInstance, boss);
        EXPECT_EQ(boss->RequestedState(), B::kStateOffScreen);
        // Its tweens carry it through walls, blocks and the floor: a crush check would kill it there at any health.
        EXPECT_EQ(boss->m_pCrushState, nullptr);
    }
    // Destroying the environment destroys the boss with it, and that has to clear the static
    // pointer, or it would dangle into the next stage.
    m_env.reset();
    EXPECT_EQ(B::s_pInstance, nullptr);
}

// The stages' backdrops are greens and blues: the body's palette entry must be a warm colour to be seen on them.
TEST_F(MoleOstrelBossTest, ItsBodyImageDrawsThroughAWarmEntryOfItsPalette) {
    for (const fixture::AnbRecipe& bank : {fixture::MoleOstrelRecipe(), fixture::MoleOstrelEatingRecipe()}) {
        ASSERT_FALSE(bank.images.empty());
        const fixture::AnbImage& body = bank.images.front();
        ASSERT_GE(body.pixels.size(), 4u);
        const std::vector<uint32_t> palette = fixture::PaletteColours(B::kPalette);
        // A pixel byte covers the whole range of 256 whatever the palette's length, so it is
        // scaled down to an entry: with 16 entries a byte of 128 gives entry 8.
        const size_t entry = size_t(body.pixels[0]) * palette.size() / 256;
        ASSERT_GT(entry, 0u) << "entry 0 is transparent";
        const uint32_t c = palette.at(entry);
        // Red is the lowest byte of the colour. Warm means here that red leads the stronger of
        // green and blue by more than 60.
        const uint32_t r = c & 0xff, g = c >> 8 & 0xff, b = c >> 16 & 0xff;
        EXPECT_GT(r, std::max(g, b) + 60u) << "palette entry " << entry;
    }
}

TEST_F(MoleOstrelBossTest, TheLavaShotLetsOnlyAStruckRockHurtAndAnOffBoxPassShrugsOffALethalHit) {
    B* boss = Fighting();
    auto* rock = new MoleFlamingRock(m_env.get(), qzVec3(), qzVec3(), true);
    qzEntity::AddChild(m_env->GetRootEntity(), rock);
    // The state is written directly, so GetHitResponse can be asked about it without running the
    // attack that belongs to it.
    boss->m_stateMachine.m_state = B::kStateLava;
    EXPECT_EQ(boss->GetHitResponse(Hit(1.0f)), 2u) << "a sword hit is blocked";
    EXPECT_NE(boss->GetHitResponse(Hit(1.0f, 2, rock)), 2u);
    // A hit from the rock must be neither blocked, which is 2, nor ignored, which is 0.
    EXPECT_NE(boss->GetHitResponse(Hit(1.0f, 2, rock)), 0u);

    // A hit is ignored only when three things hold together: a slide or pass state, a position
    // outside the room, and damage that would kill. The last three rows each break one of them:
    // damage 1, x 12 inside the room, and the idle state.
    const struct {
        int32_t state;
        float x, damage;
        bool ignored;
    } rows[] = {
        {B::kStateSlide, 30.0f, 50.0f, true},    {B::kStatePass, -30.0f, 50.0f, true},
        {B::kStatePassEnd, 30.0f, 50.0f, true},  {B::kStatePass, 30.0f, 1.0f, false},
        {B::kStatePass, 12.0f, 50.0f, false},    {B::kStateIdle, 30.0f, 50.0f, false},
    };
    for (const auto& row : rows) {
        boss->SetPosition(qzVec3(row.x, 2.0f, 0.0f));
        boss->m_stateMachine.m_state = row.state;
        EXPECT_EQ(boss->GetHitResponse(Hit(row.damage)) == 0u, row.ignored) << row.state << " at " << row.x;
    }
    boss->m_defeated = true;
    EXPECT_EQ(boss->GetHitResponse(Hit(1.0f)), 0u);
}

TEST_F(MoleOstrelBossTest, DropBlocksStandOnlyStrictlyInsideTheRoomsInnerSpan) {
    B* boss = Fighting();
    // The limits themselves are excluded: -18.4 gives no block and -18.3 does. Outside the span
    // SpawnDropBlock returns null, so callers have to expect that.
    const struct {
        float x;
        bool built;
    } rows[] = {{kLeft + 1.6f, false}, {kLeft + 1.7f, true}, {kRight - 1.6f, false}, {0.0f, true}, {kRight + 3.0f, false}};
    for (const auto& row : rows) {
        qzEntity* block = boss->SpawnDropBlock(qzVec3(row.x, 30.0f, 0.0f), true);
        EXPECT_EQ(block != nullptr, row.built) << row.x;
        if (block) {
            // The block hangs under the boss, which is how the defeat finds the blocks it has to
            // break.
            EXPECT_EQ(block->GetParent(), boss);
            EXPECT_FLOAT_EQ(static_cast<DirtBlock*>(block)->m_floorY, boss->m_homePosition.y + 6.2f);
        }
    }
}

TEST_F(MoleOstrelBossTest, ARoundTableInTheStageGivesTheGuestLook) {
    EXPECT_FALSE(Build()->IsRoundTableLook());
    AddRoundTable();
    B* guest = Build();
    EXPECT_TRUE(guest->IsRoundTableLook());
    EXPECT_NE(guest->m_pEatingAnim, nullptr);
    // Each request gets a frame of its own, so it is taken before the next one replaces it.
    for (int32_t requested : {5, 6, 8}) {
        guest->RequestState(requested);
        Frames(1);
    }
    EXPECT_EQ(guest->GetState(), B::kStateFlung) << "8 flings the guest";
    EXPECT_EQ(guest->m_pTalk, nullptr);
    ASSERT_TRUE(RunUntil([&] { return guest->GetState() == B::kStateStandingGuest; }, 600));
    ASSERT_NE(guest->m_pTalk, nullptr) << "the standing guest can be talked to";
    EXPECT_EQ(guest->m_pTalk->GetOwner(), guest);
    EXPECT_STREQ(guest->m_pTalk->GetOverrideKey(), "RoundTableNPC_MQ");
    EXPECT_FLOAT_EQ(guest->m_pTalk->m_interactHalfWidth, 2.5f);
    // A boss's death flash lets go of the shared freeze; the table still stands.
    s_enemyFreeze = 0;
    EXPECT_TRUE(Build()->IsRoundTableLook());
    // Loading the arena again removes the table. Its static pointer must go with it, or a boss in
    // the next stage would still take the guest look.
    Arena();
    EXPECT_EQ(BossRoundTable::s_instance, nullptr);
    EXPECT_FALSE(Build()->IsRoundTableLook());
}

TEST_F(MoleOstrelBossTest, ABeatenRoundTableGuestStaysOnTheFloorAndItsFlingComesDownThere) {
    AddRoundTable();
    B* guest = Fighting();
    ASSERT_TRUE(guest->IsRoundTableLook());
    guest->m_celebrate = false;
    // The beaten guest is expected to come to rest with his centre at 1.05, which is 0.2 lower
    // than his standing height in the fight.
    ExpectBeatenGuestKeepsToTheFloor(guest, B::kStateDefeat, B::kStateTableEnd, B::kStateFlingRequest,
                                     B::kStateStandingGuest, kStand - 0.2f);
    // The freeze is shared by all enemies and outlives this stage, so it is released before the
    // next test.
    s_enemyFreeze = 0;
}

// A room change at once deletes the drip spawners (culled with the room) while the boss lives on: it forgets
// them and its volleys and splashes go on without them.
TEST_F(MoleOstrelBossTest, DripSpawnersCulledAtOnceAreForgottenByTheBoss) {
    Campaign(2);
    Arena();
    B* boss = Fighting();
    // A fresh timer, as in the splash test, where 6.0 lets a splash through and 5.0 does not. The
    // splash below therefore gets as far as looking at the drips.
    boss->m_dripTimer = 6.0f;
    ASSERT_NE(boss->DripSpawner(0), nullptr);
    // Culling is on for this one call only, so nothing but the forced cull can remove the
    // spawners.
    m_env->m_culling = 1;
    m_env->m_totalTime = 1.0f;  // past the stage's first moments, which cull nothing
    m_env->CullEntities(true);
    m_env->m_culling = 0;
    for (int32_t i = 0; i < B::kDrips; ++i) EXPECT_EQ(boss->DripSpawner(i), nullptr) << "drip " << i;
    // Each of these steps works with the drips: the volley, the splash and the timer running out.
    // With every spawner gone they have to pass over the empty entries instead of using them.
    boss->ThrowVolley();
    B::OnDripSplash(3.0f);
    boss->m_dripTimer = 0.0f;
    Frames(1);
    EXPECT_FALSE(boss->IsDead());
}

TEST_F(MoleOstrelBossTest, ASplashUnderADripRaisesItsSlimeFloorOnlyInTheArenaWhileTheDripsAreFresh) {
    // Each row that raises nothing misses one condition: a timer down at 5.0, a splash 0.2 away
    // from the drip, or a campaign without slime floors. Offsets of 0.05 to either side still
    // count as under the drip.
    const struct {
        uint32_t campaign;
        int32_t set;
        float dripTimer, dx;
        // The floors of the second set follow four places after the first, so drip 1 raises floor
        // 1 in set 0 and floor 5 in set 1.
        int raised;  // the floor raised, -1 none
    } rows[] = {{2, 0, 6.0f, 0.05f, 1}, {2, 1, 6.0f, -0.05f, 5}, {2, 0, 5.0f, 0.0f, -1}, {2, 0, 6.0f, 0.2f, -1},
                {0, 0, 6.0f, 0.0f, -1}};
    for (const auto& row : rows) {
        Campaign(row.campaign);
        Arena();
        B* boss = Fighting();
        boss->m_slimeSet = row.set;
        boss->m_dripTimer = row.dripTimer;
        boss->DripSpawner(1)->SetPosition(qzVec3(3.0f, 20.0f, 0.0f));
        B::OnDripSplash(3.0f + row.dx);
        Frames(1);
        for (int32_t i = 0; i < B::kSlimeFloors; ++i) {
            SlimeFloor* floor = boss->m_slimeFloors[i];
            if (!floor) continue;
            const bool raised = floor->GetState() == SlimeFloor::kState_Appearing;
            EXPECT_EQ(raised, i == row.raised) << "floor " << i << ", set " << row.set << ", dx " << row.dx;
            if (raised) {
                // The floor rises where the drop landed, not under the drip itself: for the first
                // row at 3.05 and not at 3.
                EXPECT_FLOAT_EQ(floor->GetPosition().x, 3.0f + row.dx);
            }
        }
        if (row.campaign == 0) {
            EXPECT_EQ(boss->m_slimeFloors[0], nullptr);
        }
    }
}

// ---- Fight flow ----

TEST_F(MoleOstrelBossTest, TheIntroRunsThroughTheLineToTheFightAndTheCrownedHeroGoesThroughTheFreeze) {
    // Campaign 3 adds a dialogue between the line and the jump. A record value of 1 leaves out
    // both the spoken line and that dialogue.
    const struct {
        uint32_t campaign;
        float valueA;
        std::vector<int32_t> order;
    } rows[] = {
        {0, 0.0f, {B::kStateIntroLine, B::kStateIntroJump, B::kStateIntroLanding, B::kStateIntroRoar, B::kStateFightStart, B::kStateIdle}},
        {3, 0.0f, {B::kStateIntroLine, B::kStateDialogue, B::kStateIntroJump}},
        {3, 1.0f, {B::kStateIntroLine, B::kStateIntroJump}},
    };
    for (const auto& row : rows) {
        Campaign(row.campaign);
        Arena();
        LoadDialogue({"DEF_MQ_BossIntro_01"});
        AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = row.valueA;
        B* boss = Build(point);
        enemy_fixture::StateTrace& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIntroLine; }, 10));
        // Half a second, so the line's 1.0 s wait is still running and nobody may be talking yet.
        Frames(30);
        EXPECT_FALSE(Talking()) << "the line waits 1.0 s";
        if (row.valueA < 1.0f) {
            ASSERT_TRUE(RunUntil([&] { return Talking(); }, 60));
            Frames(30);
            EXPECT_EQ(boss->GetState(), B::kStateIntroLine) << "the line holds the boss";
            DialogueManager::Get().SkipToEnd();
        } else {
            ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateIntroLine; }, 70));
            EXPECT_FALSE(Talking());
            // Entry 0 of the trace is the off-screen state and entry 1 the intro line, so this
            // measures how long the line state lasted.
            EXPECT_NEAR(trace.times.back() - trace.times[1], 1.0f, 0.05f) << "a retry leaves 17 after 1.0 s";
        }
        // The result is not checked here. If states are missing, the comparison below fails and
        // shows the ones that were reached.
        RunUntil([&] { return trace.From(B::kStateIntroLine).size() >= row.order.size(); }, 600);
        std::vector<int32_t> seen = trace.From(B::kStateIntroLine);
        // The boss goes on after the last state of interest, so what he did beyond the expected
        // length is cut off.
        seen.resize(std::min(seen.size(), row.order.size()));
        EXPECT_EQ(seen, row.order) << "campaign " << row.campaign << ", value A " << row.valueA;
        DialogueManager::Get().Close();
        // The flag is cleared along with the dialogue, so the next row starts with nothing open
        // from this one.
        m_dialogueLoaded = false;
    }
}

TEST_F(MoleOstrelBossTest, TheFightStartClosesTheRoomAndMarksTheRecord) {
    AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
    qzSpawnPoint* point = MakeKeyedPoint({});
    B* boss = Build(point);
    boss->RequestState(B::kStateFightStart);
    Frames(2);
    // This is the value a later boss reads from the same record to skip his intro, so a retry
    // starts sooner.
    EXPECT_FLOAT_EQ(point->m_objectValues[0], 1.0f);
    EXPECT_EQ(boss->GetState(), B::kStateIdle);
    EXPECT_EQ(std::vector<int32_t>(boss->m_attackOrder, boss->m_attackOrder + 4), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_FLOAT_EQ(boss->m_roomCentre.x, 0.0f);
    EXPECT_FLOAT_EQ(boss->m_roomCentre.y, 12.0f);
    EXPECT_TRUE(m_camera->IsOverrideActive());
    EXPECT_NE(SessionManager::Get()->m_pendingBossReward, 0u);
}

TEST_F(MoleOstrelBossTest, TheAttackOrderNeverChangesAndLowHealthSwapsTheFirstSlotForTheRain) {
    // Attacks 0 to 3 start with the pass, the drop jump, the dive and the lava intro. At 9 of 20
    // health the rain takes over the first slot. In campaign 2 it does so only while the rain has
    // not been done; in campaign 0 it does so even after that.
    const struct {
        uint32_t campaign;
        float health;
        bool rainDone;
        std::vector<int32_t> firsts;
        int32_t firstDrop;
    } rows[] = {
        {0, 20.0f, false, {B::kStatePass, B::kStateDropJump, B::kStateDiveRise, B::kStateLavaIntro}, 0},
        {0, 9.0f, true, {B::kStateDropJump, B::kStateDropJump, B::kStateDiveRise, B::kStateLavaIntro}, B::kDropRain},
        {2, 9.0f, false, {B::kStateDropJump, B::kStateDropJump, B::kStateDiveRise, B::kStateLavaIntro}, B::kDropRain},
        {2, 9.0f, true, {B::kStatePass, B::kStateDropJump, B::kStateDiveRise, B::kStateLavaIntro}, 0},
    };
    for (const auto& row : rows) {
        Campaign(row.campaign);
        Arena();
        AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
        B* boss = Fighting();
        boss->m_combat.m_health = row.health;
        boss->m_rainDone = row.rainDone;
        std::vector<int32_t> firsts;
        // Eight choices are two full rounds of the four slots, so a changed order in the second
        // round would show up against `twice`.
        for (int32_t i = 0; i < 8; ++i) {
            // Asking for the idle state cuts the attack short right after it has started. Only the
            // choice matters here, not how the attack plays out.
            boss->RequestState(B::kStateIdle);
            Frames(1);
            firsts.push_back(NextAfter(boss, B::kStateIdle));
            if (i == 0) {
                EXPECT_EQ(boss->m_dropKind, row.firstDrop) << row.campaign;
            }
            // Both values are put back after each choice, because a started attack may change them
            // and every round has to be decided under the row's conditions.
            boss->m_rainDone = row.rainDone;
            boss->m_dropKind = 0;
        }
        std::vector<int32_t> twice = row.firsts;
        twice.insert(twice.end(), row.firsts.begin(), row.firsts.end());
        EXPECT_EQ(firsts, twice) << "campaign " << row.campaign << ", health " << row.health;
    }
}

TEST_F(MoleOstrelBossTest, AQuickRevealLengthensTheNextWaitOnlyOutsideTheArena) {
    const struct {
        uint32_t campaign;
        bool quick;
        float wait;
    } rows[] = {{0, false, 0.2f}, {0, true, 0.6f}, {2, true, 0.2f}};
    for (const auto& row : rows) {
        Campaign(row.campaign);
        Arena();
        AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
        B* boss = Fighting();
        boss->m_quickReveal = row.quick;
        // Fighting leaves him already idle, so he is sent through another state first. The wait is
        // then chosen afresh, with the quick reveal flag set.
        boss->RequestState(B::kStateDropJump);
        Frames(1);
        boss->RequestState(B::kStateIdle);
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStateIdle);
        float waited = 0.0f;
        for (int i = 0; i < 120 && boss->GetState() == B::kStateIdle; ++i) {
            // Read before each frame, so it ends as the last time seen inside the idle state. That
            // can be a frame short of the full wait, which the tolerance of 0.02 covers.
            waited = boss->m_stateMachine.GetStateTime();
            Frames(1);
        }
        EXPECT_NEAR(waited, row.wait, 0.02f) << row.campaign << " " << row.quick;
        // The flag has to be used up by the one wait it lengthens, or every later wait would be
        // 0.6 as well.
        EXPECT_FALSE(boss->m_quickReveal);
    }
}

TEST_F(MoleOstrelBossTest, TheDefeatBreaksTheDroppedBlocksCallsTheMolesAndEndsTheStage) {
    Campaign(2);
    Arena();
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
    B* boss = Fighting();
    // Two blocks and a lying slime floor are set out before the defeat, so there is something for
    // it to break and to hide.
    for (float x : {-4.0f, 0.0f}) ASSERT_NE(boss->SpawnDropBlock(qzVec3(x, 20.0f, 0.0f), false), nullptr);
    boss->m_slimeFloors[0]->RequestState(SlimeFloor::kState_Lying);
    Frames(2);
    enemy_fixture::StateTrace& trace = Trace(boss);
    HitInfo lethal = Hit(100.0f);
    // The hit goes through the combat component and not through a state request, so the whole path
    // from a lethal hit to the defeat is exercised.
    boss->m_combat.ReceiveHit(0, lethal);
    Frames(2);
    ASSERT_EQ(boss->GetState(), B::kStateDefeat);
    EXPECT_TRUE(boss->m_defeated);
    EXPECT_EQ(m_env->m_bossDefeated, 1);
    for (DirtBlock* block : Children<DirtBlock>(boss)) EXPECT_EQ(block->GetState(), DirtBlock::kStateBreak);
    EXPECT_EQ(boss->m_slimeFloors[0]->GetState(), SlimeFloor::kState_Hidden);

    ASSERT_TRUE(RunUntil([&] { return boss->m_molesCalled; }, 900));
    const float called = trace.Now();
    ASSERT_NE(boss->m_pTrollMoles, nullptr);
    ASSERT_TRUE(RunUntil([&] { return boss->m_carried; }, 120));
    // He is picked up 1.1 s after the moles are called, and from then on his x is that of the
    // carrier mole.
    EXPECT_NEAR(trace.Now() - called, 1.1f, 0.03f);
    Frames(1);
    EXPECT_FLOAT_EQ(boss->GetPosition().x, boss->m_pTrollMoles[B::kCarrierMole].anim->m_position.x);
    // The heroes pose; the stage ends once they are done and 9 s have passed in 40.
    bool ended = false;
    for (int i = 0; i < 1200 && !ended; ++i) {
        // The stage end depends on the heroes finishing their pose, so the hero is updated here
        // besides the normal frames.
        hero->Update(enemy_fixture::kStep);
        Frames(1);
        ended = m_env->m_bStageCompleteRequest || m_env->m_bStageCompleted;
    }
    ASSERT_TRUE(ended);
    const std::vector<int32_t> flow = trace.From(B::kStateDefeat);
    EXPECT_EQ(flow, (std::vector<int32_t>{B::kStateDefeat, B::kStateDefeatLanded, B::kStateStageEnd}));
    const size_t landed = size_t(std::find(trace.states.begin(), trace.states.end(), B::kStateDefeatLanded) - trace.states.begin());
    // The last entry is the stage end, as the flow above has shown, so this is the time he spent
    // lying after he landed.
    EXPECT_GE(trace.times.back() - trace.times[landed], 9.0f);
}

// ---- Slide and wall passes ----

TEST_F(MoleOstrelBossTest, ASlideTurnsAtTheFirstWallAndStopsAfterTheSecondButFrom39InTheArenaAtTheFirst) {
    // Only the arena together with a slide out of the re-emerge state stops at the first wall.
    // Either condition alone still gives two.
    const struct {
        uint32_t campaign;
        bool fromReemerge;
        int walls;
    } rows[] = {{0, false, 2}, {2, false, 2}, {2, true, 1}, {0, true, 2}};
    for (const auto& row : rows) {
        Campaign(row.campaign);
        Arena();
        AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
        B* boss = Fighting(qzVec3(10.0f, kStand, 0.0f));
        if (row.fromReemerge) {
            // Both the current and the previous state are written, and the request below is set by
            // hand too, so the slide finds the re-emerge state as the one it came from without
            // that state having to run.
            boss->m_stateMachine.m_state = B::kStateReemerge;
            boss->m_stateMachine.m_prevState = B::kStateReemerge;
        }
        boss->m_stateMachine.m_requestedState = B::kStateSlide;
        boss->m_stateMachine.m_requestPending = 1;
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStateSlide);
        int turns = 0;
        float lastVx = boss->Velocity().x;
        for (int i = 0; i < 600 && boss->GetState() == B::kStateSlide; ++i) {
            Frames(1);
            const float vx = boss->Velocity().x;
            if (vx * lastVx < 0.0f) ++turns;
            // Frames at zero speed are left out, so a short stop at the wall does not hide the
            // turn: speeds of 5, 0 and -5 still compare 5 with -5 and count once.
            if (vx != 0.0f) lastVx = vx;
        }
        EXPECT_EQ(boss->GetState(), B::kStateIdle) << row.campaign << " " << row.fromReemerge;
        EXPECT_EQ(turns, row.walls) << "campaign " << row.campaign << (row.fromReemerge ? ", from 39" : "");
        EXPECT_GT(boss->m_sparkCount, 0);
    }
}

TEST_F(MoleOstrelBossTest, APassBegunInViewBacksOutByTheNearerWallAndOneBegunOffScreenCrossesTheRoom) {
    AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
    // Targets lie 3 beyond the room's sides, at 23 and -23. From 5 he leaves by the right side,
    // which is nearer; from 30 he is already outside and crosses to -23.
    const struct {
        float x;
        float target;
    } rows[] = {{5.0f, kRight + 3.0f}, {-5.0f, kLeft - 3.0f}, {30.0f, kLeft - 3.0f}, {-30.0f, kRight + 3.0f}};
    for (const auto& row : rows) {
        B* boss = Fighting(qzVec3(row.x, 2.0f, 0.0f));
        boss->m_passCount = 0;
        boss->m_passLimit = 4;
        boss->RequestState(B::kStatePass);
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStatePass);
        EXPECT_FLOAT_EQ(boss->m_moveTo.x, row.target) << "from " << row.x;
        // The pass carries it there.
        for (int frame = 0; frame < 180 && boss->GetState() == B::kStatePass; ++frame) Frames(1);
        EXPECT_NEAR(boss->GetPosition().x, row.target, 1.0f) << "from " << row.x;
        // All rows share one arena, so the boss is killed and given a frame to go before the next
        // one is built.
        boss->Kill();
        Frames(1);
    }
}

TEST_F(MoleOstrelBossTest, AVerticalPassDriftsAtMostOneBesideAStillPlayerAndUpToEightAgainstAMovingOne) {
    Campaign(2);
    Arena();
    boss_fixture::BossPlayer* player = AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
    const struct {
        float vx;
        float low, high;
    } rows[] = {{0.0f, -1.0f, 1.0f}, {6.0f, -8.0f, 0.0f}, {-6.0f, 0.0f, 8.0f}};
    for (const auto& row : rows) {
        // The drift is drawn at random, so each player speed is tried six times against its range.
        for (int draw = 0; draw < 6; ++draw) {
            B* boss = Fighting();
            // These counters together make the next pass a vertical one. The turned sprite checked
            // below confirms that it was chosen.
            boss->m_gooMode = true;
            boss->m_passesSinceLava = 1;
            boss->m_passRounds = 2;
            boss->m_passCount = 1;
            boss->m_passLimit = 4;
            player->GetBody()->SetVelocity(row.vx, 0.0f, 0.0f);
            boss->RequestState(B::kStatePass);
            Frames(1);
            ASSERT_NE(boss->m_pAnim->m_rotation, 0.0f) << "a vertical pass";
            // The target is planned when the pass begins and shifted by the time its delay runs
            // out. Comparing the two gives the drift alone, wherever the plan was aimed.
            const float planned = boss->m_moveTo.x;
            EXPECT_FLOAT_EQ(boss->m_combat.m_pAttackShape->m_userValue, 1);
            ASSERT_TRUE(RunUntil([&] { return !(boss->m_passDelay > 0.0f); }, 30));
            const float drift = boss->m_moveTo.x - planned;
            // The drift goes against the player's movement: running right at 6 shifts the target
            // by up to 8 to the left, and running left shifts it to the right.
            EXPECT_GE(drift, row.low) << row.vx;
            EXPECT_LE(drift, row.high) << row.vx;
            boss->Kill();
            Frames(1);
        }
    }
}

// ---- Dive and floor reveal ----

TEST_F(MoleOstrelBossTest, TheRevealRaisesOneTruePileOfFourAndAnUndugRevealRisesAfter2Point5Seconds) {
    AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
    B* boss = Fighting();
    enemy_fixture::StateTrace& trace = Trace(boss);
    boss->RequestState(B::kStateDiveRise);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRevealPiles; }, 300));
    Frames(1);
    const std::vector<MoleDigPile*> piles = Live<MoleDigPile>();
    ASSERT_EQ(piles.size(), 4u);
    // One pile alone is the true one and the others are decoys. None would leave the player
    // nothing to find, and two would give a false answer.
    EXPECT_EQ(std::count_if(piles.begin(), piles.end(), [](const MoleDigPile* p) { return p->m_kind == MoleDigPile::kTruePile; }), 1);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRevealUp; }, 300));
    const size_t piled = size_t(std::find(trace.states.begin(), trace.states.end(), B::kStateRevealPiles) - trace.states.begin());
    // Nobody digs in this test, so the whole wait passes: 2.5 s from the piles appearing to the
    // boss coming up.
    EXPECT_NEAR(trace.times.back() - trace.times[piled], 2.5f, 0.03f);
    EXPECT_EQ(trace.From(B::kStateDiveRise),
              (std::vector<int32_t>{B::kStateDiveRise, B::kStateDiveFall, B::kStateDiveLand, B::kStateDiveWiggle,
                                    B::kStateUnder, B::kStateRevealPiles, B::kStateRevealUp}));
    EXPECT_FLOAT_EQ(boss->GetPosition().x, boss->m_revealPoint.x);
}

// ---- Lava shot ----

TEST_F(MoleOstrelBossTest, EverySecondVolleyIsReturnableOutsideTheArenaAndAVolleyWithoutAPlayerIsSkipped) {
    const struct {
        uint32_t campaign;
        bool player;
        std::vector<bool> returnable;  // per rock pair
    } rows[] = {{0, true, {false, true, false, true}}, {2, true, {false, false, false}}, {0, false, {}}};
    for (const auto& row : rows) {
        Campaign(row.campaign);
        Arena();
        if (row.player) AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
        B* boss = Fighting();
        boss->RequestState(B::kStateLava);
        std::vector<bool> pairs;
        int32_t volleys = 0;
        for (int i = 0; i < 150; ++i) {
            Frames(1);
            // Only a frame on which the volley count changed is looked at, so each volley is
            // recorded once.
            if (boss->m_volleyCount == volleys) continue;
            volleys = boss->m_volleyCount;
            // The newest pair stands last under the root.
            const std::vector<MoleFlamingRock*> rocks = Live<MoleFlamingRock>();
            if (rocks.size() < 2) continue;
            EXPECT_EQ(rocks[rocks.size() - 2]->m_returnable, rocks.back()->m_returnable);
            // The two rocks of a pair fly apart with mirrored horizontal speeds and share the same
            // returnable flag, so reading one of them is enough.
            EXPECT_FLOAT_EQ(rocks[rocks.size() - 2]->m_velocity.x, -rocks.back()->m_velocity.x);
            pairs.push_back(rocks.back()->m_returnable);
        }
        pairs.resize(std::min(pairs.size(), row.returnable.size()));
        EXPECT_EQ(pairs, row.returnable) << "campaign " << row.campaign;
        EXPECT_TRUE(boss->m_pLavaShot->IsActive());
        // The count goes on even without a player to aim at, so the lava attack still runs its
        // course.
        EXPECT_GT(boss->m_volleyCount, 2);
    }
}

// ---- Block drop ----

TEST_F(MoleOstrelBossTest, TheRainDropsFourteenBlocksOrFifteenInTheArenaNoneOutsideTheInnerSpan) {
    // With the player at -12 three of the fourteen blocks would land outside the inner span and
    // are not built, which leaves 11.
    const struct {
        uint32_t campaign;
        float playerX;
        size_t blocks;
    } rows[] = {{0, 0.0f, 14}, {2, 0.0f, 15}, {0, -12.0f, 11}};
    for (const auto& row : rows) {
        Campaign(row.campaign);
        Arena();
        AddBossPlayer(qzVec3(row.playerX, 0.05f, 0.0f));
        B* boss = Fighting(qzVec3(6.0f, kStand, 0.0f));
        boss->m_dropKind = B::kDropRain;
        boss->RequestState(B::kStateDropJump);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDrop; }, 120));
        // One more frame after the state is entered, so that the blocks are hanging under the boss
        // when they are counted.
        Frames(1);
        EXPECT_EQ(Children<DirtBlock>(boss).size(), row.blocks) << "campaign " << row.campaign << ", player at " << row.playerX;
        EXPECT_TRUE(boss->m_rainDone);
    }
}

TEST_F(MoleOstrelBossTest, TheGapPatternLeavesOneColumnEmptyUnderAPlayerBetweenItsLimits) {
    // Each column is six blocks, so three columns make 18 and four make 24. At 17 the player is
    // beyond the limit and no column is left out for him.
    const struct {
        float playerX;
        size_t columns;
    } rows[] = {{0.0f, 3}, {-12.0f, 3}, {14.5f, 3}, {17.0f, 4}};
    for (const auto& row : rows) {
        Campaign(2);
        Arena();
        AddBossPlayer(qzVec3(row.playerX, 0.05f, 0.0f));
        B* boss = Fighting(qzVec3(6.0f, kStand, 0.0f));
        boss->m_dropKind = B::kDropGapColumns;
        boss->RequestState(B::kStateDropJump);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDrop; }, 120));
        Frames(1);
        const std::vector<DirtBlock*> blocks = Children<DirtBlock>(boss);
        EXPECT_EQ(blocks.size(), row.columns * 6) << row.playerX;
        for (const DirtBlock* block : blocks) {
            // Even in the row with all four columns no block may be within 1.6 of the player.
            EXPECT_FALSE(std::fabs(block->GetPosition().x - row.playerX) < 1.6f) << "a block over the player at " << row.playerX;
        }
    }
}

TEST_F(MoleOstrelBossTest, ColumnWavesQuickenAndTwoHitsStopThem) {
    const struct {
        int hits;
        int waves;
    } rows[] = {{0, 5}, {2, 1}};
    for (const auto& row : rows) {
        Campaign(1);
        Arena();
        AddBossPlayer(qzVec3(-10.0f, kStand, 0.0f));
        B* boss = Fighting(qzVec3(6.0f, kStand, 0.0f));
        boss->m_dropKind = B::kDropColumns;
        boss->RequestState(B::kStateDropJump);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDrop; }, 120));
        for (int i = 0; i < row.hits; ++i) {
            // The hits are reported straight to OnDamaged, so they count as hits without the
            // combat component deciding on them first.
            HitInfo hit = Hit(0.1f);
            boss->OnDamaged(hit);
        }
        std::vector<float> waveTimes;
        float clock = 0.0f;
        // The first wave is already counted when the drop state is seen, so five waves give only
        // four recorded times.
        int32_t count = boss->m_dropCount;
        for (int i = 0; i < 400 && boss->GetState() != B::kStateIdle; ++i) {
            Frames(1);
            clock += 1.0f / 60.0f;
            if (boss->m_dropCount != count) {
                count = boss->m_dropCount;
                waveTimes.push_back(clock);
            }
        }
        EXPECT_EQ(boss->m_dropCount, row.waves) << row.hits << " hits";
        EXPECT_EQ(boss->GetState(), B::kStateIdle);
        if (row.hits == 0) {
            ASSERT_EQ(waveTimes.size(), 4u);
            // Each wait is 0.06 shorter than the one before: 0.9 up to the second wave, then 0.84,
            // 0.78 and 0.72.
            const float gaps[] = {0.84f, 0.78f, 0.72f};
            for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(waveTimes[k + 1] - waveTimes[k], gaps[k], 0.03f) << k;
            EXPECT_NEAR(waveTimes[0], 0.9f, 0.03f);
        }
    }
}

TEST_F(MoleOstrelBossTest, APunchLaunchesOnlyPunchableBlocksOlderThanASecond) {
    AddBossPlayer(qzVec3(-10.0f, kStand, 0.0f));
    B* boss = Fighting(qzVec3(6.0f, kStand, 0.0f));
    DirtBlock* old = static_cast<DirtBlock*>(boss->DropBlock(qzVec3(2.0f, 1.0f, 0.0f), 0));
    // As old as the first block, but made by SpawnDropBlock without the flag that is set in the
    // inner span test. It shows that age alone does not make a block punchable.
    DirtBlock* rain = static_cast<DirtBlock*>(boss->SpawnDropBlock(qzVec3(-2.0f, 1.0f, 0.0f), false));
    // 70 frames are 1.17 s, which takes the first two blocks past the one second limit. The young
    // block below gets only two frames before the punch is requested.
    Frames(70);
    DirtBlock* young = static_cast<DirtBlock*>(boss->DropBlock(qzVec3(-6.0f, 1.0f, 0.0f), 0));
    Frames(2);
    boss->m_dropKind = B::kDropPair;
    boss->RequestState(B::kStatePunch);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStatePunchPause; }, 60));
    EXPECT_NE(old->m_fallFlags & DirtBlock::kFallLaunched, 0u);
    EXPECT_EQ(young->m_fallFlags & DirtBlock::kFallLaunched, 0u);
    EXPECT_EQ(rain->m_fallFlags & DirtBlock::kFallLaunched, 0u);
}

}  // namespace mole_ostrel_boss_test
