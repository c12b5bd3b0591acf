/*
 * Checks how a death flash takes over the stage and gives it back, on a bare LevelObject with a
 * white sprite in the boss's place. Start(true) slows time and hides the layers, Update then
 * chooses the colours and writes the lights, and Start(false) undoes the start. The tests read the
 * result from the flash's fields, from the controller lights or by counting pixels of a drawn
 * frame. The flash also works through globals (s_active, s_current, g_deathFlashSilhouettes) and a
 * saved option, so these are reset after each test. The last test covers the hurt flash, a
 * separate component with its own timer.
 */
#include "bosses/BossDeathFlash.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bosses/BossFixture.h"
#include "fixture/qzAnbWriter.h"
#include "fixture/qzLayerWriter.h"
#include "objects/SilhouetteComponent.h"
#include "save/SaveData.h"
#include "qzAnimComponent.h"
#include "qzLayerManager.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace boss_death_flash_test {

constexpr const char* kWhiteBank = "test/white.anb";
constexpr uint32_t kLight = 0xFF123456u;  // a light colour no flash sets

class BossDeathFlashTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        // Solid white, a colour the pixel counts can tell from the flash's backdrop.
        WriteBank(kWhiteBank, fixture::StillsBank({"idle"}, 0xFFFFFFFFu));
        m_savedEffects = SaveData::GetGlobalBlock().uScreenEffectType;
        LoadLevel({});
        LoadLayers(fixture::OutdoorLayers(2, [](uint32_t, uint32_t row) { return row > 10 ? 0 : -1; }));
        m_boss = new LevelObject("Boss", m_env.get(), nullptr, qzVec3());
        m_sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_sprite->SetAnb(kWhiteBank);
        m_sprite->Play("idle", -1, 1.0f);
        m_sprite->SetParent(&m_boss->m_transform, qzRenderComponent::kSync_Position);
        m_boss->AddComponent(m_sprite, true);
        qzEntity::AddChild(m_env->GetRootEntity(), m_boss);
        m_flash = std::make_unique<BossDeathFlash>();
        // The flash only points at the boss and is not added to it as a component, so the tests
        // advance it by calling Update themselves.
        m_flash->m_owner = m_boss;
    }
    void TearDown() override {
        // Goes before the base teardown, since the flash holds a pointer to the boss in that
        // stage. The globals below are cleared by hand as well, so a test that stopped halfway
        // leaves nothing for the next one.
        m_flash.reset();
        g_deathFlashSilhouettes = false;
        BossDeathFlash::s_active = false;
        BossDeathFlash::s_current = nullptr;
        SaveData::GetGlobalBlock().uScreenEffectType = m_savedEffects;
        // Null unless the test called LoadPalettes.
        if (m_palettes) m_palettes->m_overrideIndex = 0;
        BossFixture::TearDown();
    }
    void Update(int frames = 1) {
        for (int i = 0; i < frames; ++i) m_flash->Update(enemy_fixture::kStep);
    }
    // The frame's pixels of one colour (0xAABBGGRR).
    int CountPixels(uint32_t colour) {
        // Updates of zero length refresh the layers and the sprite without moving their time, and
        // the flash is not updated, so several colours can be counted at the same moment of it.
        PlaceCamera(qzVec3());
        m_layers->Update(0.0f);
        m_sprite->Update(0.0f);
        const Viewport view = DrawFrame();
        const std::vector<uint8_t> pixels = ReadPixels(0, 0, view.width, view.height);
        // Four bytes a pixel. The total stays in m_pixels, so a test must count once before it
        // compares against it.
        m_pixels = int(pixels.size() / 4);
        int n = 0;
        for (size_t k = 0; k < pixels.size(); k += 4) {
            // Red goes in the low byte to match 0xAABBGGRR; alpha is left out here and masked off
            // the wanted colour.
            const uint32_t word = uint32_t(pixels[k]) | uint32_t(pixels[k + 1]) << 8 | uint32_t(pixels[k + 2]) << 16;
            n += word == (colour & 0xFFFFFFu);
        }
        return n;
    }

    LevelObject* m_boss = nullptr;
    qzAnimComponent* m_sprite = nullptr;
    std::unique_ptr<BossDeathFlash> m_flash;
    uint32_t m_savedEffects = 0;
    int m_pixels = 0;
};

