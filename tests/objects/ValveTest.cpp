/*
 * Strikes a valve placed by a level node and checks how its wheel spins up, runs down and reports
 * an open amount. A hit raises the rate and refills the remaining spin to a peak, steps of the
 * stage drain it, and the open amount follows from all three. Hits go in without a step between
 * them when exact sums are wanted.
 */
#include "objects/Valve.h"

#include <gtest/gtest.h>

#include "objects/SwitchStageFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace valve_test {

class ValveTest : public SwitchStageFixture {
protected:
    // Answers null unless the stage holds exactly one valve, so tests assert on the result before
    // using it.
    Valve* BuildValve(std::vector<fixture::LevelPropertyDesc> keys = {}) {
        BuildSwitchStage({WorldNode(OBJECTTYPE_VALVE, 10.0f, 10.0f, std::move(keys))});
        const auto valves = Objects<Valve>(OBJECTTYPE_VALVE);
        return valves.size() == 1 ? valves[0] : nullptr;
    }
    // Hands the strike directly to the combat component, so no stage time passes and nothing
    // drains between hits.
    static void Hit(Valve* valve, int32_t kind = 1) {
        HitInfo hit = Strike(kind);
        valve->m_combat.ReceiveHit(0, hit);
    }
};

TEST_F(ValveTest, HitsSpinTheWheelUpToTheTopRateAndEachRefillsThePeak) {
    Valve* valve = BuildValve();
    ASSERT_NE(valve, nullptr);
    EXPECT_EQ(valve->GetOpenAmount(), 0.0f);
    EXPECT_EQ(valve->m_pLever->GetSpeed(), 0.0f) << "before any hit the lever is still";
    // Worked values: rate, peak (= remaining right after the hit) and amount after each of eleven quick hits.
    struct Row {
        int hits;
        float rate, peak, amount;
    };
    // A hit adds 0.2 to the rate, up to 2, and 0.1 to a peak that starts from 1. The eleventh hit
    // still lifts the peak to 2.1 while rate and amount stay at their tops.
    constexpr Row kRows[] = {{1, 0.2f, 1.1f, 0.1f}, {10, 2.0f, 2.0f, 1.0f}, {11, 2.0f, 2.1f, 1.0f}};
    int done = 0;
    for (const Row& row : kRows) {
        // The count carries over from row to row, so the rows must be in rising order of hits.
        for (; done < row.hits; ++done) Hit(valve);
        EXPECT_NEAR(valve->m_rate, row.rate, 1e-5f) << row.hits << " hits";
        EXPECT_NEAR(valve->m_peak, row.peak, 1e-5f) << row.hits << " hits";
        EXPECT_NEAR(valve->m_remaining, row.peak, 1e-5f) << row.hits << " hits";
        EXPECT_NEAR(valve->GetOpenAmount(), row.amount, 1e-5f) << row.hits << " hits";
    }
    EXPECT_EQ(Plays(Valve::kSoundHit), 11);
}

TEST_F(ValveTest, OneHitOpensByATenthThatFallsToZeroInOnePointOneSeconds) {
    Valve* valve = BuildValve();
    ASSERT_NE(valve, nullptr);
    Hit(valve);
    EXPECT_EQ(valve->m_hitFrames, 2);
    Step();
    EXPECT_EQ(valve->m_hitFrames, 1);
    Step();
    EXPECT_EQ(valve->m_hitFrames, 0);
    Step(28);  // 0.5 s after the hit: 0.6 of 1.1 left
    // Half the rate, 0.1, scaled by the share of spin left: 0.6 / 1.1 gives about 0.055.
    EXPECT_NEAR(valve->GetOpenAmount(), 0.1f * 0.6f / 1.1f, 1e-4f);
    EXPECT_GT(valve->m_pLever->GetSpeed(), 0.0f);
    Step(36);  // 1.1 s
    EXPECT_NEAR(valve->GetOpenAmount(), 0.0f, 2e-3f);
    Step(2);
    EXPECT_EQ(valve->GetOpenAmount(), 0.0f);
    EXPECT_EQ(valve->m_rate, 0.0f) << "a run-down wheel starts again from rest";
}

TEST_F(ValveTest, ANegativeDecreaseHoldsTheSpinAtItsPeak) {
    Valve* valve = BuildValve({{"DECREASE", "-1"}});
    ASSERT_NE(valve, nullptr);
    Hit(valve);
    // Two seconds, well past the 1.1 s in which the default wheel would have stopped.
    Step(120);
    EXPECT_NEAR(valve->GetOpenAmount(), 0.1f, 1e-5f);
    EXPECT_LE(valve->m_remaining, valve->m_peak);
}

TEST_F(ValveTest, HitResponsesByAttackKind) {
    Valve* valve = BuildValve();
    ASSERT_NE(valve, nullptr);
    struct Case {
        int32_t kind;
        uint32_t response;
    };
    for (const Case& c : {Case{5, 0x141u}, Case{27, 0x40001u}, Case{28, 0u}, Case{1, 0x41u}}) {
        EXPECT_EQ(valve->GetHitResponse(Strike(c.kind)), c.response) << "kind " << c.kind;
    }
}

}  // namespace valve_test
