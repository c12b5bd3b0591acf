/*
 * Checks qzTween, which moves a value from m_start by m_change along a numbered easing curve.
 * Evaluate gives the curve at a normalised time from 0 to 1; Advance takes seconds, converts them
 * with the duration, and updates m_t, m_previous and m_value. FindTimeForValue goes the other way
 * and looks for the time at which the curve first reaches a value. Reference numbers are compared
 * with a small tolerance, and exact comparison is kept for ends and simple arithmetic.
 */
#include "qzTween.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Start and change are set before Init, because Init takes the first m_value and m_previous from
// the start.
qzTween MakeTween(uint32_t curve, float start, float change, float duration) {
    qzTween tween;
    tween.m_start = start;
    tween.m_change = change;
    tween.Init(curve, duration);
    return tween;
}
}  // namespace

// Expected values come from a separate double-precision Python transcription of the curve formulas, run
// once, with start 3 and change 4.
TEST(qzTween, EveryCurveMatchesReferenceAtQuarterHalfAndEnd) {
    struct Case {
        uint32_t curve;
        float expected[4];  // at t = 0, 0.25, 0.5, 1
    };
    // Curves come in groups of four: In, Out, InOut, OutIn. Number 14 is 3 * 4 + 2, the InOut form
    // of the fourth family. QuadIn at 0.25 gives 3 + 4 * 0.0625 = 3.25.
    const Case cases[] = {
        {0, {3.0f, 3.25f, 4.0f, 7.0f}},  // QuadIn
        {1, {3.0f, 4.75f, 6.0f, 7.0f}},  // QuadOut
        {2, {3.0f, 3.5f, 5.0f, 7.0f}},  // QuadInOut
        {3, {3.0f, 4.5f, 5.0f, 7.0f}},  // QuadOutIn
        {4, {3.0f, 3.0625f, 3.5f, 7.0f}},  // CubicIn
        {5, {3.0f, 5.3125f, 6.5f, 7.0f}},  // CubicOut
        {6, {3.0f, 3.25f, 5.0f, 7.0f}},  // CubicInOut
        {7, {3.0f, 4.75f, 5.0f, 7.0f}},  // CubicOutIn
        {8, {3.0f, 3.015625f, 3.25f, 7.0f}},  // QuartIn
        {9, {3.0f, 5.734375f, 6.75f, 7.0f}},  // QuartOut
        {10, {3.0f, 3.125f, 5.0f, 7.0f}},  // QuartInOut
        {11, {3.0f, 4.875f, 5.0f, 7.0f}},  // QuartOutIn
        {12, {3.0f, 3.003906f, 3.125f, 7.0f}},  // QuintIn
        {13, {3.0f, 6.050781f, 6.875f, 7.0f}},  // QuintOut
        {14, {3.0f, 3.0625f, 5.0f, 7.0f}},  // QuintInOut
        {15, {3.0f, 4.9375f, 5.0f, 7.0f}},  // QuintOutIn
        {16, {3.0f, 3.304482f, 4.171573f, 7.0f}},  // SineIn
        {17, {3.0f, 4.530734f, 5.828427f, 7.0f}},  // SineOut
        {18, {3.0f, 3.585786f, 5.0f, 7.0f}},  // SineInOut
        {19, {3.0f, 4.414214f, 5.0f, 7.0f}},  // SineOutIn
        {20, {3.0f, 3.127017f, 3.535898f, 7.0f}},  // CircIn
        {21, {3.0f, 5.645751f, 6.464102f, 7.0f}},  // CircOut
        {22, {3.0f, 3.267949f, 5.0f, 7.0f}},  // CircInOut
        {23, {3.0f, 4.732051f, 5.0f, 7.0f}},  // CircOutIn
        {24, {3.0f, 3.018097f, 3.121f, 6.996f}},  // ExpoIn
        {25, {3.0f, 6.296186f, 6.878875f, 7.0f}},  // ExpoOut
        {26, {3.0f, 3.0605f, 5.001f, 7.0f}},  // ExpoInOut
        {27, {3.0f, 4.939437f, 5.0f, 6.998f}},  // ExpoOutIn
        {28, {3.0f, 2.977903f, 2.9375f, 7.0f}},  // ElasticIn
        {29, {3.0f, 6.646447f, 7.0625f, 7.0f}},  // ElasticOut
        {30, {3.0f, 3.047878f, 5.0f, 7.0f}},  // ElasticInOut
        {31, {3.0f, 5.03125f, 5.0f, 7.0f}},  // ElasticOutIn
        {32, {3.0f, 2.743454f, 2.64921f, 7.0f}},  // BackIn
        {33, {3.0f, 6.269639f, 7.35079f, 7.0f}},  // BackOut
        {34, {3.0f, 2.601273f, 5.0f, 7.0f}},  // BackInOut
        {35, {3.0f, 5.175395f, 5.0f, 7.0f}},  // BackOutIn
        {36, {3.0f, 3.109375f, 3.9375f, 7.0f}},  // BounceIn
        {37, {3.0f, 4.890625f, 6.0625f, 7.0f}},  // BounceOut
        {38, {3.0f, 3.46875f, 5.0f, 7.0f}},  // BounceInOut
        {39, {3.0f, 4.53125f, 5.0f, 7.0f}},  // BounceOutIn
        {40, {3.0f, 4.0f, 5.0f, 7.0f}},  // Linear
    };
    const float times[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    for (const Case& c : cases) {
        const qzTween tween = MakeTween(c.curve, 3.0f, 4.0f, 1.0f);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(tween.Evaluate(times[i]), c.expected[i], 1e-5f) << "curve " << c.curve << " at t " << times[i];
    }
}

TEST(qzTween, CurvesWithExactEndsHitThemExactly) {
    // These curves must return start and start plus change without rounding error, so a finished
    // tween rests exactly on its target.
    for (uint32_t curve : {25u, 28u, 29u, 30u}) {
        const qzTween tween = MakeTween(curve, 3.0f, 4.0f, 1.0f);
        EXPECT_EQ(tween.Evaluate(0.0f), 3.0f) << "curve " << curve;
        EXPECT_EQ(tween.Evaluate(1.0f), 7.0f) << "curve " << curve;
    }
    EXPECT_EQ(MakeTween(24, 3.0f, 4.0f, 1.0f).Evaluate(0.0f), 3.0f);
    // ExpoIn stops short by a thousandth of the change: 3 + 4 - 0.004 = 6.996.
    EXPECT_EQ(MakeTween(24, 3.0f, 4.0f, 1.0f).Evaluate(1.0f), 3.0f + 4.0f - 0.001f * 4.0f);
}

TEST(qzTween, EveryCurveNumberFromFortyUpIsLinear) {
    // The curve number is unsigned, so 0xffffffff, which is -1 converted to uint32_t, is also past
    // the table and must be linear: 3 + 4 * 0.25 = 4.
    for (uint32_t curve : {40u, 41u, 1000u, 0xffffffffu}) {
        const qzTween tween = MakeTween(curve, 3.0f, 4.0f, 1.0f);
        EXPECT_EQ(tween.Evaluate(0.25f), 4.0f) << "curve " << curve;
    }
}

TEST(qzTween, BackDipsBelowStartAndOvershootsEnd) {
    const qzTween in = MakeTween(32, 0.0f, 1.0f, 1.0f);
    const qzTween out = MakeTween(33, 0.0f, 1.0f, 1.0f);
    float lowest = 0.0f, highest = 0.0f;
    // Samples 101 points, which may miss the true extreme slightly; the tolerance of 0.005 allows
    // for that. BackIn dips about a tenth of the change below the start, and BackOut goes as far
    // past the end.
    for (int i = 0; i <= 100; ++i) {
        lowest = std::fmin(lowest, in.Evaluate(i / 100.0f));
        highest = std::fmax(highest, out.Evaluate(i / 100.0f));
    }
    EXPECT_NEAR(lowest, -0.1f, 0.005f);
    EXPECT_NEAR(highest, 1.1f, 0.005f);
}

TEST(qzTween, InitAndAdvanceByAFullDuration) {
    qzTween tween = MakeTween(2, 3.0f, 4.0f, 0.5f);
    EXPECT_EQ(tween.m_value, 3.0f);
    EXPECT_EQ(tween.m_previous, 3.0f);
    EXPECT_EQ(tween.m_t, 0.0f);
    EXPECT_EQ(tween.m_normalisedDuration, 1.0f);
    // m_step is the normalised time of one 60th of a second: over half a second that is 2 / 60,
    // about 0.033.
    EXPECT_EQ(tween.m_step, (1.0f / 0.5f) * (1.0f / 60.0f));

    tween.Advance(0.5f);
    EXPECT_EQ(tween.m_t, 1.0f);
    // m_previous holds the value from before the last effective Advance, here still the start.
    EXPECT_EQ(tween.m_previous, 3.0f);
    EXPECT_EQ(tween.m_value, 7.0f);
    EXPECT_TRUE(tween.IsDone());
}

TEST(qzTween, OvershootClampsAndFinishingIsSticky) {
    qzTween tween = MakeTween(40, 0.0f, 10.0f, 1.0f);
    tween.Advance(0.75f);
    EXPECT_FALSE(tween.IsDone());
    // 0.75 + 0.75 would reach 1.5, so m_t is held at 1, while m_previous keeps 7.5 from the step
    // before.
    tween.Advance(0.75f);
    EXPECT_EQ(tween.m_t, 1.0f);
    EXPECT_EQ(tween.m_previous, 7.5f);
    EXPECT_EQ(tween.m_value, 10.0f);

    tween.Advance(0.25f);
    EXPECT_EQ(tween.m_t, 1.0f);
    // Advancing a finished tween leaves m_previous at 7.5 and does not move it up to 10. Only
    // m_step changes, to 0.25 / 1.
    EXPECT_EQ(tween.m_previous, 7.5f);
    EXPECT_EQ(tween.m_value, 10.0f);
    EXPECT_EQ(tween.m_step, 0.25f);

    // Lowering t by hand lets it run again.
    tween.m_t = 0.5f;
    tween.Advance(0.25f);
    EXPECT_EQ(tween.m_value, 7.5f);
}

TEST(qzTween, SetDurationKeepsTimeAndValues) {
    qzTween tween = MakeTween(40, 0.0f, 1.0f, 1.0f);
    tween.Advance(0.5f);
    // The normalised time stays at 0.5, so a longer duration causes no jump; it only slows what
    // follows. The next half second then adds 0.5 / 2 = 0.25 and gives 0.75.
    tween.SetDuration(2.0f);
    EXPECT_EQ(tween.m_t, 0.5f);
    EXPECT_EQ(tween.m_value, 0.5f);
    EXPECT_EQ(tween.m_step, 0.5f * (1.0f / 60.0f));
    tween.Advance(0.5f);
    EXPECT_EQ(tween.m_t, 0.75f);
}

TEST(qzTween, FindTimeForValueInterpolatesTheFirstCrossing) {
    // The second argument is the search step. Answers are normalised times, not seconds: the 0.8 s
    // tween below reaches its middle at 0.5, not at 0.4.
    const float frame = 1.0f / 60.0f;
    // Linear: exact at any step.
    EXPECT_NEAR(MakeTween(40, 0.0f, 1.0f, 1.0f).FindTimeForValue(0.3f, frame), 0.3f, 1e-5f);
    // Sine in-out reaches the middle at the middle.
    EXPECT_NEAR(MakeTween(18, 0.0f, 1.0f, 0.8f).FindTimeForValue(0.5f, frame), 0.5f, 1e-4f);
    // Falling curves work too.
    EXPECT_NEAR(MakeTween(40, 1.0f, -1.0f, 1.0f).FindTimeForValue(0.25f, frame), 0.75f, 1e-5f);
    // Back in dips below 0 first; its first crossing of -0.05 comes early.
    EXPECT_LT(MakeTween(32, 0.0f, 1.0f, 1.0f).FindTimeForValue(-0.05f, frame), 0.3f);
}

TEST(qzTween, FindTimeForValueEdges) {
    const float frame = 1.0f / 60.0f;
    // The curve already starts at 2, so the answer is time 0.
    EXPECT_EQ(MakeTween(1, 2.0f, 1.0f, 1.0f).FindTimeForValue(2.0f, frame), 0.0f);
    // The curve runs from 2 to 3 and never reaches 5. The answer is again 0, so a caller cannot
    // tell "never" from "at the start" by the result alone.
    EXPECT_EQ(MakeTween(1, 2.0f, 1.0f, 1.0f).FindTimeForValue(5.0f, frame), 0.0f);
    // A flat tween answers the start of the flat stretch.
    EXPECT_EQ(MakeTween(1, 2.0f, 0.0f, 1.0f).FindTimeForValue(2.0f, frame), 0.0f);
    // A step that never moves time gives 0 instead of searching for ever.
    EXPECT_EQ(MakeTween(1, 0.0f, 1.0f, 1.0f).FindTimeForValue(0.5f, 0.0f), 0.0f);

    qzTween tween = MakeTween(1, 0.0f, 1.0f, 1.0f);
    tween.Advance(0.3f);
    // The search must not disturb a running tween, so its time and value are compared with a copy
    // taken beforehand.
    const qzTween before = tween;
    tween.FindTimeForValue(0.5f, frame);
    EXPECT_EQ(tween.m_t, before.m_t);
    EXPECT_EQ(tween.m_value, before.m_value);
}