TEST_F(BossDeathFlashTest, StartAndStopActOnceAndGiveBackOnlyWhatTheFlashTook) {
    ASSERT_GE(m_layers->GetLayerCount(), 3);
    m_env->m_timeScale = 0.7f;
    ControllerLight::SetAll(kLight);
    m_flash->Start(false);
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 0.7f) << "stopping a flash that never started";
    EXPECT_EQ(LightColour(), kLight);

    m_layers->SetLayerVisible(1, false);
    m_flash->Start(true);
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 0.3f);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(m_layers->IsLayerVisible(i)) << "layer " << i;
    m_layers->SetLayerVisible(0, true);
    m_env->m_timeScale = 0.5f;
    m_flash->Start(true);
    EXPECT_TRUE(m_layers->IsLayerVisible(0)) << "a second start hides nothing";
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 0.5f);
    // Hidden again by hand, so that finding it visible after the stop proves the stop showed it.
    m_layers->SetLayerVisible(0, false);

    AddPlayer(qzVec3(3.0f, 0.0f, 0.0f))->m_combat.m_health = 0.0f;
    Update();
    EXPECT_TRUE(BossDeathFlash::s_active);
    EXPECT_EQ(BossDeathFlash::s_current, m_flash.get());
    EXPECT_FLOAT_EQ(m_players[0]->m_combat.m_health, 1.0f) << "revived while the flash runs";

    m_flash->Start(false);
    // The stop sets full speed; it does not return to the 0.7 or 0.5 set earlier.
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f);
    EXPECT_TRUE(m_layers->IsLayerVisible(0));
    EXPECT_FALSE(m_layers->IsLayerVisible(1)) << "hidden before the start";
    EXPECT_TRUE(m_layers->IsLayerVisible(2));
    EXPECT_FALSE(BossDeathFlash::s_active);
    EXPECT_EQ(BossDeathFlash::s_current, nullptr);

    // A boss destroyed mid-flash clears the globals and touches nothing else.
    m_flash->m_mode = 2;
    // Mode 2 raises the silhouettes flag at the start, which gives the check that destruction
    // clears it something to prove.
    m_flash->Start(true);
    Update();
    m_flash.reset();
    EXPECT_FALSE(BossDeathFlash::s_active);
    EXPECT_EQ(BossDeathFlash::s_current, nullptr);
    EXPECT_FALSE(g_deathFlashSilhouettes);
    // Start(false) would have set 1.0 and shown layer 0; destruction does neither.
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 0.3f);
    EXPECT_FALSE(m_layers->IsLayerVisible(0));
}

TEST_F(BossDeathFlashTest, ReducedEffectsKeepOneColourPerStart) {
    for (uint32_t reduced : {0u, 1u}) {
        SCOPED_TRACE(reduced ? "reduced" : "full");
        SaveData::GetGlobalBlock().uScreenEffectType = reduced;
        // A fixed seed repeats the same draws on each run, and the colour comparisons below rest
        // on them.
        g_random.Seed(1);
        m_flash->Start(true);
        std::vector<uint32_t> colours;
        // With steps of 1/60 s the colour changes at updates 1, 9, 17, 25 and 33; a sixth would
        // come at 41, just past the loop. A draw equal to the one before it would not be counted.
        for (int i = 0; i < 40; ++i) {
            Update();
            if (colours.empty() || colours.back() != m_flash->m_colour) colours.push_back(m_flash->m_colour);
        }
        EXPECT_EQ(LightColour(), colours.back());
        // The first colour at the first update, then one each time 0.12 s ran out (every eighth frame).
        EXPECT_EQ(colours.size(), reduced ? 1u : 5u);
        const uint32_t first = colours.front();
        m_flash->Start(false);
        m_flash->Start(true);
        Update();
        EXPECT_NE(m_flash->m_colour, first) << "a new start draws a new colour";
        m_flash->Start(false);
    }
}

