/*
 * Checks the component that animates an animation's colours by pointing its sprite at one of
 * several frame textures, each a copy of the base palette with one entry replaced. A test makes
 * the effect with a number of frame slots, starts a row of the effect table and advances time by
 * hand through Update. What is on screen is read back by comparing the sprite's palette pointer
 * with the slots' textures. The palette manager, the animation and the effect are linked by raw
 * pointers, so they are built in that order and released in the reverse one.
 */
#include "media/PaletteAnimComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fixture/qzPaletteWriter.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzTexture.h"
#include "support/qzRenderTestEnv.h"

namespace {
constexpr float kFrame = 1.0f / 60.0f;
constexpr int32_t kHeroPalette = 0;  // 16 colours, colour 0 transparent

uint32_t PixelOf(const qzTexture* texture, uint32_t i) {
    uint32_t colour;
    memcpy(&colour, texture->GetPixels() + i * 4, 4);
    return colour;
}

class PaletteAnimComponentTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        ASSERT_TRUE(fixture::WritePalettes(m_root));
        m_palettes = std::make_unique<PaletteManager>();
        m_anim = std::make_unique<qzAnimComponent>(nullptr);
        m_anim->m_sprite.m_palette = Base();
    }
    // The effect was initialised with a raw pointer to the animation, whose sprite holds a texture
    // of the palette manager, so each goes before what it points to, and all go before the base
    // fixture is torn down.
    void TearDown() override {
        m_effect.reset();
        m_anim.reset();
        m_palettes.reset();
        qzRenderTestEnv::TearDown();
    }
    // Replaces the effect of an earlier call, so a reference returned before is dangling
    // afterwards. Shown and Run work on the newest one.
    PaletteAnimComponent& Make(int32_t slots) {
        m_effect = std::make_unique<PaletteAnimComponent>();
        m_effect->Init(m_anim.get(), kHeroPalette, slots, kHeroPalette);
        return *m_effect;
    }
    qzTexture* Base() const { return m_palettes->GetPalette(kHeroPalette, true); }
    // The frame slot the animation draws with, or -1.
    int32_t Shown() const {
        // Compares texture pointers, not colours, so two slots with equal contents are still told
        // apart. The result -1 covers the base palette as well as any other texture.
        for (int32_t i = 0; i < m_effect->GetSlotCount(); ++i) {
            if (m_anim->m_sprite.m_palette == m_effect->GetFrameTexture(i)) return i;
        }
        return -1;
    }
    void Run(float seconds, float dt = 0.01f) {
        // Adding 0.5 rounds to the nearest step count: 0.21 / 0.01 may come out just below 21 in
        // floats and would otherwise be cut to 20 steps.
        for (int32_t steps = int32_t(seconds / dt + 0.5f); steps > 0; --steps) m_effect->Update(dt);
    }

    std::unique_ptr<PaletteManager> m_palettes;
    std::unique_ptr<qzAnimComponent> m_anim;
    std::unique_ptr<PaletteAnimComponent> m_effect;
};
}  // namespace

TEST_F(PaletteAnimComponentTest, EffectTableRows) {
    EXPECT_EQ(PaletteAnimComponent::GetEffectRow(10).frameCount, 7);
    EXPECT_EQ(PaletteAnimComponent::GetEffectRow(5).hold, 3.0f);
    EXPECT_EQ(PaletteAnimComponent::GetEffectRow(8).duration, 0.06667f);
    EXPECT_EQ(PaletteAnimComponent::GetEffectRow(13).colours[3], 0xFFFC0000u);
    EXPECT_EQ(PaletteAnimComponent::GetEffectRow(27).frameCount, 0);
}

TEST_F(PaletteAnimComponentTest, FramesAreCopiesOfThePaletteWithOneEntryReplaced) {
    PaletteAnimComponent& effect = Make(4);
    effect.StartEffect(1, false, 0.0f);
    const std::vector<uint32_t> base = fixture::PaletteColours(kHeroPalette);
    for (int32_t f = 0; f < 4; ++f) {
        const qzTexture* frame = effect.GetFrameTexture(f);
        ASSERT_EQ(frame->GetWidth(), 16u);
        // Only entry 1 takes the effect's colour; entries 0 and 15, the two ends of the 16
        // colours, must still match the palette.
        EXPECT_EQ(PixelOf(frame, 1), PaletteAnimComponent::GetEffectRow(1).colours[f]) << "frame " << f;
        EXPECT_EQ(PixelOf(frame, 0), base[0]);
        EXPECT_EQ(PixelOf(frame, 15), base[15]);
    }
    EXPECT_EQ(Shown(), 0);
}

TEST_F(PaletteAnimComponentTest, SweepsRunForwardThenBackOnTheirCurve) {
    PaletteAnimComponent& effect = Make(8);
    effect.StartEffect(10, false, 0.0f);  // 7 frames, 0.4 s sweeps, ease-in
    // 0.2 s of a 0.4 s sweep is 0.5, which the ease-in curve squares to 0.25; a quarter of 7
    // frames is 1.75, hence slot 1.
    Run(0.2f);
    EXPECT_EQ(Shown(), 1) << "half way the eased value is a quarter";
    Run(0.21f);
    EXPECT_EQ(Shown(), 6);
    Run(0.2f);
    EXPECT_EQ(Shown(), 5) << "backward";
    Run(0.22f);
    EXPECT_EQ(Shown(), 0) << "back on frame 0";

    effect.StartEffect(8, false, 0.0f);  // a blink: frame by direction on a linear sweep
    // With sweeps of 0.06667 s, 0.05 s still lies in the forward sweep and 0.10 s already in the
    // backward one, so the slot changes from 0 to 1.
    Run(0.05f);
    EXPECT_EQ(Shown(), 0);
    Run(0.05f);
    EXPECT_EQ(Shown(), 1);

    // With nothing running, the priority of effect 20 is not weighed against that of effect 8.
    effect.Stop();
    effect.StartEffect(20, false, 0.0f);
    std::vector<int32_t> seen;
    for (int32_t i = 0; i < 60; ++i) {
        effect.Update(kFrame);
        seen.push_back(Shown());
    }
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 1) << "effect 20 shows only its first two colours";
}

