/*
 * Checks that five hits inside a five-second window unlock one achievement, and that a window
 * which runs out discards its hits. The tests drive the counter with RegisterHit and pass time by
 * hand through Update.
 */
#include "framework/BounceStreakCounter.h"

#include <gtest/gtest.h>

#include "qzNotificationQueue.h"

namespace {
// The queue is shared by the whole process, so tests compare with a count taken beforehand, not
// with zero.
uint32_t Unlocks() { return qzNotificationQueue::Get()->GetUnlockCount(); }
}  // namespace

TEST(BounceStreakCounter, FiveHitsWithinTheWindowUnlockOnce) {
    BounceStreakCounter counter;
    const uint32_t before = Unlocks();
    for (int hit = 0; hit < 4; ++hit) {
        counter.RegisterHit();
        counter.Update(1.0f);
    }
    EXPECT_EQ(Unlocks(), before);
    counter.Update(0.9f);  // 4.9 s after the first hit
    counter.RegisterHit();
    EXPECT_EQ(Unlocks(), before + 1);
    EXPECT_EQ(qzNotificationQueue::Get()->GetLastUnlocked(), 22u);
    counter.RegisterHit();
    EXPECT_EQ(Unlocks(), before + 1) << "only the fifth hit unlocks";
}

TEST(BounceStreakCounter, APauseOfTheWholeWindowStartsAgain) {
    BounceStreakCounter counter;
    const uint32_t before = Unlocks();
    for (int hit = 0; hit < 4; ++hit) counter.RegisterHit();
    counter.Update(5.0f);
    EXPECT_EQ(counter.m_count, 0);
    EXPECT_EQ(counter.m_timeLeft, 0.0f);
    // Eight hits in total, but only four since the reset, so nothing unlocks.
    for (int hit = 0; hit < 4; ++hit) counter.RegisterHit();
    EXPECT_EQ(Unlocks(), before);
    EXPECT_FLOAT_EQ(counter.m_timeLeft, 5.0f) << "the first hit after the pause opens a new window";
}
