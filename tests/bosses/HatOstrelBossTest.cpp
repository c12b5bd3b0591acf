/*
 * Drives the boss through a real stage, frame by frame, and checks what he leaves behind: states,
 * save flags, spawn node values, projectiles, sounds and bound health. A test sets the save slot
 * first, then adds a player where it needs one and builds the boss on a node, because the slot and
 * the node decide which state he starts in. From there RunUntil steps frames until a condition
 * holds or a frame limit passes, while traces and sets collect what happens in between. The save
 * slot and the current game state are shared by the whole process, so the fixture stores them
 * before each test and puts them back after it.
 */
#include "bosses/HatOstrelBoss.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/HatOstrelJavelin.h"
#include "bosses/HatOstrelTeaCup.h"
#include "enemies/OrbitProjectile.h"
#include "fixture/qzHatOstrelBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzMagicBallBanks.h"
#include "fixture/qzTownGateBanks.h"
#include "media/DialogueManager.h"
#include "objects/CatapultWarp.h"
#include "objects/ItemPickup.h"
#include "objects/TreasurePickup.h"
#include "save/SaveSlotFields.h"
#include "save/SessionManager.h"
#include "tables/NamedSoundEvents.h"
#include "support/qzUnlockWatch.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace hat_ostrel_boss_test {

using B = HatOstrelBoss;
// Height of his origin when he stands on the arena floor, whose top is y = 0.
constexpr float kStand = 2.05f;

// Fixture that gives each test a cleared set of boss flags, the sprite and effect banks and a flat
// arena, plus helpers that bring him to a chosen point of the fight.
class HatOstrelBossTest : public BossFixture {
protected:
    // The slot is read before the clearing and before Campaign(0); otherwise TearDown would put
    // back the test's own values instead of those found here.
    void SetUp() override {
        BossFixture::SetUp();
        m_savedState = qzWorldManager::s_currentState;
        SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
        m_savedDialogue = slot.uDialogueFlags;
        m_savedMap = slot.uMapEncounterFlags;
        m_savedType = slot.uPlayerType;
        m_savedProgress = slot.uProgressFlags;
        // A leftover beaten bit would make a boss on a node of value 0 dead as soon as he is
        // built, and leftover dialogue bits could start the fight early.
        slot.uDialogueFlags = slot.uMapEncounterFlags = 0;
        Campaign(0);
        qzWorldManager::s_currentState = GAMESTATE_ARMORER;
        for (const auto& bank : fixture::MagicBallBanks()) WriteBank(bank.first, bank.second);
        for (const auto& bank : fixture::HatOstrelBanks()) WriteBank(bank.first, bank.second);
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());  // the alchemist's reward
        // Comes last, so the stage is loaded with the game state and the banks already in place.
        // Tests that loop over cases call it again to get a fresh stage.
        Arena();
    }
    // The base class tears down last, after the slot and the game state hold their stored values
    // again. Other shared state, such as the session's pending reward, is not covered and has to
    // be reset by the test that changes it.
    void TearDown() override {
        SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
        slot.uDialogueFlags = m_savedDialogue;
        slot.uMapEncounterFlags = m_savedMap;
        slot.uPlayerType = m_savedType;
        slot.uProgressFlags = m_savedProgress;
        qzWorldManager::s_currentState = m_savedState;
        BossFixture::TearDown();
    }
    // A wide floor without side walls under one room: a departing boss hops out of the view.
    void Arena() {
        // The floor spans 400 units and the room only the middle 40, so he can leave the room on
        // either side and still have ground under him.
        LoadKitArena({}, {enemy_fixture::Solid(-200.0f, -4.0f, 200.0f, 0.0f)},
                     {enemy_fixture::Solid(-20.0f, 0.0f, 20.0f, 20.0f)}, qzVec3(0.0f, 10.0f, 0.0f));
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    // Makes a spawn point whose first object value is the one the boss reads as his visit number.
    // The boss writes to the same point, so tests keep the pointer to read the new value and
    // position back.
    qzSpawnPoint* Node(float value) {
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = value;
        return point;
    }
    // Hands the new boss to the stage's root entity and returns a plain pointer for observing him;
    // the caller must not delete it. A null point is accepted and reads as value 0.
    B* Build(qzSpawnPoint* point, const qzVec3& at = qzVec3(0.0f, kStand, 0.0f)) {
        auto* boss = new B(m_env.get(), point, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }

    // A boss swapped into his fancy form, standing in 27 with the pattern given.
    B* FancyBoss(const qzVec3& player, int32_t pattern) {
        // 0x70 is 0x10, 0x20 and 0x40 together, the three scene bits he waits for before the
        // fight. They must be set before the frames run, or he would stay in his idle talk state.
        Slot().uDialogueFlags = 0x70 | B::kIntroSeenBit;
        AddBossPlayer(player);
        B* boss = Build(Node(0.0f));
        // EXPECT rather than ASSERT, since a fatal gtest assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateMilitaryIdle; }, 1200));
        // Requesting the hat removal directly skips the rest of the military series, whose length
        // varies from fight to fight.
        boss->RequestState(B::kStateRemoveHat);
        EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFancyIdle; }, 1200));
        boss->SetPosition(qzVec3(0.0f, kStand, 0.0f));  // his home node lies off this room's middle
        // Written only after he has reached the fancy idle, so whatever pattern the swap picked is
        // replaced before his next step is chosen.
        boss->m_patternIndex = pattern;
        boss->m_patternStep = 0;
        return boss;
    }
    // Every saucer (index 1) and cup (index 0) seen among the stage's top-level entities so far.
    void CollectTeaCups(std::set<qzEntity*> (&seen)[2]) {
        // Meant to be called each frame. A cup that lives for many frames enters its set once, so
        // the set sizes count separate cups and not sightings.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* cup = dynamic_cast<HatOstrelTeaCup*>(child)) seen[cup->m_kind].insert(child);
        });
    }

    int32_t m_savedState = 0;
    uint32_t m_savedDialogue = 0, m_savedMap = 0, m_savedType = 0, m_savedProgress = 0;
};

