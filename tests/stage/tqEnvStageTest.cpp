/*
 * Tests a stage environment from level setup to teardown, against small level files written into a
 * temporary folder. Most tests take one path: describe spawn nodes, write them, construct a tqEnv
 * for a mode, call SetupLevel, then inspect the spawn points, the session or the requested next
 * state. The session, save slot and world state are process-wide, so they carry results from one
 * environment to the next; tests scope the first environment in a block to make its teardown run
 * before the second is built. Whatever the environment reads, such as the current state, name
 * codes or exit kind, has to be set before construction or SetupLevel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cards/CardDataManager.h"
#include "fixture/qzCardDataWriter.h"
#include "fixture/qzLevelWriter.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "player/Player.h"
#include "qzEntity.h"
#include "qzFixtureFilter.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "support/qzSoundFixture.h"
#include "support/qzStateRequest.h"
#include "support/qzTempFolder.h"

namespace tq_env_stage_test {

namespace {
// The damaged-level test repeats this path inside its expected message, so the two have to change
// together.
constexpr const char* kLevelPath = "levels/gyms/simple_gym.lvb";

// Every node starts with the normal spawn kind, so a removed kind seen after SetupLevel was put
// there by the environment. Positions are in level units, ten to a world unit: x 200 comes out as
// 20 in the warp test.
fixture::LevelNodeDesc Node(uint16_t type, float x, std::vector<fixture::LevelPropertyDesc> properties = {}) {
    fixture::LevelNodeDesc node;
    node.objectType = type;
    node.spawnKind = tqEnv::kSpawnMode_Normal;
    node.x = x;
    node.y = 100.0f;
    node.properties = std::move(properties);
    return node;
}

// GoogleTest builds a new fixture for each test, so these resets run before every one and undo
// what the last test left in the singletons. Current and previous state start equal, and the
// pending state starts at kNoState so that a request made by the environment can be told apart.
struct tqEnvStageTest : ::testing::Test {
    tqEnvStageTest() {
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;
        qzWorldManager::s_previousState = GAMESTATE_SIMPLE_GYM;
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    }
    ~tqEnvStageTest() override {
        DropStateRequest();
        qzWorldManager::s_currentState = 0;
    }
    // Writes to the same path each time, so a second call within a test replaces the level for
    // environments set up afterwards.
    void WriteLevel(const std::vector<fixture::LevelNodeDesc>& nodes,
                    const std::vector<fixture::LevelNodeDesc>& named = {}) {
        fixture::LevelDesc desc;
        desc.spawnNodes = nodes;
        desc.namedPoints = named;
        folder.Write(kLevelPath, fixture::WriteLevel(desc));
    }
    // Returns the points in the manager's list order. The tests index them by node order, and a
    // restored money bag is expected after the level's own points. The pointers are borrowed from
    // the environment's spawn manager, so use them only while that environment lives.
    static std::vector<qzSpawnPoint*> Points(const tqEnv& env) {
        std::vector<qzSpawnPoint*> points;
        env.m_pSpawnManager->m_points.ForEach([&](qzSpawnPoint* point) { points.push_back(point); });
        return points;
    }

    qzTempFolder folder;
};

class TestPlayer : public Player {
public:
    TestPlayer(tqEnv* env, int32_t index) : Player("TestPlayer", env, nullptr, qzVec3(), kUnitScale, index) {}
};
}  // namespace

// The first environment marks two of three pickups as taken and dies; what it saved reaches the
// later environments through the session alone. A taken pickup still has a spawn point, with its
// kind changed to removed, so the indices stay the same.
TEST_F(tqEnvStageTest, ARestartAfterADeathKeepsTakenTreasureAbsentAndANewEntrySpawnsItAgain) {
    WriteLevel({Node(OBJECTTYPE_DIAMOND_SMALL, 10), Node(OBJECTTYPE_DIG_PILE, 20), Node(OBJECTTYPE_DIAMOND_LARGE, 30)});
    {
        tqEnv env(kGameStateMode_Stage);
        env.SetupLevel(kLevelPath);
        std::vector<qzSpawnPoint*> points = Points(env);
        ASSERT_EQ(points.size(), 3u);
        // Cleared before OnPlayerDied, so that the death and the teardown after it find these two
        // already taken.
        points[0]->m_gameFlag = 0;  // taken
        points[1]->m_gameFlag = 0;
        env.OnPlayerDied(false);
        EXPECT_EQ(SessionManager::Get()->m_stageExitKind, 2);
        EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_DEATHTALLY);
    }
    DropStateRequest();
    const struct {
        int32_t exitKind;
        bool taken;
    } cases[] = {{2, true}, {0, false}};
    // The restart comes first, while the session holds what the death saved. The session is not
    // reset between the cases, so the entry with exit kind 0 has to bring everything back by
    // itself.
    for (const auto& c : cases) {
        SessionManager::Get()->m_stageExitKind = c.exitKind;
        tqEnv env(kGameStateMode_Stage);
        env.SetupLevel(kLevelPath);
        std::vector<qzSpawnPoint*> points = Points(env);
        const uint32_t taken = tqEnv::kSpawnMode_Removed, normal = tqEnv::kSpawnMode_Normal;
        EXPECT_EQ(points[0]->m_record.m_kind, c.taken ? taken : normal) << "exit kind " << c.exitKind;
        EXPECT_EQ(points[1]->m_record.m_kind, c.taken ? taken : normal);
        EXPECT_EQ(points[2]->m_record.m_kind, normal) << "the third was never taken";
    }
}

// Three environments in turn: one run of the stage, a restart that finds a saved bag and adds a
// spawn point for it, and a different stage that has to discard the bags.
TEST_F(tqEnvStageTest, ALooseMoneyBagSurvivesARestartOfTheSameStageOnly) {
    WriteLevel({Node(OBJECTTYPE_CHECKPOINT, 10)});
    {
        tqEnv env(kGameStateMode_Stage);
        env.SetupLevel(kLevelPath);
        env.RestartStage(false);
    }
    // The record a loose bag leaves (the bags' own test saves a real one).
    SavedMoneyBag saved;
    saved.m_amount = 50;
    saved.m_owner = 1;
    saved.m_kind = 3;
    saved.m_position[0] = 5.0f;
    saved.m_position[1] = 7.0f;
    // Added between the two environments, so the bag is in the session before the second one sets
    // up its level.
    SessionManager::Get()->m_savedMoneyBags.push_back(saved);
    DropStateRequest();
    {
        tqEnv env(kGameStateMode_Stage);
        env.SetupLevel(kLevelPath);
        std::vector<qzSpawnPoint*> points = Points(env);
        // One checkpoint from the file plus one restored bag.
        ASSERT_EQ(points.size(), 2u);
        const qzSpawnPoint* bag = points[1];
        EXPECT_EQ(bag->m_objectType, uint32_t(OBJECTTYPE_MONEY_BAG));
        EXPECT_FLOAT_EQ(bag->m_objectValues[0], 3.0f) << "value A is the bag kind";
        EXPECT_FLOAT_EQ(bag->m_objectValues[1], 1.0f) << "value B is the owner";
        // A saved bag's position is already in world units: 5 and 7 come back unchanged, without
        // the division by ten that level nodes get.
        EXPECT_FLOAT_EQ(bag->GetSpawnPosition().x, 5.0f);
        EXPECT_FLOAT_EQ(bag->GetSpawnPosition().y, 7.0f);
        env.RestartStage(false);
    }
    DropStateRequest();
    // A new bag is put in so that the list is known to hold something; without it the checks for
    // an empty list could pass with nothing dropped.
    SessionManager::Get()->m_savedMoneyBags.push_back(SavedMoneyBag());
    qzWorldManager::s_currentState = GAMESTATE_ENEMY_GYM;
    folder.Write("levels/gyms/enemy_gym.lvb", fixture::WriteLevel(fixture::LevelDesc()));
    // Exit kind 2 is what a death leaves. With it set, the change of state must be what drops the
    // bags, not an ordinary entry.
    SessionManager::Get()->m_stageExitKind = 2;
    tqEnv env(kGameStateMode_Stage);
    env.SetupLevel("levels/gyms/enemy_gym.lvb");
    EXPECT_TRUE(Points(env).empty()) << "another state's bags are dropped";
    EXPECT_TRUE(SessionManager::Get()->m_savedMoneyBags.empty());
}

// The three nodes carry GAMEPLUS FALSE, TRUE and no property. Cycle 1 removes the FALSE one and
// treats the unmarked one like TRUE; name code 70 removes all three even in cycle 0.
TEST_F(tqEnvStageTest, CheckpointsAreRemovedInANewGamePlusCycleUnlessMarkedAndByNameCode70) {
    WriteLevel({Node(OBJECTTYPE_CHECKPOINT, 10, {{"GAMEPLUS", "FALSE"}}),
                Node(OBJECTTYPE_CHECKPOINT, 20, {{"GAMEPLUS", "TRUE"}}), Node(OBJECTTYPE_CHECKPOINT, 30)});
    const uint32_t removed = tqEnv::kSpawnMode_Removed, normal = tqEnv::kSpawnMode_Normal;
    const struct {
        uint32_t cycle;
        bool code70;
        uint32_t kinds[3];
    } cases[] = {
        {0, false, {normal, normal, normal}},
        {1, false, {removed, normal, normal}},
        {0, true, {removed, removed, removed}},
    };
    for (const auto& c : cases) {
        SessionManager::Get()->Reset();
        // CycleWord gives a reference into the slot, so this assignment writes the save record
        // itself. It has to precede SetupLevel, which settles the spawn kinds.
        SaveSlotFields::CycleWord(SaveManager::Get()->GetActiveRecord()) = c.cycle;
        SessionManager::Get()->SetNameCode(70, c.code70);
        tqEnv env(kGameStateMode_Stage);
        env.SetupLevel(kLevelPath);
        std::vector<qzSpawnPoint*> points = Points(env);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(points[i]->m_record.m_kind, c.kinds[i]) << c.cycle << c.code70 << i;
        // The saved value counts the checkpoints that are still live: 3, 2 and 0 for the three
        // cases.
        env.SaveStageState();
        int32_t live = 0;
        for (uint32_t kind : c.kinds) live += kind == normal;
        EXPECT_EQ(SessionManager::Get()->m_checkpointValue, live);
    }
}

TEST_F(tqEnvStageTest, TheSessionKeepsTenCheckpointsOfALevelWithMore) {
    std::vector<fixture::LevelNodeDesc> nodes;
    // Two more than the session keeps, so a plain count would give 12 where 10 is expected.
    for (int i = 0; i < 12; ++i) nodes.push_back(Node(OBJECTTYPE_CHECKPOINT, 10.0f * i));
    WriteLevel(nodes);
    tqEnv env(kGameStateMode_Stage);
    env.SetupLevel(kLevelPath);
    env.SaveStageState();
    EXPECT_EQ(SessionManager::Get()->m_checkpointValue, 10);
}

// Value A of a collectable is its running index within the hero's campaign and value B tells
// whether it is already collected. For the plague hero, nodes 0, 2 and 3 get indices 0, 1 and 2;
// the diamond and the crown coin fish are passed over without using up an index.
TEST_F(tqEnvStageTest, CollectablesCountInTheLevelAndReadTheStagesCollectedBits) {
    WriteLevel({Node(OBJECTTYPE_PLAGUE_COIN_PICKUP, 10), Node(OBJECTTYPE_DIAMOND_SMALL, 15),
                Node(OBJECTTYPE_FISHING_POINT, 20, {{"FISH", "plagueCoin"}}), Node(OBJECTTYPE_PLAGUE_COIN_PICKUP, 30),
                Node(OBJECTTYPE_FISHING_POINT, 40, {{"FISH", "crownCoin"}})});
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    slot.uPlayerType = PLAYERTYPE_PLAGUE;
    const uint32_t stageIndex = 5;  // state 16's bit 0x8... of index 3; state 14 has bit 0x20, index 5
    // 0x4 is bit 2 alone, so of the three counted collectables just the one with index 2, at node
    // 3, reads as collected.
    SaveSlotFields::StageCollected(slot, stageIndex) = 0x4;
    qzWorldManager::s_currentState = 14;
    {
        tqEnv env(kGameStateMode_Stage);
        env.SetupLevel(kLevelPath);
        std::vector<qzSpawnPoint*> p = Points(env);
        EXPECT_FLOAT_EQ(p[0]->m_objectValues[0], 0.0f);
        EXPECT_FLOAT_EQ(p[2]->m_objectValues[0], 1.0f);
        EXPECT_FLOAT_EQ(p[2]->m_objectValues[1], 0.0f);
        EXPECT_FLOAT_EQ(p[3]->m_objectValues[0], 2.0f) << "the third of the campaign's collectables";
        EXPECT_FLOAT_EQ(p[3]->m_objectValues[1], 1.0f) << "bit 2 of the stage's collected word";
        EXPECT_FLOAT_EQ(p[4]->m_objectValues[0], 0.0f) << "another campaign's fish";
    }
    qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;  // no stage bit: level values stay
    tqEnv env(kGameStateMode_Stage);
    env.SetupLevel(kLevelPath);
    // The collected word is still set in the slot, yet the node that read 2 and 1 above reads 0
    // and 0 here, because this state has no stage to look up.
    EXPECT_FLOAT_EQ(Points(env)[3]->m_objectValues[0], 0.0f);
    EXPECT_FLOAT_EQ(Points(env)[3]->m_objectValues[1], 0.0f);
}

TEST_F(tqEnvStageTest, ASecondPlayerIsTakenOnlyWhenForcedOrInVersus) {
    const struct {
        int32_t mode;
        bool force;
        int32_t count;
    } cases[] = {{kGameStateMode_Stage, false, 1},
                 {kGameStateMode_Stage, true, 2},
                 {kGameStateMode_Battleground, false, 2},
                 {kGameStateMode_Challenge, false, 1}};  // the runner counts the first player
    for (const auto& c : cases) {
        tqEnv env(c.mode);
        // Declared after env and therefore destroyed before it, so a player's destructor can still
        // reach its environment.
        TestPlayer first(&env, 0), second(&env, 1);
        env.AddPlayer(&first, false);
        env.AddPlayer(&second, c.force);
        EXPECT_EQ(env.m_playerCount, c.count) << "mode " << c.mode;
        // A refused player must leave no trace: entry 1 is filled exactly when the count is 2.
        EXPECT_EQ(env.m_pPlayer[1] != nullptr, c.count == 2);
    }
}

// The active list has to stay packed, since its count says how many leading entries are in use: a,
// b, c with count 3 becomes a, c, null with count 2.
TEST_F(tqEnvStageTest, DeactivatingTheMiddleOfThreePlayersMovesTheLastIntoItsEntry) {
    // Battleground mode accepts further players without the force flag.
    tqEnv env(kGameStateMode_Battleground);
    TestPlayer a(&env, 0), b(&env, 1), c(&env, 2);
    for (Player* player : {&a, &b, &c}) env.AddPlayer(player, false);
    env.SetPlayerActive(&b, false);
    EXPECT_EQ(env.m_pActivePlayer[0], &a);
    EXPECT_EQ(env.m_pActivePlayer[1], &c);
    EXPECT_EQ(env.m_pActivePlayer[2], nullptr);
    EXPECT_EQ(env.m_activePlayerCount, 2);
}

TEST_F(tqEnvStageTest, DeathsAtOneRoomStopCountingAt101) {
    WriteLevel({});
    tqEnv env(kGameStateMode_Stage);
    env.SetupLevel(kLevelPath);
    StageRecord& record = SessionManager::Get()->m_stageRecords[0];
    // One death more than the limit: the 101st brings the counter to 101 and the 102nd must leave
    // it there. Alternating the argument shows that both kinds of call are counted.
    for (int i = 0; i < 102; ++i) {
        env.OnPlayerDied(i % 2 == 0);
        DropStateRequest();
    }
    EXPECT_EQ(record.m_deathsAtRoom, 101);
    // A death in a room other than the recorded one moves the key to the new room and starts its
    // count at 1, even from the limit.
    env.m_roomIndex = 4;
    env.OnPlayerDied(false);
    EXPECT_EQ(record.m_deathsAtRoom, 1) << "another room starts again";
    EXPECT_EQ(record.m_deathRoomKey, 4);
}

// The next state depends on the hero, the stage and whether that stage was cleared before: state
// 12 leads the plague hero to 23 and the Tolvin hero to 28, or to 189 when its bit is already set.
TEST_F(tqEnvStageTest, CompletingAStageLeadsToTheHerosNextStateOnce) {
    const struct {
        uint32_t type;
        int32_t state;
        bool cleared;
        int32_t next;
    } cases[] = {
        {PLAYERTYPE_PLAGUE, 14, false, 28},  {PLAYERTYPE_PLAGUE, 12, false, 23}, {PLAYERTYPE_TOLVIN, 12, false, 28},
        {PLAYERTYPE_TOLVIN, 12, true, 189},  {PLAYERTYPE_KING, 12, false, 23},
        {PLAYERTYPE_TOLVIN, 22, false, 205},  // the last stage: the ending, its campaign marked cleared
    };
    // A reference into the global save block, which outlives the test; the old value is therefore
    // written back at the end. The loop uses EXPECT checks, which do not return early, so that
    // line is reached.
    uint32_t& cleared = SaveData::GetGlobalBlock().uCampaignsCleared;
    const uint32_t clearedBefore = cleared;
    for (const auto& c : cases) {
        cleared = 0;
        SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
        // A fresh record for each row. Otherwise the bit that the plague hero's state 12 sets
        // would carry over, and the Tolvin row for the same state would count as already cleared.
        slot = SaveSlotRecord();
        slot.uPlayerType = c.type;
        if (c.cleared) slot.uProgressFlags = tqEnv::GetStageBit(c.state);
        qzWorldManager::s_currentState = c.state;
        tqEnv env(kGameStateMode_Stage);
        env.CompleteStage();
        EXPECT_EQ(qzWorldManager::s_pendingState, c.next) << "type " << c.type << " state " << c.state;
        EXPECT_TRUE(slot.uProgressFlags & tqEnv::GetStageBit(c.state));
        // What the title offers its challenges and sound test by.
        EXPECT_EQ(cleared, c.state == 22 ? 1u : 0u) << "type " << c.type << " state " << c.state;
        // The first request has to go, or the pending state would still hold c.next and the second
        // call could not be shown to request nothing.
        DropStateRequest();
        env.CompleteStage();
        EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "once per environment";
    }
    cleared = clearedBefore;
}

TEST_F(tqEnvStageTest, FinishingAStagePaysThePendingBossRewardToTheFirstActiveHeroOnce) {
    qzSoundGroup group;
    ASSERT_TRUE(StartNumberedSound(folder, &group));  // the money counts up with a sound
    qzWorldManager::s_currentState = 12;
    tqEnv env(kGameStateMode_Stage);
    TestPlayer player(&env, 0);
    env.AddPlayer(&player, true);
    player.Activate();
    // Read after the player has joined, because AddPlayer can itself raise the money through the
    // purse codes.
    const uint32_t money = player.GetMoney();
    SessionManager::Get()->m_pendingBossReward = 150;
    env.FinishStage(0);
    EXPECT_EQ(player.GetMoney(), money + 150);
    EXPECT_EQ(SessionManager::Get()->m_pendingBossReward, 0u);
    // A second reward makes the repeat visible: if FinishStage paid again, the player would have
    // 190 more than at the start and not 150.
    SessionManager::Get()->m_pendingBossReward = 40;
    env.FinishStage(0);
    EXPECT_EQ(player.GetMoney(), money + 150) << "once per environment";
    SessionManager::Get()->m_pendingBossReward = 0;
    DropStateRequest();
    qzSoundManager::Get().Release();
}

TEST_F(tqEnvStageTest, StageBitsColoursAndClearedStages) {
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    EXPECT_FALSE(tqEnv::IsStageCleared(23));
    // Bit 23, the one state 23 answers to. Bit and state numbers do not match in general: the
    // collectables test uses index 5 for state 14.
    slot.uProgressFlags = 0x800000;
    EXPECT_TRUE(tqEnv::IsStageCleared(23));
    EXPECT_TRUE(tqEnv::IsStageCleared(GAMESTATE_SIMPLE_GYM)) << "no bit: nothing to clear";

    const struct {
        uint32_t type;
        int32_t state;
        bool found;
        uint32_t colour;
    } cases[] = {
        {PLAYERTYPE_TOLVIN, 11, true, 0xff003200}, {PLAYERTYPE_TOLVIN, 12, true, 0xff00b8fc},
        {PLAYERTYPE_KING, 12, true, 0xff0080ac},   {PLAYERTYPE_TOLVIN, 14, true, 0xff007800},
        {PLAYERTYPE_VOROZER, 216, true, 0xff00188c}, {PLAYERTYPE_TOLVIN, 216, true, 0xff401425},
        {PLAYERTYPE_TOLVIN, 190, true, 0xff0010ac}, {PLAYERTYPE_TOLVIN, 29, false, 0x12345678},
    };
    for (const auto& c : cases) {
        slot.uPlayerType = c.type;
        // A marker value that must come back untouched when no colour is found, as in the row for
        // state 29.
        uint32_t colour = 0x12345678;
        // The lookup takes the state number less 11, so state 11 asks for entry 0 and state 216
        // for entry 205. The same stage can differ by hero: state 12 has one colour for Tolvin and
        // another for King.
        EXPECT_EQ(tqEnv::GetStageColour(colour, c.state - 11), c.found) << c.state;
        EXPECT_EQ(colour, c.colour) << c.state;
    }
}

TEST_F(tqEnvStageTest, WarpingToACheckpointWritesItsRespawnRecordAndOrder) {
    WriteLevel({Node(OBJECTTYPE_CHECKPOINT, 100, {{"ORDER", "3"}, {"UNBREAKABLE", "TRUE"}}),
                Node(OBJECTTYPE_CHECKPOINT, 200, {{"ORDER", "7"}})});
    tqEnv env(kGameStateMode_Stage);
    env.SetupLevel(kLevelPath);
    // One of the two checkpoints is marked UNBREAKABLE, and that is not enough for the level as a
    // whole.
    EXPECT_FALSE(env.AreCheckpointsUnbreakable());
    EXPECT_EQ(env.WarpToCheckpoint(1, false, false), 7);
    RespawnRecord respawn;
    SessionManager::Get()->GetRespawnPoint(respawn);
    // The second checkpoint's level x of 200 is 20 in the world, and the respawn point lies 0.6 to
    // its left.
    EXPECT_FLOAT_EQ(respawn.m_x, 20.0f - 0.6f);
    EXPECT_EQ(respawn.m_order, 7);
    // The level has two checkpoints, so index 5 is out of range and gives order 0. The check below
    // covers both calls: neither may leave a state request behind.
    EXPECT_EQ(env.WarpToCheckpoint(5, true, false), 0) << "past the level's checkpoints: nothing happens";
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
}

TEST_F(tqEnvStageTest, ScreenEdgeWallsSetTwiceSwitchTheFirstOff) {
    WriteLevel({});
    tqEnv env(kGameStateMode_Stage);
    qzGameCamera camera;
    // The environment borrows this local camera. The camera is declared later and so is destroyed
    // first, which is why the pointer is set back to null at the end.
    env.m_camera = &camera;
    env.SetupLevel(kLevelPath);
    qzBox room;
    room.Set(qzVec3(10.0f, 5.0f, 0.0f), 20.0f, 12.0f, 0.0f);
    camera.SetOverrideBounds(room);
    env.SetScreenEdgeWalls(tqEnv::kWall_Left | tqEnv::kWall_Top);
    b2Fixture* firstLeft = env.m_pWallLeft;
    ASSERT_NE(firstLeft, nullptr);
    EXPECT_EQ(env.m_pWallRight, nullptr);
    // A half extent of 0.8 makes the wall 1.6 thick.
    EXPECT_NEAR(qzFixtureHalfExtents(env.m_pWallTop).y, 0.8f, 0.01f) << "one tile thick, one tile above the room";
    env.SetScreenEdgeWalls(tqEnv::kWall_Left);
    EXPECT_NE(env.m_pWallLeft, firstLeft);
    // The replaced wall still exists after the second call, so its fixture can be read. With
    // category and mask both 0, the bitwise filter test can match nothing, and the old wall no
    // longer blocks anybody.
    const qzFixtureFilter off = qzFixtureGetFilter(firstLeft);
    EXPECT_EQ(off.m_categoryBits, 0u);
    EXPECT_EQ(off.m_maskBits, 0u);
    EXPECT_NE(qzFixtureGetFilter(env.m_pWallLeft).m_categoryBits, 0u);
    env.m_camera = nullptr;
}

TEST_F(tqEnvStageTest, APlayerLeavingForAChosenStateComesBackWhereItLeft) {
    {
        tqEnv env(kGameStateMode_Stage);
        TestPlayer player(&env, 0);
        env.AddPlayer(&player, false);
        // Different from the position a TestPlayer is built with, so finding it on the second
        // player shows that it travelled through the session.
        player.PlaceAt(qzVec3(12.0f, 3.0f, 0.0f));
        env.ExitToState(GAMESTATE_ENEMY_GYM, true);
        EXPECT_EQ(SessionManager::Get()->m_stageExitKind, 1);
        EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_ENEMY_GYM);
        EXPECT_FLOAT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out]->GetDuration(), 0.1f);
    }
    DropStateRequest();
    tqEnv env(kGameStateMode_Stage);
    TestPlayer player(&env, 0);
    // AddPlayer is the step that moves the new player to the saved place, and it also sets the
    // exit kind from 1 back to 0, so the return happens once.
    env.AddPlayer(&player, false);
    EXPECT_FLOAT_EQ(player.GetPosition().x, 12.0f);
    EXPECT_FLOAT_EQ(player.GetPosition().y, 3.0f);
    EXPECT_EQ(SessionManager::Get()->m_stageExitKind, 0) << "a player placed in the stage starts it";
}

// A code lifts the money to its amount but never lowers it: code 88 turns 20 into 500 and leaves
// 900 alone. The player's maximum still applies, so code 91 stops at 5000 here. Code 0 in the
// table means that no code is set.
TEST_F(tqEnvStageTest, PurseCodesRaiseTheFirstPlayersMoneyToTheirAmountWithinItsMaximum) {
    const struct {
        uint32_t code;
        uint32_t before, maximum, after;
    } cases[] = {{88, 20, 99999, 500}, {88, 900, 99999, 900}, {91, 0, 5000, 5000}, {0, 20, 99999, 20}};
    for (const auto& c : cases) {
        SessionManager::Get()->Reset();
        if (c.code) SessionManager::Get()->SetNameCode(c.code, true);
        tqEnv env(kGameStateMode_Stage);
        TestPlayer player(&env, 0);
        player.m_money = c.before;
        player.m_maxMoney = c.maximum;
        env.AddPlayer(&player, false);
        EXPECT_EQ(player.m_money, c.after) << "code " << c.code << " from " << c.before;
    }
}

TEST_F(tqEnvStageTest, RandomArmourCodeDressesTheFirstPlayerThroughItsArmourSetter) {
    struct ArmourPlayer : TestPlayer {
        using TestPlayer::TestPlayer;
        // Replaces the real setter with a counter, which shows that the environment goes through
        // the virtual call and does so once.
        void ApplyArmour() override { ++applied; }
        int applied = 0;
    };
    const qzRandom savedRandom = g_random;
    for (uint32_t seed : {1u, 2u, 3u}) {
        // Seeded before the environment is built, because the constructor draws from the same
        // global generator. Three seeds give the draw a chance to differ.
        g_random.Seed(seed);
        SessionManager::Get()->Reset();
        SessionManager::Get()->SetNameCode(100, true);
        SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
        // Four armours collected beforehand, bits 4 to 7, which the code has to wipe.
        slot.uArmorCollected = 0xF0u;
        tqEnv env(kGameStateMode_Stage);
        ArmourPlayer player(&env, 0);
        env.AddPlayer(&player, false);
        EXPECT_EQ(player.applied, 1) << "seed " << seed;
        EXPECT_EQ(player.m_armour, slot.uPlayerArmor);
        EXPECT_LE(player.m_armour, 7);
        // Armour n has bit n - 1: armour 3 leaves 0x4. Armour 0 has no bit, and testing for it
        // first avoids a shift by -1.
        EXPECT_EQ(slot.uArmorCollected, player.m_armour ? 1u << (player.m_armour - 1) : 0u) << "only the new one";
    }
    g_random = savedRandom;
    SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
}

TEST_F(tqEnvStageTest, TheCrownedHerosCardBoardReturnPointOutlivesTheVillageStage) {
    fixture::LevelNodeDesc board;
    board.name = "card_board";
    board.x = 320.0f;
    board.y = 96.0f;
    WriteLevel({}, {board});
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    slot.uPlayerType = PLAYERTYPE_KING;
    qzWorldManager::s_currentState = 23;
    // The case without the story bit has to run first. The session is not reset in between, so a
    // return point set by the other case would still be there.
    for (bool storyBit : {false, true}) {
        SaveSlotFields::StoryFlags(slot) = storyBit ? 1u << 23 : 0u;
        // Declared outside the block because the position is compared after the environment is
        // gone, which is also what shows that the return point outlives it.
        qzVec3 point;
        {
            tqEnv env(kGameStateMode_Event);
            env.SetupLevel(kLevelPath);
            ASSERT_TRUE(env.m_pSpawnManager->GetNamedPointPosition("card_board", point));
        }
        const RespawnRecord& cardReturn = SessionManager::Get()->m_cardReturn;
        EXPECT_EQ(cardReturn.m_set, storyBit ? 1 : 0) << "only once the story bit is set";
        if (storyBit) {
            EXPECT_EQ(cardReturn.m_state, 23);
            EXPECT_FLOAT_EQ(cardReturn.m_y, point.y + 0.00075f) << "the point, raised as every respawn";
        }
    }
    SessionManager::Get()->m_cardReturn = RespawnRecord();
}

// Loads the card data, lets a stage environment come and go, and checks who still has it: after a
// King stage it is released, after a Tolvin stage it stays loaded.
TEST_F(tqEnvStageTest, TheCrownedHerosStageReleasesTheCardDataWithItsTeardown) {
    WriteLevel({});
    folder.Write(CardDataManager::kPath, fixture::WriteCardData(fixture::DemoCardDataRecipe()));
    for (uint32_t type : {uint32_t(PLAYERTYPE_TOLVIN), uint32_t(PLAYERTYPE_KING)}) {
        SaveManager::Get()->GetActiveRecord().uPlayerType = type;
        ASSERT_TRUE(CardDataManager::Load());
        {
            tqEnv env(kGameStateMode_Stage);
            env.SetupLevel(kLevelPath);
        }
        EXPECT_EQ(CardDataManager::IsLoaded(), type != PLAYERTYPE_KING) << type;
        EXPECT_EQ(CardDataManager::GetHeader() != nullptr, type != PLAYERTYPE_KING) << type;
        // Needed after the Tolvin pass, where the data is still loaded; after the King pass it is
        // a second release.
        CardDataManager::Release();
    }
}

namespace {
// Keeps each step it receives, so a test can tell a call with step 0 from no call at all. The
// owner is handed back so that the environment can look at its cull mode.
class CountingPostObject : public PostTransformObject {
public:
    explicit CountingPostObject(const qzEntity* owner) : m_owner(owner) {}
    void OnPostTransform(float dt) override { m_steps.push_back(dt); }
    const qzEntity* GetOwnerEntity() const override { return m_owner; }
    const qzEntity* m_owner;
    std::vector<float> m_steps;
};
}  // namespace

TEST_F(tqEnvStageTest, AWorldShiftMovesEntitiesWithTheirTransformComponents) {
    tqEnv env(kGameStateMode_Stage);
    auto* entity = new qzEntity(&env, nullptr);
    entity->SetPosition(qzVec3(1.0f, 2.0f, 0.0f));
    // Lives on the stack and is added with false, so the entity must not delete it.
    qzTransformComponent extra;
    extra.m_position = qzVec3(5.0f, 5.0f, 0.0f);
    entity->AddComponent(&extra, false);
    qzEntity::AddChild(env.GetRootEntity(), entity);
    // The shift is applied by the next Update. That update runs with step 0, so nothing but the
    // shift can move the entity: 1 + 10 = 11 and 2 - 1 = 1. A component shifted twice would end at
    // 25 and not 15.
    env.m_worldShift = qzVec3(10.0f, -1.0f, 0.0f);
    env.Update(0.0f);
    EXPECT_FLOAT_EQ(entity->GetPosition().x, 11.0f);
    EXPECT_FLOAT_EQ(entity->GetPosition().y, 1.0f);
    EXPECT_FLOAT_EQ(extra.m_position.x, 15.0f) << "each transform component once";
    EXPECT_FLOAT_EQ(extra.m_position.y, 4.0f);
    // Taken off before the end of the test, because extra is destroyed before env while the entity
    // still hangs on the environment's root.
    entity->RemoveComponent(&extra);
}

// An ordinary call passes 0.5 to both objects. During a room change the one whose owner has cull
// mode 1 is still called, with step 0, and the one whose owner has mode 3 is not called.
TEST_F(tqEnvStageTest, PostTransformObjectsStandStillInARoomChangeUnlessTheirOwnerKeepsDrawing) {
    tqEnv env(kGameStateMode_Stage);
    qzEntity drawn(&env, nullptr), culled(&env, nullptr);
    drawn.m_cullMode = 1;
    culled.m_cullMode = 3;
    CountingPostObject a(&drawn), b(&culled);
    env.AddPostTransformObject(&a);
    env.AddPostTransformObject(&b);
    EXPECT_EQ(a.m_pEnv, &env);
    env.UpdatePostTransformObjects(0.5f);
    env.m_entityUpdates = 0;
    env.m_bRoomTransition = true;
    env.UpdatePostTransformObjects(0.5f);
    EXPECT_EQ(a.m_steps, (std::vector<float>{0.5f, 0.0f}));
    EXPECT_EQ(b.m_steps, (std::vector<float>{0.5f}));
}

// The count is cleared when the room being left is the one with the deaths, the deaths are enough
// and the mode is a stage. Each later row breaks one condition: one death, deaths at room 5,
// challenge mode. The table fixes 3 as enough and 1 as too few and leaves 2 open.
TEST_F(tqEnvStageTest, LeavingARoomOfRepeatedDeathsForgetsThemAndOffersAHint) {
    tqEnv env(kGameStateMode_Stage);
    StageRecord& record = SessionManager::Get()->m_stageRecords[0];
    const struct {
        int32_t deaths, key, mode;
        int32_t deathsAfter;
    } cases[] = {{3, 2, kGameStateMode_Stage, 0}, {1, 2, kGameStateMode_Stage, 1}, {3, 5, kGameStateMode_Stage, 3},
                 {3, 2, kGameStateMode_Challenge, 3}};
    for (const auto& c : cases) {
        SessionManager::Get()->m_hintKind = 0;
        env.m_mode = c.mode;
        // The room change is set up by hand, from 2 to 3, so the key that matters is 2, the room
        // left behind.
        env.m_prevRoomIndex = 2;
        env.m_roomIndex = 3;
        record.m_deathRoomKey = c.key;
        record.m_deathsAtRoom = static_cast<int16_t>(c.deaths);
        env.OnRoomChanged();
        EXPECT_EQ(record.m_deathsAtRoom, c.deathsAfter) << c.deaths << " deaths at " << c.key;
        EXPECT_EQ(SessionManager::Get()->m_hintKind, c.deathsAfter == 0 ? 3 : 0);
    }
}

TEST_F(tqEnvStageTest, ADamagedLevelStopsWithAMessageNamingTheFile) {
    WriteLevel({Node(OBJECTTYPE_DIAMOND_SMALL, 10)});
    fixture::Bytes bytes = fixture::WriteLevel(fixture::LevelDesc{});
    bytes.resize(40);  // shorter than its header
    folder.Write(kLevelPath, bytes);
    // EXPECT_DEATH runs the block in a child process and matches the text against its error
    // output, so the abort does not end the test run.
    EXPECT_DEATH(
        {
            tqEnv env(kGameStateMode_Stage);
            env.SetupLevel(kLevelPath);
        },
        "The level \"levels/gyms/simple_gym.lvb\" is damaged and cannot be played");
}

}  // namespace tq_env_stage_test
