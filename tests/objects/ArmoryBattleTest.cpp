/*
 * Plays the armory battle in a small built level and checks the order of its states, its four
 * guard waves, the save and session values it leaves, and which townsfolk show. Build sets the
 * arrival value and the won flag first, then makes the stage and routes object creation through
 * MakeObject, which logs guards and replaces them with plain objects. Step advances the frame
 * counter, the stage and the hero together. RunUntil repeats it while killing guards, so that the
 * waves can end. Tests that build several stages must drop the hero and delete the stage between
 * them.
 */
#include "objects/ArmoryBattle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "bosses/TolvinOstrelBoss.h"
#include "objects/HeroStageFixture.h"
#include "objects/WaveSpawner.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/LevelObject.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace armory_battle_test {

// One guard creation as MakeObject saw it. Guards made in the same Step share a frame number,
// which is how the first test sorts them into waves.
struct Guard {
    uint32_t type;
    qzVec3 at;
    float facing;
    int frame;
};
std::vector<Guard> g_guards;
int g_frame = 0;

bool IsGuard(uint32_t type) {
    return type == OBJECTTYPE_GUARD_ENEMY || type == OBJECTTYPE_GUARD_ENEMY_2 || type == OBJECTTYPE_GUARD_ENEMY_3;
}

// Guards are plain objects that the test removes; everything else comes from the real factory.
qzEntity* MakeObject(qzEnv* env, qzSpawnPoint* node, uint32_t type, const qzVec3& at, const qzVec3& size, float rotation,
                     int32_t layer, int32_t managed) {
    if (!IsGuard(type)) return ObjectFactory::CreateForSpawn(env, node, type, at, size, rotation, layer, managed);
    // The facing travels in size.x: the third wave expects 1 from guards at the left marker and -1
    // from those at the right.
    g_guards.push_back({type, at, size.x, g_frame});
    return new LevelObject("Guard", static_cast<tqEnv*>(env), nullptr, at);
}

class ArmoryBattleTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        qzWorldManager::s_currentState = GAMESTATE_ARMORER;  // the stage keeps the arrival value
        // The debug scene index is a global that the table test overwrites, so TearDown writes
        // this copy back.
        m_savedScene = g_debugSceneIndex;
        fixture::AnbRecipe bank;
        // One white pixel is enough, because the tests ask whether a character is visible, not
        // what it draws.
        bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        for (const char* name : {"idle", "walk", "celebrate", "jokeReact"}) bank.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
        for (const char* path : ArmoryBattle::kTownsfolkBanks) WriteBank(path, bank);
        g_guards.clear();
        g_frame = 0;
    }
    void TearDown() override {
        g_debugSceneIndex = m_savedScene;
        HeroStageFixture::TearDown();
    }
    // The battle over ground at y 0, with the hero standing at its mark, and the level's townsfolk: one
    // after-battle character on the ship, one ashore and one that belongs to the time before the battle.
    void Build(int32_t arrival, bool won) {
        // Arrival value and flag go in before the stage exists, so the battle finds them from its
        // first update on.
        SessionManager::Get()->m_arrivalValue = arrival;
        uint32_t& flags = SaveManager::Get()->GetActiveRecord().uDialogueFlags;
        // This replaces the whole flag word through the reference, so other dialogue flags in the
        // active record are cleared too.
        flags = won ? ArmoryBattle::kArmoryFlag : 0u;
        fixture::LevelDesc level;
        fixture::LevelNodeDesc battle = Node(OBJECTTYPE_ARMORY_BATTLE, 0.0f, -40.0f);
        battle.scaleX = 400.0f;
        battle.scaleY = 80.0f;
        const char* bank = ArmoryBattle::kTownsfolkBanks[0];  // a character without a bank is removed at once
        level.spawnNodes = {battle,
                            Node(OBJECTTYPE_NPC, 40.0f, -16.0f, {{"postBattle", "ship"}, {"animResource", bank}}),
                            Node(OBJECTTYPE_NPC, 60.0f, -16.0f, {{"postBattle", "yes"}, {"animResource", bank}}),
                            Node(OBJECTTYPE_NPC, 80.0f, -16.0f, {{"animResource", bank}})};
        // The outer markers are where the waves come in, marker_respawn places the hero and
        // marker_1 the boss. Only the first entry spells out std::tuple: it fixes the element type
        // that the plain braces after it convert to.
        for (auto [name, x, y] : {std::tuple{"marker_ll", -100.0f, -10.0f}, {"marker_lr", 100.0f, -10.0f},
                                  {"marker_respawn", 0.0f, -10.0f}, {"marker_1", 50.0f, -20.0f}}) {
            fixture::LevelNodeDesc point;
            point.name = name;
            point.x = x;
            point.y = y;
            level.namedPoints.push_back(point);
        }
        // The ground spans x -800 to 800, well past the markers at -100 and 100.
        level.layers = {{"collision_hard1", 0x1, 0x2, {{-800, 0, 1600, 32, 0, 0}}}};
        BuildStage(level);
        m_env->m_culling = 0;
        // The fixture's camera keeps no room-transition box, so the fight's view box would read as a room change.
        m_env->m_bRoomTransitionsEnabled = false;
        // The hook must be in place before the first Step, or a guard made while stepping would
        // miss the log.
        qzSpawnManager::s_createObject = &MakeObject;
        m_hero = AddHero(At("marker_respawn") + qzVec3(0.0f, 1.0f, 0.0f));
        // RunUntil sees nothing of these two frames, so the state lists in the tests begin with
        // the state reached after them.
        Step(2);
    }
    qzVec3 At(const char* name) const {
        // An unknown name marks the test as failed but does not stop it; the caller goes on with
        // whatever the vector holds.
        qzVec3 at;
        EXPECT_TRUE(m_env->m_pSpawnManager->GetNamedPointPosition(name, at)) << name;
        return at;
    }
    // Looks the battle up afresh on each call and gives null once it has been removed, so tests
    // can ask after its death.
    ArmoryBattle* Battle() const {
        std::vector<ArmoryBattle*> all = Objects<ArmoryBattle>(OBJECTTYPE_ARMORY_BATTLE);
        return all.empty() ? nullptr : all[0];
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            // Counting up before the update gives guards the number of the very update that made
            // them.
            ++g_frame;
            m_env->Update(kStep);
            if (m_hero) m_hero->Update(kStep);
        }
    }
    // Every state the battle enters, once per stay, while the guards are struck down as they come.
    std::vector<int32_t> RunUntil(int32_t last, int frames) {
        // The state is read before each step, so one entered and left within a single update is
        // not listed. The list ends early at the wanted state or when the battle is gone;
        // otherwise the frame budget ends it.
        std::vector<int32_t> states;
        for (int i = 0; i < frames; ++i) {
            ArmoryBattle* battle = Battle();
            if (!battle) break;
            const int32_t state = battle->GetState();
            // Only changes are kept: 7, 7, 1, 1, 2 becomes 7, 1, 2.
            if (states.empty() || states.back() != state) states.push_back(state);
            if (state == last) break;
            // Guards sit four levels below the root, under spawner, runner and spawn. Whatever is
            // found at that depth is killed without a look at its type, and guards made by the
            // Step below fall in the next pass.
            m_env->GetRootEntity()->GetChildren().ForEach([](qzEntity* e) {
                e->GetChildren().ForEach([](qzEntity* runner) {
                    runner->GetChildren().ForEach([](qzEntity* spawn) {
                        spawn->GetChildren().ForEach([](qzEntity* guard) { guard->Kill(); });
                    });
                });
            });
            Step();
        }
        return states;
    }
    // The level's characters by their "postBattle" value ("" for the one without).
    NPC* Townsfolk(const char* value) const {
        for (NPC* npc : Objects<NPC>(OBJECTTYPE_NPC)) {
            // A missing spawn point and a missing property both end up as the empty string, so
            // either one matches "".
            const char* own = npc->m_spawnPoint ? npc->m_spawnPoint->GetProperty("postBattle") : nullptr;
            if (std::string(own ? own : "") == value) return npc;
        }
        return nullptr;
    }

    // Step dereferences this pointer, so it has to be nulled whenever m_heroes is cleared.
    player_test::TestPlayer* m_hero = nullptr;
    int32_t m_savedScene = 0;
};

