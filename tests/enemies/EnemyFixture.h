#pragma once
// A stage for enemies and the objects they meet: the combat stage of BlastFixture (combat manager, 40 x 24
// camera, effect banks) with a level written by the fixture kit and loaded through tqEnv::SetupLevel, so the
// object factory builds what the level's nodes name, and heroes of PlayerFixture's test class that record the
// money and the attack targets they are handed. Steps are 1/60 s and the generator starts from Seed(1).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "combat/BlastFixture.h"
#include "fixture/qzLevelWriter.h"
#include "player/PlayerFixture.h"
#include "qzInput.h"
#include "qzSpawnManager.h"

class qzSpawnPoint;

namespace enemy_fixture {

constexpr float kStep = 1.0f / 60.0f;
constexpr const char* kLevelPath = "levels/gyms/enemy_gym.lvb";
// "test/enemy.anb": "idle", "walk" and "hangOn", each two frames of 0.1 s with a body rectangle
// "world_collision" of half size (0.5, 0.5) around (0, 0.5), an attack and a defence box of half size 0.5;
// "timeOut" one frame.
constexpr const char* kEnemyBank = "test/enemy.anb";

// A hero that records what it is handed and answers IsActionReady as the test says.
struct FixturePlayer : player_test::TestPlayer {
    FixturePlayer(tqEnv* env, const qzVec3& at, int32_t index)
        : TestPlayer(env, nullptr, at, player_test::kArmouredTuning, index) {}
    void AddMoney(uint32_t amount, bool, bool, bool, bool) override { money.push_back(amount); }
    void SetLastAttacker(qzEntity* entity) override {
        Player::SetLastAttacker(entity);
        attacked.push_back(entity);
    }
    bool IsActionReady(const qzEntity*) const override { return ready; }

    std::vector<uint32_t> money;
    std::vector<qzEntity*> attacked;
    bool ready = true;
};

// A node at a world position (the writer takes pixels, y down), spawned when it comes into view.
fixture::LevelNodeDesc Node(uint16_t objectType, float x, float y, std::vector<fixture::LevelPropertyDesc> keys = {},
                            const std::string& name = "");
// A solid box of category 1 from (x0, y0) to (x1, y1) in world units.
fixture::LevelRectDesc Solid(float x0, float y0, float x1, float y1);

}  // namespace enemy_fixture

class EnemyFixture : public BlastFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The level: spawn nodes, named points and solid boxes ("collision_hard1", category 1); then loaded.
    void LoadLevel(const std::vector<fixture::LevelNodeDesc>& nodes,
                   const std::vector<fixture::LevelRectDesc>& solids = {},
                   const std::vector<fixture::LevelNodeDesc>& named = {});
    // A fresh environment of the mode with the fixture's camera, the generator seeded again; heroes are gone.
    void RebuildEnv(int32_t mode = 0);
    // A hero listed in the environment (not updated by it: tests place it).
    enemy_fixture::FixturePlayer* AddPlayer(const qzVec3& at, int32_t index = 0);
    // The environment's spawn points in level order.
    std::vector<qzSpawnPoint*> Points() const;
    // The live entities under the root of the object type.
    std::vector<qzEntity*> EntitiesOfType(uint32_t objectType) const;
    // Runs whole environment frames.
    void Frames(int count) { Run(count); }

    std::unique_ptr<qzInput> m_input;
    std::vector<std::unique_ptr<enemy_fixture::FixturePlayer>> m_players;
    qzSpawnManager::CreateObject m_savedCreateObject = nullptr;  // the process-wide hook, put back
};
