// The reaper's Zavodudov flyby: "kq" proclaims once 11 s in and then holds the pose.
#include "cinema/CinemaEventProclamation.h"

#include <gtest/gtest.h>

#include "cinema/VignetteFixture.h"
#include "fixture/qzReaperVignetteLevels.h"

namespace cinema_event_proclamation_test {

// Plays the proclamation stage from its start and checks that the speaker's intro begins in the
// frame the state time reaches 11 s, runs once and gives way to a lasting idle. The level's first
// NPC is watched beside him and must stay idle.
class CinemaEventProclamationTest : public VignetteFixture {};

}  // namespace cinema_event_proclamation_test

using namespace cinema_event_proclamation_test;

TEST_F(CinemaEventProclamationTest, TheLastKqProclaimsAtElevenSecondsThenHoldsThePose) {
    BuildFlyby(PLAYERTYPE_VOROZER, fixture::ProclamationStage());
    auto* scene = Vignette<CinemaEventProclamation>();
    ASSERT_NE(scene, nullptr);
    NPC* first = Objects<NPC>(OBJECTTYPE_NPC)[0];
    NPC* speaker = Npc("kq");
    ASSERT_NE(first, speaker);
    int frames = 0;
    // The cap of 13 s turns a missed cue into a failed assertion instead of an endless loop.
    while (!IsOn(speaker, "proclamationIntro") && frames < 60 * 13) {
        Frame();
        ++frames;
    }
    ASSERT_TRUE(IsOn(speaker, "proclamationIntro"));
    EXPECT_EQ(scene->m_speaker, speaker);
    const float t = scene->m_stateMachine.GetStateTime();
    EXPECT_GE(t, 11.0f);
    // One step earlier must still be short of the mark, so t lies between 11 and 11 plus one
    // frame.
    EXPECT_LT(t - kStep, 11.0f) << "the frame the state time passes the mark";
    Run(0.3f);  // the two 0.1 s frames of the intro
    EXPECT_TRUE(IsOn(speaker, "proclamationIdle"));
    Run(12.0f);
    EXPECT_TRUE(IsOn(speaker, "proclamationIdle")) << "the intro is played once";
    EXPECT_TRUE(IsOn(first, "idle"));
    // The state never moved on, so its clock was not restarted and could not cue the intro again.
    EXPECT_EQ(scene->m_stateMachine.GetState(), 0);
}
