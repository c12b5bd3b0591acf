/*
 * Checks how level nodes turn into a stream of objects: by a spawner's own timer, by a manager
 * that picks among spawners sharing its ID and opens a portal first, and by a zone that sends
 * knives in from the sides. Build makes a stage from nodes, Step advances it, and the tests then
 * count objects by type or read the spawner, manager or portal directly. The zone tests swap the
 * spawn manager's factory for one that notes knives in g_zoneSpawns, a global list cleared in
 * SetUp. Expected frame numbers assume 60 steps a second.
 */
#include "objects/EndlessSpawner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "battle/BattleManager.h"
#include "enemies/CrowBomberPotion.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoScreensWriter.h"
#include "fixture/qzGooGasBanks.h"
#include "fixture/qzHazardBanks.h"
#include "fixture/qzRelicBanks.h"
#include "fixture/qzSnowLavaBanks.h"
#include "objects/EndlessSpawnPortal.h"
#include "objects/EndlessSpawnZone.h"
#include "objects/EndlessSpawnerManager.h"
#include "objects/GooBall.h"
#include "objects/HeroStageFixture.h"
#include "objects/TreasurePickup.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzHashString.h"

namespace endless_spawner_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;

class EndlessSpawnerTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // The portal's sparkles.
        m_folder->Write(fixture::kLargeSparkleBank, fixture::WriteAnb(fixture::LargeSparkleRecipe()));
        m_folder->Write(fixture::kPaletteSparkleBank, fixture::WriteAnb(fixture::PaletteSparkleRecipe()));
        m_folder->Write(fixture::kSparkleBank, fixture::WriteAnb(fixture::SparkleBankRecipe()));
        m_folder->Write(fixture::kGooBallBank, fixture::WriteAnb(fixture::GooBallRecipe()));
        m_folder->Write(fixture::kLavaDripBank, fixture::WriteAnb(fixture::LavaDripRecipe()));
    }
    void Build(std::vector<fixture::LevelNodeDesc> nodes) {
        fixture::LevelDesc level;
        level.spawnNodes = std::move(nodes);
        BuildStage(level, qzVec3(10.0f, -5.0f, 0.0f));
        m_env->m_culling = 0;
    }
    static fixture::LevelNodeDesc At(uint16_t type, float x, Keys keys = {}) {
        // Node coordinates are ten to a stage unit with y downwards: x 5 is written as 50, and 40
        // puts the node at y -4.
        return Node(type, x * 10.0f, 40.0f, std::move(keys));
    }
    // A goo-ball spawner that waits for the manager of id 1.
    static fixture::LevelNodeDesc Managed(float x) {
        return At(OBJECTTYPE_GOO_BALL, x, {{"ENDLESS_SPAWNER_MANAGED", "1"}, {"ID", "1"}});
    }
    // The frames, counted from 1, on which a new object of the type came, over the given frames.
    std::vector<int> ArrivalFrames(uint32_t type, int frames) {
        std::vector<int> at;
        // Compares totals frame by frame. The total seen follows losses too, so an arrival after a
        // death still counts. Two arrivals in one frame give one entry, and an arrival in the same
        // frame as a loss gives none.
        size_t seen = Objects<qzEntity>(type).size();
        for (int frame = 1; frame <= frames; ++frame) {
            Step();
            const size_t now = Objects<qzEntity>(type).size();
            if (now > seen) at.push_back(frame);
            seen = now;
        }
        return at;
    }
    template <typename T>
    T* Only(uint32_t type) const {
        const std::vector<T*> all = Objects<T>(type);
        // None and several both give null, so a non-null result also proves that the object is the
        // single one of its type.
        return all.size() == 1 ? all[0] : nullptr;
    }
};