TEST_F(ArmoryBattleTest, AFirstArrivalByFlingPlaysTheWholeSceneOnceAndMarksTheBattleWon) {
    Build(ArmoryBattle::kArrival_Fling, false);
    ArmoryBattle* battle = Battle();
    ASSERT_NE(battle, nullptr);
    // The run is split at the fight because the resume value and the hidden ship character hold
    // only until the battle is done. The 600 frames are a limit, not a duration: running out shows
    // up as a short list.
    std::vector<int32_t> states = RunUntil(ArmoryBattle::kState_Fight, 600);
    // The numbers are not in playing order: 7 comes before 1 to 6, and 8 leads into the fight,
    // which is 9.
    ASSERT_EQ(states, (std::vector<int32_t>{7, 1, 2, 3, 4, 5, 6, 8, 9}));
    EXPECT_EQ(SessionManager::Get()->m_arrivalValue, ArmoryBattle::kArrival_Resume) << "a death now resumes the fight";
    RespawnRecord respawn;
    SessionManager::Get()->GetRespawnPoint(respawn);
    EXPECT_EQ(respawn.m_set, 1);
    EXPECT_NEAR(respawn.m_y, m_hero->GetPosition().y - 1.2f, 0.05f);
    EXPECT_EQ(battle->m_cullMode, 2) << "the wave records live in the battle";
    EXPECT_FALSE(Townsfolk("")) << "the pre-battle character is sent away";
    EXPECT_TRUE(Townsfolk("yes")->IsVisible());
    // The two after-battle characters differ in timing: the one ashore shows by the fight, the one
    // on the ship only when state 16 is reached.
    EXPECT_FALSE(Townsfolk("ship")->IsVisible());

    states = RunUntil(ArmoryBattle::kState_Done, 3000);
    // The list opens with 9 again because RunUntil first records the state it finds.
    EXPECT_EQ(states, (std::vector<int32_t>{9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_NE(SaveManager::Get()->GetActiveRecord().uDialogueFlags & ArmoryBattle::kArmoryFlag, 0u);
    EXPECT_EQ(SessionManager::Get()->m_arrivalValue, ArmoryBattle::kArrival_Finished);
    EXPECT_TRUE(Townsfolk("ship")->IsVisible());
    EXPECT_EQ(m_env->m_waveSpawnCount, 0);

    // Four waves: 2, then 4, then two guards on each marker at once, then 3; each side faces inward.
    std::vector<std::vector<Guard>> waves;
    // The log is in creation order, so a new frame number means a new wave: frames 50, 50, 90, 90,
    // 90, 90 would give waves of 2 and 4.
    for (const Guard& guard : g_guards) {
        if (waves.empty() || waves.back().front().frame != guard.frame) waves.emplace_back();
        waves.back().push_back(guard);
    }
    ASSERT_EQ(waves.size(), 4u);
    EXPECT_EQ(waves[0].size(), 2u);
    EXPECT_EQ(waves[1].size(), 4u);
    EXPECT_EQ(waves[3].size(), 3u);
    EXPECT_EQ(waves[3][0].type, uint32_t(OBJECTTYPE_GUARD_ENEMY_3));
    ASSERT_EQ(waves[2].size(), 4u);
    int left = 0, right = 0;
    for (const Guard& guard : waves[2]) {
        EXPECT_EQ(guard.type, uint32_t(OBJECTTYPE_GUARD_ENEMY));
        // The exact comparison relies on spawns using the marker's x unchanged. A left guard
        // slightly off would be counted as right and break the two and two.
        const bool atLeft = guard.at.x == At("marker_ll").x;
        (atLeft ? left : right) += 1;
        EXPECT_EQ(guard.facing, atLeft ? 1.0f : -1.0f);
    }
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 2);
}

// Resuming after a death skips the scene and goes 8, 9. A won save or a finished arrival is in 16
// from the first look, and the console jump passes from 8 to 10 without a fight.
TEST_F(ArmoryBattleTest, TheArrivalAndTheSaveChooseWhereTheBattleStarts) {
    const struct {
        const char* name;
        int32_t arrival;
        bool won;
        int32_t cutscene;
        std::vector<int32_t> states;
    } rows[] = {
        {"death during the fight", ArmoryBattle::kArrival_Resume, false, 0, {8, 9}},
        {"later visit", ArmoryBattle::kArrival_Normal, true, 0, {16}},
        {"after the finish", ArmoryBattle::kArrival_Finished, false, 0, {16}},
        {"console jump", ArmoryBattle::kArrival_Fling, false, ArmoryBattle::kCheatSkipScene, {8, 10}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        g_debugSceneIndex = row.cutscene;
        Build(row.arrival, row.won);
        ASSERT_NE(Battle(), nullptr);
        EXPECT_EQ(RunUntil(row.states.back(), 60), row.states);
        // A resumed fight has not played the scene, yet both groups of onlookers must already be
        // filled.
        if (row.arrival == ArmoryBattle::kArrival_Resume) {
            EXPECT_GE(Battle()->m_leftOnlookers.count, 6);
            EXPECT_GE(Battle()->m_rightOnlookers.count, 3);
        }
        if (row.states.back() == ArmoryBattle::kState_Done) {
            // RunUntil stops before stepping once it sees the wanted state, so this frame gives
            // the final state time to act.
            Step();
            EXPECT_TRUE(Townsfolk("ship")->IsVisible());
            EXPECT_FALSE(Townsfolk(""));
            EXPECT_EQ(m_hero->GetPosition().y, m_hero->GetBody()->GetHalfExtents().y) << "standing on the ground";
        }
        // The hero goes before the stage it stands in, and the pointer with it, so that nothing
        // steps a dead hero.
        m_heroes.clear();
        m_hero = nullptr;
        DeleteStage();
    }
}

TEST_F(ArmoryBattleTest, APlainArrivalBeforeTheBattlePlacesTheBossAndRemovesTheBattle) {
    Build(ArmoryBattle::kArrival_Normal, false);
    EXPECT_EQ(Battle(), nullptr);
    ASSERT_NE(TolvinOstrelBoss::s_pInstance, nullptr);
    TolvinOstrelBoss* boss = TolvinOstrelBoss::s_pInstance;
    EXPECT_NEAR(boss->GetPosition().x, At("marker_1").x, 0.5f);
    // The tolerance allows for movement during Build's frames but stays below 2.4, so a boss left
    // at the marker's own height would still fail.
    EXPECT_NEAR(boss->GetPosition().y, At("marker_1").y + 2.4f, 1.5f) << "placed 2.4 above the marker";
    EXPECT_TRUE(boss->m_bScripted);
    // In the armory it wanders in standby (16) and fights at once from 1, shown.
    EXPECT_TRUE(boss->m_bStandby);
    EXPECT_TRUE(boss->m_bFightActive);
    // This 16 is a state of the boss and has nothing to do with the battle's final state 16.
    EXPECT_NE(boss->RequestedState(), 16);
    EXPECT_FALSE(boss->IsSpriteHidden());
}

TEST_F(ArmoryBattleTest, AWarpArrivalAfterTheBattleKeepsShowingTheAfterBattleCharacters) {
    Build(ArmoryBattle::kArrival_Warp, true);
    ArmoryBattle* battle = Battle();
    ASSERT_NE(battle, nullptr);
    // Ten more frames show that the visibility lasts, and that this arrival keeps the battle
    // alive, unlike the plain one.
    Step(10);
    EXPECT_EQ(battle->GetState(), ArmoryBattle::kState_Idle);
    EXPECT_EQ(battle->m_spawnPoint->m_record.m_state, uint32_t(kSpawnState_AfterForcedSpawn));
    EXPECT_TRUE(Townsfolk("ship")->IsVisible());
    EXPECT_TRUE(Townsfolk("yes")->IsVisible());
    EXPECT_FALSE(Townsfolk(""));
}

TEST_F(ArmoryBattleTest, TheBattleAndItsWaveSpawnerMayEachGoFirst) {
    auto spawners = [&] {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) { n += dynamic_cast<WaveSpawner*>(e) ? 1 : 0; });
        return n;
    };
    // Guards live under the spawns that made them.
    auto guards = [&] {
        int n = 0;
        // The lambda goes through std::function so that it can pass itself down the tree. Dead
        // guards are skipped because a killed one may still hang there.
        std::function<void(qzEntity*)> count = [&](qzEntity* e) {
            n += IsGuard(e->m_objectType) && !e->IsDead() ? 1 : 0;
            e->GetChildren().ForEach(count);
        };
        count(m_env->GetRootEntity());
        return n;
    };
    for (const bool spawnerFirst : {true, false}) {
        SCOPED_TRACE(spawnerFirst ? "the spawner goes first" : "the battle goes first");
        Build(ArmoryBattle::kArrival_Resume, false);
        ASSERT_EQ(RunUntil(ArmoryBattle::kState_Fight, 60).back(), ArmoryBattle::kState_Fight);
        // RunUntil returns before the first wave is out. Plain steps wait for it here, since
        // RunUntil would kill the guards this test needs.
        for (int i = 0; i < 60 && guards() == 0; ++i) Step();
        ArmoryBattle* battle = Battle();
        ASSERT_NE(battle, nullptr);
        WaveSpawner* spawner = battle->GetWaveSpawner();
        ASSERT_NE(spawner, nullptr);
        EXPECT_EQ(spawner->m_cullMode, 0) << "it ends with its waves or with the battle";
        ASSERT_GT(guards(), 0);
        if (spawnerFirst) {
            spawner->Kill();
            // From here on the spawner pointer may be stale, so only the battle is asked about it.
            Step(2);
            EXPECT_EQ(battle->GetWaveSpawner(), nullptr);
            EXPECT_EQ(battle->GetState(), ArmoryBattle::kState_Victory) << "nothing else would end the fight";
        }
        battle->Kill();
        Step(3);
        EXPECT_EQ(Battle(), nullptr);
        EXPECT_EQ(spawners(), 0);
        EXPECT_EQ(m_env->m_waveSpawnCount, 0);
        // Only in this pass was the spawner still alive when the battle died, so only here must
        // the guards vanish along with it.
        if (!spawnerFirst) {
            EXPECT_EQ(guards(), 0) << "its guards go with it";
        }
        m_heroes.clear();
        m_hero = nullptr;
        DeleteStage();
    }
}

TEST_F(ArmoryBattleTest, AFifthWaveStops) {
    Build(ArmoryBattle::kArrival_Resume, false);
    ArmoryBattle* battle = Battle();
    ASSERT_NE(battle, nullptr);
    // Valid indices end at kWaveTypeCount - 1, so this is the first one refused. EXPECT_DEATH runs
    // the call in a child process, which leaves this stage intact, and the pattern wants both the
    // condition and the message.
    int32_t count = ArmoryBattle::kWaveTypeCount;
    EXPECT_DEATH(battle->AddWaveType(count, ArmoryBattle::kWaveRows[0]), "index < kWaveTypeCount.*Max Waves!");
}

}  // namespace armory_battle_test