// He is dead on construction only when the beaten bit is set, the stage is his own and the node's
// value is 0. With value 1 the same bit brings him back to talk, and in the plains the bit does
// not remove him.
TEST_F(HatOstrelBossTest, ABeatenBossIsRebuiltOnlyForItsPostDefeatVisits) {
    const struct {
        int32_t gameState;
        uint32_t mapFlags;
        float value;
        bool dead;
        int32_t state;
    } rows[] = {
        {GAMESTATE_ARMORER, B::kBeatenBit, 0.0f, true, 0},
        {GAMESTATE_ARMORER, B::kBeatenBit, 1.0f, false, B::kStatePostDefeatTalk},
        {GAMESTATE_ARMORER, 0, 0.0f, false, B::kStateNpcIdle},
        {GAMESTATE_PLAINS, B::kBeatenBit, 0.0f, false, B::kStateNpcIdle},
    };
    // No frame runs in this loop, so the rows test the constructor alone. That is why the
    // requested state is compared and not the current one.
    for (const auto& row : rows) {
        qzWorldManager::s_currentState = row.gameState;
        Slot().uMapEncounterFlags = row.mapFlags;
        B* boss = Build(Node(row.value));
        EXPECT_EQ(boss->IsDead(), row.dead) << row.gameState << " value " << row.value;
        if (!row.dead) {
            EXPECT_EQ(boss->RequestedState(), row.state) << row.gameState << " value " << row.value;
        }
    }
    // Without a node the value reads 0: a beaten boss stays gone.
    qzWorldManager::s_currentState = GAMESTATE_ARMORER;
    Slot().uMapEncounterFlags = B::kBeatenBit;
    EXPECT_TRUE(Build(nullptr)->IsDead());
}

// The scene bits are added while he stands there, so he has to keep reading the slot instead of
// deciding once. The flags go 0x20, 0x60, 0x70: the first two change his line and the full set
// sends him into the intro walk.
TEST_F(HatOstrelBossTest, TheSepiaScenesSeenPickHisLineAndAllThreeStartTheFight) {
    AddBossPlayer(qzVec3(-10.0f, 1.0f, 0.0f));
    B* boss = Build(Node(0.0f));
    // A few frames let the state requested at construction become the current one.
    Frames(3);
    ASSERT_EQ(boss->GetState(), B::kStateNpcIdle);
    EXPECT_EQ(boss->m_pTalk->GetOverrideKey(), nullptr);  // the node's own line stays
    Slot().uDialogueFlags |= 0x20;
    Frames(2);
    EXPECT_STREQ(boss->m_pTalk->GetOverrideKey(), "NPC_Hat_02");
    Slot().uDialogueFlags |= 0x40;
    Frames(2);
    EXPECT_STREQ(boss->m_pTalk->GetOverrideKey(), "NPC_Hat_03");
    EXPECT_EQ(boss->GetState(), B::kStateNpcIdle);
    Slot().uDialogueFlags |= 0x10;
    Frames(2);
    EXPECT_EQ(boss->GetState(), B::kStateIntroWalk);
}

// The node carries his progress between visits: value 1 becomes 2, 2 becomes 3, and 3 becomes 0,
// which together with the beaten bit means he is not built again. The first two visits also shift
// the node, by (19.2, 12.8) and then (-19.2, 19.2); the third leaves it in place.
TEST_F(HatOstrelBossTest, EachPostDefeatVisitMovesHisNodeOnAndTheThirdSpendsIt) {
    const struct {
        float value;
        float after;
        float dx, dy;
        const char* line;
    } rows[] = {
        {1.0f, 2.0f, 19.2f, 12.8f, "Hat_PostDefeat_1_01"},
        {2.0f, 3.0f, -19.2f, 19.2f, "Hat_PostDefeat_2_01"},
        {3.0f, 0.0f, 0.0f, 0.0f, "Hat_PostDefeat_3_01"},
    };
    for (const auto& row : rows) {
        Arena();
        AddBossPlayer(qzVec3(-6.0f, 1.0f, 0.0f));
        Slot().uMapEncounterFlags = B::kBeatenBit;
        qzSpawnPoint* node = Node(row.value);
        // Read before he is built, because he moves this record himself and only the difference is
        // compared.
        const float x = node->m_record.m_x, y = node->m_record.m_y;
        B* boss = Build(node);
        Frames(2);
        ASSERT_EQ(boss->GetState(), B::kStatePostDefeatTalk) << row.value;
        EXPECT_STREQ(boss->m_pTalk->GetOverrideKey(), row.line);
        boss->m_pTalk->m_talking = true;  // a hero talks to him, then the talk ends
        // One frame has to pass while the talk flag is on, so that he sees a talk running before
        // it ends; setting and clearing it within the same frame would show him nothing.
        Frames(1);
        boss->m_pTalk->m_talking = false;
        ASSERT_TRUE(RunUntil([&] { return boss->IsDead(); }, 900)) << row.value;
        // The node can still be read after his death: it belongs to the stage setup, not to him.
        EXPECT_FLOAT_EQ(node->m_objectValues[0], row.after);
        EXPECT_NEAR(node->m_record.m_x - x, row.dx, 1e-4f) << row.value;
        EXPECT_NEAR(node->m_record.m_y - y, row.dy, 1e-4f) << row.value;
    }
}

