// The plague gym (game state 4), the whole program in process on the demo data: the alchemist as the demo's
// file of player type 1 makes him, in its room of a ladder, a pit, blocks, a wall and two enemies.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fixture/qzDemoPlagueGymWriter.h"
#include "heroes/PlagueOstrel.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzWorldManager.h"
#include "support/qzDemoGameSuite.h"

namespace hero_gym_test {

constexpr int32_t kStateGym = GAMESTATE_PLAGUE_GYM;

class HeroGym : public qzDemoGameSuite {
protected:
    static void SetUpTestSuite() { BootSuite({"-window"}, false); }
    // The active file becomes the hero's type; the gym is requested and run until it plays.
    void EnterGym(uint32_t playerType) {
        SaveManager::Get()->GetActiveRecord().uPlayerType = playerType;
        qzWorldManager::RequestState(0, kStateGym, 4, -1.0f, -1.0f, 0.0f);
        for (int frame = 0; frame < 1200 && !(qzWorldManager::s_currentState == kStateGym && !qzWorldManager::IsTransitioning());
             ++frame) {
            m_game.m_app.RunFrame();
        }
        ASSERT_EQ(qzWorldManager::s_currentState, kStateGym);
        m_env = tqWorld::Get()->m_pEnv;
        ASSERT_NE(m_env, nullptr);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) m_game.m_app.RunFrame();
    }
    Player* Hero() const { return m_env->m_pPlayer[0]; }

    tqEnv* m_env = nullptr;
};

TEST_F(HeroGym, AnAlchemistsFileMakesTheAlchemistWhoJumpsThePitAndIsDrawn) {
    using namespace fixture::plague_gym;
    EnterGym(PLAYERTYPE_PLAGUE);
    auto* alchemist = dynamic_cast<PlagueOstrel*>(Hero());
    ASSERT_NE(alchemist, nullptr) << "a type-1 file makes the alchemist";
    EXPECT_EQ(alchemist->m_maxMagic, 50);
    EXPECT_EQ(alchemist->m_magic, 50);
    alchemist->m_combat.SetDefenseMask(0);  // the enemies' touches are not this test's
    // Right to the pit's edge, then a running jump over it.
    alchemist->m_forcedInput[Player::kForcedRight] = 1;
    for (int frame = 0; frame < 600 && alchemist->GetPosition().x < kPitLeft - 1.2f; ++frame) Frames(1);
    alchemist->m_forcedInput[Player::kForcedButtonA] = 1;
    Frames(12);
    alchemist->m_forcedInput[Player::kForcedButtonA] = 0;
    bool landed = false;
    for (int frame = 0; frame < 120 && !landed; ++frame) {
        Frames(1);
        landed = alchemist->IsGrounded() && alchemist->GetPosition().x > kPitRight;
    }
    alchemist->m_forcedInput[Player::kForcedRight] = 0;
    EXPECT_TRUE(landed) << "the hero at x " << alchemist->GetPosition().x << " y " << alchemist->GetPosition().y;
    EXPECT_EQ(Hero(), alchemist) << "still the same hero: no death in the pit";
    Frames(10);

    // The picture shows the hero: pixels other than the background's around where his body stands.
    ASSERT_TRUE(m_game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    const qzBox view = m_env->m_camera->GetViewRect();
    const double unit = width / (2.0 * view.m_halfExtents.x);
    const qzVec3 at = alchemist->GetPosition();
    const int cx = int(width / 2.0 + (at.x - view.m_centre.x) * unit);
    const int cy = int(height / 2.0 - (at.y - view.m_centre.y) * unit);
    // Pixels unlike the background (the air four units above him, where nothing stands) in a box of the body's
    // size.
    const int airY = std::max(0, cy - int(4.0 * unit));
    const unsigned char* corner = &rgb[(size_t(airY) * width + size_t(cx)) * 3];
    auto drawnAround = [&](int bx, int by) {
        int drawn = 0;
        for (int y = by - int(unit); y <= by + int(unit); ++y) {
            for (int x = bx - int(unit) / 2; x <= bx + int(unit) / 2; ++x) {
                if (x < 0 || y < 0 || x >= int(width) || y >= int(height)) continue;
                const unsigned char* p = &rgb[(size_t(y) * width + size_t(x)) * 3];
                drawn += std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) > 24;
            }
        }
        return drawn;
    };
    const int hero = drawnAround(cx, cy);
    const int air = drawnAround(cx, airY);
    EXPECT_GT(hero, air + int(unit * unit / 4)) << "around (" << cx << ", " << cy << ") of " << width << " x "
                                                 << height << ": " << hero << " drawn, " << air << " in the air above";
}

}  // namespace hero_gym_test