TEST_F(PaletteAnimComponentTest, TimeLimitEndsTheEffectAfterTheHoldItRunsOutIn) {
    PaletteAnimComponent& effect = Make(4);
    effect.StartEffect(5, false, 2.0f);  // 0.6 s sweeps, 3 s hold on frame 0
    float time = 0.0f;
    bool restedOnFrame0 = true;
    // The 10 s bound ends the loop even if the effect never stops by itself.
    while (effect.IsRunning() && time < 10.0f) {
        effect.Update(kFrame);
        time += kFrame;
        // Both sweeps are over at 1.2 s, and 1.3 leaves a margin of a few frames. The update that
        // ends the effect puts the base palette back, where Shown gives -1, so that step is left
        // out.
        if (time > 1.3f && effect.IsRunning()) restedOnFrame0 &= Shown() == 0;
    }
    EXPECT_NEAR(time, 4.2f, 2 * kFrame) << "first backward sweep ends at 1.2 s, the hold runs to 4.2 s";
    EXPECT_TRUE(restedOnFrame0);
    EXPECT_EQ(m_anim->m_sprite.m_palette, Base()) << "the base palette is back";
    EXPECT_EQ(effect.GetEffectId(), -1);

    effect.StartEffect(10, false, 0.1f);  // 0.4 s sweeps, no hold: the limit runs out in the forward sweep
    Run(0.5f);
    EXPECT_TRUE(effect.IsRunning()) << "a forward sweep never ends the effect";
    // This brings the total to 0.85 s, just past the 0.8 s that one forward and one backward sweep
    // take.
    Run(0.35f);
    EXPECT_FALSE(effect.IsRunning()) << "the backward sweep after the limit does";
}

TEST_F(PaletteAnimComponentTest, PriorityForceLockAndTheSingleFrameEffect) {
    PaletteAnimComponent& effect = Make(4);
    effect.StartEffect(4, false, 0.0f);  // priority 4
    effect.StartEffect(0, false, 0.0f);  // priority 2
    EXPECT_EQ(effect.GetEffectId(), 4) << "a lower priority waits";
    effect.StartEffect(7, false, 0.0f);  // priority 4
    EXPECT_EQ(effect.GetEffectId(), 7) << "an equal priority replaces";

    Run(0.5f);
    const int32_t shown = Shown();
    // Being past slot 0 is needed for the next checks, since a restart would otherwise look the
    // same as no change. It also rules out -1.
    ASSERT_GT(shown, 0);
    effect.StartEffect(7, false, 0.0f);
    EXPECT_EQ(Shown(), shown) << "the same effect again changes nothing";
    EXPECT_GT(effect.m_elapsed, 0.0f);
    effect.StartEffect(7, true, 0.0f);
    EXPECT_EQ(Shown(), 0) << "forced, it restarts";
    EXPECT_EQ(effect.m_elapsed, 0.0f);

    // While the lock is set, Stop leaves the effect running; the same call works once it is
    // cleared.
    effect.m_locked = 1;
    effect.Stop();
    EXPECT_TRUE(effect.IsRunning());
    effect.m_locked = 0;
    effect.Stop();
    EXPECT_FALSE(effect.IsRunning());

    effect.StartEffect(16, false, 0.0f);  // one frame, duration 0
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(PixelOf(effect.GetFrameTexture(0), 1), 0xFF000000u);
    // Progress through a sweep of length 0 cannot be found by dividing by it, so the slot is
    // checked after each of the updates.
    for (int32_t i = 0; i < 30; ++i) {
        effect.Update(kFrame);
        ASSERT_EQ(Shown(), 0);
    }
}

TEST_F(PaletteAnimComponentTest, EffectsNeverWritePastTheirSlots) {
    PaletteAnimComponent& effect = Make(4);
    effect.StartEffect(10, false, 0.0f);  // 7 frames into 4 slots
    EXPECT_EQ(effect.GetFrameCount(), 4);
    for (int32_t i = 0; i < 120; ++i) {
        effect.Update(kFrame);
        // A frame index of 4 to 6 would show a texture outside the slots, which Shown reports as
        // -1.
        ASSERT_GE(Shown(), 0);
    }

    // A palette's colours: the transparent first one is skipped, and no more than the slots are taken.
    PaletteAnimComponent& wide = Make(8);
    wide.StartEffectFromPalette(25, kHeroPalette, 0.0f);
    EXPECT_EQ(wide.GetFrameCount(), 8);
    const std::vector<uint32_t> colours = fixture::PaletteColours(kHeroPalette);
    for (int32_t f = 0; f < 8; ++f) EXPECT_EQ(PixelOf(wide.GetFrameTexture(f), 1), colours[f + 1]) << "frame " << f;

    // The effect still has to start when the entry lies outside its textures: nothing is replaced,
    // and entry 1 keeps the palette's own colour. The start is forced, so the running effect 25
    // cannot hold it back.
    wide.m_replacedEntry = 200;  // beyond the 16-colour frames
    wide.StartEffect(17, true, 0.0f);
    EXPECT_EQ(PixelOf(wide.GetFrameTexture(0), 1), colours[1]);

    // The request for 12 slots is cut to 8. It also destroys the effect that wide refers to, so
    // the check goes through m_effect.
    Make(12);
    EXPECT_EQ(m_effect->GetSlotCount(), 8);
}
