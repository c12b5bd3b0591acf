/*
 * Exercises the screen transitions on the CPU by reading back the triangles that Update leaves in
 * the effect's shape list, then once on a real device. The helpers turn those vertices into boxes
 * and into a covered share of the screen, so the tests can compare what is drawn with the elapsed
 * time. Update has to run before the boxes are read, even with a zero step, because it produces
 * the frame they come from. Cell orders depend on the global random generator, so the test that
 * checks them seeds it first.
 */
#include "qzTransitionEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzRenderTarget.h"
#include "qzShapeDraw.h"
#include "support/qzRenderTestEnv.h"

namespace {
constexpr float W = 20.0f, H = 12.0f;  // half of 400 x 240 in world units

struct DrawnBox {
    float x0, y0, x1, y1;
    uint32_t alpha;
};

// Reads back the boxes of the last frame: each filled box is six triangle vertices, corners 3 and 1 opposite.
std::vector<DrawnBox> Boxes(const qzTransitionEffect& effect) {
    const qzShapeDraw* shapes = effect.GetShapes();
    std::vector<DrawnBox> boxes;
    const qzShapeVertex* v = shapes->GetTriangleVerts();
    // Asking for a full group of six keeps the reads at i + 1 and i + 3 inside the buffer and
    // gives an empty list for an effect that draws nothing.
    for (uint32_t i = 0; i + 6 <= shapes->GetLastTriangleVertCount(); i += 6) {
        boxes.push_back({std::min(v[i + 3].x, v[i + 1].x), std::min(v[i + 3].y, v[i + 1].y),
                         std::max(v[i + 3].x, v[i + 1].x), std::max(v[i + 3].y, v[i + 1].y), v[i].colour >> 24});
    }
    return boxes;
}

// Share of a grid of sample points (odd multiples of 0.2, never on a 0.4 edge) under an opaque box.
float Coverage(const qzTransitionEffect& effect) {
    const std::vector<DrawnBox> boxes = Boxes(effect);
    int covered = 0, total = 0;
    // With W = 20 and H = 12 this samples about 100 by 60 points, one in the middle of each 0.4
    // cell.
    for (float y = -H + 0.2f; y < H; y += 0.4f) {
        for (float x = -W + 0.2f; x < W; x += 0.4f) {
            ++total;
            for (const DrawnBox& b : boxes) {
                // Only full alpha counts, so a half-faded box reads as uncovered. The break keeps
                // overlapping boxes from counting a point twice.
                if (b.alpha == 255 && x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) {
                    ++covered;
                    break;
                }
            }
        }
    }
    return static_cast<float>(covered) / total;
}

bool InList(int type, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), type) != list.end(); }
}  // namespace

TEST(qzTransitionEffect, CoversAndFinishesAtDurationAndHold) {
    qzTransitionEffect effect(5, 0.75f, 0.3f);
    // Update 12 lands exactly on 0.75 s and must not cover yet, since the limit is exclusive;
    // update 13 at 0.8125 s does. Done follows past 0.75 + 0.3 s, first at update 17 with 1.0625
    // s.
    const float dt = 1.0f / 16.0f;  // exact steps
    for (int n = 1; n <= 20; ++n) {
        effect.Update(dt);
        const float t = n * dt;
        EXPECT_EQ(effect.IsCovering(), t > 0.75f) << "at " << t << " s";
        EXPECT_EQ(effect.IsDone(), t > 1.05f) << "at " << t << " s";
    }
}

TEST(qzTransitionEffect, FadeAlphaRunsOverTheDuration) {
    qzTransitionEffect fadeIn(0, 0.1f, 0.0f), fadeOut(1, 0.1f, 0.0f);
    fadeIn.Update(0.05f);
    fadeOut.Update(0.05f);
    // Halfway through 0.1 s the alpha is 127.5, which both directions must cut down to 127 rather
    // than round up.
    EXPECT_EQ(Boxes(fadeIn)[0].alpha, 127u);
    EXPECT_EQ(Boxes(fadeOut)[0].alpha, 127u);
    fadeIn.Update(0.05f);
    fadeOut.Update(0.05f);
    EXPECT_EQ(Boxes(fadeIn)[0].alpha, 255u);
    EXPECT_EQ(Boxes(fadeOut)[0].alpha, 0u);
}

