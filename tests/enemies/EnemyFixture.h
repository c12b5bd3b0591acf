#pragma once
// A stage for enemies and the objects they meet: the stage-object fixture (kit-written level through the real
// loaders, the object factory, numbered sounds, a seeded generator) with every effect, debris, explosion and
// hit-spark bank, heroes of PlayerFixture's test class that record the money and the attack targets they are
// handed, and no culling, so tests keep their objects wherever they fly. Steps are 1/60 s.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixture/qzLevelWriter.h"
#include "objects/StageObjectFixture.h"
#include "player/PlayerFixture.h"
#include "stage/LevelObject.h"
#include "qzEntity.h"
#include "qzStateMachine.h"

class qzSpawnPoint;
class EnemyFixture;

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

// The states one entity's machine enters, in order, from the state it is in when the trace begins: the trace
// stands in as the machine's listener and hands every call on. The entity may die first (the trace then records nothing more and puts nothing back).
class StateTrace : public StateListener {
public:
    StateTrace(qzEntity* owner, qzStateMachine& machine);
    ~StateTrace() override;
    StateTrace(const StateTrace&) = delete;
    StateTrace& operator=(const StateTrace&) = delete;

    void OnStateEnter() override;
    void OnStateUpdate() override { m_inner->OnStateUpdate(); }
    void OnStateExit() override { m_inner->OnStateExit(); }

    // The entries from the first one of state `from` on (all of them when it never came).
    std::vector<int32_t> From(int32_t from) const;
    float Now() const { return m_clock; }

    std::vector<int32_t> states;
    std::vector<float> times;  // seconds since the trace began, per entry

private:
    qzEntityRef m_owner;
    qzStateMachine* m_machine;
    StateListener* m_inner;
    float m_clock = 0.0f;
    friend class ::EnemyFixture;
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
    // The live top-level level objects of a class name, in list order.
    template <typename T>
    std::vector<T*> OfClass(const char* className) const {
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // Debris and other plain entities share the root with the level objects.
            auto* object = dynamic_cast<LevelObject*>(child);
            if (object && !child->IsDead() && std::strcmp(object->GetClassName(), className) == 0) {
                out.push_back(static_cast<T*>(child));
            }
        });
        return out;
    }
    // The money of the gems lying in the stage.
    uint32_t GemMoney() const;
    void Frames(int count);
    // Steps until the condition holds (tested before each frame), at most maxFrames; the failure names the
    // frames run.
    ::testing::AssertionResult RunUntil(const std::function<bool()>& condition, int maxFrames);
    // Starts tracing the states the enemy's machine enters from now on; the fixture owns the trace.
    template <class T>
    enemy_fixture::StateTrace& Trace(T* enemy) {
        m_traces.emplace_back(new enemy_fixture::StateTrace(enemy, enemy->m_stateMachine));
        return *m_traces.back();
    }

    std::vector<std::unique_ptr<enemy_fixture::FixturePlayer>> m_players;
    std::vector<std::unique_ptr<enemy_fixture::StateTrace>> m_traces;
};
