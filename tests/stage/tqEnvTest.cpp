/*
 * Tests what the environment does in its constructor, in a frame update and in its destructor,
 * without loading a level. Tests set the world state, session and save slot first, because the
 * constructor reads them; they then call Update with a fixed step or let the scope end. The
 * destructor looks at the pending state to decide what to keep, so tests of leaving a stage set it
 * inside the block, after construction. Tests that replace the global generator, the application
 * hooks or other process-wide values save them and put them back.
 */
#include "stage/tqEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cards/ChallengeRunner.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "player/Player.h"
#include "fixture/qzFixtureKit.h"
#include "qzControllerActRecorder.h"
#include "qzEntity.h"
#include "qzFileReader.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzStateMachine.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"
#include "support/qzTempFolder.h"

namespace tq_env_test {

namespace {
// Records every dt it is updated with.
class DtEntity : public qzEntity {
public:
    explicit DtEntity(qzEnv* env) : qzEntity(env, nullptr) {}
    // Notes the step before handing it on, so an empty list means that the environment did not
    // update the entity at all.
    void Update(float dt) override {
        m_steps.push_back(dt);
        qzEntity::Update(dt);
    }
    std::vector<float> m_steps;
};

// Attached to the environment itself, whose components get a different step from the entities
// during a hit stop.
class DtComponent : public qzComponent {
public:
    void Update(float dt) override { m_steps.push_back(dt); }
    std::vector<float> m_steps;
};

// A hero whose state and end of death the test sets.
class TestPlayer : public Player {
public:
    TestPlayer(tqEnv* env, int32_t index) : Player("TestPlayer", env, nullptr, qzVec3(), kUnitScale, index) {
    }
    // The environment reads this as the end of a lone player's death: setting it is what ends the
    // stage in the death test below. IsDead is the separate answer that the challenge test sets.
    bool IsInVictoryPose() const override { return m_victoryPose; }
    bool IsDead() const override { return m_dead; }
    // Writes the state directly and makes no request, so any request found later came from the
    // environment.
    void SetState(int32_t state) { m_stateMachine.m_state = state; }
    void SetDead() { m_dead = true; }
    const qzStateMachine& Machine() const { return m_stateMachine; }