// Starts at value 3, the last visit, and runs it with and without a catapult in the stage. Both
// ways end with him dead and the node at 0; they differ in the launched state and in the marker
// value the node holds for a while.
TEST_F(HatOstrelBossTest, TheThirdVisitLeavesByTheStagesCatapultOrNotesThereIsNone) {
    WriteBank(fixture::kCatapultBank, fixture::CatapultRecipe());
    SaveSlotFields::StoryFlags(Slot()) = CatapultWarp::kTownsOpen;
    for (const bool withCatapult : {true, false}) {
        Arena();
        AddBossPlayer(qzVec3(-6.0f, 1.0f, 0.0f));
        Slot().uMapEncounterFlags = B::kBeatenBit;
        CatapultWarp* catapult = nullptr;
        if (withCatapult) {
            catapult = new CatapultWarp(m_env.get(), nullptr, qzVec3(12.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
            catapult->m_objectType = OBJECTTYPE_CATAPULT_WARP;  // as the factory sets it
            qzEntity::AddChild(m_env->GetRootEntity(), catapult);
        }
        qzSpawnPoint* node = Node(3.0f);
        B* boss = Build(node);
        Frames(2);
        boss->m_pTalk->m_talking = true;
        Frames(1);
        boss->m_pTalk->m_talking = false;
        // Both facts are passing ones, gone by the time he is dead, so they are latched on each
        // check instead of being tested at the end.
        bool launched = false, sawNone = false;
        ASSERT_TRUE(RunUntil([&] {
            launched = launched || boss->GetState() == B::kStateLaunched;
            sawNone = sawNone || node->m_objectValues[0] == B::kNoCatapultValue;
            return boss->IsDead();
        }, 900)) << withCatapult;
        EXPECT_EQ(launched, withCatapult);
        EXPECT_EQ(sawNone, !withCatapult);
        // The catapult must have taken part as well: it has left its idle state, so he did not
        // merely enter the launched state on his own.
        if (catapult) {
            EXPECT_NE(catapult->m_stateMachine.GetState(), CatapultWarp::kState_Idle);
        }
        EXPECT_FLOAT_EQ(node->m_objectValues[0], 0.0f);  // spent either way
    }
}

// Keys on the spawn point select the variants, not the save slot. One waits, summons hats and
// settles in a military idle; the other leaves through an exit run without hats.
TEST_F(HatOstrelBossTest, TheCreditsVariantsSummonMilitaryHatsOrHopOffThroughTheWindow) {
    AddBossPlayer(qzVec3(-6.0f, 1.0f, 0.0f));
    B* credits = Build(MakeKeyedPoint({{"credits", "1"}}));
    Frames(2);
    EXPECT_EQ(credits->GetState(), B::kStateCreditsIdle);
    // This call is expected to time out, which proves he holds the idle for 600 frames. The next
    // wait allows 360 more for the summon and the change to the military idle.
    EXPECT_FALSE(RunUntil([&] { return credits->GetState() != B::kStateCreditsIdle; }, 60 * 10));
    std::set<int32_t> kinds;
    // Kinds are gathered on each check until the summon ends, so a single hat of another kind at
    // any moment would show up in the set.
    ASSERT_TRUE(RunUntil([&] {
        for (OrbitProjectile* hat : Live<OrbitProjectile>()) kinds.insert(hat->m_kind);
        return credits->GetState() == B::kStateCreditsMilitaryIdle;
    }, 60 * 6));
    EXPECT_EQ(kinds, std::set<int32_t>{B::kKindMilitaryHat});
    EXPECT_FLOAT_EQ(credits->m_hiddenLayerY, 0.0f);  // the fight's hidden layer is not his here
    EXPECT_FALSE(RunUntil([&] { return credits->GetState() != B::kStateCreditsMilitaryIdle; }, 120));

    Arena();
    AddBossPlayer(qzVec3(-6.0f, 1.0f, 0.0f));
    B* window = Build(MakeKeyedPoint({{"creditsWindowBreak", "1"}}));
    EXPECT_TRUE(window->m_bWindowBreak);
    // Two waits bracket the delay: the exit run must not begin in the first 120 frames and must
    // begin within the 60 after them.
    EXPECT_FALSE(RunUntil([&] { return window->m_bExitRun; }, 60 * 2));
    ASSERT_TRUE(RunUntil([&] { return window->m_bExitRun; }, 60));
    ASSERT_TRUE(RunUntil([&] { return window->IsDead(); }, 60 * 10));
    EXPECT_LT(Live<OrbitProjectile>().size(), 1u);
}

// A response of 2 means the hit is blocked. For hero 1 it depends on the hat count while summoning
// and on the time spent in the state while grabbing: one frame in he can be hit, after 60 he
// cannot. For hero 0 neither situation blocks.
TEST_F(HatOstrelBossTest, TheAlchemistsHitsAreBlockedWhileTheHatsAreOut) {
    const struct {
        uint32_t hero;
        int32_t state;
        uint32_t hats;
        int frames;
        bool blocked;
    } rows[] = {
        {1, B::kStateSummonHats, 1, 1, true},   {1, B::kStateSummonHats, 0, 1, false},
        {1, B::kStateGrabHat, 0, 60, true},     {1, B::kStateGrabHat, 0, 1, false},
        {0, B::kStateSummonHats, 1, 1, false},  {0, B::kStateGrabHat, 0, 60, false},
    };
    for (const auto& row : rows) {
        Campaign(row.hero);
        Slot().uDialogueFlags = B::kArmoryWonBit;  // the alchemist meets him after the armory
        B* boss = Build(Node(0.0f));
        boss->RequestState(row.state);
        Frames(row.frames);
        // Set after the frames have run, so hats the state itself summoned or dropped cannot
        // change the row's count.
        boss->m_hatCount = row.hats;
        HitInfo hit;
        hit.desc.damage = 1.0f;
        EXPECT_EQ(boss->GetHitResponse(hit) == 2, row.blocked) << row.hero << " state " << row.state;
        // Marks him dead and gives the stage a frame to remove him, so bosses do not pile up from
        // row to row.
        boss->m_flags |= kEntityFlag_Dead;
        Frames(1);
    }
}

// Follows the whole opening, from the idle talk to the first military idle, and checks the order
// of states, the number and kind of hats and the bound health.
TEST_F(HatOstrelBossTest, TheFirstSummonShowsSixHatsOfHisOpeningFormAndOpensTheFightInIt) {
    Slot().uDialogueFlags = 0x70 | B::kIntroSeenBit;  // ready, the intro seen before
    AddBossPlayer(qzVec3(-10.0f, 1.0f, 0.0f));
    B* boss = Build(Node(0.0f));
    // Attached before the first frame, so the idle talk state he begins in is recorded too.
    auto& trace = Trace(boss);
    std::vector<int32_t> kinds;
    int32_t mostHats = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            const auto hats = Live<OrbitProjectile>();
            // The largest count seen shows there are never more than six hats, while the kinds are
            // taken once, at the first check that finds all six.
            mostHats = std::max(mostHats, int32_t(hats.size()));
            if (kinds.empty() && hats.size() == 6) {
                for (OrbitProjectile* hat : hats) kinds.push_back(hat->m_kind);
            }
            return boss->GetState() == B::kStateMilitaryIdle;
        },
        1200));
    const std::vector<int32_t> expected = {B::kStateNpcIdle,   B::kStateIntroWalk,  B::kStateSummonHats, B::kStateGrabHat,
                                           B::kStateFightSetup, B::kStateFightStart, B::kStateMilitaryIdle};
    EXPECT_EQ(trace.From(B::kStateNpcIdle), expected);
    EXPECT_EQ(mostHats, 6);
    EXPECT_EQ(kinds, std::vector<int32_t>(6, B::kKindMilitaryHat));
    EXPECT_EQ(boss->m_hatForm, B::kFormMilitary);
    EXPECT_GE(boss->m_militaryAttacks, 3);
    EXPECT_LE(boss->m_militaryAttacks, 4);
    EXPECT_NE(Slot().uDialogueFlags & B::kIntroSeenBit, 0u);
    // The health display has to point at this boss's own health, not at a copy, so the addresses
    // are compared.
    EXPECT_EQ(BoundBossHealth(), &boss->m_combat.m_health);
}