TEST(qzTransitionEffect, BarsGrowInWholeBlocks) {
    qzTransitionEffect effect(9, 1.0f, 0.0f);
    float lastWidth = 0.0f;
    int steps = 0;
    for (int n = 0; n < 100; ++n) {
        effect.Update(0.01f);
        const DrawnBox b = Boxes(effect)[0];
        const float width = b.x1 - b.x0;
        EXPECT_FLOAT_EQ(b.x0, -W);
        // A width must be a multiple of 1.6, and 51.6 / 1.6 = 32.25, so at most 32 whole blocks
        // fit and the last 0.4 units show no further step.
        const float blocks = width / 1.6f;
        EXPECT_NEAR(blocks, std::round(blocks), 1e-3f) << "width " << width << " at step " << n;
        // Starting lastWidth at zero makes a non-zero first width count as a step too.
        if (width != lastWidth) ++steps;
        lastWidth = width;
    }
    EXPECT_EQ(steps, 32) << "51.6 units of growth reach 51.2 in 32 steps of 1.6";
}

// The types of the closing list draw their progress backwards: they start covered and end uncovered. All
// the others start uncovered and end covered, except 2 (always covered) and 17 (draws nothing).
TEST(qzTransitionEffect, EveryTypeCoversOrUncoversAtItsEnd) {
    for (int type = 0; type < qzTransitionEffect::kTypeCount; ++type) {
        qzTransitionEffect effect(type, 0.75f, 0.0f);
        const bool backwards = effect.IsClosingType();
        // Pins the set of closing types by number, so adding or renumbering a type has to be
        // matched here.
        EXPECT_EQ(backwards, InList(type, {1, 4, 6, 8, 9, 11, 13, 15, 17, 18, 20, 22, 24, 26})) << "type " << type;
        // A zero step draws the picture at time 0 without moving the effect on. The next step
        // lands exactly on the duration, where the picture must already be complete although
        // IsCovering turns true only later.
        effect.Update(0.0f);
        const float start = Coverage(effect);
        effect.Update(0.75f);
        const float end = Coverage(effect);
        if (type == 17) {
            // Neither share can be negative, so a sum of zero means that both are zero.
            EXPECT_EQ(start + end, 0.0f);
        } else if (type == 2) {
            EXPECT_EQ(start, 1.0f);
            EXPECT_EQ(end, 1.0f);
        } else {
            EXPECT_EQ(start, backwards ? 1.0f : 0.0f) << "type " << type << " at its start";
            EXPECT_EQ(end, backwards ? 0.0f : 1.0f) << "type " << type << " at its end";
        }
    }
}

TEST(qzTransitionEffect, BoxCountsByType) {
    const struct {
        int type;
        size_t boxes;
    } cases[] = {{0, 1}, {2, 1}, {3, 4}, {5, 2}, {7, 2}, {10, 1}, {17, 0}, {19, 33}, {21, 33}, {23, 416}, {27, 416}};
    for (const auto& c : cases) {
        qzTransitionEffect effect(c.type, 0.75f, 0.0f);
        // 0.8 s is past the duration with no hold, so the counts describe the finished picture and
        // also show that an effect keeps drawing after it is done.
        effect.Update(0.8f);
        EXPECT_EQ(Boxes(effect).size(), c.boxes) << "type " << c.type;
    }
}

TEST(qzTransitionEffect, StripedDissolveFinishesEveryStripeAtTheDuration) {
    qzTransitionEffect effect(21, 1.0f, 0.0f);
    effect.Update(0.5f);
    std::vector<DrawnBox> half = Boxes(effect);
    ASSERT_EQ(half.size(), 33u);
    bool someBehind = false;
    // A stripe ends 0.8 high, so one without delay would be 0.4 high at half time. Anything below
    // 0.4 less the small tolerance started late and has to catch up in the second half.
    for (const DrawnBox& b : half) someBehind |= (b.y1 - b.y0) < 0.8f * 0.5f - 1e-4f;
    EXPECT_TRUE(someBehind) << "delayed stripes lag behind at half time";
    effect.Update(0.5f);
    for (const DrawnBox& b : Boxes(effect)) EXPECT_NEAR(b.y1 - b.y0, 0.8f, 1e-5f);
}

