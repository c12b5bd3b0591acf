/*
 * Runs console lines through qzConsoleRun and checks what they do to the environment, the session,
 * the save record and the requested game state. Most of the commands are registered by a tqEnv and
 * go away with it, so a test builds its environment before it runs them. The fixture starts the
 * console and resets the process-wide state the commands touch, then undoes its hooks at the end.
 * Results are read back from those shared objects or from the console's last line.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fixture/qzLevelWriter.h"
#include "game/ObjectFactory.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "player/Player.h"
#include "qzConsole.h"
#include "qzEntity.h"
#include "qzNotificationQueue.h"
#include "qzSpawnManager.h"
#include "qzWorldManager.h"
#include "support/qzConsoleRun.h"
#include "support/qzStateRequest.h"
#include "support/qzTempFolder.h"

namespace {
// Filled by the queue's gate callback and cleared before each command line, so it holds the
// indices of one command only.
std::vector<uint32_t> g_unlocked;

// Supplies the fixed constructor arguments, so a test gives only the environment and the player
// index. The player starts at a default position and is not entered in the environment's player
// array; the test does that itself.
class TestPlayer : public Player {
public:
    TestPlayer(tqEnv* env, int32_t index) : Player("TestPlayer", env, nullptr, qzVec3(), kUnitScale, index) {}
};

struct tqEnvConsoleTest : ::testing::Test {
    tqEnvConsoleTest() {
        qzConsole::Init();
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;
        qzWorldManager::s_previousState = GAMESTATE_SIMPLE_GYM;
        // With nothing pending at the start, a state found here later was requested during the
        // test.
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        g_debugSceneIndex = -1;
        // "spawn" builds through the object factory the boot installs.
        qzSpawnManager::s_createObject = ObjectFactory::CreateForSpawn;
    }
    ~tqEnvConsoleTest() override {
        DropStateRequest();
        qzWorldManager::s_currentState = 0;
        qzSpawnManager::s_createObject = m_savedCreateObject;
        qzConsole::Shutdown();
    }
    // Member initialisers run before the constructor body, so this keeps the hook as it was before
    // the body replaces it, and the destructor can put it back.
    const qzSpawnManager::CreateObject m_savedCreateObject = qzSpawnManager::s_createObject;
    qzTempFolder folder;
};

// Lists the root's children in the order ForEach visits them. The spawn test relies on that being
// the order of spawning, as it picks results by index.
std::vector<const qzEntity*> Children(const tqEnv& env) {
    std::vector<const qzEntity*> out;
    env.GetRootEntity()->GetChildren().ForEach([&](const qzEntity* e) { out.push_back(e); });
    return out;
}
}  // namespace

TEST_F(tqEnvConsoleTest, AchievementUnlocksAllOnlyForTheExactWordAndRefusesNumbersOutsideTheTable) {
    static qzAchievementRow rows[200] = {};
    // The queue may already exist when this test starts. Only a queue created here is deleted at
    // the end; another one just loses the gate and the table.
    const bool made = !qzNotificationQueue::Exists();
    qzNotificationQueue* queue = made ? qzNotificationQueue::Create() : qzNotificationQueue::Get();
    queue->SetTable(rows, 200);
    queue->m_gate = [](uint32_t index) {
        g_unlocked.push_back(index);
        return false;
    };
    tqEnv env(kGameStateMode_Stage);
    struct Case { const char* line; std::vector<uint32_t> unlocked; };
    std::vector<uint32_t> all;
    // The command's range ends at 124 although the table above has 200 rows, so the limit does not
    // come from the table's length.
    for (uint32_t i = 0; i < 125; ++i) all.push_back(i);
    // A word other than the exact "all" is read as a number, and "ALL" gives 0, so it unlocks
    // index 0. Numbers out of range and a missing argument unlock nothing.
    const Case cases[] = {{"achievement all", all}, {"achievement ALL", {0}}, {"achievement 7", {7}},
                          {"achievement 124", {124}}, {"achievement 125", {}}, {"achievement -1", {}},
                          {"achievement", {}}};
    for (const Case& c : cases) {
        g_unlocked.clear();
        ASSERT_TRUE(qzConsoleRun(c.line));
        EXPECT_EQ(g_unlocked, c.unlocked) << c.line;
    }
    queue->m_gate = nullptr;
    queue->SetTable(nullptr, 0);
    if (made) delete queue;
}

TEST_F(tqEnvConsoleTest, SpawnPlacesTheObjectBesidePlayerZeroOrWhereTheArgumentsSay) {
    tqEnv env(kGameStateMode_Stage);
    ASSERT_TRUE(qzConsoleRun("spawn 319"));
    ASSERT_EQ(Children(env).size(), 1u) << "no player 0: the object still comes, at the origin";
    EXPECT_EQ(Children(env)[0]->GetPosition(), qzVec3(0.0f, 0.0f, 0.0f));

    TestPlayer player(&env, 0);
    player.SetPosition(qzVec3(5.0f, 2.0f, 0.0f));
    env.m_pPlayer[0] = &player;
    qzConsoleRun("spawn 319");
    qzConsoleRun("spawn 319 1 1");
    qzConsoleRun("spawn 100000");
    qzConsoleRun("spawn");
    const std::vector<const qzEntity*> children = Children(env);
    ASSERT_EQ(children.size(), 3u) << "an unknown type and a missing type add nothing";
    // Without coordinates the object lands 3.2 units to the right of player 0 at the same height:
    // 5.0 + 3.2 = 8.2.
    EXPECT_EQ(children[1]->GetPosition(), qzVec3(8.2f, 2.0f, 0.0f));
    EXPECT_EQ(children[2]->GetPosition(), qzVec3(1.0f, 1.0f, 0.0f));
    // The player is declared after the environment and so is destroyed first; clearing the entry
    // keeps the environment from holding a dead pointer while it shuts down.
    env.m_pPlayer[0] = nullptr;
}

TEST_F(tqEnvConsoleTest, ButtReportsOffWhileCodesAreInactiveYetSetsTheFlag) {
    tqEnv env(kGameStateMode_Stage);
    SessionManager* session = SessionManager::Get();
    qzConsoleRun("butt");
    EXPECT_EQ(qzConsoleLastLine(), "Butt mode is ON!");
    EXPECT_TRUE(session->IsNameCodeActive(0));
    qzConsoleRun("butt");
    EXPECT_EQ(qzConsoleLastLine(), "Butt mode is off :(");
    EXPECT_FALSE(session->IsNameCodeActive(0));

    // The command flips flag 0 but reports what IsNameCodeActive answers, and that also needs the
    // codes to be active. The flag therefore goes on here while the message says off.
    session->m_nameCodesActive = 0;
    qzConsoleRun("butt");
    EXPECT_EQ(qzConsoleLastLine(), "Butt mode is off :(");
    session->m_nameCodesActive = 1;
    EXPECT_TRUE(session->IsNameCodeActive(0)) << "the flag was set all the same";
}

TEST_F(tqEnvConsoleTest, BossWarpsToTheEarliestCheckpointOfTheHighestOrder) {
    // Builds a checkpoint node at the given x; a null order leaves the ORDER property out
    // altogether.
    auto checkpoint = [](float x, const char* order) {
        fixture::LevelNodeDesc node;
        node.objectType = OBJECTTYPE_CHECKPOINT;
        node.spawnKind = tqEnv::kSpawnMode_Normal;
        node.x = x;
        node.y = 100.0f;
        if (order) node.properties = {{"ORDER", order}};
        return node;
    };
    fixture::LevelDesc desc;
    // Two checkpoints share the highest order, 5, at x 20 and x 40. The one without an order must
    // not win, and the tie has to go to index 1, the earlier one.
    desc.spawnNodes = {checkpoint(10, "2"), checkpoint(20, "5"), checkpoint(30, nullptr), checkpoint(40, "5")};
    folder.Write("levels/gyms/simple_gym.lvb", fixture::WriteLevel(desc));
    tqEnv env(kGameStateMode_Stage);
    env.SetupLevel("levels/gyms/simple_gym.lvb");
    qzSpawnPoint* points[tqEnv::kMaxCheckpoints];
    ASSERT_EQ(env.m_pSpawnManager->CollectPointsOfType(OBJECTTYPE_CHECKPOINT, tqEnv::kMaxCheckpoints, points), 4u);
    // Warping to index 1 directly records the respawn position that the command is expected to
    // produce, so the test needs no knowledge of how a node's x becomes m_x.
    env.WarpToCheckpoint(1, false, false);
    const RespawnRecord second = SessionManager::Get()->m_respawn;
    // Clears what the direct warp left behind, so the order and position read below come from the
    // command.
    SessionManager::Get()->ResetRespawn();
    qzConsoleRun("boss");
    const RespawnRecord& respawn = SessionManager::Get()->m_respawn;
    EXPECT_EQ(respawn.m_order, 5);
    EXPECT_EQ(respawn.m_x, second.m_x);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_SIMPLE_GYM) << "the warp restarts the stage";
}

TEST_F(tqEnvConsoleTest, EightCommandsLeaveWithTheEnvironmentWhileCutsceneAndSaveStillAnswer) {
    {
        // The inner scope ends the environment, and its destructor takes its commands out of the
        // console before the loop below tries them.
        tqEnv env(kGameStateMode_Stage);
        ASSERT_TRUE(qzConsoleRun("roomIndex"));
        // No level was set up, so both the stored room and the one worked out from the position
        // are -1.
        EXPECT_EQ(qzConsoleLastLine(), "Current Room: -1, tqEnv Determined Room: -1");
    }
    for (const char* gone : {"achievement", "rebuild", "rebuildl", "spawn", "queue", "boss", "roomIndex", "butt"}) {
        EXPECT_FALSE(qzConsoleRun(gone)) << gone;
    }
    ASSERT_TRUE(qzConsoleRun("cutscene 7"));
    EXPECT_EQ(g_debugSceneIndex, 7);
    // A negative number, one too large for 32 bits, one with trailing text and a missing one are
    // all refused, and the index keeps the 7 set before.
    for (const char* refused : {"cutscene -3", "cutscene 9999999999", "cutscene 4x", "cutscene"}) {
        qzConsoleRun(refused);
        EXPECT_EQ(g_debugSceneIndex, 7) << refused;
    }
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    ASSERT_TRUE(qzConsoleRun("save"));
    // The record starts without a name, and saving fills in a placeholder; a name that is already
    // there is kept, as the second save shows.
    EXPECT_STREQ(slot.m_rPlayerName, "DEBUG");
    EXPECT_EQ(qzConsoleLastLine(), "Game Progress Saved");
    strcpy(slot.m_rPlayerName, "ARIN");
    qzConsoleRun("save");
    EXPECT_STREQ(slot.m_rPlayerName, "ARIN");
}

TEST_F(tqEnvConsoleTest, RegisteringOverAValueReplacesItAndKeepsTheCommandOfThatName) {
    struct Value : qzConsoleValue {
        Value() : qzConsoleValue("spawn") {}
        void Set(const char*) override {}
        void Print() override {}
    };
    static int earlierRuns;
    // A static keeps its value when the test is repeated in the same process, so it is set to zero
    // on each run.
    earlierRuns = 0;
    qzConsole::RegisterCommand("spawn", [](const qzConsoleArgs&) { ++earlierRuns; });
    qzConsole::RegisterValue(new Value());
    // Walks the console's linked list from its head and returns the matches in list order, which
    // is also the order in which the console looks for a command to run.
    auto spawnCommands = [] {
        std::vector<const qzConsoleCommand*> found;
        for (const qzConsoleCommand* c = qzConsole::GetCommands(); c; c = c->m_next) {
            if (strcmp(c->m_name, "spawn") == 0) found.push_back(c);
        }
        return found;
    };
    const qzConsoleCommand* earlier = spawnCommands().at(0);
    {
        // The constructor registers its own "spawn": this removes the value of that name and adds
        // the command behind the earlier one.
        tqEnv env(kGameStateMode_Stage);
        EXPECT_EQ(qzConsole::GetValues(), nullptr);
        const std::vector<const qzConsoleCommand*> both = spawnCommands();
        ASSERT_EQ(both.size(), 2u) << "the value went, the earlier command stays";
        EXPECT_EQ(both[0], earlier);
        const size_t children = Children(env).size();
        qzConsoleRun("spawn 319");
        EXPECT_EQ(earlierRuns, 1) << "the first command of the name runs";
        // The unchanged number of children shows that the environment's own command did not run as
        // well.
        EXPECT_EQ(Children(env).size(), children);
    }
    // The environment takes its own command with it and leaves the earlier one.
    const std::vector<const qzConsoleCommand*> left = spawnCommands();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], earlier);
}

TEST_F(tqEnvConsoleTest, RebuildRestartsTheCurrentState) {
    tqEnv env(kGameStateMode_Stage);
    ASSERT_TRUE(qzConsoleRun("rebuild"));
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_SIMPLE_GYM);
}
