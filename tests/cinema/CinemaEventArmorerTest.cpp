// The armoured hero's clockwork-tower flyby on the scene fixture: nothing runs while the tinker is out of view,
// the jump comes in the first in-view frame after 9 s, and the robot's chase keeps to its top speed.
#include <gtest/gtest.h>

#include <cmath>

#include "cinema/CinemaEventArmorer.h"
#include "cinema/EndingVignetteFixture.h"
#include "qzAnimComponent.h"

namespace armorer_test {
// Checks a flyby whose script advances only while the tinker is in view. SetUp writes the
// animation bank, and each test then calls Build, which makes the stage, spawns the six characters
// from that bank and looks up the vignette; Crew reads the vignette's slots, so it works only
// after Build. One test starts the tinker far off at x 60 and brings him in late, the other starts
// him at 6 and moves the camera along with him through the whole chase.
constexpr const char* kBank = "test/crew.anb";

class CinemaEventArmorerTest : public EndingVignetteFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        fixture::AnbRecipe bank = fixture::StillsBank(
            {"idle", "walk", "move", "run", "surpriseJumpBack", "surpriseIdle", "trip", "tripLand"});
        // These two are added with an argument of 3, unlike the stills above. The second test
        // relies on timeOut coming to an end and giving way to idle.
        fixture::AddStillSequences(bank, {"timeOut", "wipeSweat"}, 3);
        WriteBank(kBank, bank);
    }
    // The crew around x, the tinker 1 unit up on his box.
    void Build(float tinkerX) {
        // Only the tinker and his robot move with tinkerX, the robot one unit to his right and on
        // the floor; the other four stay between x -6 and 0.
        m_controller = BuildVignetteScene(GAMESTATE_CINEMA_ENDING_FLYBY_CT, PLAYERTYPE_TOLVIN,
                                          CharacterNodes({{"boy", -6, 0},
                                                          {"girl", -4, 0},
                                                          {"armorer", -2, 0},
                                                          {"tolvin", 0, 0},
                                                          {"tinker", tinkerX, 1},
                                                          {"tinkerBot", tinkerX + 1, 0}}));
        SpawnCharacters(kBank);
        m_vignette = FindVignette<CinemaEventArmorer>(m_controller);
        ASSERT_NE(m_vignette, nullptr);
    }
    NPC* Crew(int32_t slot) const { return m_vignette->m_crew[slot]; }

    CameraController* m_controller = nullptr;
    CinemaEventArmorer* m_vignette = nullptr;
};

TEST_F(CinemaEventArmorerTest, NothingRunsOutOfViewAndTheJumpComesInTheFirstInViewFrameAfterNineSeconds) {
    Build(60.0f);
    // Ten seconds, so the nine-second mark has passed before the tinker is ever seen.
    Frames(10 * 60);
    // The crew is found even out of view; only the script waits.
    ASSERT_EQ(m_vignette->m_crewCount, 6);
    EXPECT_EQ(m_vignette->m_step, 0);
    EXPECT_EQ(m_vignette->m_crewTimer[CinemaEventArmorer::kArmorer], 2.0f) << "the cue timers wait too";
    EXPECT_FALSE(Crew(CinemaEventArmorer::kArmorer)->m_sprite->IsSequence("timeOut"));
    EXPECT_EQ(Plays(413), 0);
    EXPECT_FALSE(Crew(CinemaEventArmorer::kBot)->m_sprite->m_visible) << "the robot hides";

    NPC* tinker = Crew(CinemaEventArmorer::kTinker);
    // Only x changes. He keeps his height on the box, and the single frame that follows must
    // already start the jump.
    tinker->SetPosition(qzVec3(6.0f, tinker->GetPosition().y, 0.0f));
    Frame();
    EXPECT_EQ(m_vignette->m_step, 1);
    EXPECT_EQ(Plays(413), 1);
    EXPECT_TRUE(Crew(CinemaEventArmorer::kBot)->m_sprite->m_visible);
    EXPECT_TRUE(tinker->m_sprite->IsSequence("surpriseJumpBack"));
}

TEST_F(CinemaEventArmorerTest, TheTinkerTripsAndLandsFlatWhileTheRobotChasesAtMostTenUnitsASecond) {
    Build(6.0f);
    Frames(2);
    NPC* tinker = Crew(CinemaEventArmorer::kTinker);
    NPC* bot = Crew(CinemaEventArmorer::kBot);
    // Read before the trip begins, as his height changes later; the landing lies 0.8 below where
    // he stands now.
    const float landing = tinker->GetPosition().y - 0.8f;
    const float floor = bot->GetPosition().y;
    // About three seconds in, well before the jump, the armorer's gesture must already be over.
    Frames(3 * 60);
    EXPECT_TRUE(Crew(CinemaEventArmorer::kArmorer)->m_sprite->IsSequence("idle")) << "its gesture ran out";
    float topSpeed = 0.0f;
    for (int i = 0; i < 30 * 60; ++i) {
        Frame();
        // Keeps the highest speed seen, so the exact comparison with 10 below fails both if the
        // robot goes faster and if it never gets there.
        topSpeed = std::max(topSpeed, m_vignette->m_crewVelocity[CinemaEventArmorer::kBot].x);
        EXPECT_GE(bot->GetPosition().y, floor);
        // Keep the fleeing tinker in view: the script only runs while he is.
        PlaceCamera(tinker->GetPosition());
    }
    EXPECT_EQ(m_vignette->m_step, 5);
    EXPECT_FLOAT_EQ(tinker->GetPosition().y, landing);
    EXPECT_TRUE(tinker->m_sprite->IsSequence("tripLand"));
    EXPECT_EQ(topSpeed, 10.0f) << "reached and never passed";
    EXPECT_EQ(Plays(414), 1);
    EXPECT_EQ(Plays(415), 1);
    EXPECT_TRUE(m_vignette->m_kidsFleeing);
    EXPECT_TRUE(Crew(CinemaEventArmorer::kBoy)->IsFacingRight());
}

}  // namespace armorer_test
