/*
 * Checks the seeded generator in qzRandom and the free functions that draw from the shared
 * g_random. Tests that need a known sequence seed first, since g_random keeps its position from
 * one call to the next. Most compare against stored outputs or against a second generator stepped
 * with plain Next() calls.
 */
#include "qzRandom.h"

#include <gtest/gtest.h>

#include <set>

// Expected outputs come from a separate Python transcription of the generator, run once: seed, drop 20
// outputs, then the next five.
TEST(qzRandom, SequenceAfterSeedMatchesReference) {
    struct Case {
        uint32_t seed;
        uint32_t expected[5];
    };
    const Case cases[] = {
        {0u, {0x1a9b6c07, 0x1a550895, 0x712be876, 0x0902ba19, 0x20f1a244}},
        {1u, {0x225132f4, 0x1efa0761, 0x332b56b3, 0x51aedb87, 0x4c4d7156}},
        {12345u, {0x26186b7e, 0x15630dfb, 0x4bcdf9ad, 0x2d31214d, 0x1e9e3721}},
        {0xdeadbeefu, {0x7a65a416, 0x2ddcc8e0, 0x13bc44ac, 0x7abd07e5, 0x19cbdd75}},
    };
    for (const Case& c : cases) {
        qzRandom random(c.seed);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(random.Next(), c.expected[i]) << "seed " << c.seed << ", output " << i;
    }
}

TEST(qzRandom, ReseedRestartsTheSequence) {
    qzRandom random(7);
    const uint32_t first = random.Next();
    random.Next();
    random.Seed(7);
    EXPECT_EQ(random.Next(), first);
}

TEST(qzRandom, EveryCallAdvancesExactlyOneStep) {
    qzRandom random(99);
    qzRandom twin(99);
    // Float, Range and Next make three steps, matched by three on the twin, so the fourth outputs
    // must agree.
    random.Float(3.0f);
    random.Range(-2.0f, 2.0f);
    random.Next();
    for (int i = 0; i < 3; ++i) twin.Next();
    EXPECT_EQ(random.Next(), twin.Next());

    g_random.Seed(5);
    twin.Seed(5);
    // A range of one value still has to consume a step, or the final comparison would be one
    // output apart.
    EXPECT_EQ(qzRandomRangeInt(5, 5), 5);
    qzRandomFloat(1.0f);
    qzRandomRange(0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) twin.Next();
    EXPECT_EQ(qzRandomInt(), twin.Next());
}

TEST(qzRandom, FloatAndRangeStayInsideTheirBounds) {
    qzRandom random(3);
    for (int i = 0; i < 10000; ++i) {
        const float f = random.Float(2.5f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 2.5f);
        const float r = random.Range(-1.5f, -0.5f);
        ASSERT_GE(r, -1.5f);
        ASSERT_LE(r, -0.5f);
    }
    EXPECT_EQ(random.Float(0.0f), 0.0f);
    EXPECT_EQ(qzRandomFloat(0.0f), 0.0f);
}

TEST(qzRandom, RangeIntReachesEveryValueAndNoOther) {
    g_random.Seed(11);
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) {
        const int v = qzRandomRangeInt(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 4);
        seen.insert(v);
    }
    // From -3 to 4 with both ends included there are 4 - (-3) + 1 = 8 values.
    EXPECT_EQ(seen.size(), 8u);
    // The number of values here is 2^32, which wraps to 0 in 32 bits.
    const int wide = qzRandomRangeInt(INT32_MIN, INT32_MAX);
    (void)wide;  // must neither overflow nor divide by zero
}

TEST(qzRandomDeathTest, RangeIntWithMaxBelowMinIsFatal) {
    EXPECT_EXIT(qzRandomRangeInt(2, 1), ::testing::ExitedWithCode(255), "max >= min");
}