TEST_F(HatOstrelBossTest, TheFightStartSetsTheStageRewardUnlessTheStageIsBeaten) {
    // With a bit of 0 the beaten case would set no flag and be the same as the other one, so this
    // is checked first.
    const uint32_t bit = tqEnv::GetStageBit(GAMESTATE_ARMORER);
    ASSERT_NE(bit, 0u);
    for (const bool beaten : {false, true}) {
        Arena();
        Slot().uDialogueFlags = 0x70 | B::kIntroSeenBit;
        Slot().uProgressFlags = beaten ? bit : 0u;
        // A value that neither case expects: it shows that the fight start overwrites the reward
        // both times, with 5000 on a new stage and 0 on a beaten one.
        SessionManager::GetIfExists()->m_pendingBossReward = 7;  // left by an earlier fight
        AddBossPlayer(qzVec3(-10.0f, 1.0f, 0.0f));
        B* boss = Build(Node(0.0f));
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateMilitaryIdle; }, 1200));
        EXPECT_EQ(SessionManager::GetIfExists()->m_pendingBossReward, beaten ? 0u : 5000u) << beaten;
    }
    // The session outlives the test and TearDown does not reset it.
    SessionManager::GetIfExists()->m_pendingBossReward = 0;
}

// His body hurts throughout the military form: the slash's own box goes after 0.3 s, the body's stays.
TEST_F(HatOstrelBossTest, TheSlashDropsItsOwnBoxAfterAMomentAndHisBodyStillHurts) {
    // The attack box count tells the two boxes apart: 2 with the slash's own box, 1 when only the
    // body's is left. The second half checks that the body's shape stays active during the slash
    // and after it.
    Slot().uDialogueFlags = 0x70 | B::kIntroSeenBit;
    AddBossPlayer(qzVec3(-2.5f, 1.0f, 0.0f));
    B* boss = Build(Node(0.0f));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateMilitaryIdle; }, 1200));
    EXPECT_EQ(boss->m_combat.m_attackBoxCount, 2);
    boss->m_patternStep = 0;
    boss->m_militaryAttacks = 3;  // odd: a run first
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateMilitarySlash; }, 600));
    EXPECT_EQ(boss->m_combat.m_attackBoxCount, 2);
    // Waits a little beyond the 0.3 s mark, so the check does not hang on the exact frame in which
    // the box goes.
    ASSERT_TRUE(RunUntil([&] { return boss->m_stateMachine.GetStateTime() > 0.32f; }, 60));
    // He must still be slashing here; otherwise the lower count could come from leaving the state
    // and not from the timer.
    ASSERT_EQ(boss->GetState(), B::kStateMilitarySlash);
    EXPECT_EQ(boss->m_combat.m_attackBoxCount, 1);
    ASSERT_NE(boss->m_combat.m_pAttackShape, nullptr);
    EXPECT_TRUE(boss->m_combat.m_pAttackShape->m_bActive);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateMilitarySlash; }, 120));
    EXPECT_TRUE(boss->m_combat.m_pAttackShape->m_bActive);
}