TEST(qzTransitionEffect, CellTablesHoldEveryOffsetOnceInSeededOrder) {
    // The seed must be set before construction: the table is filled by then, as it is read here
    // without any Update.
    g_random.Seed(1234);
    qzTransitionEffect stripes(20, 0.75f, 0.0f);
    ASSERT_EQ(stripes.GetCellCount(), 34u);
    std::vector<float> values(stripes.GetCellTable(), stripes.GetCellTable() + 34);
    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Sorted, the offsets must run from -0.5 to 33/34 - 0.5 in even steps, which a repeated or
    // lost value would break.
    for (uint32_t k = 0; k < 34; ++k) EXPECT_FLOAT_EQ(sorted[k], k / 34.0f - 0.5f);
    EXPECT_FALSE(std::is_sorted(values.begin(), values.end()));

    qzTransitionEffect blocks(26, 0.75f, 0.0f);
    ASSERT_EQ(blocks.GetCellCount(), 416u);
    std::vector<float> thresholds(blocks.GetCellTable(), blocks.GetCellTable() + 416);
    std::sort(thresholds.begin(), thresholds.end());
    // Here the values run from 0 to 415/416 and so stay below 1.
    for (uint32_t k = 0; k < 416; ++k) EXPECT_FLOAT_EQ(thresholds[k], k / 416.0f);

    // The two effects above have already drawn from the generator, so it needs the same seed again
    // before the order can repeat.
    g_random.Seed(1234);
    qzTransitionEffect again(20, 0.75f, 0.0f);
    EXPECT_TRUE(std::equal(values.begin(), values.end(), again.GetCellTable())) << "the order follows the seed";
    // A type that uses no cells answers a null table.
    EXPECT_EQ(qzTransitionEffect(5, 1.0f, 0.0f).GetCellTable(), nullptr);
}

TEST(qzTransitionEffect, ZeroDurationIsCompleteAtOnce) {
    qzTransitionEffect effect(0, 0.0f, 0.0f);
    // Time over duration would be 0 / 0 here; the fade must count as finished instead.
    effect.Update(0.0f);
    EXPECT_EQ(Boxes(effect)[0].alpha, 255u);
}

TEST(qzTransitionEffect, BlockWipesAndDissolvesChangeCoverageOneWay) {
    for (int type = 22; type < qzTransitionEffect::kTypeCount; ++type) {
        qzTransitionEffect effect(type, 1.0f, 0.0f);
        // Flipping the sign for closing types lets one check serve both directions: coverage
        // falling from 1 to 0 becomes a rise from -1 to 0.
        const float sign = effect.IsClosingType() ? -1.0f : 1.0f;
        float last = -1.0f;
        for (int n = 0; n <= 20; ++n) {
            // The first pass samples the start, and the twenty steps of 0.05 s after it add up to
            // the full second.
            effect.Update(n == 0 ? 0.0f : 0.05f);
            const float coverage = sign * Coverage(effect);
            if (n > 0) {
                EXPECT_GE(coverage, last) << "type " << type << " at step " << n;
            }
            last = coverage;
        }
    }
}

namespace {
using qzTransitionEffectGpuTest = qzRenderTestEnv;
}

TEST_F(qzTransitionEffectGpuTest, CoveringTransitionIsDrawnOverTheGame) {
    qzRenderDevice* device = CreateDevice();
    // A white clear colour makes uncovered pixels read 255, in clear contrast to the black box.
    memset(qzRenderPass::Get(qzRenderPass::kPass_Clear)->m_clearColour, 255, 4);
    qzTransitionEffect* effect = new qzTransitionEffect(2, 0.5f, 0.0f);  // one opaque black box
    // Construction alone puts the effect into the transition pass, with no separate call to add
    // it.
    EXPECT_EQ(qzRenderPass::Get(qzRenderPass::kPass_Transition)->m_objects.GetSize(), 1u);
    effect->Update(1.0f / 60.0f);

    int width = 0, height = 0;
    qzRenderTarget::GetSize(0, &width, &height);
    struct Sample {
        int x, y;
    };
    const Sample samples[] = {{1, 1}, {width / 2, height / 2}, {width - 2, height - 2}};
    device->Render(0.0f);
    device->BindRenderTarget(0);
    for (const Sample& s : samples) {
        EXPECT_EQ(ReadPixels(s.x, s.y, 1, 1)[1], 0) << "the transition does not cover " << s.x << ", " << s.y;
    }

    // Deleting the effect must also take it out of the pass, so the next frame shows the clear
    // colour again.
    delete effect;
    device->Render(0.0f);
    device->BindRenderTarget(0);
    EXPECT_EQ(ReadPixels(width / 2, height / 2, 1, 1)[1], 255) << "the game's clear colour is not shown";
}
