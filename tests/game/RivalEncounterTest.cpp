// The armoured rival's map encounter in the demo data, the whole program in process: his lines pressed through,
// the fight's music and bar, and the defeat from the developer console's "killall" to the stage's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "bosses/BlackOstrelBoss.h"
#include "bosses/BossDeathFlash.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEventWriter.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "player/Player.h"
#include "qzAnimComponent.h"
#include "qzConsole.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "support/qzDemoGame.h"
#include "support/qzDemoGameSuite.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"

namespace rival_encounter_test {

using B = BlackOstrelBoss;

class RivalEncounter : public qzDemoGameSuite {
protected:
    static B* Boss() {
        tqEnv* env = tqWorld::TryGetEnv();
        qzEntity* found[1] = {};
        return env && env->GetEntitiesByType(OBJECTTYPE_BLACK_OSTREL_BOSS, found, 1) ? static_cast<B*>(found[0]) : nullptr;
    }
    // Runs frames, a line answered every 20 frames, until the condition holds; false after the budget.
    bool RunUntil(const std::function<bool()>& condition, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (condition()) return true;
            if (!DialogueManager::Get().IsFinished() && i % 20 == 0) m_game.Press("buttonA");
            else m_game.m_app.RunFrame();
        }
        return condition();
    }
    // A captured frame's pixels in a small square around a world point of the view.
    bool CapturedAround(tqEnv* env, const qzVec3& point, std::vector<unsigned char>* out) {
        const qzBox view = env->m_camera->GetViewRect();
        if (!m_game.RunCaptureFrame()) return false;
        unsigned width = 0, height = 0;
        const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
        if (rgb.empty()) return false;
        const float u = (point.x - (view.m_centre.x - view.m_halfExtents.x)) / (2.0f * view.m_halfExtents.x);
        const float v = ((view.m_centre.y + view.m_halfExtents.y) - point.y) / (2.0f * view.m_halfExtents.y);
        const int cx = int(u * float(width)), cy = int(v * float(height));
        out->clear();
        for (int y = cy - 2; y <= cy + 2; ++y) {
            for (int x = cx - 2; x <= cx + 2; ++x) {
                if (x < 0 || y < 0 || x >= int(width) || y >= int(height)) return false;
                out->insert(out->end(), &rgb[(size_t(y) * width + x) * 3], &rgb[(size_t(y) * width + x) * 3] + 3);
            }
        }
        return true;
    }
};

TEST_F(RivalEncounter, TheFightStartsWithItsMusicAndBarAndKillallEndsTheEncounterWithTheReward) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_ENCOUNTER_BLACK_OSTREL));
    tqEnv* env = tqWorld::TryGetEnv();
    ASSERT_NE(env, nullptr);
    ASSERT_TRUE(RunUntil([] { return Boss() != nullptr; }, 120)) << "the rival stands in the room";
    B* boss = Boss();
    auto trace = std::make_unique<enemy_fixture::StateTrace>(boss, boss->m_stateMachine);
    bool talked = false;
    ASSERT_TRUE(RunUntil([&] {
                    talked = talked || (DialogueManager::Get().IsInitialised() && !DialogueManager::Get().IsFinished());
                    return boss->GetState() == B::kStateMusic && boss->m_stateMachine.GetStateTime() > 0.55f;
                },
                         60 * 60))
        << "the rival in " << boss->GetState();
    EXPECT_TRUE(talked) << "his lines are read";
    ASSERT_NE(tqWorld::TryGet(), nullptr);
    EXPECT_EQ(tqWorld::TryGet()->m_musicId, B::kVariants[1].music);
    HUD* hud = env->m_pHud[0];
    ASSERT_TRUE(hud && hud->m_pBossHealth);
    EXPECT_EQ(hud->m_pBossHealth->m_pSource, &boss->m_combat.m_health) << "the bar is bound";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRun; }, 60 * 5)) << "the rival in " << boss->GetState();

    Player* hero = env->m_pPlayer[0];
    ASSERT_NE(hero, nullptr);
    // Both stand inside the room's walls on its floor once the fight runs.
    using namespace fixture::demo_event;
    RunUntil([] { return false; }, 30);
    for (const qzVec3& at : {hero->GetPosition(), boss->GetPosition()}) {
        EXPECT_GT(at.x, 1.6f);
        EXPECT_LT(at.x, kRoomWidth - 1.6f);
        EXPECT_NEAR(at.y, kFloorY, 2.0f);
    }
    // He shows: hiding his sprite changes the picture where his body stands (a body drawn under the floor or
    // behind a layer changes nothing).
    std::vector<unsigned char> shown, hidden;
    ASSERT_TRUE(CapturedAround(env, boss->GetPosition(), &shown));
    boss->m_pAnim->SetVisible(false);
    ASSERT_TRUE(CapturedAround(env, boss->GetPosition(), &hidden));
    boss->m_pAnim->SetVisible(true);
    EXPECT_NE(shown, hidden) << "the rival is drawn at (" << boss->GetPosition().x << ", " << boss->GetPosition().y << ")";
    const uint32_t money = hero->GetMoney();
    trace->states.clear();
    qzConsole::Execute("killall");
    ASSERT_TRUE(RunUntil([] { return BossDeathFlash::s_active; }, 60 * 3)) << "the rival in " << boss->GetState();
    RunUntil([] { return false; }, 10);
    EXPECT_FLOAT_EQ(env->m_timeScale, BossDeathFlash::kSlowMotion);
    qzLayerManager* layers = env->GetLayerManager();
    ASSERT_NE(layers, nullptr);
    for (int32_t i = 0; i < layers->GetLayerCount(); ++i) EXPECT_FALSE(layers->IsLayerVisible(i)) << "layer " << i;
    ASSERT_TRUE(m_game.RunCaptureFrame());
    ASSERT_NE(BossDeathFlash::s_current, nullptr);
    const uint32_t colour = BossDeathFlash::s_current->m_colour;  // 0xAABBGGRR, as the captured frame drew it
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    // The view's top left corner, below the picture's black band.
    unsigned top = 0;
    while (top < height / 8 && !(rgb[size_t(top) * width * 3] | rgb[size_t(top) * width * 3 + 1] | rgb[size_t(top) * width * 3 + 2])) ++top;
    ASSERT_LT(top, height / 8) << "the view's edge";
    const unsigned char* corner = &rgb[size_t(top) * width * 3];
    EXPECT_NEAR(corner[0], colour & 0xFF, 8);
    EXPECT_NEAR(corner[1], (colour >> 8) & 0xFF, 8);
    EXPECT_NEAR(corner[2], (colour >> 16) & 0xFF, 8);

    const bool completed = RunUntil([&] { return env->m_bStageCompleted; }, 60 * 40);
    const std::vector<int32_t> states = trace->states;
    trace.reset();  // the stage's end takes the rival with it
    ASSERT_TRUE(completed) << "the rival in " << boss->GetState();
    EXPECT_EQ(hero->GetMoney(), money + 1500u) << "the encounter's reward";
    const std::vector<int32_t> defeat = {B::kStateDying, B::kStateDefeated, B::kStateJumpRise, B::kStateRunOff,
                                         B::kStateStageComplete};
    std::vector<int32_t> passed;
    for (int32_t state : states) {
        if (std::find(defeat.begin(), defeat.end(), state) != defeat.end()) passed.push_back(state);
    }
    passed.erase(std::unique(passed.begin(), passed.end()), passed.end());
    EXPECT_EQ(passed, defeat);
}

}  // namespace rival_encounter_test