// What the fight sounds like, by the state each sound or piece of music starts in, and the heroes watching him go.
TEST_F(HatOstrelBossTest, HisSoundsAndMusicStartInTheirStatesAndTheHeroesWatchHimDepart) {
    // The music checks ask this world, so it has to exist before he starts his music.
    auto world = std::make_unique<tqWorld>(nullptr, 0);
    Arena();  // built after the world, the boss's stage is the current one
    Slot().uDialogueFlags = 0x70 | B::kIntroSeenBit;
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-2.5f, 1.0f, 0.0f));
    B* boss = Build(Node(0.0f));
    const int32_t kMusic = NamedSoundEvents::Id("MUSIC_DIRECTOR4DAY");
    // Event -> the states of the frames it started in (the state a frame began and the one it ended in).
    std::map<int32_t, std::set<int32_t>> heard;
    // Index of the first recorded sound not yet looked at; the list only needs to be walked once
    // however often listen runs.
    size_t seen = 0;
    int32_t before = boss->GetState();
    // Files each new sound under the state before the frame and the one after it, because a sound
    // played on a change of state could belong to either. If a frame goes from summoning to
    // grabbing, its sounds count for both, and a row below needs just one match.
    auto listen = [&] {
        for (; seen < m_sounds->Plays().size(); ++seen) {
            heard[m_sounds->Plays()[seen].eventId].insert({before, boss->GetState()});
        }
        before = boss->GetState();
    };
    // The comma operator runs listen first and then yields the state test, so the sounds of the
    // final frame are collected as well.
    ASSERT_TRUE(RunUntil([&] { return listen(), boss->GetState() == B::kStateMilitaryIdle; }, 1200));
    EXPECT_TRUE(world->IsMusicPlaying(kMusic));
    boss->m_militaryAttacks = 3;  // a run, a volley, a run
    boss->m_patternStep = 0;
    ASSERT_TRUE(RunUntil([&] { return listen(), boss->GetState() == B::kStateRemoveHat; }, 3000));
    boss->RequestState(B::kStateDying);
    ASSERT_TRUE(RunUntil([&] { return listen(), boss->GetState() == B::kStateVictory; }, 600));
    ASSERT_TRUE(RunUntil([&] { return listen(), boss->m_bDeparting; }, 60 * 10));
    EXPECT_EQ(world->m_musicParamIndex, 0);
    EXPECT_FLOAT_EQ(world->m_musicParamValue, 1.0f);
    const struct {
        const char* event;
        int32_t state;
    } rows[] = {
        {"MUSIC_DIRECTOR4DAY", B::kStateSummonHats},    {"EFFECT_HATOSTREL_HATSPIN", B::kStateSummonHats},
        {"EFFECT_EXPLODE_SMALL", B::kStateSummonHats},  {"EFFECT_HATOSTREL_HATCATCH", B::kStateGrabHat},
        {"EFFECT_HATOSTREL_BRANDISH", B::kStateGrabHat}, {"EFFECT_HATOSTREL_SWIPE", B::kStateMilitarySlash},
        {"EFFECT_BOOMERRANGER_FIRE", B::kStateJavelinThrow}, {"EFFECT_M_BOSS_DIE", B::kStateDying},
    };
    for (const auto& row : rows) {
        const int32_t id = NamedSoundEvents::Id(row.event);
        ASSERT_GE(id, 0) << row.event;
        // An event that never played gets an empty set from the map's index operator, so it fails
        // here with a count of 0 and its name in the message.
        EXPECT_EQ(heard[id].count(row.state), 1u) << row.event;
    }
    // While he hops off (rising or falling) the heroes keep turning to him.
    int32_t turns = 0;
    // Before each frame the hero is turned away from the boss, so if he faces him afterwards, that
    // frame did it.
    for (int frame = 0; frame < 60 && boss->m_bDeparting; ++frame) {
        const bool hopping = boss->GetState() == B::kStateCaneRise || boss->GetState() == B::kStateCaneFall;
        if (boss->GetPosition().x > hero->GetPosition().x) {
            hero->FaceLeft();
        } else {
            hero->FaceRight();
        }
        Frames(1);
        // The hopping flag was read before the frame; frames that began in another state or ended
        // the departure say nothing about the turning and are left out.
        if (!hopping || !boss->m_bDeparting) continue;
        ++turns;
        EXPECT_EQ(hero->IsFacingLeft(), boss->GetPosition().x < hero->GetPosition().x) << frame;
    }
    // Without this the loop could pass having compared nothing.
    EXPECT_GT(turns, 0);

    // Flung by the catapult he shows his wall pose.
    Slot().uMapEncounterFlags = 0;
    // The beaten bit was cleared because the departure above can have set it, and on a node of
    // value 0 that would make the new boss dead at once.
    Arena();
    AddBossPlayer(qzVec3(-6.0f, 1.0f, 0.0f));
    B* launched = Build(Node(0.0f));
    Frames(1);
    launched->RequestState(B::kStateLaunched);
    Frames(1);
    ASSERT_EQ(launched->GetState(), B::kStateLaunched);
    EXPECT_TRUE(launched->m_pAnim->IsSequence("fancyCaneBounceWall"));
    Arena();  // the boss's stage goes before the world
    world.reset();
}