TEST_F(BossDeathFlashTest, SilhouettesSetWhiteAndTheCycleStepsOnlyTheLights) {
    LoadPalettes();
    m_flash->m_mode = 2;
    m_flash->Start(true);
    EXPECT_TRUE(g_deathFlashSilhouettes);
    for (int i = 0; i < 3; ++i) {
        // Overwritten before each update, so a flash that set the lights just once would fail on
        // the second pass.
        ControllerLight::SetAll(kLight);
        Update();
        EXPECT_EQ(m_flash->m_colour, BossDeathFlash::kWhite);
        EXPECT_EQ(LightColour(), BossDeathFlash::kWhite) << "every frame";
    }
    m_palettes->m_overrideIndex = 3;
    Update();
    EXPECT_EQ(m_flash->m_colour, BossDeathFlash::kPaleBlue);
    m_palettes->m_overrideIndex = 0;
    m_flash->Start(false);
    EXPECT_FALSE(g_deathFlashSilhouettes);

    // Mode 1: from the first update (the start leaves no time to wait), a step of the ramp every sixtieth of a
    // second, on the lights alone.
    BossDeathFlash cycle;
    cycle.m_owner = m_boss;
    cycle.m_mode = 1;
    cycle.Start(true);
    ControllerLight::SetAll(kLight);
    float elapsed = 0.0f;
    std::vector<uint32_t> lights;
    // 24 updates run past the 18 steps of the ramp, so the wrap from the last step to the first is
    // covered too.
    for (int i = 0; i < 24; ++i) {
        cycle.Update(enemy_fixture::kStep);
        elapsed += enemy_fixture::kStep;
        lights.push_back(LightColour());
    }
    EXPECT_NE(lights.front(), kLight);
    for (size_t i = 1; i < lights.size(); ++i) EXPECT_NE(lights[i], lights[i - 1]) << "a new step each frame";
    // The small addition keeps a sum that rounded just under a whole step from being cut down to
    // the step before. 24 updates of 1/60 s give 24 % 18 = 6.
    const uint32_t n = uint32_t(elapsed * 60.0f + 0.001f) % 18u;  // the last step
    const float f = float(n) / 18.0f;
    // For step 6, f is 1/3: blue 22, green 32 + 69 = 101, red 0.
    EXPECT_EQ(lights.back(), 0xFF000000u | uint32_t(66.0f * f) << 16 | (32u + uint32_t(207.0f * f)) << 8);
    EXPECT_EQ(cycle.m_colour, BossDeathFlash::kBlack) << "the rectangle keeps its colour";
    cycle.Start(false);
}

TEST_F(BossDeathFlashTest, TheBarsStartAtLengthZeroOnBlackAndSweepInStepColours) {
    m_flash->m_mode = 3;
    // A colour mode 3 must replace, so the black found after the update cannot be a leftover.
    m_flash->m_colour = BossDeathFlash::kWhite;
    m_flash->Start(true);
    ControllerLight::SetAll(kLight);
    Update();
    EXPECT_EQ(m_flash->m_colour, BossDeathFlash::kBlack);
    EXPECT_EQ(m_flash->m_cycle, 1);
    EXPECT_EQ(CountPixels(BossDeathFlash::kLightBlue), 0) << "bars of length 0";
    // The order in which the macro's arguments are evaluated is not fixed, but the count above has
    // already filled m_pixels.
    EXPECT_GT(CountPixels(BossDeathFlash::kBlack), m_pixels / 2) << "on black";
    Update(9);
    EXPECT_GT(CountPixels(BossDeathFlash::kLightBlue), 0) << "half an interval on, the bars have grown";
    EXPECT_EQ(LightColour(), kLight) << "mode 3 leaves the lights";
    // Indexed by step. Step 4 repeats the light blue of step 3, so the colours do not simply
    // alternate.
    const uint32_t steps[] = {BossDeathFlash::kBlack, BossDeathFlash::kLightBlue, BossDeathFlash::kDarkBlue,
                              BossDeathFlash::kLightBlue, BossDeathFlash::kLightBlue};
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(BossDeathFlash::StepColour(k), steps[k]) << "step " << k;
}

