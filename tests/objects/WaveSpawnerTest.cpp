/*
 * Runs waves of described spawns through a WaveSpawner and checks when the next wave comes and
 * when the end is reported. The fixture replaces the spawn manager's factory with one that records
 * plain objects, so a test can see what was made and remove it. Counted spawns hold back the next
 * wave until their objects are gone; the end callback also waits for the uncounted ones.
 */
#include "objects/WaveSpawner.h"

#include <gtest/gtest.h>

#include <vector>

#include "objects/StageObjectFixture.h"
#include "objects/WaveRunner.h"
#include "objects/WaveSpawn.h"
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"

namespace wave_spawner_test {

// In order of creation. The entries are not owned and stay after an object is gone, so the size
// counts all that were ever made, not those alive.
std::vector<qzEntity*> g_waved;

// A plain object for every type but 0, for which the factory has nothing.
qzEntity* MakeWaved(qzEnv* env, qzSpawnPoint*, uint32_t type, const qzVec3& at, const qzVec3&, float, int32_t, int32_t) {
    if (type == 0) return nullptr;
    g_waved.push_back(new LevelObject("Waved", static_cast<tqEnv*>(env), nullptr, at));
    return g_waved.back();
}

class WaveSpawnerTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        BuildStage(fixture::LevelDesc{});
        m_env->m_culling = 0;
        g_waved.clear();
        // Set for each test, so that wave spawns go to MakeWaved and no real enemies are needed.
        qzSpawnManager::s_createObject = &MakeWaved;
    }
    // Waves of the given spawns; each wave's list ends with null.
    void Run(std::vector<std::vector<WaveSpawnDesc*>> waves, std::vector<int32_t> thresholds) {
        // Fills the vectors completely before any address is taken: a later push_back could move
        // the waves and leave m_list pointing at freed memory. There must be a threshold for every
        // wave.
        for (size_t w = 0; w < waves.size(); ++w) {
            m_lists.push_back(waves[w]);
            m_lists.back().push_back(nullptr);
            m_waves.push_back(WaveDesc{0.0f, thresholds[w], nullptr});
        }
        for (size_t w = 0; w < waves.size(); ++w) {
            m_waves[w].spawns = m_lists[w].data();
            m_list.push_back(&m_waves[w]);
        }
        // Like the spawns of a wave, the list of waves is ended by null.
        m_list.push_back(nullptr);
        m_spawner = new WaveSpawner(m_env.get(), qzVec3(), m_list.data(), &WaveSpawnerTest::OnEnd, this);
        qzEntity::AddChild(m_env->GetRootEntity(), m_spawner);
    }
    // A plain function for the callback; the fixture comes back through the context pointer.
    static void OnEnd(void* context) { ++static_cast<WaveSpawnerTest*>(context)->m_ends; }
    static WaveSpawnDesc Spawn(int32_t type, float x, bool counted, float delay = 0.0f) {
        WaveSpawnDesc d;
        d.type = type;
        d.position = qzVec3(x, 0.0f, 0.0f);
        d.delay = delay;
        d.counted = counted;
        return d;
    }

    // The spawner gets pointers into these vectors, so they are members and live as long as the
    // test.
    std::vector<std::vector<WaveSpawnDesc*>> m_lists;
    std::vector<WaveDesc> m_waves;
    std::vector<WaveDesc*> m_list;
    WaveSpawner* m_spawner = nullptr;
    int m_ends = 0;
};

TEST_F(WaveSpawnerTest, AWaveOfCountedSpawnsHoldsTheNextUntilEveryEnemyIsGoneHoweverItWent) {
    WaveSpawnDesc a = Spawn(OBJECTTYPE_HOVER_ENEMY, 1.0f, true), b = Spawn(OBJECTTYPE_HOVER_ENEMY, 2.0f, true, 0.5f);
    WaveSpawnDesc c = Spawn(OBJECTTYPE_HOVER_ENEMY, 3.0f, true);
    Run({{&a, &b}, {&c}}, {0, 0});
    Step(10);
    ASSERT_EQ(g_waved.size(), 1u) << "the second spawn waits half a second";
    // Both spawns count from the start of the wave, although the delayed one has not made its
    // object yet.
    EXPECT_EQ(m_env->m_waveSpawnCount, 2);
    // 40 frames in all, about 0.67 s, past the delay of 0.5.
    Step(30);
    ASSERT_EQ(g_waved.size(), 2u);
    EXPECT_EQ(g_waved[1]->m_objectType, uint32_t(OBJECTTYPE_HOVER_ENEMY));
    EXPECT_EQ(g_waved[1]->m_cullMode, 0);
    g_waved[0]->Kill();
    Step(30);
    EXPECT_EQ(g_waved.size(), 2u) << "one is left";
    // Removed the way culling does it: the spawn sees it gone all the same.
    g_waved[1]->DetachAndDelete();
    Step(15);
    ASSERT_EQ(g_waved.size(), 3u);
    EXPECT_FLOAT_EQ(g_waved[2]->GetPosition().x, 3.0f);
    EXPECT_EQ(m_env->m_waveSpawnCount, 1);
    g_waved[2]->Kill();
    Step(10);
    // Reported exactly once, and the spawner then removes itself.
    EXPECT_EQ(m_ends, 1);
    EXPECT_FALSE(IsListed(m_spawner));
    EXPECT_EQ(m_env->m_waveSpawnCount, 0);
}

TEST_F(WaveSpawnerTest, UncountedAndEmptySpawnsHoldNoWave) {
    // Type 0 makes the factory return null; though counted, such a spawn must not hold its wave
    // for ever.
    WaveSpawnDesc loose = Spawn(OBJECTTYPE_HOVER_ENEMY, 1.0f, false), empty = Spawn(0, 2.0f, true);
    WaveSpawnDesc last = Spawn(OBJECTTYPE_HOVER_ENEMY, 3.0f, true);
    Run({{&loose}, {&empty}, {&last}}, {0, 0, 0});
    Step(20);
    ASSERT_EQ(g_waved.size(), 2u) << "the third wave came while the uncounted one lives";
    EXPECT_FLOAT_EQ(g_waved[1]->GetPosition().x, 3.0f);
    // All the waves have started, but objects are still alive, so the end is not due yet.
    EXPECT_EQ(m_ends, 0);
    g_waved[1]->Kill();
    Step(15);
    EXPECT_EQ(m_ends, 0) << "the runners wait for the loose one";
    g_waved[0]->Kill();
    Step(15);
    EXPECT_EQ(m_ends, 1);
}

}  // namespace wave_spawner_test