// Runs and volleys alternate and the last attack is a run, so the count decides the opening: 3
// gives run, volley, run, while 4 gives volley, run, volley, run.
TEST_F(HatOstrelBossTest, AMilitarySeriesAlwaysEndsWithARunBeforeTheHatComesOff) {
    for (int32_t attacks : {3, 4, 5}) {
        Arena();
        Slot().uDialogueFlags = 0x70 | B::kIntroSeenBit;
        AddBossPlayer(qzVec3(-2.5f, 1.0f, 0.0f));
        B* boss = Build(Node(0.0f));
        auto& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateMilitaryIdle; }, 1200));
        // Replaces the length drawn at the fight's start and rewinds the step, so the series
        // begins at its first attack.
        boss->m_militaryAttacks = attacks;
        boss->m_patternStep = 0;
        int32_t javelins = 0;
        std::set<qzEntity*> seen;
        ASSERT_TRUE(RunUntil(
            [&] {
                // Javelins are looked for among his own children and kept by pointer, so one that
                // stays for several frames counts once.
                boss->GetChildren().ForEach([&](qzEntity* child) {
                    if (dynamic_cast<HatOstrelJavelin*>(child)) seen.insert(child);
                });
                javelins = int32_t(seen.size());
                return boss->GetState() == B::kStateRemoveHat;
            },
            3000))
            << attacks;
        std::vector<int32_t> chosen;
        const std::vector<int32_t> entered = trace.From(B::kStateMilitaryIdle);
        for (size_t i = 1; i < entered.size(); ++i) {
            // A state entered straight from the military idle is a choice he made; states reached
            // from other states are only the continuation of an attack.
            if (entered[i - 1] == B::kStateMilitaryIdle) chosen.push_back(entered[i]);
        }
        // One more than the attacks, since taking off the hat is chosen from the idle too. Four
        // attacks give five choices.
        ASSERT_EQ(chosen.size(), size_t(attacks) + 1) << attacks;
        EXPECT_EQ(chosen.back(), B::kStateRemoveHat);
        EXPECT_EQ(chosen[chosen.size() - 2], B::kStateMilitaryRun) << attacks;
        // Stops before the last entry, which is the hat removal and not part of the alternation.
        for (size_t i = 1; i + 1 < chosen.size(); ++i) EXPECT_NE(chosen[i], chosen[i - 1]) << attacks;  // they alternate
        EXPECT_GE(javelins, 2) << attacks;  // a volley throws two or three
    }
}

// The same boss object goes from defeat to his first post-defeat talk without being rebuilt. On
// the way the beaten bit is set, his health is unbound and his node goes from value 0 to 1, moved
// by (11.2, 9.6), ready for the visits tested above.
TEST_F(HatOstrelBossTest, ADefeatRecordsTheWinAndHeHopsOutToComeBackTalkingAtHisMovedNode) {
    Slot().uDialogueFlags = 0x70 | B::kIntroSeenBit;
    AddBossPlayer(qzVec3(0.0f, 1.0f, 0.0f));
    qzSpawnPoint* node = Node(0.0f);
    const float x = node->m_record.m_x, y = node->m_record.m_y;
    B* boss = Build(node);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateMilitaryIdle; }, 1200));
    ASSERT_NE(BoundBossHealth(), nullptr);
    boss->RequestState(B::kStateDying);  // as a lethal hit does
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateVictory; }, 600));
    EXPECT_EQ(Slot().uMapEncounterFlags & B::kBeatenBit, 0u);  // not before he leaves
    // A talk running past the victory's hold keeps him; once none runs he departs, the heroes' victory done or not.
    LoadDialogue({"DEF_Hat_Other_01"});
    DialogueManager::Get().Start("Hat_Other_01", true);
    // Half a second more than the hold, so only the running dialogue can still be keeping him.
    Frames(int(60 * B::kVictoryHold) + 30);
    EXPECT_EQ(boss->GetState(), B::kStateVictory);
    FinishTestDialogue();
    ASSERT_TRUE(RunUntil([&] { return boss->m_bDeparting; }, 60));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStatePostDefeatTalk; }, 1200));
    EXPECT_NE(Slot().uMapEncounterFlags & B::kBeatenBit, 0u);
    EXPECT_EQ(BoundBossHealth(), nullptr);
    EXPECT_FLOAT_EQ(node->m_objectValues[0], 1.0f);
    EXPECT_NEAR(node->m_record.m_x - x, 11.2f, 1e-4f);
    EXPECT_NEAR(node->m_record.m_y - y, 9.6f, 1e-4f);
    EXPECT_STREQ(boss->m_pTalk->GetOverrideKey(), "Hat_PostDefeat_1_01");
}

