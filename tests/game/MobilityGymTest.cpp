// The mobility gym (game state 0), the whole program in process on the demo data: its screen-wrap pair and its
// lift, a moving room that waits for a hero.
#include <gtest/gtest.h>

#include "fixture/qzDemoMobilityGymWriter.h"
#include "objects/MovingRoom.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"
#include "support/qzDemoGameSuite.h"

namespace mobility_gym_test {

using namespace fixture::mobility_gym;

class MobilityGym : public qzDemoGameSuite {
protected:
    static void SetUpTestSuite() { BootSuite({"-window"}, false); }
    void TearDown() override {
        if (Player* hero = Hero()) hero->ClearForcedInput();
    }
    Player* Hero() const {
        tqEnv* env = tqWorld::GetIfExists() ? tqWorld::Get()->m_pEnv : nullptr;
        return env ? env->m_pPlayer[0] : nullptr;
    }
    MovingRoom* Lift() const {
        MovingRoom* found = nullptr;
        tqWorld::Get()->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == OBJECTTYPE_MOVING_ROOM && !child->IsDead()) found = static_cast<MovingRoom*>(child);
        });
        return found;
    }
};

TEST_F(MobilityGym, AHeroWalkingOffTheLeftEdgeComesInAtTheRightAndLandingOnTheLiftStartsItAfterItsSettle) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    Player* hero = Hero();
    ASSERT_NE(hero, nullptr);
    MovingRoom* lift = Lift();
    ASSERT_NE(lift, nullptr);

    hero->m_forcedInput[Player::kForcedLeft] = 1;
    float lowest = hero->GetPosition().x;
    bool wrapped = false;
    for (int frame = 0; frame < 600 && !wrapped; ++frame) {
        m_game.m_app.RunFrame();
        const float x = hero->GetPosition().x;
        wrapped = x > kRoomWidth / 2.0f;
        if (!wrapped) lowest = x < lowest ? x : lowest;
    }
    hero->ClearForcedInput();
    ASSERT_TRUE(wrapped) << "the hero never came in at the right; it got as far as x " << lowest;
    EXPECT_LT(lowest - hero->GetBody()->GetHalfExtents().x, kWrapWidth) << "its body reached the left area first";
    EXPECT_GT(hero->GetPosition().x, kRoomWidth - 2.0f * kWrapWidth) << "and came in from the right edge";
    EXPECT_FALSE(lift->m_started);
    EXPECT_EQ(lift->m_offset.y, 0.0f);

    // Dropped onto the deck.
    const float halfHeight = hero->GetBody()->GetHalfExtents().y;
    hero->SetPosition(qzVec3((kDeckLeft + kDeckRight) / 2.0f, kDeckY + halfHeight + 1.0f, 0.0f));
    int frames = 0;
    while (!lift->m_started && frames < 120) m_game.m_app.RunFrame(), ++frames;
    ASSERT_TRUE(lift->m_started) << "the hero landed on the lift";
    int settle = 0;
    while (lift->m_offset.y == 0.0f && settle < 120) m_game.m_app.RunFrame(), ++settle;
    EXPECT_GE(settle, 36) << "0.6 s of settling first";
    EXPECT_LE(settle, 38);
    for (int frame = 0; frame < 60; ++frame) m_game.m_app.RunFrame();
    EXPECT_GT(lift->m_offset.y, 1.0f) << "rising";
    EXPECT_GT(hero->GetPosition().y, kDeckY + 1.0f) << "with the hero on it";
}

}  // namespace mobility_gym_test