TEST_F(EndlessSpawnerTest, LavaDripsAfterOneSecondThenEveryTwoAndAnIntervalModeSpawnsEverySecondTime) {
    // Drops are due at 1 s and then every 2 s: frames 60, 180, 300 and 420. Mode A keeps the first
    // and third, B the second and fourth; the next, at 540, lies beyond the 450 frames stepped.
    // The tolerance below grows by a frame per wait, from 1 at frame 60 to 4 at frame 420.
    const struct {
        const char* mode;
        std::vector<int> frames;
    } rows[] = {{"", {60, 180, 300, 420}}, {"A", {60, 300}}, {"B", {180, 420}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        Keys keys;
        if (*row.mode) keys.push_back({"INTERVAL", row.mode});
        Build({At(OBJECTTYPE_DRIP_LAVA, 5.0f, keys)});
        const std::vector<int> frames = ArrivalFrames(OBJECTTYPE_LAVA_DROP, 450);
        ASSERT_EQ(frames.size(), row.frames.size());
        // The timer restarts at the interval, so each 2 s wait may run a frame over.
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_NEAR(frames[i], row.frames[i], 1 + (row.frames[i] - 60) / 120) << i;
    }
}

TEST_F(EndlessSpawnerTest, AReportingTypeHoldsTheSpawnerAtItsLimitUntilItGoes) {
    // A goo drip allows one ball; its interval is 0.63334 s.
    Build({At(OBJECTTYPE_DRIP_GOO, 5.0f)});
    // 240 frames hold six intervals of 38 frames, so a spawner that ignored its limit would show
    // several balls.
    const std::vector<int> first = ArrivalFrames(OBJECTTYPE_GOO_BALL, 240);
    ASSERT_EQ(first.size(), 1u) << "one ball while it lives";
    EXPECT_NEAR(first[0], 38, 1);
    auto* spawner = Only<EndlessSpawner>(OBJECTTYPE_DRIP_GOO);
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->m_liveCount, 1);
    // With the ball gone the spawner may go on, but it waits its interval out from the start: the
    // next ball is expected near frame 39, not at once.
    Only<GooBall>(OBJECTTYPE_GOO_BALL)->Kill();
    const std::vector<int> next = ArrivalFrames(OBJECTTYPE_GOO_BALL, 60);
    EXPECT_EQ(spawner->m_liveCount, 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NEAR(next[0], 39, 1) << "a full interval after the ball went";
    // A link let go twice lowers the count once, and never below 0.
    GooBall* ball = Only<GooBall>(OBJECTTYPE_GOO_BALL);
    ASSERT_NE(ball, nullptr);
    ball->m_spawner.Release();
    ball->m_spawner.Release();
    EXPECT_EQ(spawner->m_liveCount, 0);
    // The link is put back while the count is 0, and the ball's end must leave it at 0, not at -1.
    spawner->m_liveCount = 0;
    ball->m_spawner.Set(spawner);
    ball->Kill();
    Step();
    EXPECT_EQ(spawner->m_liveCount, 0);
}

TEST_F(EndlessSpawnerTest, KeysSetTheTimerLimitAndPlace) {
    Build({At(OBJECTTYPE_DRIP_LAVA, 5.0f, {{"SPAWNTIME", "0.5"}, {"OFFSET", "0.25"}, {"OFFSETX", "2"}, {"MAX", "300"}}),
           At(OBJECTTYPE_DRIP_LAVA, 9.0f, {{"QUICKSPAWN", "1"}}),
           At(OBJECTTYPE_DRIP_LAVA, 12.0f, {{"STARTSPAWN", "1"}}),
           At(OBJECTTYPE_DRIP_LAVA, 14.0f, {{"COOP_ONLY", "1"}})});
    // One step is enough for the quick spawn, yet far too short for the first spawner's timer.
    Step();
    const std::vector<EndlessSpawner*> spawners = Objects<EndlessSpawner>(OBJECTTYPE_DRIP_LAVA);
    ASSERT_EQ(spawners.size(), 3u) << "a co-op spawner is gone in a single-player game";
    EXPECT_FLOAT_EQ(spawners[0]->m_interval, 0.5f);
    EXPECT_NEAR(spawners[0]->m_timer, 0.75f, 0.02f);
    // OFFSETX 2 moves the spawner by 3.2 units, so one unit of the key is worth 1.6 on the stage.
    EXPECT_NEAR(spawners[0]->GetPosition().x, 5.0f + 3.2f, 0.01f);
    EXPECT_EQ(spawners[0]->m_maxAlive, 255) << "held to a byte";
    EXPECT_NE(spawners[2]->GetLastSpawned(), nullptr) << "made at once";
    EXPECT_NE(spawners[1]->GetLastSpawned(), nullptr) << "a quick spawn comes on the next frame";
    EXPECT_EQ(spawners[0]->GetLastSpawned(), nullptr);
    EXPECT_EQ(Objects<qzEntity>(OBJECTTYPE_LAVA_DROP).size(), 2u);
}

// Adds a manager node and a way to reach its portals. The manager and the nodes from Managed share
// ID 1, which is what ties them together.
class EndlessSpawnerManagerTest : public EndlessSpawnerTest {
protected:
    static fixture::LevelNodeDesc Manager(Keys keys) {
        keys.push_back({"ID", "1"});
        return At(OBJECTTYPE_ENDLESS_SPAWNER_MANAGER, 0.0f, std::move(keys));
    }
    // The manager's live entries: its portals.
    static std::vector<EndlessSpawnPortal*> Portals(const EndlessSpawnerManager* manager) {
        std::vector<EndlessSpawnPortal*> out;
        for (int32_t i = 0; i < manager->m_active; ++i) {
            // An entry whose entity has gone yields null and is skipped. The cast needs the
            // remaining entries to be portals.
            if (qzEntity* entity = manager->m_activeObjects[i].Get()) out.push_back(static_cast<EndlessSpawnPortal*>(entity));
        }
        return out;
    }
};

TEST_F(EndlessSpawnerManagerTest, AManagedSpawnShowsItsPortalFirstAndAllDeadWaitsForEverythingToGo) {
    // Minimum and maximum are equal, so the wait is a fixed 30 frames. SPAWN_SAMEALLOWED lets the
    // single spawner be picked a second time.
    Build({Manager({{"TIME_MIN", "0.5"}, {"TIME_MAX", "0.5"}, {"SPAWN_ALLDEAD", "1"}, {"SPAWN_SAMEALLOWED", "1"}}),
           Managed(4.0f)});
    Step();
    auto* manager = Only<EndlessSpawnerManager>(OBJECTTYPE_ENDLESS_SPAWNER_MANAGER);
    ASSERT_NE(manager, nullptr);
    // A managed spawner never spawns on its own: nothing in 0.5 s but the portal, the ball 1.8 s after it.
    Step(32);
    EXPECT_EQ(manager->m_count, 1);
    ASSERT_EQ(Portals(manager).size(), 1u);
    EXPECT_EQ(Portals(manager)[0]->GetState(), EndlessSpawnPortal::kState_BuildUp);
    EXPECT_EQ(Plays(EndlessSpawnPortal::kSound), 1);
    // A manager that went on every 0.5 s would send a second ball about 30 frames after the first,
    // near frame 138 and well within these 200.
    const std::vector<int> ball = ArrivalFrames(OBJECTTYPE_GOO_BALL, 200);
    ASSERT_EQ(ball.size(), 1u) << "all dead: nothing more while the ball lives";
    EXPECT_NEAR(ball[0], 108, 2);
    EXPECT_EQ(manager->m_active, 1);
    ASSERT_EQ(Objects<GooBall>(OBJECTTYPE_GOO_BALL).size(), 1u);
    Only<GooBall>(OBJECTTYPE_GOO_BALL)->Kill();
    // A few frames pass for the loss to reach the portal and then the manager.
    Step(3);
    EXPECT_EQ(manager->m_active, 0) << "the portal went with its ball";
    Step(31);
    EXPECT_EQ(Portals(manager).size(), 1u) << "0.5 s later";
}

TEST_F(EndlessSpawnerManagerTest, FarAndFarEqWithOneHeroPickTheSpawnerFarthestFromIt) {
    for (const char* loc : {"FAR", "FAR_EQ"}) {
        SCOPED_TRACE(loc);
        // SPAWN_MIN 2 asks for two portals in one burst. From the hero at x 6 the spawners lie 8,
        // 4 and 16 units away, so the one at 22 is picked first and the one at 14 second.
        Build({Manager({{"LOC", loc}, {"SPAWN_MIN", "2"}}), Managed(14.0f), Managed(2.0f), Managed(22.0f)});
        AddHero(qzVec3(6.0f, -4.0f, 0.0f));
        Step(4);
        auto* manager = Only<EndlessSpawnerManager>(OBJECTTYPE_ENDLESS_SPAWNER_MANAGER);
        ASSERT_NE(manager, nullptr);
        const std::vector<EndlessSpawnPortal*> portals = Portals(manager);
        ASSERT_EQ(portals.size(), 2u);
        EXPECT_NEAR(portals[0]->GetPosition().x, 22.0f, 0.01f);
        EXPECT_NEAR(portals[1]->GetPosition().x, 14.0f, 0.01f) << "then the farthest of those left";
        m_heroes.clear();
    }
}

TEST_F(EndlessSpawnerManagerTest, ABurstOfSixtyFourStopsTheGameNamingTheNode) {
    fixture::LevelNodeDesc manager = Manager({{"SPAWN_MIN", "64"}});
    manager.name = "faulty";
    char nodeName[16];
    // The message names a node by the hash of its name in eight hex digits, so the same text is
    // built here for the pattern.
    std::snprintf(nodeName, sizeof nodeName, "%08x", qzHashStringConst("faulty"));
    // The stage is built inside the death test, so the stop hits the child process and not the
    // test run. The check is a strict less-than, which 64 fails.
    EXPECT_DEATH(
        {
            Build({manager, Managed(4.0f)});
            Step(3);
        },
        std::string("spawnCount < kEndlessSpawners_Max.*level node ") + nodeName);
}

TEST_F(EndlessSpawnerManagerTest, SpawnedGooPotionsAndManagedGemsAreSetUpForTheirOwnStart) {
    m_folder->Write(fixture::kDemoCrowBomberBank, fixture::WriteAnb(fixture::DemoCrowBomberBank()));
    Build({At(OBJECTTYPE_DRIP_GOO, 5.0f), At(OBJECTTYPE_POTION_HOLE, 8.0f), Manager({{"TIME_MIN", "0.5"}, {"TIME_MAX", "0.5"}}),
           At(OBJECTTYPE_DIAMOND_SMALL, 12.0f, {{"ENDLESS_SPAWNER_MANAGED", "1"}, {"ID", "1"}})});
    Step();
    // The hole's node, as a scene leaves it after a forced spawn: its potions are kept from culling.
    EndlessSpawner* hole = Only<EndlessSpawner>(OBJECTTYPE_POTION_HOLE);
    ASSERT_NE(hole, nullptr);
    hole->m_spawnPoint->m_record.m_state = kSpawnState_AfterForcedSpawn;
    ASSERT_EQ(ArrivalFrames(OBJECTTYPE_GOO_BALL, 60).size(), 1u);
    const GooBall* goo = Only<GooBall>(OBJECTTYPE_GOO_BALL);
    // The ball may have left the dripped state by the time it is read, so the previous state
    // counts as well.
    EXPECT_TRUE(goo->GetState() == GooBall::kStateDripped || goo->m_stateMachine.GetPreviousState() == GooBall::kStateDripped)
        << "it started dripping";
    // The hole's first potion after 2.5 s, launched straight up.
    std::vector<CrowBomberPotion*> potions;
    for (int frame = 0; frame < 160 && potions.empty(); ++frame) {
        Step();
        potions = Objects<CrowBomberPotion>(OBJECTTYPE_CROW_BOMBER_POTION);
    }
    ASSERT_EQ(potions.size(), 1u);
    EXPECT_EQ(potions[0]->m_spawnPoint, nullptr);
    EXPECT_EQ(potions[0]->m_cullMode, 2);
    // Launched at 16 units a second and slowed by 70.4 a second squared: two frames take off about
    // 2.35, so more than 13.65 must remain.
    EXPECT_GT(potions[0]->m_pBody->m_velocity.y, 16.0f - 70.4f * 2.0f * kStep);
    EXPECT_EQ(potions[0]->m_pBody->m_velocity.x, 0.0f);
    // The manager's gem comes through a portal, hidden with its timers cleared.
    std::vector<TreasurePickup*> gems;
    for (int frame = 0; frame < 240 && gems.empty(); ++frame) {
        Step();
        gems = Objects<TreasurePickup>(OBJECTTYPE_TREASURE_PICKUP);
    }
    ASSERT_EQ(gems.size(), 1u);
    EXPECT_TRUE(gems[0]->m_managedDrop);
    EXPECT_EQ(gems[0]->m_warningTime, 0.0f);
}

TEST_F(EndlessSpawnerManagerTest, OnAVersusStageTreasureStopsWithTheFightAndTheManagerWithTheBattle) {
    // Set before Build, so that the stage is made as a battle stage and has a battle manager to
    // test with.
    m_stageMode = kGameStateMode_Battle;
    Build({Manager({{"TIME_MIN", "0.5"}, {"TIME_MAX", "0.5"}}),
           At(OBJECTTYPE_DIAMOND_SMALL, 12.0f, {{"ENDLESS_SPAWNER_MANAGED", "1"}, {"ID", "1"}})});
    Step();
    BattleManager* battle = m_env->m_pBattleManager;
    ASSERT_NE(battle, nullptr);
    auto* manager = Only<EndlessSpawnerManager>(OBJECTTYPE_ENDLESS_SPAWNER_MANAGER);
    ASSERT_NE(manager, nullptr);
    // The one managed spawner here gives treasure, so no portal at all means treasure is held
    // back, both after the fight and in sudden death.
    const struct {
        const char* name;
        int32_t state;
        uint8_t suddenDeath;
        size_t portals;
    } rows[] = {{"fight on", 0, 0, 1}, {"fight over", BattleManager::kStateOver, 0, 0}, {"sudden death", 0, 1, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        battle->m_round.m_state = row.state;
        battle->m_suddenDeath = row.suddenDeath;
        for (EndlessSpawnPortal* portal : Portals(manager)) portal->Kill();
        // 42 frames cover one wait of 30 frames but not two, so a manager still at work has opened
        // one portal.
        Step(42);
        EXPECT_EQ(Portals(manager).size(), row.portals);
    }
    battle->m_resultFixed = 1;
    Step();
    EXPECT_FALSE(IsListed(manager)) << "gone with the battle's end";
}

// ---- Spawn zones ----

struct ZoneSpawn {
    qzVec3 at, size;
    float counter;  // the zone node's spawn count as the knife is made
};
// A global, because s_createObject takes a plain function, which cannot carry a reference to the
// test.
std::vector<ZoneSpawn> g_zoneSpawns;

// The factory, but the zone's knives are only noted.
qzEntity* NoteKnives(qzEnv* env, qzSpawnPoint* point, uint32_t type, const qzVec3& at, const qzVec3& size,
                     float rotation, int32_t layer, int32_t managed) {
    // Other types still go through the real factory with their arguments unchanged.
    if (type != OBJECTTYPE_SINE_KNIFE) return ObjectFactory::CreateForSpawn(env, point, type, at, size, rotation, layer, managed);
    // The count is copied now, as the node's value moves on with later spawns; -1 marks a spawn
    // without a node.
    g_zoneSpawns.push_back({at, size, point ? point->m_objectValues[0] : -1.0f});
    return nullptr;
}

class EndlessSpawnZoneTest : public EndlessSpawnerTest {
protected:
    void SetUp() override {
        EndlessSpawnerTest::SetUp();
        g_zoneSpawns.clear();
        qzSpawnManager::s_createObject = &NoteKnives;
    }
    // A knife zone 6 units wide and 4 high around (10, -4), sending a knife a second.
    EndlessSpawnZone* BuildZone(Keys keys) {
        fixture::LevelNodeDesc node = At(OBJECTTYPE_ENDLESS_SPAWN_ZONE, 10.0f, std::move(keys));
        // 60 and 40 are node units, ten to a stage unit, so the zone spans x 7 to 13.
        node.scaleX = 60.0f;
        node.scaleY = 40.0f;
        Build({node});
        Step();
        return Only<EndlessSpawnZone>(OBJECTTYPE_ENDLESS_SPAWN_ZONE);
    }
};

TEST_F(EndlessSpawnZoneTest, TheWaitRestartsOnEachEntryWhileTheTimerKeepsFilling) {
    EndlessSpawnZone* zone = BuildZone({{"RAND", "7"}, {"WAIT_TIME", "0.5"}});
    ASSERT_NE(zone, nullptr);
    player_test::TestPlayer* hero = AddHero(qzVec3(-6.0f, -4.0f, 0.0f));
    // 90 frames are 1.5 s, more than the 1 s between knives, so the timer is full although nobody
    // is inside.
    Step(90);
    EXPECT_TRUE(g_zoneSpawns.empty()) << "nobody in the zone";
    // In: the wait of 0.5 s, then a knife at once, as the timer filled meanwhile.
    hero->SetPosition(qzVec3(10.0f, -4.0f, 0.0f));
    int frames = 0;
    while (g_zoneSpawns.empty() && frames < 120) {
        Step();
        ++frames;
    }
    EXPECT_NEAR(frames, 30, 1);
    // Out for a second and back: the wait starts again from nothing.
    hero->SetPosition(qzVec3(-6.0f, -4.0f, 0.0f));
    Step(60);
    const size_t before = g_zoneSpawns.size();
    hero->SetPosition(qzVec3(10.0f, -4.0f, 0.0f));
    // The wait needs 30 frames. After 25 there must be nothing, although the timer has filled
    // again outside; 8 more make 33 and bring one knife.
    Step(25);
    EXPECT_EQ(g_zoneSpawns.size(), before) << "still waiting";
    Step(8);
    EXPECT_EQ(g_zoneSpawns.size(), before + 1);
    // From the right by default, just past the view and facing left.
    const qzBox view = m_camera->GetViewRect();
    EXPECT_NEAR(g_zoneSpawns[0].at.x, view.GetMax().x + 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(g_zoneSpawns[0].size.x, -1.0f);
    EXPECT_GE(g_zoneSpawns[0].at.y, view.GetMin().y + 4.0f);
    EXPECT_LE(g_zoneSpawns[0].at.y, view.GetMax().y - 4.0f);
    m_heroes.clear();
}

TEST_F(EndlessSpawnZoneTest, ASeedDrawsFromTheZonesOwnGeneratorAndLeavesTheSharedOneAlone) {
    std::vector<float> heights[2];
    for (std::vector<float>& run : heights) {
        g_zoneSpawns.clear();
        ASSERT_NE(BuildZone({{"RAND", "7"}, {"SPAWNBYROOM", "1"}, {"SPAWNFROM", "BOTH"}}), nullptr);
        // Seeded after the zone is built, so draws made while building do not count.
        g_random.Seed(kSeed);
        Step(200);
        ASSERT_GE(g_zoneSpawns.size(), 4u);
        // The product joins height and side in one number: size.x is negative for a knife facing
        // left, so a changed side changes the sign.
        for (const ZoneSpawn& spawn : g_zoneSpawns) run.push_back(spawn.at.y * spawn.size.x);
        // The first knife sees a count of 0, so the node's count is raised after the object is
        // asked for.
        for (size_t i = 0; i < g_zoneSpawns.size(); ++i) EXPECT_EQ(g_zoneSpawns[i].counter, float(i)) << "spawn " << i;
        // A fresh generator with the same seed gives its first number; equality shows that the
        // shared one still stands at its start.
        EXPECT_EQ(g_random.Next(), qzRandom(kSeed).Next()) << "the shared generator was not drawn from";
    }
    EXPECT_EQ(heights[0], heights[1]);
}

}  // namespace endless_spawner_test