// With hero 1 the armory bit readies him in place of the three scene bits, and after his defeat he
// dies instead of staying to talk. The second half rebuilds the environment as a challenge and
// checks what the opening leaves out.
TEST_F(HatOstrelBossTest, TheAlchemistsBossLeavesForGoodAndAChallengeClearsTheTownsfolkAndSkipsTheIntro) {
    // Created first, so that it is already listening when the unlocks arrive.
    qzUnlockWatch watch(64);
    Campaign(1);
    Slot().uDialogueFlags = B::kArmoryWonBit;
    AddBossPlayer(qzVec3(0.0f, 1.0f, 0.0f));
    B* boss = Build(Node(0.0f));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateMilitaryIdle; }, 1200));
    EXPECT_LT(boss->m_hiddenLayerY, -6.39f);  // the opening summon lowered the hidden layer
    // A ground spark's killing blow earns its achievement when the victory begins.
    SessionManager::GetIfExists()->m_stageRecords[0].m_eventBytes[2] = 1;
    boss->RequestState(B::kStateDying);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateVictory; }, 600));
    EXPECT_EQ(qzUnlockWatch::Unlocked(), std::vector<uint32_t>({uint32_t(B::kAchievementReady), uint32_t(B::kAchievementSparker)}));
    // Put back because the stage record belongs to the session and would carry over into later
    // tests.
    SessionManager::GetIfExists()->m_stageRecords[0].m_eventBytes[2] = 0;
    // Skips the victory's hold; the reward is then expected within two frames of departing.
    boss->RequestState(B::kStateDepart);
    Frames(2);
    // His reward: gems and the song scroll, poofing in over him.
    EXPECT_FALSE(Live<TreasurePickup>().empty());
    const std::vector<ItemPickup*> scrolls = Live<ItemPickup>();
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0]->m_objectType, uint32_t(OBJECTTYPE_PICKUP));
    ASSERT_TRUE(RunUntil([&] { return boss->IsDead(); }, 1200));
    EXPECT_FLOAT_EQ(boss->m_hiddenLayerY, 0.0f);  // risen again behind him
    EXPECT_NE(Slot().uMapEncounterFlags & B::kBeatenBit, 0u);

    // A challenge: the stage's townsfolk go and the fight opens without the sepia scenes or the intro.
    RebuildEnv(3);
    Campaign(0);
    // With no scene bits an ordinary boss would stay in his idle talk, so reaching the military
    // idle shows that the challenge does not wait for them.
    Slot().uDialogueFlags = 0;
    Arena();
    AddBossPlayer(qzVec3(0.0f, 1.0f, 0.0f));
    auto* townsman = new qzEntity(m_env.get(), nullptr);
    townsman->m_objectType = OBJECTTYPE_NPC;
    qzEntity::AddChild(m_env->GetRootEntity(), townsman);
    qzEntityRef townsmanRef(townsman);  // the stage deletes what is marked dead
    boss = Build(Node(0.0f));
    EXPECT_TRUE(boss->m_bMetBefore);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateMilitaryIdle; }, 1200));
    // Either outcome counts as gone: the reference is empty once the stage has deleted him, or he
    // is marked dead and still waiting for that.
    EXPECT_TRUE(!townsmanRef.Get() || townsmanRef.Get()->IsDead());
    EXPECT_FALSE(Talking());
}

