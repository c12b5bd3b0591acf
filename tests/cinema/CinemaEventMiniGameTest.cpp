// The reaper's alchemy-lab flyby: the runners between their turning lines at z 12, the floater rising from 6.5 s
// on the base clock, drawn through the stencil, and the alchemist's release.
#include "cinema/CinemaEventMiniGame.h"

#include <gtest/gtest.h>

#include "cinema/VignetteFixture.h"
#include "fixture/qzReaperVignetteLevels.h"
#include "qzGameCamera.h"

namespace cinema_event_mini_game_test {

// Runs a flyby stage level and checks it against the clock by stepping frames and reading the
// scene's own fields. The builder makes the level and hands back the vignette, and the named NPCs
// are then looked up by name. The first frame lets the scene find its cast, so each test steps
// once or more before it trusts the scene's pointers or states.
class CinemaEventMiniGameTest : public VignetteFixture {
protected:
    CinemaEventMiniGame* Build() {
        BuildFlyby(PLAYERTYPE_VOROZER, fixture::MiniGameStage());
        return Vignette<CinemaEventMiniGame>();
    }
    float TargetX() const { return m_env->m_camera->GetTarget().x; }
};

}  // namespace cinema_event_mini_game_test

using namespace cinema_event_mini_game_test;

TEST_F(CinemaEventMiniGameTest, RunnersBeyondTheirLineTurnAtOnceAndKeepZTwelve) {
    CinemaEventMiniGame* scene = Build();
    ASSERT_NE(scene, nullptr);
    Frame();  // the search
    ASSERT_EQ(scene->m_runners[0], Npc("book"));
    // The search used up the frame before, so the runners get their first turn here.
    Frame();
    EXPECT_FALSE(Npc("book")->IsFacingLeft()) << "beyond the left line facing left: turned on its first frame";
    EXPECT_TRUE(Npc("standard")->IsFacingLeft()) << "beyond the right line facing right";
    EXPECT_FALSE(Npc("fat")->IsFacingLeft());
    EXPECT_TRUE(Npc("girl")->IsFacingLeft());
    const float girlX = Npc("girl")->GetPosition().x;
    Run(0.5f);
    // Half a second at the runner speed of 8 is 4 units, and she faces left, so x falls by 4.
    EXPECT_NEAR(Npc("girl")->GetPosition().x, girlX - 4.0f, 0.1f);
    for (int frame = 0; frame < 60 * 20; ++frame) {
        Frame();
        for (const char* name : {"book", "fat", "girl", "standard"}) {
            NPC* runner = Npc(name);
            // Compared exactly, since a runner must not drift in depth at any point in the 20 s.
            ASSERT_EQ(runner->GetPosition().z, 12.0f) << name;
            // Beyond a line (which moves with the camera's target) a runner always heads back.
            if (runner->GetPosition().x < TargetX() - 25.6f) {
                // The lines are not symmetric: 25.6 to the left of the camera's target but 11.2 to
                // the right.
                EXPECT_FALSE(runner->IsFacingLeft()) << name;
            }
            if (runner->GetPosition().x > TargetX() + 11.2f) {
                EXPECT_TRUE(runner->IsFacingLeft()) << name;
            }
        }
    }
    EXPECT_EQ(scene->m_runners[2], Npc("girl"));
    EXPECT_EQ(scene->m_runnerSpeeds[2], 8.0f);
}

TEST_F(CinemaEventMiniGameTest, TheFloaterRisesFromSixAndAHalfSecondsForeverThroughTheStencil) {
    CinemaEventMiniGame* scene = Build();
    Frame();
    NPC* floater = Npc("miniGameOstrel");
    EXPECT_EQ(floater->m_sprite->m_sprite.m_stencilMask, 1);
    const float y = floater->GetPosition().y;
    // With the search frame this is about 6.42 s, just short of the start, so y must be unchanged
    // to the bit.
    Run(6.4f);
    EXPECT_EQ(floater->GetPosition().y, y);
    Run(1.1f);  // 1 s of rise
    EXPECT_NEAR(floater->GetPosition().y, y + 1.5f, 0.1f);
    Run(20.0f);
    // 21 s of rise in all at 1.5 per second gives 31.5 units, long after the alchemist's states
    // have moved on.
    EXPECT_NEAR(floater->GetPosition().y, y + 1.5f * 21.0f, 0.2f);
    EXPECT_EQ(scene->m_stateMachine.GetState(), CinemaEventMiniGame::kState_Awkward) << "the states do not stop the rise";
}

TEST_F(CinemaEventMiniGameTest, TheAlchemistReleasesAtNineAndAHalfSecondsThenStandsAwkwardly) {
    CinemaEventMiniGame* scene = Build();
    Run(9.4f);
    EXPECT_EQ(scene->m_stateMachine.GetState(), CinemaEventMiniGame::kState_Gather);
    // 9.4 s plus 0.15 s is 9.55 s, just past the 9.5 s mark.
    Run(0.15f);
    EXPECT_EQ(scene->m_stateMachine.GetState(), CinemaEventMiniGame::kState_Release);
    EXPECT_TRUE(IsOn(Npc("plague"), "release"));
    Run(0.3f);
    EXPECT_EQ(scene->m_stateMachine.GetState(), CinemaEventMiniGame::kState_Awkward);
    EXPECT_TRUE(IsOn(Npc("plague"), "awkwardIdle"));
}
