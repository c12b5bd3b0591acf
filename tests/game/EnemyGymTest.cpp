// The enemy gym (game state 6), the whole program in process as FirstStage plays the plains: the demo data,
// the off-screen window, a clock of one sixtieth of a second a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "enemies/BeetleHopper.h"
#include "enemies/BigBug.h"
#include "enemies/DireWolf.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "qzParticleEffectAnimRenderer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "player/Player.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzMain.h"
#include "qzRandom.h"
#include "qzWorldManager.h"
#include "support/qzDemoGameSuite.h"

namespace enemy_gym_test {

constexpr int32_t kStateGym = GAMESTATE_ENEMY_GYM;

// The suite's tests share one boot: each starts from the splash screen with the save, the session, the
// generator and the particles' offset table as the boot left them (qzDemoGameSuite::SetUp), and enters the gym
// anew, which builds its world, hero and enemies from the data again.
class EnemyGym : public qzDemoGameSuite {
protected:
    static void SetUpTestSuite() { BootSuite({"-window"}, true); }
    // Requests the gym and runs frames until it plays; the generator is seeded just before the game's hook
    // builds the gym's world, so its objects start from the same draws whatever ran before.
    void EnterGym() {
        s_gameHook = qzWorldManager::s_worldChangeHook;
        qzWorldManager::s_worldChangeHook = [](int32_t previous, int32_t next) {
            if (next == kStateGym) g_random.Seed(1);
            s_gameHook(previous, next);
        };
        qzWorldManager::RequestState(0, kStateGym, 4, -1.0f, -1.0f, 0.0f);
        for (int frame = 0; frame < 1200 && !(qzWorldManager::s_currentState == kStateGym && !qzWorldManager::IsTransitioning());
             ++frame) {
            m_game.m_app.RunFrame();
        }
        qzWorldManager::s_worldChangeHook = s_gameHook;
        ASSERT_EQ(qzWorldManager::s_currentState, kStateGym);
        m_env = tqWorld::Get()->m_pEnv;
        ASSERT_NE(m_env, nullptr);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) m_game.m_app.RunFrame();
    }
    template <typename T>
    T* First(uint32_t objectType) const {
        T* found = nullptr;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (!found && child->m_objectType == objectType && !child->IsDead()) found = static_cast<T*>(child);
        });
        return found;
    }
    Player* Hero() const { return m_env->m_pPlayer[0]; }

    tqEnv* m_env = nullptr;
    static inline qzWorldManager::WorldChangeHook s_gameHook = nullptr;
};

TEST_F(EnemyGym, TheWolfRunsAtTheHeroAndTurnsOncePassed) {
    EnterGym();
    DireWolf* wolf = First<DireWolf>(OBJECTTYPE_DIRE_WOLF);
    ASSERT_NE(wolf, nullptr);
    ASSERT_NE(Hero(), nullptr);
    EXPECT_TRUE(wolf->IsFacingLeft()) << "toward the hero";
    bool passed = false, turned = false;
    for (int frame = 0; frame < 600 && !turned; ++frame) {
        Frames(1);
        if (!First<DireWolf>(OBJECTTYPE_DIRE_WOLF)) break;
        const float dx = wolf->GetPosition().x - Hero()->GetPosition().x;
        if (!passed) {
            ASSERT_TRUE(wolf->IsFacingLeft() || wolf->GetState() == DireWolf::kStateTurn) << "frame " << frame;
        }
        passed = passed || dx < -1.6f;
        turned = passed && !wolf->IsFacingLeft();
    }
    EXPECT_TRUE(passed) << "the wolf ran past the hero";
    EXPECT_TRUE(turned) << "and turned back toward the hero";
}

TEST_F(EnemyGym, TheBeetleTurnsAtThePitsEdge) {
    EnterGym();
    BeetleHopper* beetle = First<BeetleHopper>(OBJECTTYPE_BEETLE_HOPPER);
    ASSERT_NE(beetle, nullptr);
    EXPECT_FALSE(beetle->IsFacingLeft()) << "hopping toward the pit";
    bool turned = false;
    float furthest = beetle->GetPosition().x;
    for (int frame = 0; frame < 600 && !turned; ++frame) {
        Frames(1);
        ASSERT_EQ(First<BeetleHopper>(OBJECTTYPE_BEETLE_HOPPER), beetle) << "it never falls into the pit, frame " << frame;
        furthest = std::max(furthest, beetle->GetPosition().x);
        turned = beetle->IsFacingLeft();
    }
    EXPECT_TRUE(turned);
    EXPECT_LT(furthest, fixture::enemy_gym::kPitLeft) << "it turned before the pit";
}

TEST_F(EnemyGym, TwoSeededRunsEndWithEveryEnemyInTheSamePlace) {
    // The particles' random offset table is drawn from the generator once (a process's start and each test's
    // SetUp leave it undrawn), when the first particle renderer makes its buffer: in the gym that is just after
    // the seed, so only the first run would draw it. Entering once beforehand draws it for both.
    const uint8_t* offsets = qzParticleEffectAnimRenderer::GetOffsetTable(true);
    ASSERT_TRUE(std::all_of(offsets, offsets + 256, [](uint8_t entry) { return entry == 0; }))
        << "the test starts with the table undrawn, as in a process of its own";
    EnterGym();
    ASSERT_TRUE(std::any_of(offsets, offsets + 256, [](uint8_t entry) { return entry != 0; }))
        << "the gym's particles drew the offset table";
    // Both runs come to the gym from the title screen.
    auto run = [this] {
        EXPECT_TRUE(m_game.RunToState(GAMESTATE_MENU_TITLE));
        EnterGym();
        // The hero takes no hits: its hurt reactions (and a death, which would end the gym) are not the enemies'.
        for (int i = 0; i < 1800; ++i) {
            if (Hero()) Hero()->m_combat.SetDefenseMask(0);
            Frames(1);
        }
        EXPECT_EQ(qzWorldManager::s_currentState, kStateGym);
        m_env = tqWorld::Get()->m_pEnv;
        std::vector<std::string> places;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            const uint32_t type = child->m_objectType;
            if (type != OBJECTTYPE_BEETLE_HOPPER && type != OBJECTTYPE_DIRE_WOLF && type != OBJECTTYPE_BIG_BUG) return;
            const qzVec3 p = child->GetPosition();
            places.push_back(std::to_string(type) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
                             (child->IsDead() ? " dead" : ""));
        });
        return places;
    };
    const std::vector<std::string> first = run();
    const std::vector<std::string> second = run();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

}  // namespace enemy_gym_test
