#pragma once
// A stage for enemies and the objects they meet: the stage-object fixture (kit-written level through the real
// loaders, the object factory, numbered sounds, a seeded generator) with every effect, debris, explosion and
// hit-spark bank, heroes of PlayerFixture's test class that record the money and the attack targets they are
// handed, and no culling, so tests keep their objects wherever they fly. Steps are 1/60 s.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture/qzLevelWriter.h"
#include "objects/StageObjectFixture.h"
#include "player/PlayerFixture.h"

class qzSpawnPoint;

namespace enemy_fixture {

constexpr float kStep = 1.0f / 60.0f;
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

class EnemyFixture : public StageObjectFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh stage of the current mode holding the spawn nodes, named points and solid boxes
    // ("collision_hard1", category 1); heroes and enemies made before are gone.
    void LoadLevel(const std::vector<fixture::LevelNodeDesc>& nodes,
                   const std::vector<fixture::LevelRectDesc>& solids = {},
                   const std::vector<fixture::LevelNodeDesc>& named = {});
    // An empty stage of the mode, the generator seeded again; heroes are gone.
    void RebuildEnv(int32_t mode = 0);
    // A hero listed in the environment (not updated by it: tests place it).
    enemy_fixture::FixturePlayer* AddPlayer(const qzVec3& at, int32_t index = 0);
    // The live entities under the root of the object type.
    std::vector<qzEntity*> EntitiesOfType(uint32_t objectType) const { return Objects<qzEntity>(objectType); }
    void Frames(int count) { Step(count); }

    std::vector<std::unique_ptr<enemy_fixture::FixturePlayer>> m_players;
};
