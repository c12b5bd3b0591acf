/*
 * Drives a BounceStreakCounter by hand, mixing hits with elapsed seconds, and reads the result
 * from the notification queue. A watch installs a table and a notify callback there, and the
 * callback appends each unlocked index to a shared list. The watch has to exist before the first
 * hit, because building it also empties that list.
 */
#include "stage/BounceStreakCounter.h"

#include <gtest/gtest.h>

#include <vector>

#include "qzNotificationQueue.h"

namespace {
std::vector<uint32_t> s_unlocked;

// Every unlock that reaches the queue's notify callback, with a table long enough for achievement 22.
struct UnlockWatch {
    UnlockWatch() {
        static qzAchievementRow rows[23] = {};
        s_unlocked.clear();
        qzNotificationQueue* queue = qzNotificationQueue::Get();
        queue->SetTable(rows, 23);
        queue->m_reportToSteam = 0;
        queue->m_notify = [](uint32_t index, const qzAchievementRow*, float) { s_unlocked.push_back(index); };
    }
    ~UnlockWatch() {
        qzNotificationQueue::Get()->m_notify = nullptr;
        qzNotificationQueue::Get()->SetTable(nullptr, 0);
    }
};

uint32_t Unlocks() { return static_cast<uint32_t>(s_unlocked.size()); }
}  // namespace

TEST(BounceStreakCounter, FiveHitsWithinTheWindowUnlockOnce) {
    UnlockWatch watch;
    BounceStreakCounter counter;
    const uint32_t before = Unlocks();
    // Each pass hits first and then lets a second go by, so the hits fall at 0, 1, 2 and 3 s and
    // the clock stands at 4 s after the loop.
    for (int hit = 0; hit < 4; ++hit) {
        counter.RegisterHit();
        counter.Update(1.0f);
    }
    EXPECT_EQ(Unlocks(), before);
    counter.Update(0.9f);  // 4.9 s after the first hit
    counter.RegisterHit();
    EXPECT_EQ(Unlocks(), before + 1);
    EXPECT_EQ(s_unlocked.back(), 22u);
    counter.RegisterHit();
    EXPECT_EQ(Unlocks(), before + 1) << "only the fifth hit unlocks";
}

TEST(BounceStreakCounter, APauseOfTheWholeWindowStartsAgain) {
    UnlockWatch watch;
    BounceStreakCounter counter;
    const uint32_t before = Unlocks();
    for (int hit = 0; hit < 4; ++hit) counter.RegisterHit();
    // Exactly the window's length: the boundary itself already counts as expired and clears both
    // fields.
    counter.Update(5.0f);
    EXPECT_EQ(counter.m_count, 0);
    EXPECT_EQ(counter.m_timeLeft, 0.0f);
    // If the pause had kept the old count of four, the first of these hits would be the fifth and
    // would unlock.
    for (int hit = 0; hit < 4; ++hit) counter.RegisterHit();
    EXPECT_EQ(Unlocks(), before);
    EXPECT_FLOAT_EQ(counter.m_timeLeft, 5.0f) << "the first hit after the pause opens a new window";
}