TEST_F(BossDeathFlashTest, TheScreenColourLiesBehindTheSpritesWhichModeTwoDrawsBlack) {
    // The rectangle is the camera's view size grown by 1.6 on each side; the fixture's camera shows more than
    // its view size around the target, so the rectangle covers the middle of the frame.
    m_flash->Start(true);
    Update();
    const uint32_t colour = m_flash->m_colour;
    const int sprite = CountPixels(BossDeathFlash::kWhite);
    EXPECT_GT(sprite, 0) << "the sprite in front of the rectangle";
    const int screen = CountPixels(colour);
    EXPECT_GT(screen, m_pixels / 2) << "the flash's colour around it";
    m_flash->Start(false);

    m_flash->m_mode = 2;
    m_flash->Start(true);
    Update();
    // Whatever the rectangle left uncovered is now black. In a frame of 100 pixels with 70 of
    // rectangle and 5 of sprite, 25 are cleared frame, and black counts 5 + 25 = 30.
    EXPECT_EQ(CountPixels(BossDeathFlash::kBlack), m_pixels - screen) << "the sprite black, as the cleared frame around";
    EXPECT_EQ(CountPixels(BossDeathFlash::kWhite), screen) << "on white";
    m_flash->Start(false);
    EXPECT_EQ(CountPixels(BossDeathFlash::kWhite), sprite) << "white again after the stop";
}

TEST_F(BossDeathFlashTest, TheHurtFlashShowsPaletteNineForAThirdOfASecond) {
    LoadPalettes();
    SilhouetteComponent silhouette;
    silhouette.m_pEntity = m_boss;
    silhouette.m_pAnim = m_sprite;
    silhouette.SetDark();
    HurtFlashComponent hurt;
    hurt.m_anim = m_sprite;
    hurt.m_silhouette = &silhouette;
    // This is what makes the flash swap palettes: `plain` below leaves it at its default and the
    // sprite's palette stays.
    hurt.m_palette = 12;
    m_sprite->m_sprite.m_palette = Palette(12);
    hurt.Start();
    EXPECT_EQ(m_sprite->m_sprite.m_palette, Palette(9));
    EXPECT_FALSE(silhouette.m_bEnabled);
    EXPECT_FALSE(silhouette.m_bBlack) << "back to its colours while flashing";
    // The expected timer, kept beside the component's own. The row falls with it, from 0.25 at a
    // third of a second towards 0.
    float t = HurtFlashComponent::kTime;
    for (int i = 0; i < 10; ++i) {
        hurt.Update(enemy_fixture::kStep);
        t -= enemy_fixture::kStep;
        EXPECT_NEAR(m_sprite->m_sprite.m_paletteRow, 0.75f * t, 1e-5f);
    }
    // 21 updates in all make 0.35 s, a little over the flash's time, so the timer must stop at
    // exactly 0 and not go below.
    for (int i = 0; i < 11; ++i) hurt.Update(enemy_fixture::kStep);
    EXPECT_FLOAT_EQ(hurt.m_time, 0.0f);
    EXPECT_FLOAT_EQ(m_sprite->m_sprite.m_paletteRow, 0.0f);
    EXPECT_EQ(m_sprite->m_sprite.m_palette, Palette(12)) << "its own palette back";
    EXPECT_TRUE(silhouette.m_bEnabled);

    // It has no silhouette either, so Start and Update must also work with that pointer unset.
    HurtFlashComponent plain;
    plain.m_anim = m_sprite;
    plain.Start();
    EXPECT_EQ(m_sprite->m_sprite.m_palette, Palette(12)) << "no palette of its own: only the timer runs";
    plain.Update(enemy_fixture::kStep);
    EXPECT_FLOAT_EQ(plain.m_time, HurtFlashComponent::kTime - enemy_fixture::kStep);
}

}  // namespace boss_death_flash_test