// Each row lists the steps he must choose from the fancy idle, in order, ending with the hat
// removal. The leaps expected are counted from the same list: pattern 1 has three, so its saucer
// counts must read 3, 3, 3.
TEST_F(HatOstrelBossTest, EachFancyPatternRunsItsStepsThrowingSaucersAndCupsAndEndsTakingTheHatOff) {
    const struct {
        int32_t pattern;
        std::vector<int32_t> steps;
    } rows[] = {
        {0, {B::kStateFancyJumpRise, B::kStateCaneContact, B::kStateFancyJumpRise, B::kStateRemoveHat}},
        {1,
         {B::kStateFancyJumpRise, B::kStateFancyJumpRise, B::kStateCaneContact, B::kStateFancyJumpRise,
          B::kStateRemoveHat}},
        {2,
         {B::kStateCaneContact, B::kStateFancyJumpRise, B::kStateFancyJumpRise, B::kStateCaneContact,
          B::kStateRemoveHat}},
    };
    for (const auto& row : rows) {
        Arena();
        B* boss = FancyBoss(qzVec3(6.0f, 1.0f, 0.0f), row.pattern);
        auto& trace = Trace(boss);
        std::set<qzEntity*> cups[2];
        std::vector<int32_t> saucersPerLeap;
        int32_t last = boss->GetState();
        ASSERT_TRUE(RunUntil(
            [&] {
                CollectTeaCups(cups);
                // The change from rise to fall marks the top of a leap, when its saucers are
                // thrown and the counter holds the total for that leap.
                if (boss->GetState() == B::kStateFancyJumpFall && last == B::kStateFancyJumpRise) {
                    saucersPerLeap.push_back(boss->m_saucerCount);
                }
                last = boss->GetState();
                return boss->GetState() == B::kStateRemoveHat;
            },
            6000))
            << row.pattern;
        std::vector<int32_t> chosen;
        // Without this first entry the step chosen from the idle he already stood in would have no
        // predecessor and be missed.
        std::vector<int32_t> entered = {B::kStateFancyIdle};  // the trace began in it
        for (int32_t state : trace.From(-1)) entered.push_back(state);
        for (size_t i = 1; i < entered.size(); ++i) {
            if (entered[i - 1] == B::kStateFancyIdle) chosen.push_back(entered[i]);
        }
        EXPECT_EQ(chosen, row.steps) << row.pattern;
        int32_t leaps = 0;
        for (int32_t step : row.steps) leaps += step == B::kStateFancyJumpRise ? 1 : 0;
        // A leap crosses the three saucer heights once each; its fall throws at least one cup.
        EXPECT_EQ(saucersPerLeap, std::vector<int32_t>(size_t(leaps), 3)) << row.pattern;
        EXPECT_GE(int32_t(cups[HatOstrelTeaCup::kKindSaucer].size()), 1) << row.pattern;
        EXPECT_GE(int32_t(cups[HatOstrelTeaCup::kKindCup].size()), leaps) << row.pattern;
    }
}

// Pattern 0 is used because it opens with a leap. With the player at x = 6 he faces left and
// reaches the top of the leap near -13.6; with the player at -6 it is the mirror image.
TEST_F(HatOstrelBossTest, ALeapGoesToTheWallOnHisOwnSideWithHisBackToThePlayer) {
    const struct {
        float playerX, apexX;
        bool facesLeft;
    } rows[] = {{6.0f, -13.6f, true}, {-6.0f, 13.6f, false}};
    for (const auto& row : rows) {
        Arena();
        B* boss = FancyBoss(qzVec3(row.playerX, 1.0f, 0.0f), 0);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFancyJumpRise; }, 600));
        EXPECT_EQ(boss->IsFacingLeft(), row.facesLeft) << row.playerX;
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFancyJumpFall; }, 1200));
        EXPECT_NEAR(boss->GetPosition().x, row.apexX, 0.5f) << row.playerX;
        // Landing turns him about to face the player again.
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFancyIdle; }, 1200));
        EXPECT_NE(boss->IsFacingLeft(), row.facesLeft) << row.playerX;
    }
}

// Pattern 2 is used because it opens with the cane bounces. He starts at x = 0 with the player at
// 4 and a wall at 8, so hopping toward the player brings him to the wall.
TEST_F(HatOstrelBossTest, CaneBouncesCountDownTheirHopsAndClingToAWallBeforePushingOff) {
    // A wall right of the player: the hops toward it hit it.
    LoadKitArena({}, {enemy_fixture::Solid(-200.0f, -4.0f, 200.0f, 0.0f), enemy_fixture::Solid(8.0f, 0.0f, 10.0f, 20.0f)},
                 {enemy_fixture::Solid(-20.0f, 0.0f, 20.0f, 20.0f)}, qzVec3(0.0f, 10.0f, 0.0f));
    B* boss = FancyBoss(qzVec3(4.0f, 1.0f, 0.0f), 2);
    auto& trace = Trace(boss);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateCaneContact; }, 600));
    // Read at the first contact, before the hops use it up; later in the series it no longer holds
    // the full number.
    const int32_t hops = boss->m_bounceCount;
    ASSERT_GE(hops, 4);
    ASSERT_LE(hops, 7);
    bool pushedOff = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            // A rise whose previous state is the wall cling is the push-off. Only the first one is
            // examined, and as the wall is on his right he must face and move left.
            if (boss->GetState() == B::kStateCaneRise && boss->m_stateMachine.GetPreviousState() == B::kStateCaneWall &&
                !pushedOff) {
                pushedOff = true;
                EXPECT_TRUE(boss->IsFacingLeft());
                EXPECT_LT(boss->m_pBody->AsCharacter()->GetVelocity().x, 0.0f);
            }
            return boss->GetState() == B::kStateFancyIdle;
        },
        3000));
    const std::vector<int32_t> entered = trace.From(B::kStateCaneContact);
    int32_t contacts = 0;
    for (int32_t state : entered) contacts += state == B::kStateCaneContact ? 1 : 0;
    // Each hop is one ground contact. Clinging to the wall is a state of its own and does not
    // enter this count.
    EXPECT_EQ(contacts, hops);
    EXPECT_TRUE(pushedOff);
}

}  // namespace hat_ostrel_boss_test
