/*
 * Drives an after-image trail by hand and checks its history entries and the copies drawn from
 * them. The fixture writes a small two-sequence bank, plays one sequence on a bare animation
 * component and builds the trail on that component. Frame gives the trail one sample period and
 * then moves the owner, so the tests can count time and distance in samples. Each test calls Make
 * and then Enable before it runs frames.
 */
#include "combat/AfterImage.h"

#include <gtest/gtest.h>

#include <memory>

#include "EffectsFixture.h"
#include "bosses/BossDeathFlash.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzRenderPass.h"

namespace {
constexpr float kSample = AfterImage::kSamplePeriod;
const char* const kBank = "test/trail.anb";

class AfterImageTest : public EffectsFixture {
protected:
    void SetUp() override {
        EffectsFixture::SetUp();
        fixture::AnbRecipe recipe;
        recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        for (const char* name : {"run", "dash"}) {
            // Four frames give SetFrame room to pick a pose by index. Frame never updates the
            // owner's animation, so a chosen pose holds until the test changes it.
            fixture::AnbSequence s{name, {}, {}};
            for (int i = 0; i < 4; ++i) s.frames.push_back({0, 0.1f, {}});
            recipe.sequences.push_back(s);
        }
        m_folder->Write(kBank, fixture::WriteAnb(recipe));
        m_owner = std::make_unique<qzAnimComponent>(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_owner->SetAnb(kBank);
        m_owner->Play("run");
    }
    void TearDown() override {
        // The trail was built on the raw owner pointer, so it goes before the owner does.
        m_trail.reset();
        m_owner.reset();
        // The flag is static and would otherwise stay set for later tests.
        BossDeathFlash::s_active = false;
        EffectsFixture::TearDown();
    }
    // The returned reference lasts until the next Make or TearDown. The new trail is built before
    // the assignment deletes the old one.
    AfterImage& Make() {
        m_trail = std::make_unique<AfterImage>(m_owner.get(), kBank, nullptr);
        return *m_trail;
    }
    // One frame: the trail's update, then the owner steps on by dx (an entity moves after its components).
    void Frame(float dx = 0.0f) {
        m_trail->Update(kSample);
        m_owner->m_position.x += dx;
    }

    std::unique_ptr<qzAnimComponent> m_owner;
    std::unique_ptr<AfterImage> m_trail;
};

TEST_F(AfterImageTest, StillOwnerDoesNotAdvanceTheHistoryWhenOnlyMovesCount) {
    m_owner->m_position = qzVec3(5.0f, 2.0f, 0.0f);
    AfterImage& trail = Make();
    EXPECT_FALSE(trail.GetCopy(0)->m_visible) << "hidden until enabled";
    trail.m_onlyWhenMoved = true;
    trail.Enable(true);
    for (int i = 0; i < 30; ++i) Frame();
    for (int n = 1; n < AfterImage::kHistory; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FLOAT_EQ(trail.m_positions[n].z, AfterImage::kEntryDepthStep) << "no depth piles up";
        EXPECT_FLOAT_EQ(trail.m_positions[n].x, 5.0f);
    }

    // Without the flag the same still owner ages the entries: each move raises their depth.
    trail.m_onlyWhenMoved = false;
    // One shift is enough to tell the modes apart: entry 1 is written afresh with one depth step,
    // while entry 3 takes over an entry that had one step and gains a second.
    Frame();
    EXPECT_FLOAT_EQ(trail.m_positions[1].z, AfterImage::kEntryDepthStep);
    EXPECT_FLOAT_EQ(trail.m_positions[3].z, 2.0f * AfterImage::kEntryDepthStep);
}

TEST_F(AfterImageTest, ShownCopiesBlinkOnEverySecondSample) {
    AfterImage& trail = Make();
    trail.Enable(true);
    int visible = 0;
    bool last = false;
    for (int i = 0; i < 60; ++i) {
        Frame(0.5f);
        const bool shown = trail.GetCopy(0)->m_visible != 0;
        // The first sample has no earlier one to compare with.
        if (i > 0) {
            EXPECT_NE(shown, last) << "sample " << i;
        }
        last = shown;
        visible += shown;
    }
    // Strict alternation over 60 samples shows the copy in 30 of them, whichever state comes
    // first.
    EXPECT_EQ(visible, 30) << "30 times a second";

    trail.m_blink = false;
    for (int i = 0; i < 3; ++i) {
        Frame(0.5f);
        EXPECT_TRUE(trail.GetCopy(0)->m_visible);
    }
    // Blinking is still off here, so a hidden copy can only come from the count, and below from
    // the flash, not from the blink phase.
    trail.m_copyCount = 2;
    Frame(0.5f);
    EXPECT_FALSE(trail.GetCopy(2)->m_visible) << "copies past the count are hidden";
    BossDeathFlash::s_active = true;
    trail.m_hideDuringFlash = true;
    Frame(0.5f);
    EXPECT_FALSE(trail.GetCopy(0)->m_visible) << "hidden while a boss-defeat flash runs";
}

TEST_F(AfterImageTest, StopAfterKeepsTheEarlierStopAndTheTrailRunsTogether) {
    AfterImage& trail = Make();
    trail.Enable(true);
    for (int i = 0; i < 20; ++i) Frame(1.0f);
    trail.StopAfter(0.2f);
    trail.StopAfter(0.5f);
    EXPECT_FLOAT_EQ(trail.m_stopTimer, 0.2f);
    const float held = trail.m_positions[1].x;
    // The owner keeps moving by 1 a frame, yet entry 1 must not follow it. Entry 9 lies eight
    // places further back, so 11 updates are enough for the held position to reach it.
    for (int i = 0; i < 11; ++i) Frame(1.0f);
    EXPECT_TRUE(trail.m_enabled) << "0.2 s have not passed";
    EXPECT_FLOAT_EQ(trail.m_positions[1].x, held) << "the newest entry holds while the stop is pending";
    EXPECT_FLOAT_EQ(trail.m_positions[9].x, held) << "the entries run together onto it";
    // Thirteen samples in all pass 0.2 s, so the result does not hang on how the sum rounds at the
    // twelfth.
    Frame(1.0f);
    Frame(1.0f);
    EXPECT_FALSE(trail.m_enabled) << "stopped after 0.2 s, not 0.5 s";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(trail.GetCopy(i)->m_visible);
}

TEST_F(AfterImageTest, CopiesLagByTheirHistoryStep) {
    struct Case {
        bool spread;
        uint8_t count;
        float lag;  // samples
    };
    // Spreading matters most for a single copy: its lag goes from 3 samples to 14. With two spread
    // copies the first one lags 5.
    const Case cases[] = {{true, 1, 14.0f}, {false, 1, 3.0f}, {true, 2, 5.0f}, {false, 3, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spread " << c.spread << " count " << int(c.count));
        m_owner->m_position = qzVec3();
        AfterImage& trail = Make();
        trail.m_spread = c.spread;
        trail.m_copyCount = c.count;
        trail.Enable(true);
        // The owner moves 1 per sample, so distance equals lag. After 40 frames it stands at 40,
        // and a copy lagging 14 stands at 26; 40 is well past the longest lag, so no copy still
        // shows the start.
        for (int i = 0; i < 40; ++i) Frame(1.0f);
        EXPECT_FLOAT_EQ(m_owner->m_position.x - trail.GetCopy(0)->m_position.x, c.lag);
    }
}

TEST_F(AfterImageTest, CopiesShowThePoseOfTheirSampleOrTheLiveOne) {
    AfterImage& trail = Make();
    trail.m_blink = false;
    trail.Enable(true);
    m_owner->SetFrame(1);
    for (int i = 0; i < 5; ++i) Frame(1.0f);
    m_owner->Play("dash", -1, 1.0f, true);
    m_owner->SetFrame(2);
    // A single sample puts the new pose in the newest entry only, and copy 0 reads further back.
    Frame(1.0f);
    EXPECT_TRUE(trail.GetCopy(0)->IsSequence("run")) << "entry 3 still holds the old pose";
    EXPECT_EQ(trail.GetCopy(0)->GetFrameIndex(), 1u);
    // No frame runs in between: the forced sample alone brings the live pose to the three copies,
    // and the live-pose flag is off again afterwards.
    trail.ForceSample();
    EXPECT_FALSE(trail.m_livePose) << "restored";
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(trail.GetCopy(i)->IsSequence("dash"));
        EXPECT_EQ(trail.GetCopy(i)->GetFrameIndex(), 2u);
    }
}
}  // namespace