    bool m_victoryPose = false;
    bool m_dead = false;
};

// The destructor resets just the current state. A test that changes the previous state, the hooks
// or the generator has to restore them itself.
struct tqEnvTest : ::testing::Test {
    tqEnvTest() {
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    }
    ~tqEnvTest() override { qzWorldManager::s_currentState = 0; }
};

constexpr float kDt = 0.125f;  // exact in binary: timers reach 0 exactly
}  // namespace

// The timer counts unscaled time: 0.5 s lasts four frames of 0.125 s. Counted at the game speed of
// 0.25 it would last sixteen.
TEST_F(tqEnvTest, AFreezeStopsEntitiesAndPhysicsForRawTimeWhateverTheGameSpeed) {
    tqEnv env(kGameStateMode_Stage);
    // Allocated on the heap because the root takes over its children once AddChild has run.
    auto* entity = new DtEntity(&env);
    qzEntity::AddChild(env.GetRootEntity(), entity);
    env.m_timeScale = 0.25f;
    env.m_freezeTime = 0.5f;

    for (int frame = 0; frame < 3; ++frame) {
        env.Update(kDt);
        EXPECT_EQ(env.m_physicsWorld->m_enabled, 0) << "frame " << frame;
    }
    EXPECT_TRUE(entity->m_steps.empty()) << "0.375, 0.25 and 0.125 s left: frozen";
    env.Update(kDt);
    ASSERT_EQ(entity->m_steps.size(), 1u) << "the frame that reaches 0 runs again";
    EXPECT_EQ(env.m_physicsWorld->m_enabled, 1);
    EXPECT_FLOAT_EQ(entity->m_steps[0], kDt * 0.25f);
}

TEST_F(tqEnvTest, HitStopSlowsTheEntitiesOnlyAndEndsOnRawTime) {
    tqEnv env(kGameStateMode_Stage);
    auto* entity = new DtEntity(&env);
    qzEntity::AddChild(env.GetRootEntity(), entity);
    auto* component = new DtComponent();
    env.AddComponent(component, true);
    env.m_timeScale = 0.5f;
    // Two members share this name. The plain one belongs to tqEnv and is the game speed; the
    // qualified one is the base class member it hides.
    env.qzEnv::m_timeScale = 0.25f;  // the hit-stop factor
    env.m_hitStopTime = 2.0f * kDt;

    // In the first frame the component gets 0.125 * 0.5 = 0.0625 and the entity a quarter of that,
    // 0.015625. In the second frame the timer reaches 0 before the entities run, so they are back
    // at 0.0625.
    env.Update(kDt);
    EXPECT_TRUE(tqEnv::IsHitStopActive(&env));
    EXPECT_FLOAT_EQ(component->m_steps.back(), kDt * 0.5f) << "components keep the game-speed step";
    EXPECT_FLOAT_EQ(entity->m_steps.back(), kDt * 0.5f * 0.25f);
    env.Update(kDt);
    EXPECT_FALSE(tqEnv::IsHitStopActive(&env)) << "raw time: two frames of 0.125 s";
    EXPECT_FLOAT_EQ(entity->m_steps.back(), kDt * 0.5f);
    EXPECT_EQ(env.m_hitStopTime, 0.0f);
}

// The codes multiply with each other and with the game speed of 0.5: 189 is 1.5, 190 is 2.5 and
// 188 is 0.5. All three together give 0.5 * 1.5 * 2.5 * 0.5 = 0.9375.
TEST_F(tqEnvTest, GameSpeedAndTheSpeedCodesScaleTheFrame) {
    struct Case {
        std::vector<uint32_t> codes;
        float factor;
    };
    const Case cases[] = {
        {{}, 0.5f}, {{189}, 0.75f}, {{190}, 1.25f}, {{188}, 0.25f}, {{189, 188}, 0.375f}, {{189, 190, 188}, 0.9375f},
    };
    SessionManager* session = SessionManager::Get();
    for (const Case& c : cases) {
        session->Reset();
        for (uint32_t code : c.codes) session->SetNameCode(code, true);
        tqEnv env(kGameStateMode_Stage);
        env.m_timeScale = 0.5f;
        env.Update(kDt);
        EXPECT_FLOAT_EQ(env.m_dt, kDt * c.factor) << c.codes.size() << " codes";
        // The unscaled step has to stay as passed in, since the freeze and hit-stop timers run on
        // it.
        EXPECT_FLOAT_EQ(env.m_rawDt, kDt);
    }
}

// State 71 is the held state. If the other player is in it, a death does not fail the challenge;
// the dead player is asked to go to state 4 instead, once. The last row repeats the second with
// the players swapped.
TEST_F(tqEnvTest, AChallengeFailsOnADeathUnlessTheOtherPlayerIsHeld) {
    struct Case {
        int32_t state0, state1;
        bool dead0, dead1;
        bool failed;
        int32_t request0, request1;  // -1 none
    };
    const Case cases[] = {
        {10, 10, true, false, true, -1, -1},   // a death with nobody held fails
        {10, 71, true, false, false, 4, -1},   // the other waits: the dead one is parked in state 4
        {4, 71, true, false, false, -1, -1},   // already parked
        {10, 71, false, false, false, -1, -1}, // nobody dead: nothing
        {10, 10, false, false, false, -1, -1},
        {71, 10, false, true, false, -1, 4},
    };
    qzWorldManager::s_currentState = GAMESTATE_CHALLENGE_01;
    for (const Case& c : cases) {
        tqEnv env(kGameStateMode_Challenge);
        TestPlayer first(&env, 0), second(&env, 1);
        // Entered directly and not through AddPlayer, so the rest of the joining steps stay out of
        // the test. The entries are cleared at the end of each pass, before the local players are
        // destroyed.
        env.m_pPlayer[0] = &first;
        env.m_pPlayer[1] = &second;
        first.SetState(c.state0);
        second.SetState(c.state1);
        if (c.dead0) first.SetDead();
        if (c.dead1) second.SetDead();
        env.Update(kDt);
        const ChallengeRunner* runner = tqEnv::FindChallengeRunner(&env);
        ASSERT_NE(runner, nullptr);
        EXPECT_EQ(runner->IsFailed(), c.failed) << c.state0 << "/" << c.state1;
        // The requested state counts only while a request is pending; otherwise -1 stands for
        // none, as in the table.
        EXPECT_EQ(first.Machine().m_requestPending ? first.Machine().m_requestedState : -1, c.request0);
        EXPECT_EQ(second.Machine().m_requestPending ? second.Machine().m_requestedState : -1, c.request1);
        env.m_pPlayer[0] = env.m_pPlayer[1] = nullptr;
    }
}

// With one active player, the mode decides: stage and event end with exit kind 2, an encounter
// with 3, and battle and battleground go on. The suppress flag holds back even a stage. Every
// ending here goes to the death tally.
TEST_F(tqEnvTest, TheEndOfASinglePlayersDeathEndsTheStageByMode) {
    struct Case {
        int32_t mode;
        bool suppressed;
        int32_t exitKind;  // 2 a death, 3 a failed encounter, 0 the stage goes on
    };
    const Case cases[] = {
        {kGameStateMode_Stage, false, 2},     {kGameStateMode_Event, false, 2},
        {kGameStateMode_Encounter, false, 3}, {kGameStateMode_Battle, false, 0},
        {kGameStateMode_Battleground, false, 0}, {kGameStateMode_Stage, true, 0},
    };
    SessionManager* session = SessionManager::Get();
    for (const Case& c : cases) {
        session->m_stageExitKind = 0;
        tqEnv env(c.mode);
        TestPlayer player(&env, 0);
        player.m_victoryPose = true;
        env.m_pActivePlayer[0] = &player;
        // The count says two although one entry is filled, and that alone must keep the stage
        // running. The same environment is then updated with a count of 1, so nothing else differs
        // between the two checks.
        env.m_activePlayerCount = 2;
        env.Update(kDt);
        EXPECT_EQ(session->m_stageExitKind, 0) << "two active players never end the stage";
        env.m_activePlayerCount = 1;
        env.m_bSuppressDeathCheck = c.suppressed;
        env.Update(kDt);
        EXPECT_EQ(session->m_stageExitKind, c.exitKind) << "mode " << c.mode;
        EXPECT_EQ(qzWorldManager::s_pendingState,
                  c.exitKind ? int32_t(GAMESTATE_MENU_DEATHTALLY) : int32_t(qzWorldManager::kNoState));
        // Clears the request, so the next row's pending state can come only from its own updates.
        DropStateRequest();
        env.m_pActivePlayer[0] = nullptr;
    }
}

TEST_F(tqEnvTest, TheRespawnPointOfAnotherStageIsForgottenAtConstruction) {
    SessionManager* session = SessionManager::Get();
    RespawnRecord record;
    record.m_set = 1;
    session->SetRespawnPoint(record);
    // Equal to the current state, which makes the next construction look like a restart. The
    // constructor compares the two, keeps or clears the respawn point, and then stores the current
    // state here.
    session->m_lastStage = GAMESTATE_SIMPLE_GYM;
    { tqEnv env(kGameStateMode_Stage); }
    RespawnRecord kept;
    session->GetRespawnPoint(kept);
    EXPECT_EQ(kept.m_set, 1) << "a restart of the same stage keeps it";

    // Changed while the session still holds the set respawn point, so the next constructor has
    // something to forget.
    qzWorldManager::s_currentState = GAMESTATE_ENEMY_GYM;
    tqEnv env(kGameStateMode_Stage);
    RespawnRecord cleared;
    session->GetRespawnPoint(cleared);
    EXPECT_EQ(cleared.m_set, 0);
    EXPECT_EQ(session->m_lastStage, GAMESTATE_ENEMY_GYM);
    EXPECT_EQ(g_pCurrentEnv, &env);
}

// Type 3 is the last row of the table; 4 and 7 lie beyond it and take row 0 instead of reading
// past the end. The simple gym has no stage colour, so the hero's own colour stays visible.
TEST_F(tqEnvTest, ThePlayerTypeColourReadsTheFourRowTableAndFallsBackToTheFirst) {
    struct Case {
        uint32_t type;
        uint32_t colour;
    };
    const Case cases[] = {{0, HeroInfoTable::kRows[0].m_colour}, {3, HeroInfoTable::kRows[3].m_colour},
                          {4, HeroInfoTable::kRows[0].m_colour}, {7, HeroInfoTable::kRows[0].m_colour}};
    for (const Case& c : cases) {
        SaveManager::Get()->GetActiveRecord().uPlayerType = c.type;
        tqEnv env(kGameStateMode_Stage);
        EXPECT_EQ(env.m_lightColour, c.colour) << "type " << c.type;
    }
}

// The stage colour, where there is one, replaces the hero's, and m_bStageColourSet records which
// of them is in use. Both rows without a stage colour show the same hero colour.
TEST_F(tqEnvTest, AStageStateLightsTheControllersInItsOwnColour) {
    struct Case {
        int32_t state;
        uint32_t colour;
        bool stageColour;
    };
    // State 11 is of colour class 0 (0xff003200 for the armoured hero); 29 has no class and keeps the hero's.
    const Case cases[] = {{11, 0xff003200u, true}, {29, 0xfffcc038u, false}, {GAMESTATE_SIMPLE_GYM, 0xfffcc038u, false}};
    for (const Case& c : cases) {
        SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_TOLVIN;
        qzWorldManager::s_currentState = c.state;
        tqEnv env(kGameStateMode_Stage);
        EXPECT_EQ(env.m_lightColour, c.colour) << "state " << c.state;
        EXPECT_EQ(env.m_bStageColourSet, c.stageColour) << "state " << c.state;
    }
}

TEST_F(tqEnvTest, TheSweepPassesThroughCategories0x420UnlessCode170) {
    const uint32_t saved = qzPhysicsCharacter::s_passThroughMask;
    // Starts from 0 so that 0x420, bits 5 and 10, can only come from the constructor. The mask is
    // still set after that environment has gone, so with code 170 the second constructor has to
    // write 0 and not merely leave the mask alone.
    qzPhysicsCharacter::s_passThroughMask = 0;
    { tqEnv env(kGameStateMode_Stage); }
    EXPECT_EQ(qzPhysicsCharacter::s_passThroughMask, 0x420u);
    SessionManager::Get()->SetNameCode(170, true);
    { tqEnv env(kGameStateMode_Stage); }
    EXPECT_EQ(qzPhysicsCharacter::s_passThroughMask, 0u);
    SessionManager::Get()->SetNameCode(170, false);
    qzPhysicsCharacter::s_passThroughMask = saved;
}

TEST_F(tqEnvTest, TheSeedTakesTheNext31BitsAndLeavingTheBattlegroundForTheArenaReseedsFromTheStart) {
    const qzRandom savedRandom = g_random;
    const qzWorldManager::AppHooks savedHooks = qzWorldManager::s_appHooks;
    // Two different tick sources, so that the later draw shows which of them seeded the generator.
    qzWorldManager::s_appHooks.m_getTicks = [] { return 5000u; };
    qzWorldManager::s_appHooks.m_getStartTicks = [] { return 1u; };

    g_random.Seed(1);
    qzWorldManager::s_currentState = GAMESTATE_LV_BATTLEGROUND;
    {
        tqEnv env(kGameStateMode_Battleground);
        // The seed is the generator's first draw in the constructor; another draw placed before it
        // would change this number.
        EXPECT_EQ(env.m_seed, 575746804) << "the first draw after Seed(1), whole";
        // Set while the environment lives, because its destructor compares this state to decide on
        // reseeding.
        qzWorldManager::s_pendingState = GAMESTATE_LV_ARENA;
    }
    EXPECT_EQ(g_random.Next(), 575746804u) << "seeded from the start tick (1), not the clock (5000)";

    qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    qzWorldManager::s_appHooks = savedHooks;
    g_random = savedRandom;
}

// Bit 19 of the dialogue flags is set for type 1 if story bit 23 is set or the state is 205 or
// 217. The last row meets both conditions with type 0 and still stays clear, so the type comes
// first.
TEST_F(tqEnvTest, TheAlchemistsInterludeBitFollowsTheStoryOrTheEndingStates) {
    struct Case {
        uint32_t type;
        int32_t state;
        uint32_t story;
        bool set;
    };
    const Case cases[] = {
        {1, GAMESTATE_SIMPLE_GYM, 1u << 23, true}, {1, GAMESTATE_SIMPLE_GYM, 0, false}, {1, 205, 0, true},
        {1, 217, 0, true},                         {0, 205, 1u << 23, false},
    };
    for (const Case& c : cases) {
        SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
        // A fresh record each time, so bit 19 from an earlier row cannot pass for a new one.
        slot = SaveSlotRecord();
        slot.uPlayerType = c.type;
        slot.uProgressFlags = c.story;
        qzWorldManager::s_currentState = c.state;
        tqEnv env(kGameStateMode_Stage);
        EXPECT_EQ((slot.uDialogueFlags & (1u << 19)) != 0, c.set) << "type " << c.type << " state " << c.state;
    }
}

// Challenge mode brings a runner, battle mode a battle manager, and neither brings the other's.
TEST_F(tqEnvTest, TheModeDecidesTheExtraComponents) {
    {
        tqEnv env(kGameStateMode_Challenge);
        EXPECT_NE(tqEnv::FindChallengeRunner(&env), nullptr);
        EXPECT_EQ(env.m_pBattleManager, nullptr);
    }
    {
        tqEnv env(kGameStateMode_Battle);
        EXPECT_NE(env.m_pBattleManager, nullptr);
        EXPECT_EQ(tqEnv::FindChallengeRunner(&env), nullptr);
    }
    {
        tqEnv env(kGameStateMode_Battleground);
        EXPECT_FLOAT_EQ(env.m_versusRespawnDelay, 5.0f);
        // Name codes are switched off while a battleground environment lives and are active again
        // once its destructor has run.
        EXPECT_EQ(SessionManager::Get()->m_nameCodesActive, 0);
    }
    EXPECT_EQ(SessionManager::Get()->m_nameCodesActive, 1) << "the battleground gives the codes back";
    EXPECT_EQ(g_pCurrentEnv, nullptr);
}

// The two lists follow different rules. The player list keeps each player at its index, so entry 0
// becomes null, while the active list closes the gap and moves the second player to the front.
TEST_F(tqEnvTest, APlayerDeletedDuringTheStageLeavesNoPointerInThePlayerLists) {
    tqEnv env(kGameStateMode_Stage);
    auto* first = new TestPlayer(&env, 0);
    auto* second = new TestPlayer(&env, 1);
    // Added with the force flag below, since stage mode would otherwise refuse a second player.
    env.AddPlayer(first, true);
    env.AddPlayer(second, true);
    ASSERT_EQ(env.m_activePlayerCount, 2);
    delete first;
    EXPECT_EQ(env.m_pPlayer[0], nullptr);
    EXPECT_EQ(env.m_pActivePlayer[0], second) << "the active list stays packed";
    EXPECT_EQ(env.m_activePlayerCount, 1);
    EXPECT_EQ(env.m_playerCount, 1);
    // The one left goes with the environment's root, after the environment's own part is gone.
    qzEntity::AddChild(env.GetRootEntity(), second);
}

namespace {
// Looks for the file on disk and not at the recorder, because the two can go separately: leaving
// the battleground for another stage closes the recorders and keeps the files.
bool ArenaRecordingExists(int file) {
    return std::filesystem::exists(std::string(qzFileReader::GetSaveFolder()) + "/" +
                                   qzControllerActRecorder::kRecordingNames[file]);
}
}  // namespace

// The guard arena (29) records, its battleground (30) replays; what an environment of either leaves behind
// depends on the state it goes to.
TEST_F(tqEnvTest, LeavingTheGuardArenaOrItsBattlegroundKeepsOrDropsTheRecordings) {
    qzTempFolder folder;
    const int32_t previousBefore = qzWorldManager::s_previousState;
    qzFileReader::SetSaveFolderTitle("Arena Test");
    qzFileReader::InitSaveFolder();
    SessionManager* session = SessionManager::Get();
    const int32_t arena = GAMESTATE_LV_ARENA, battleground = GAMESTATE_LV_BATTLEGROUND;
    const int32_t stage = GAMESTATE_SIMPLE_GYM, other = GAMESTATE_PLAINS;
    struct Case {
        int32_t state, pending;
        bool deleted;      // the files of a play-then-delete session go
        bool closed;       // recorders and arena buffers go
        bool modeOff;      // the record mode and the arena round are reset
    };
    // Files go in each row that leads to the arena and when the arena is left for another stage.
    // Recorders and buffers go when either of the pair is left for a state outside it. The mode
    // and round are reset only when the battleground is left that way.
    const Case cases[] = {
        {arena, battleground, false, false, false},
        {arena, other, true, true, false},
        {arena, arena, true, false, false},
        {battleground, arena, true, false, false},
        {battleground, other, false, true, true},
        {battleground, battleground, false, false, false},
        {stage, arena, true, false, false},
        {stage, other, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << c.state << " to " << c.pending);
        // Set again for every row, because the row from the battleground to another stage turns
        // the mode off.
        session->SetRecordMode(SessionManager::kRecord_PlayThenDelete);
        for (int file = 0; file < 2; ++file) {
            const std::string path = std::string(qzFileReader::GetSaveFolder()) + "/" +
                                     qzControllerActRecorder::kRecordingNames[file];
            // Twelve zero bytes are enough: the test asks only whether the files still exist.
            ASSERT_TRUE(fixture::WriteFile(path, fixture::Bytes(12, 0)));
        }
        qzWorldManager::s_currentState = c.state;
        qzWorldManager::s_previousState = stage;
        {
            tqEnv env(c.state == battleground ? kGameStateMode_Battleground : kGameStateMode_Stage);
            // Filled after construction, because entering the arena clears these lists. What is
            // gone after the block was therefore removed by the destructor.
            session->m_arenaLists[0].resize(1);
            session->m_arenaLists[1].resize(1);
            session->m_recordingValues[2] = 4;
            qzWorldManager::s_pendingState = c.pending;
        }
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        EXPECT_EQ(ArenaRecordingExists(0), !c.deleted);
        EXPECT_EQ(ArenaRecordingExists(1), !c.deleted);
        EXPECT_EQ(session->GetRecorder(0) == nullptr, c.closed);
        EXPECT_EQ(session->m_arenaLists[0].empty(), c.closed);
        EXPECT_EQ(session->m_arenaLists[1].empty(), c.closed);
        EXPECT_EQ(session->m_recordMode, c.modeOff ? SessionManager::kRecord_Off : SessionManager::kRecord_PlayThenDelete);
        EXPECT_EQ(session->m_recordingValues[2], c.modeOff ? 0 : 4);
    }
    // The session outlives the test, so the mode is turned off and the recorders are closed here.
    session->SetRecordMode(SessionManager::kRecord_Off);
    session->CloseRecordings();
    qzWorldManager::s_previousState = previousBefore;
}

// The battleground's destructor picks the seed by where it goes: the start ticks for the arena,
// the current ticks for another stage, and no new seed for the battleground itself.
TEST_F(tqEnvTest, LeavingTheBattlegroundReseedsFromTheStartTicksAndThenTheCurrentOnes) {
    const qzWorldManager::AppHooks hooksBefore = qzWorldManager::s_appHooks;
    const qzRandom generatorBefore = g_random;
    qzWorldManager::s_appHooks.m_getStartTicks = [] { return uint32_t(111); };
    qzWorldManager::s_appHooks.m_getTicks = [] { return uint32_t(222); };
    const uint32_t kUnchanged = 333;
    struct Case {
        int32_t pending;
        uint32_t seed;
    };
    const Case cases[] = {{GAMESTATE_LV_ARENA, 111}, {GAMESTATE_PLAINS, 222}, {GAMESTATE_LV_BATTLEGROUND, kUnchanged}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending);
        qzWorldManager::s_currentState = GAMESTATE_LV_BATTLEGROUND;
        {
            tqEnv env(kGameStateMode_Battleground);
            // Seeded after the constructor, which draws from the generator, so that an untouched
            // generator gives exactly the first number for 333.
            g_random.Seed(kUnchanged);
            qzWorldManager::s_pendingState = c.pending;
        }
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        // A separate generator with the expected seed; equal first draws show that the global one
        // was seeded the same way and not used since.
        qzRandom expected(c.seed);
        EXPECT_EQ(g_random.Next(), expected.Next());
    }
    SessionManager::Get()->SetRecordMode(SessionManager::kRecord_Off);
    qzWorldManager::s_appHooks = hooksBefore;
    g_random = generatorBefore;
}

