/*
 * Runs the stage's countdown by itself, with no switch in the stage, and counts the sounds it
 * plays while frames of 1/60 s pass.
 */
#include "objects/SwitchCountdown.h"

#include <gtest/gtest.h>

#include "objects/SwitchStageFixture.h"

namespace switch_countdown_test {

class SwitchCountdownTest : public SwitchStageFixture {};

TEST_F(SwitchCountdownTest, TicksOnlyInItsLastFourSecondsAndSoundsItsEnd) {
    BuildSwitchStage({});
    SwitchCountdown& countdown = Countdown();
    countdown.Start(6.0f);
    m_sounds->Clear();
    Step(110);  // 1.83 s: more than 4 s left
    EXPECT_EQ(Plays(SwitchCountdown::kSoundTick), 0);
    // 130 frames in all are 2.17 s, which leaves 3.83 s and crosses the 4 s mark.
    Step(20);
    EXPECT_GE(Plays(SwitchCountdown::kSoundTick), 1) << "under 4 s left";
    EXPECT_EQ(Plays(SwitchCountdown::kSoundEnd), 0);
    // 380 frames make 6.33 s, just past the 6 s started.
    Step(250);
    EXPECT_EQ(Plays(SwitchCountdown::kSoundEnd), 1);
    EXPECT_LE(countdown.m_remaining, 0.0f);
    Step(30);
    EXPECT_EQ(Plays(SwitchCountdown::kSoundEnd), 1) << "a stopped countdown stays silent";
}

TEST_F(SwitchCountdownTest, AShortCountdownTicksFromItsFirstUpdate) {
    BuildSwitchStage({});
    Countdown().Start(3.0f);
    m_sounds->Clear();
    Step();
    EXPECT_GE(Plays(SwitchCountdown::kSoundTick), 1);
}

}  // namespace switch_countdown_test
