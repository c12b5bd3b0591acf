// The village flyby: the rumble, the palette steps, the castle, the runners and the merchant.
#include "cinema/CinemaEventChester.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "cinema/VignetteFixture.h"
#include "towns/ChesterNPC.h"
#include "qzCameraShake.h"
#include "qzLayerManager.h"

namespace cinema_event_chester_test {

// Follows the village flyby along its own clock, m_time: rumble and palette in one test, runners
// in another, the merchant in a third, and a stage that lacks optional parts in the last. Build
// always places three runners and a baker, while its two switches decide whether there is a CASTLE
// layer and a point named chester. Rumble is an independent model of the shake's intensity, which
// the first test compares with the scene's shake in nearly every frame.
class CinemaEventChesterTest : public VignetteFixture {
protected:
    CinemaEventChester* Build(bool withCastle, bool withPoint) {
        std::vector<fixture::LevelNodeDesc> points;
        if (withPoint) points.push_back(NamedPoint("chester", 6.0f, 1.0f));
        std::vector<std::string> layers = {"SKY", "HILLS"};
        if (withCastle) layers.push_back("CASTLE");
        BuildFlyby(GAMESTATE_CINEMA_ENDING_FLYBY_START, PLAYERTYPE_TOLVIN,
                   {{"run", 4.0f, 0.0f, true}, {"runOff", -2.0f, 0.0f}, {"run", 9.0f, 0.0f}, {"baker", 1.0f, 0.0f}},
                   points, layers);
        return Vignette<CinemaEventChester>();
    }
};

// The rumble's intensity at clock t, as the stage should feel it.
float Rumble(float t) {
    // Flat at 0.8, then a jump to 1 and a seven-second climb that reaches 4 at 8.5 s, a hold until
    // 12 s, and a fade to zero at 16 s. At 5 s it gives 1 + 3 * 3.5 / 7 = 2.5, at 14 s (1 - 0.5) *
    // 4 = 2.
    if (t <= 1.5f) return 0.8f;
    if (t < 11.0f) return 1.0f + 3.0f * std::min((t - 1.5f) / 7.0f, 1.0f);
    if (t <= 12.0f) return 4.0f;
    return std::max(0.0f, (1.0f - (t - 12.0f) / 4.0f) * 4.0f);
}

}  // namespace cinema_event_chester_test

using namespace cinema_event_chester_test;

TEST_F(CinemaEventChesterTest, RumblePaletteStepsAndArrivalSoundFollowTheClock) {
    CinemaEventChester* chester = Build(true, true);
    ASSERT_NE(chester, nullptr);
    ASSERT_NE(chester->m_pShake, nullptr);
    // All layers start on swap 4, which is also the value that the first palette step sets.
    for (int32_t layer = 0; layer < m_layers->GetLayerCount(); ++layer) EXPECT_EQ(m_layers->GetPaletteSwap(layer), 4u);
    std::vector<std::pair<float, uint32_t>> swaps;
    uint32_t swap = 4;
    int arrivalsBefore11 = 0;
    // Bound to the scene's clock rather than to a frame count, so the times below are the ones the
    // script itself sees.
    while (chester->m_time < 20.0f) {
        Frame();
        const float t = chester->m_time;
        // Adds up the play count frame by frame; only zero has a meaning here, as one early sound
        // would be added again in each later frame.
        if (t < 11.0f) arrivalsBefore11 += Plays(CinemaEventChester::kArrivalSound);
        // The tween steps a frame at a time: within a frame's worth of the ramp.
        if (t < 11.4f || t > 12.1f) {
            // The fade loses 1 per second, about 0.017 a frame, and the climb gains less, so 0.03
            // allows for nearly two frames of lag.
            EXPECT_NEAR(chester->m_pShake->GetIntensity(), Rumble(t), 0.03f) << "t = " << t;
        }
        for (int32_t layer = 1; layer < m_layers->GetLayerCount(); ++layer) {
            ASSERT_EQ(m_layers->GetPaletteSwap(layer), m_layers->GetPaletteSwap(0)) << "every layer steps together";
        }
        // Only changes are recorded. The first step writes 4 over 4 and goes unseen, hence four
        // entries although m_paletteStep ends at 5.
        if (m_layers->GetPaletteSwap(0) != swap) {
            swap = m_layers->GetPaletteSwap(0);
            swaps.push_back({t, swap});
        }
    }
    EXPECT_EQ(arrivalsBefore11, 0);
    EXPECT_EQ(Plays(CinemaEventChester::kArrivalSound), 1);
    ASSERT_EQ(swaps.size(), 4u) << "4 stays until 12 s, then 3, 2, 1, 0 and no sixth step";
    float previous = 12.0f + kStep;  // the first step (4 again) comes in the first frame after 12 s
    for (size_t i = 0; i < swaps.size(); ++i) {
        EXPECT_EQ(swaps[i].second, 3u - i);
        // A second apart, give or take the frame the countdown lands in.
        EXPECT_NEAR(swaps[i].first - previous, 1.0f, 1.6f * kStep) << "step " << i;
        // Each gap is measured from the swap actually seen before, so the frame rounding does not
        // add up over the steps.
        previous = swaps[i].first;
    }
    EXPECT_EQ(chester->m_paletteStep, 5);
    const qzVec3 castle = m_layers->GetLayerPosition(m_layers->FindLayer("CASTLE"));
    EXPECT_FLOAT_EQ(castle.y, -19.2f) << "sunk all the way in 6 s";
    // The castle's x alternates between two offsets, and either may be the one it stops on.
    EXPECT_TRUE(castle.x == -0.3f || castle.x == -0.6f);
}