TEST_F(tqEnvTest, EnteringTheGuardArenaClearsItsCountersAndKeepsAReplayComingBackFromTheBattleground) {
    SessionManager* session = SessionManager::Get();
    const int32_t previousBefore = qzWorldManager::s_previousState;
    // Coming from the battleground, the first list and the first two recording values are kept for
    // the replay. The second list, the arena value and the arena byte are cleared whatever the
    // previous state was.
    for (const int32_t previous : {int32_t(GAMESTATE_SIMPLE_GYM), int32_t(GAMESTATE_LV_BATTLEGROUND)}) {
        SCOPED_TRACE(previous);
        const bool fromBattleground = previous == GAMESTATE_LV_BATTLEGROUND;
        // Filled again in each pass, since the first pass empties both lists.
        session->m_arenaLists[0].resize(1);
        session->m_arenaLists[1].resize(1);
        session->m_recordingValues[0] = 1;
        session->m_recordingValues[1] = 2;
        session->m_arenaValue = 3;
        session->m_arenaByte = 1;
        qzWorldManager::s_currentState = GAMESTATE_LV_ARENA;
        qzWorldManager::s_previousState = previous;
        // The checks run while the environment lives, so they see the constructor's work and
        // nothing of the destructor's.
        tqEnv env(kGameStateMode_Stage);
        EXPECT_EQ(session->m_arenaLists[0].empty(), !fromBattleground);
        EXPECT_TRUE(session->m_arenaLists[1].empty());
        EXPECT_EQ(session->m_recordingValues[0], fromBattleground ? 1 : 0);
        EXPECT_EQ(session->m_recordingValues[1], fromBattleground ? 2 : 0);
        EXPECT_EQ(session->m_arenaValue, 0);
        EXPECT_EQ(session->m_arenaByte, 0);
    }
    // The second pass keeps the first list filled, so both buffers are freed before the session
    // goes on to other tests.
    session->FreeRecordingBuffers(true, true);
    qzWorldManager::s_previousState = previousBefore;
}

}  // namespace tq_env_test
