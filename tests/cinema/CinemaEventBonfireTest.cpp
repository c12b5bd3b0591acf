// The armoured hero's camp fire before the credits on the scene fixture: the carried hero, the rival's one
// reaction on arrival, the two lines and the end of the stage.
#include <gtest/gtest.h>

#include "cinema/CinemaEventBonfire.h"
#include "cinema/EndingVignetteFixture.h"
#include "objects/PathMotionComponent.h"
#include "qzActorComponent.h"
#include "qzAnimComponent.h"

namespace bonfire_test {

// Plays the camp fire from the rival's entrance to the change of stage. SetUp writes the banks,
// loads the two dialogue lines and builds the scene, so each test starts with the vignette already
// found. RunToLine then steps frames until a line is open, and the tests close it with SkipToEnd
// and run one more frame in which the scene can react. The end shows first in the controller's
// m_pathDone and later in the pending game state.
class CinemaEventBonfireTest : public EndingVignetteFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        WriteEndingBanks();
        LoadDialogue({"DEF_Ending_Bonfire_01", "DEF_Ending_Bonfire_02"});
        m_controller = BuildScene(GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE, PLAYERTYPE_TOLVIN,
                                  {{"PATH", "pan"}, {"TIME", "1"}, {"STOPTIME", "1"}});
        m_vignette = FindVignette<CinemaEventBonfire>(m_controller);
        ASSERT_NE(m_vignette, nullptr);
    }
    // The rival and hero members are components, so their positions are read from the entities
    // that own them.
    qzVec3 RivalAt() const { return m_vignette->m_rival->m_ownerEntity->GetPosition(); }
    qzVec3 HeroAt() const { return m_vignette->m_hero->m_ownerEntity->GetPosition(); }
    // Frames until the scene talks; false when it never does.
    bool RunToLine(int limit) {
        // Talking is asked before each frame, so a line that is already open costs no frame; the
        // check after the loop catches one opened by the last frame.
        for (int i = 0; i < limit; ++i) {
            if (Talking()) return true;
            Frame();
        }
        return Talking();
    }

    CameraController* m_controller = nullptr;
    CinemaEventBonfire* m_vignette = nullptr;
};

TEST_F(CinemaEventBonfireTest, TheRivalCarriesTheHeroInFromOffScreenAndReactsOnceOnArrival) {
    // Spawn at 0, view 40 wide: the goal is 8.8 left of the spawn, the start half a view further.
    EXPECT_FLOAT_EQ(RivalAt().x, -8.8f - 20.0f);
    EXPECT_TRUE(m_controller->m_pPathMotion->m_paused) << "no pan";
    int pickups = 0, frames = 0, arrivedAt = -1;
    // -5.6 is the hero's resting place, -8.8 + 2.4 + 0.8; the 600 frames only bound the loop
    // should he never get there.
    for (; frames < 600 && HeroAt().x != -5.6f; ++frames) {
        // Sampled before the frame, so a pickup is counted only in the frame that switches from
        // run to pickupTQ, not in every frame it plays.
        const bool wasOnRun = m_vignette->m_rival->m_anim->IsSequence("run");
        Frame();
        if (m_vignette->m_rival->HasArrived() && arrivedAt < 0) arrivedAt = frames;
        // The carrying offset holds only until arrival, since the hero is laid down afterwards.
        if (!m_vignette->m_rival->HasArrived()) {
            EXPECT_FLOAT_EQ(HeroAt().x, RivalAt().x);
            EXPECT_FLOAT_EQ(HeroAt().y, RivalAt().y - 0.2f) << "the hero rides just below the rival";
        }
        if (wasOnRun && m_vignette->m_rival->m_anim->IsSequence("pickupTQ")) ++pickups;
    }
    EXPECT_EQ(pickups, 1);
    // 20 / 4.75 is about 4.21 s, roughly 253 frames, with two frames of slack.
    EXPECT_NEAR(arrivedAt * kStep, 20.0f / 4.75f, 2 * kStep) << "half a view at 4.75 units a second";
    EXPECT_FLOAT_EQ(RivalAt().x, -8.8f);
    EXPECT_FLOAT_EQ(HeroAt().x, -8.8f + 2.4f + 0.8f) << "laid down, then settled by the fire";
    EXPECT_TRUE(m_vignette->m_hero->m_anim->IsSequence("campfireSleep"));
    EXPECT_FALSE(Talking());
}

TEST_F(CinemaEventBonfireTest, AfterTwoLinesTheRivalRunsOffAndTheStageLeavesForTheCredits) {
    ASSERT_TRUE(RunToLine(900));
    EXPECT_TRUE(m_vignette->m_rival->m_anim->IsSequence("idleCrossed"));
    // Half a second without input must leave the first line open and the phase unchanged.
    Frames(30);
    EXPECT_EQ(m_vignette->m_phase, 1) << "waits for the first line";
    DialogueManager::Get().SkipToEnd();
    Frame();
    // Taken right after the first line closes, before the rival steps back 4.8, so both later
    // distances are measured from here.
    const float stepBackFrom = RivalAt().x;
    ASSERT_TRUE(RunToLine(600));
    EXPECT_FLOAT_EQ(RivalAt().x, stepBackFrom - 4.8f);
    // Still false while the second line is open; the frame after the skip sets it.
    EXPECT_FALSE(m_controller->m_pathDone);
    DialogueManager::Get().SkipToEnd();
    Frame();
    EXPECT_TRUE(m_controller->m_pathDone);
    EXPECT_EQ(m_vignette->m_rival->m_speed, 8.75f);
    // The target lies 16 beyond the step back, 20.8 left of stepBackFrom in all.
    EXPECT_FLOAT_EQ(m_vignette->m_rival->m_target.x, stepBackFrom - 4.8f - 16.0f);
    Frames(90);
    EXPECT_EQ(Pending().state, GAMESTATE_MENU_CREDITS) << "no input needed";
    EXPECT_FALSE(Talking());
}

}  // namespace bonfire_test
