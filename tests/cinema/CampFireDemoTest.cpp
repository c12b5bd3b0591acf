// The camp fire in the whole program, on the demo data: the catch dream after the first stage and the idle fire
// of the ending, whose controller still skips on to the credits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "cinema/CampFire.h"
#include "cinema/CampFireFallingActor.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzWorldManager.h"
#include "support/qzDemoGameSuite.h"
#include "support/qzSoundRecorder.h"

namespace campfire_demo_test {

// Drives the shared demo game frame by frame. Waits are written as conditions with a frame budget,
// so a test does not depend on the exact length of a state.
class CampFireDemo : public qzDemoGameSuite {
protected:
    // Looks at the root entity's direct children, so a fire nested deeper would not be found.
    // Returns null without a world or without a fire, and the last match if there were several.
    // The object type is what justifies the cast.
    static CampFire* FindFire() {
        CampFire* fire = nullptr;
        if (tqWorld* world = tqWorld::TryGet()) {
            world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                if (child->m_objectType == OBJECTTYPE_CAMP_FIRE) fire = static_cast<CampFire*>(child);
            });
        }
        return fire;
    }
    // Tests the condition before each frame and once more after the last. A budget of 30 therefore
    // gives up to 30 frames and 31 checks, and a condition that already holds costs no frame.
    bool RunUntil(const std::function<bool()>& done, int budget) {
        for (int i = 0; i < budget; ++i) {
            if (done()) return true;
            m_game.m_app.RunFrame();
        }
        return done();
    }
    // Holds the key for one frame and releases it for another, so that two calls arrive as two
    // separate presses.
    void PressStart() {
        const int enter = qzKeyboard::kKeyReturn;  // "start" of the demo's input map
        qzKeyboard::s_rawState[enter] = 1.0f;
        m_game.m_app.RunFrame();
        qzKeyboard::s_rawState[enter] = 0.0f;
        m_game.m_app.RunFrame();
    }
};

}  // namespace campfire_demo_test

using namespace campfire_demo_test;

TEST_F(CampFireDemo, AfterTheFirstStageTheFigureFallsLandsAndTheHeroWalksOffToTheMap) {
    qzSoundRecorder sounds;
    // The plains have to be played first: entering the dream from them makes them the previous
    // state, which decides the dream.
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_PLAINS));
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_DREAM_SEQUENCE));
    EXPECT_EQ(qzWorldManager::s_previousState, GAMESTATE_PLAINS);
    CampFire* fire = FindFire();
    ASSERT_NE(fire, nullptr);
    EXPECT_TRUE(fire->m_dreamEnabled);
    EXPECT_EQ(fire->m_dreamIndex, 0);
    ASSERT_NE(PlayerUtil::GetPlayerActive(0), nullptr);
    ASSERT_TRUE(RunUntil([&] { return fire->GetState() == 12; }, 60 * 40)) << "state " << fire->GetState();
    // The hero stands well away: the figure reaches the ground.
    Player* hero = PlayerUtil::GetPlayerActive(0);
    const qzVec3 figure = fire->m_fallingActor->GetPosition();
    // Moves the hero 15 units aside, towards the left once the figure is beyond x 60: a figure at
    // 70 puts him at 55, one at 20 puts him at 35.
    hero->SetPosition(figure.x + (figure.x > 60.0f ? -15.0f : 15.0f), hero->GetPosition().y, 0.0f, true);
    ASSERT_TRUE(RunUntil([&] { return fire->GetState() >= 13; }, 60 * 30)) << "state " << fire->GetState();
    // One more frame lets the figure take up its new state before it is read.
    m_game.m_app.RunFrame();
    EXPECT_EQ(fire->m_fallingActor->GetState(), CampFireFallingActor::kState_Missed);
    EXPECT_EQ(sounds.Count(CampFireFallingActor::kCatchSound), 0);
    ASSERT_TRUE(RunUntil([&] { return fire->GetState() == 17; }, 60 * 10)) << "state " << fire->GetState();
    // Looked up again, because the scene has run on since the first lookup.
    hero = PlayerUtil::GetPlayerActive(0);
    ASSERT_NE(hero, nullptr);
    // Half a unit beyond the right edge of the room: a centre of 10 with a half extent of 8 would
    // put him at 18.5.
    hero->SetPosition(fire->m_roomBox.m_centre.x + fire->m_roomBox.m_halfExtents.x + 0.5f, hero->GetPosition().y, 0.0f,
                      true);
    ASSERT_TRUE(RunUntil([&] { return qzWorldManager::s_pendingState == GAMESTATE_MENU_LEVELMAP; }, 30));
    EXPECT_TRUE(m_game.RunUntilSettled(GAMESTATE_MENU_LEVELMAP));
}

