/*
 * Checks a spline document from its bytes to the motion it drives. LoadedSpline builds a document
 * and fixes it up in place, after which it can be evaluated at a fraction of its length or
 * searched for the fraction closest to a point; the fix-up has to turn damaged documents down.
 * SplineRig hands such a document to a component and steps it, which moves an entity along the
 * path through end modes, waits and easing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fixture/qzLevelWriter.h"
#include "qzEntity.h"
#include "qzSplineComponent.h"
#include "qzSplineFormat.h"

namespace {

// A document as the level leaves it: copied to an 8-byte-aligned block and fixed up.
struct LoadedSpline {
    // The fix-up writes pointers into the block, so an object must not be copied after
    // construction: the copy's pointers would still lead into the first one's memory. The size is
    // rounded up to whole words, so 81 bytes would take 11.
    explicit LoadedSpline(const fixture::SplineDesc& desc) {
        const fixture::Bytes bytes = fixture::WriteSplineDocument(desc);
        words.resize((bytes.size() + 7) / 8);
        memcpy(words.data(), bytes.data(), bytes.size());
        const char* reason = nullptr;
        EXPECT_TRUE(qzSplineFormat::FixUp(reinterpret_cast<uint8_t*>(words.data()), bytes.size(), &reason)) << reason;
    }
    const qzSplineFormat* operator->() const { return reinterpret_cast<const qzSplineFormat*>(words.data()); }
    const qzSplineFormat* Get() const { return reinterpret_cast<const qzSplineFormat*>(words.data()); }
    std::vector<uint64_t> words;
};

// Two straight segments along x of lengths 3 and 1, lookup step 1: the table is [0, 0, 0, 1, 1].
fixture::SplineDesc ThreeThenOne() {
    return fixture::StraightSpline("rail", {{0, 0, 0}, {3, 0, 0}, {4, 0, 0}}, 1.0f);
}

void ExpectNear(const qzVec3& actual, const qzVec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

}  // namespace

TEST(qzSplineFormatTest, EvaluatesByDistanceThroughTheLookupTable) {
    fixture::SplineDesc desc = ThreeThenOne();
    desc.lookup = {0, 0, 0, 1};  // the table of the worked example
    LoadedSpline spline(desc);
    // Both segments run straight along x, so the expected x is the fraction times the length of 4.
    // At 0.65 the distance is 2.6, whose nearest entry, 3, names segment 1; that starts only at 3,
    // so the evaluation has to step back to segment 0.
    const struct {
        float fraction;
        float x;
    } cases[] = {
        {0.0f, 0.0f}, {0.5f, 2.0f}, {0.75f, 3.0f}, {1.0f, 4.0f},
        // The nearest entry names the second segment while the distance still lies in the first.
        {0.65f, 2.6f}, {0.7f, 2.8f}, {0.625f, 2.5f},
        // Past the last entry (d from 3.5) the distance is kept: snapping it to the end would jump the point
        // 0.5 units between 0.874 and 0.875 and never show the rest of the path.
        {0.874f, 3.496f}, {0.875f, 3.5f}, {0.9f, 3.6f}, {0.99f, 3.96f},
    };
    for (const auto& c : cases) {
        const qzVec3 p = spline->Evaluate(c.fraction);
        EXPECT_NEAR(p.x, c.x, 1e-4f) << "fraction " << c.fraction;
        EXPECT_EQ(p.y, 0.0f) << "fraction " << c.fraction;
    }
}

TEST(qzSplineFormatTest, FindsTheClosestFractionAlongChords) {
    LoadedSpline single(fixture::StraightSpline("one", {{0, 0, 0}, {10, 0, 0}}, 1.0f));
    EXPECT_NEAR(single->FindClosest(qzVec3(5.0f, 3.0f, 0.0f)), 0.5f, 1e-6f);
    EXPECT_EQ(single->FindClosest(qzVec3(-2.0f, 1.0f, 0.0f)), 0.0f);
    EXPECT_EQ(single->FindClosest(qzVec3(12.0f, 0.0f, 0.0f)), 1.0f);

    LoadedSpline corner(fixture::StraightSpline("corner", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, 1.0f));
    // The second segment is the nearer one, 1 unit away at (4, 3): 4 along the first plus 3 up
    // gives 7 of 8.
    EXPECT_NEAR(corner->FindClosest(qzVec3(5.0f, 3.0f, 0.0f)), 7.0f / 8.0f, 1e-6f);
}

TEST(qzSplineFormatTest, ClosestFractionStaysAFractionWhateverTheSegmentStartsSay) {
    // Segment starts past the length, as a damaged file may give them: the chord of segment 1 starts at 9 of 4.
    fixture::SplineDesc desc = ThreeThenOne();
    // Unclamped, the end of segment 1 would come out as (9 + 1) / 4 = 2.5.
    desc.segments[1].start = 9.0f;
    LoadedSpline spline(desc);
    const float closest = spline->FindClosest(qzVec3(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(closest, 1.0f);
    // Evaluate asserts a fraction from 0 to 1, so this call shows that the result can be passed
    // straight on.
    spline->Evaluate(closest);
    desc.segments[0].start = -9.0f;
    LoadedSpline before(desc);
    EXPECT_EQ(before->FindClosest(qzVec3(0.0f, 0.0f, 0.0f)), 0.0f);
}

TEST(qzSplineFormatTest, SegmentEndsAndTheirIndexCheck) {
    LoadedSpline spline(ThreeThenOne());
    ExpectNear(spline->GetSegmentStart(1), qzVec3(3, 0, 0), "start of segment 1");
    ExpectNear(spline->GetSegmentEnd(1), qzVec3(4, 0, 0), "end of segment 1");
    EXPECT_DEATH(spline->GetSegmentEnd(2), "uBeziersIndex <= m_beziersCount");
    EXPECT_DEATH(spline->Evaluate(1.5f), "value >= 0.0f && value <= 1.0f");
}

TEST(qzSplineFormatTest, DamagedDocumentsAreRefused) {
    const fixture::Bytes good = fixture::WriteSplineDocument(ThreeThenOne());
    // Each case writes the first width bytes of value at byte offset at in an otherwise good
    // document. The lookup table follows the 0x50 bytes of header and two segments of 56 bytes; an
    // entry of 7 is refused because only segments 0 and 1 exist. The offset 1 << 40 would turn
    // into 0 if a check cut it to 32 bits.
    struct Case {
        const char* fault;
        size_t at;
        uint64_t value;
        int width;
    } cases[] = {
        {"segments past the end", 0x38, 0x10000, 8},
        {"segment count too large", 0x34, 1000, 4},
        {"lookup past the end", 0x48, uint64_t(1) << 40, 8},
        {"lookup entry past the segments", 0x50 + 2 * 56, 7, 4},
        {"fixed-up word neither 0 nor 1", 0x00, 5, 4},
        // Marked as fixed up in the file: its offsets would be taken for pointers.
        {"fixed-up word already 1", 0x00, 1, 4},
        // The fix-up's pointers would overwrite the control points the check passed.
        {"segments over the header", 0x38, 0, 8},
    };
    for (const Case& c : cases) {
        std::vector<uint64_t> words((good.size() + 7) / 8);
        memcpy(words.data(), good.data(), good.size());
        memcpy(reinterpret_cast<uint8_t*>(words.data()) + c.at, &c.value, c.width);
        const char* reason = nullptr;
        EXPECT_FALSE(qzSplineFormat::FixUp(reinterpret_cast<uint8_t*>(words.data()), good.size(), &reason)) << c.fault;
        EXPECT_NE(reason, nullptr) << c.fault;
    }
    std::vector<uint64_t> words((good.size() + 7) / 8);
    memcpy(words.data(), good.data(), good.size());
    EXPECT_FALSE(qzSplineFormat::FixUp(reinterpret_cast<uint8_t*>(words.data()), 0x40, nullptr)) << "truncated";
    // One lookup entry on the segments slot's high word: 0 in the file, a pointer's high word once fixed up.
    memcpy(words.data(), good.data(), good.size());
    const uint64_t overHeader = 0x3c;
    const uint32_t oneEntry = 1;
    // Offset 0x48 holds the table's place and 0x44 its count. The entry reads as segment 0, which
    // is valid, so only a check for overlap with the header can refuse it.
    memcpy(reinterpret_cast<uint8_t*>(words.data()) + 0x48, &overHeader, 8);
    memcpy(reinterpret_cast<uint8_t*>(words.data()) + 0x44, &oneEntry, 4);
    EXPECT_FALSE(qzSplineFormat::FixUp(reinterpret_cast<uint8_t*>(words.data()), good.size(), nullptr))
        << "lookup table over the header";
}

TEST(qzBezierTest, EvaluatesAndGivesAUnitTangent) {
    qzBezier b;
    b.Set(qzVec3(0, 0, 0), qzVec3(0, 2, 0), qzVec3(2, 2, 0), qzVec3(2, 0, 0));
    // At 0.5 the weights are 1/8, 3/8, 3/8 and 1/8: x = 3/8 x 2 + 1/8 x 2 = 1 and y = 3/8 x 2 +
    // 3/8 x 2 = 1.5. The tangent at 0 points from the first control point to the second, scaled to
    // length 1.
    ExpectNear(b.Evaluate(0.5f), qzVec3(1.0f, 1.5f, 0.0f), "midpoint");
    ExpectNear(b.Tangent(0.0f), qzVec3(0, 1, 0), "tangent at the start");
    ExpectNear(b.Tangent(0.5f), qzVec3(1, 0, 0), "tangent at the middle");
}

namespace {

// Members are built in the order declared, so the spline exists before params points into it, and
// the entity before the component receives its address. Setup is left to the test, which fills in
// the params first.
struct SplineRig {
    explicit SplineRig(const fixture::SplineDesc& desc) : spline(desc), entity(nullptr, nullptr), component(&entity) {
        params.m_spline = spline.Get();
    }
    // Runs the component in fixed steps and answers the owner's x.
    float Run(float seconds, float step = 0.05f) {
        // The slack of 1e-4 keeps rounding in the summed t from adding a step: 1.0 at 0.05 has to
        // be 20 updates, not 21. Time adds up over calls, so a second Run goes on where the first
        // ended.
        for (float t = 0.0f; t < seconds - 1e-4f; t += step) {
            entity.m_frameDt = step;
            component.Update(step);
        }
        return entity.GetPosition().x;
    }
    LoadedSpline spline;
    qzEntity entity;
    qzSplineComponent component;
    qzSplineParams params;
};

}  // namespace

TEST(qzSplineComponentTest, RunsOverItsTravelTime) {
    SplineRig rig(fixture::StraightSpline("one", {{0, 0, 0}, {10, 0, 0}}, 1.0f));
    rig.params.m_travelTime = 2.0f;
    rig.params.m_endMode = qzSplineParams::kEnd_Stop;
    rig.component.Setup(rig.params);
    EXPECT_EQ(rig.entity.GetPosition().x, 0.0f);
    EXPECT_NEAR(rig.Run(1.0f), 5.0f, 1e-3f);
    EXPECT_NEAR(rig.component.m_lastFraction, 0.5f, 1e-4f);
    EXPECT_NEAR(rig.Run(1.5f), 10.0f, 1e-3f);
    EXPECT_EQ(rig.component.GetState(), qzSplineComponent::kState_Stopped);
    rig.component.StartBackward(2.0f);
    EXPECT_NEAR(rig.Run(1.0f), 5.0f, 1e-3f) << "a stopped component runs again when asked";
}

TEST(qzSplineComponentTest, EndModesTurnLoopAndWait) {
    {
        SplineRig rig(fixture::StraightSpline("one", {{0, 0, 0}, {10, 0, 0}}, 1.0f));
        rig.params.m_travelTime = 2.0f;
        rig.params.m_endMode = qzSplineParams::kEnd_Reverse;
        rig.component.Setup(rig.params);
        // 2 s to the end and 0.5 s back give 10 - 2.5 = 7.5; 2 s more reach the start at 4 s and
        // leave 0.5 s forward, which is 2.5.
        EXPECT_NEAR(rig.Run(2.5f), 7.5f, 1e-3f) << "reverse turns at the end";
        EXPECT_EQ(rig.component.GetState(), qzSplineComponent::kState_Backward);
        EXPECT_NEAR(rig.Run(2.0f), 2.5f, 1e-3f) << "and again at the start";
        EXPECT_EQ(rig.component.GetState(), qzSplineComponent::kState_Forward);
    }
    {
        SplineRig rig(fixture::StraightSpline("one", {{0, 0, 0}, {10, 0, 0}}, 1.0f));
        rig.params.m_travelTime = 2.0f;
        rig.params.m_endMode = qzSplineParams::kEnd_Loop;
        rig.component.Setup(rig.params);
        bool jumped = false;
        for (int i = 0; i < 50; ++i) {
            rig.Run(0.05f);
            // Looked at after every single step, so a jump is seen whichever step makes it.
            jumped = jumped || rig.component.m_jumped;
        }
        EXPECT_TRUE(jumped) << "distinct ends: the loop puts the owner back at the start";
        EXPECT_NEAR(rig.entity.GetPosition().x, 2.5f, 1e-3f);
    }
    {
        // Travel time 4 with waits of 1: a run of 2, holding each end for 1 s.
        SplineRig rig(fixture::StraightSpline("one", {{0, 0, 0}, {10, 0, 0}}, 1.0f));
        rig.params.m_travelTime = 4.0f;
        rig.params.m_waitTime = 1.0f;
        rig.params.m_endMode = qzSplineParams::kEnd_Reverse;
        rig.component.Setup(rig.params);
        // The start is not held before the first run, so 10 is reached after 2 s. The wait then
        // lasts until 3 s, and 1 s of the way back gives 5.
        EXPECT_NEAR(rig.Run(2.0f), 10.0f, 1e-3f);
        EXPECT_NEAR(rig.Run(0.9f), 10.0f, 1e-3f) << "held at the end";
        EXPECT_EQ(rig.component.GetState(), qzSplineComponent::kState_Waiting);
        EXPECT_NEAR(rig.Run(1.1f), 5.0f, 1e-3f) << "then runs back";
    }
}

TEST(qzSplineComponentTest, EasingSlowsBothEnds) {
    SplineRig rig(fixture::StraightSpline("one", {{0, 0, 0}, {10, 0, 0}}, 1.0f));
    rig.params.m_travelTime = 2.0f;
    rig.params.m_easeInTime = 0.5f;
    rig.params.m_easeOutTime = 0.5f;
    rig.params.m_endMode = qzSplineParams::kEnd_None;
    rig.component.Setup(rig.params);
    // Linear motion would be at 1.25 here. With equal easing at both ends the middle is still 5 at
    // 1 s, and at 1.75 s the owner is past the linear 8.75.
    const float early = rig.Run(0.25f);
    EXPECT_LT(early, 10.0f * 0.25f / 2.0f) << "slower than linear near the start";
    EXPECT_NEAR(rig.Run(0.75f), 5.0f, 1e-3f);
    const float late = rig.Run(0.75f);
    EXPECT_GT(late, 10.0f * 1.75f / 2.0f) << "the eased curve is ahead of linear before the end";
    EXPECT_EQ(rig.Run(0.25f), 10.0f);
}