TEST_F(CinemaEventChesterTest, RunnersComeHomeExactlyAndEverybodyCelebrates) {
    CinemaEventChester* chester = Build(true, true);
    Frame();
    ASSERT_EQ(chester->m_runnerCount, 3) << "\"run\" and \"runOff\" only";
    std::vector<qzVec3> homes;
    for (int32_t r = 0; r < chester->m_runnerCount; ++r) {
        homes.push_back(chester->m_homePos[r]);
        // After one frame the runners have already been moved left of their homes, each by between
        // 16 and 19 units.
        const float gap = homes.back().x - chester->m_runners[r]->GetPosition().x;
        EXPECT_GE(gap, 16.0f);
        EXPECT_LE(gap, 19.0f);
    }
    Run(5.0f);
    for (int32_t r = 0; r < chester->m_runnerCount; ++r) {
        const NPC* runner = chester->m_runners[r];
        EXPECT_EQ(chester->m_runnerState[r], 1);
        // Carried past home in its last frame of running, it stands exactly on it facing as the level has it.
        EXPECT_EQ(runner->GetPosition().x, homes[r].x);
        EXPECT_EQ(runner->GetPosition().y, homes[r].y);
        // The home position tells which runner is the one placed at 4, so the test does not depend
        // on the order they were collected in.
        EXPECT_EQ(runner->IsFacingLeft(), std::abs(homes[r].x - 4.0f) < 0.01f) << "the runner at 4 faces left";
        EXPECT_TRUE(IsOn(runner, "idle"));
    }
    // Brings the total just past 12 s. The loop then covers all NPCs on the stage, the baker
    // included, not only the runners.
    Run(7.2f);
    for (NPC* npc : Objects<NPC>(OBJECTTYPE_NPC)) EXPECT_TRUE(IsOn(npc, "celebrate"));
}

TEST_F(CinemaEventChesterTest, TheMerchantComesAtItsPointAndAppearsAt18Seconds) {
    CinemaEventChester* chester = Build(true, true);
    Run(9.6f);
    ASSERT_NE(chester->m_pChester, nullptr);
    ChesterNPC* merchant = chester->m_pChester;
    // The point is at x 6 and the merchant stands 0.6 to its left.
    EXPECT_NEAR(merchant->GetPosition().x, 5.4f, 1e-4f);
    EXPECT_TRUE(merchant->IsFacingLeft());
    // The two runs bring the total to about 18.1 s and then 18.3 s, so the change from standing to
    // appearing must fall between the checks.
    Run(8.5f);
    EXPECT_EQ(merchant->m_stateMachine.GetState(), ChesterNPC::kState_Stand) << "standing, not yet bowing";
    Run(0.2f);
    EXPECT_EQ(merchant->m_stateMachine.GetState(), ChesterNPC::kState_Appear);
}

TEST_F(CinemaEventChesterTest, AStageWithoutCastleOrPointSkipsThoseSteps) {
    CinemaEventChester* chester = Build(false, false);
    Run(20.0f);
    EXPECT_EQ(chester->m_castleOffset.y, 0.0f) << "no castle to sink";
    ASSERT_NE(chester->m_pChester, nullptr);
    EXPECT_NEAR(chester->m_pChester->GetPosition().x, -0.6f, 1e-4f) << "a missing point keeps the zero vector";
    // The missing layer and point do not hold up the rest: the palette still goes through its five
    // steps.
    EXPECT_EQ(chester->m_paletteStep, 5);
}