// After any other stage there is no dream: the heroes sleep, wake on the camp's ground and walk off to the map.
TEST_F(CampFireDemo, AfterAnotherStageTheHeroWakesOnTheGroundAndWalksOffToTheMap) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_IRON_WHALE));
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_DREAM_SEQUENCE));
    CampFire* fire = FindFire();
    ASSERT_NE(fire, nullptr);
    EXPECT_FALSE(fire->m_dreamEnabled);
    Player* hero = PlayerUtil::GetPlayerActive(0);
    ASSERT_NE(hero, nullptr);
    // The height before the sleep, which the hero must have again after waking.
    const float standing = hero->GetPosition().y;
    ASSERT_TRUE(RunUntil([&] { return fire->GetState() == 17; }, 60 * 30)) << "state " << fire->GetState();
    m_game.m_app.RunFrame();
    // A further second of frames gives a hero who woke too high or too low time to drift.
    for (int i = 0; i < 60; ++i) m_game.m_app.RunFrame();
    EXPECT_NEAR(hero->GetPosition().y, standing, 0.1f) << "awake on the ground";
    // A jump gets him up; then he walks out of the camp's room.
    const int32_t jump = qzInput::Get()->GetController(0)->GetBinding("buttonA", true, 0);
    const int32_t left = qzInput::Get()->GetController(0)->GetBinding("left", true, 0);
    // Both bindings index the raw key array below, so a negative one must stop the test here.
    ASSERT_GE(left, 0);
    ASSERT_GE(jump, 0);
    qzKeyboard::s_rawState[jump] = 1.0f;
    m_game.m_app.RunFrame();
    qzKeyboard::s_rawState[jump] = 0.0f;
    qzKeyboard::s_rawState[left] = 1.0f;
    const bool leaving = RunUntil([&] { return qzWorldManager::s_pendingState == GAMESTATE_MENU_LEVELMAP; }, 60 * 10);
    // Released before the assertion, which returns on failure and would leave the key down in the
    // static array for later tests.
    qzKeyboard::s_rawState[left] = 0.0f;
    ASSERT_TRUE(leaving) << "the hero at " << hero->GetPosition().x << " " << hero->GetPosition().y;
    EXPECT_TRUE(m_game.RunUntilSettled(GAMESTATE_MENU_LEVELMAP));
}

TEST_F(CampFireDemo, InTheEndingTheFireIdlesAndTwoStartPressesStillLeadToTheCredits) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE));
    CampFire* fire = FindFire();
    ASSERT_NE(fire, nullptr);
    for (int i = 0; i < 30; ++i) m_game.m_app.RunFrame();
    EXPECT_EQ(fire->GetState(), CampFire::kIdleState);
    EXPECT_EQ(fire->m_alchemist, nullptr);
    EXPECT_EQ(PlayerUtil::GetPlayerActiveCount(), 0) << "the sleeper is not in the ending";
    PressStart();
    for (int i = 0; i < 10; ++i) m_game.m_app.RunFrame();
    PressStart();
    // The pending state is polled each frame, since the switch may come some frames after the
    // second press.
    ASSERT_TRUE(RunUntil([&] { return qzWorldManager::s_pendingState == GAMESTATE_MENU_CREDITS; }, 120))
        << "pending " << qzWorldManager::s_pendingState;
}
