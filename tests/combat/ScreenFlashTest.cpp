/*
 * Checks a component that changes colour at a fixed interval while its timer runs, lighting the
 * controller and drawing a rectangle over the screen. The fixture writes palette and input files,
 * builds the managers and an environment with a camera, and gives the component an owner entity;
 * tests then call its update directly. Colours come from the global random generator, seeded in
 * set-up, or from the sepia palette once its override is on.
 */
#include "combat/ScreenFlash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fixture/qzFixtureKit.h"
#include "fixture/qzPaletteWriter.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "save/SaveData.h"
#include "stage/tqEnv.h"
#include "qzEntity.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzRandom.h"
#include "qzShapeDraw.h"
#include "support/qzRenderTestEnv.h"

namespace screen_flash_test {

namespace {
// Four steps make the 0.08 s between colours, so changes fall on whole frames: 0, 4 and 8.
constexpr float kStep = 0.02f;

class ScreenFlashTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        // The files are written first so that they exist when the palette manager and the input
        // object are built below.
        ASSERT_TRUE(fixture::WritePalettes(m_root));
        ASSERT_TRUE(fixture::WriteInputData(m_root));
        m_palettes = std::make_unique<PaletteManager>();
        m_input = std::make_unique<qzInput>();
        m_env = std::make_unique<tqEnv>(0);
        m_camera.SetViewSize(40.0f, 24.0f);
        m_env->m_camera = &m_camera;
        m_owner = new qzEntity(m_env.get(), nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), m_owner);
        g_random.Seed(1);
    }
    void TearDown() override {
        // The option lives in a global save block, so a value left at 1 would carry over into
        // later tests.
        SaveData::GetGlobalBlock().uScreenEffectType = 0;
        m_env->m_camera = nullptr;
        // The environment goes before the input and palettes, the reverse of the order in which
        // they were made.
        m_env.reset();
        m_input.reset();
        m_palettes.reset();
        qzRenderTestEnv::TearDown();
    }
    // Sets the running flag and timer by hand, in place of whatever would normally start a flash,
    // then hands the component to the owner entity.
    ScreenFlash* Start(float seconds) {
        auto* flash = new ScreenFlash();
        flash->m_running = true;
        flash->m_timer = seconds;
        m_owner->AddComponent(flash, true);
        return flash;
    }

    std::unique_ptr<PaletteManager> m_palettes;
    std::unique_ptr<qzInput> m_input;
    std::unique_ptr<tqEnv> m_env;
    qzGameCamera m_camera;
    qzEntity* m_owner = nullptr;
};
}  // namespace

TEST_F(ScreenFlashTest, LightsChangeEveryIntervalAndTheOptionHidesTheRectangle) {
    for (uint32_t option : {0u, 1u}) {
        SaveData::GetGlobalBlock().uScreenEffectType = option;
        ScreenFlash* flash = Start(0.5f);
        std::vector<int> changes;
        // Read before the first update, so that the colour set on frame 0 already counts as a
        // change.
        uint32_t last = ControllerLight::GetChannelColour(0);
        for (int frame = 0; frame < 10; ++frame) {
            flash->Update(kStep);
            if (ControllerLight::GetChannelColour(0) != last) changes.push_back(frame);
            last = ControllerLight::GetChannelColour(0);
            EXPECT_EQ(flash->m_pDrawer->GetLastTriangleVertCount(), option ? 0u : 6u) << "option " << option;
        }
        EXPECT_EQ(changes, (std::vector<int>{0, 4, 8})) << "a colour on the first update, then every 0.08 s";
        // Removes this pass's component so that the next option starts with a fresh one on the
        // same owner.
        m_owner->DeleteComponent(ScreenFlash::StaticTypeId());
    }
}

TEST_F(ScreenFlashTest, ColoursAreRandomRgbOrTheSepiaPalette) {
    ScreenFlash* flash = Start(0.5f);
    flash->Update(kStep);
    // Seed 1: the first three draws, each modulo 255.
    const uint32_t r = 575746804u % 255u, g = 519702369u % 255u;
    // The remainders are 154 for red, in bits 16 to 23, and 129 for green, in bits 8 to 15. The
    // top byte is full alpha.
    EXPECT_EQ((flash->m_colour >> 16) & 0xff, r);
    EXPECT_EQ((flash->m_colour >> 8) & 0xff, g);
    EXPECT_EQ(flash->m_colour >> 24, 0xffu);

    m_palettes->SetSepiaOverride();
    const std::vector<uint32_t> sepia = fixture::PaletteColours(PaletteManager::kSepiaPalette);
    for (int i = 0; i < 5; ++i) {
        // Clearing the colour timer makes the next update pick a colour at once, which gives five
        // samples without waiting out the interval.
        flash->m_colourTimer = 0.0f;
        flash->Update(kStep);
        EXPECT_NE(std::find(sepia.begin(), sepia.end(), flash->m_colour), sepia.end()) << std::hex << flash->m_colour;
        EXPECT_EQ(ControllerLight::GetChannelColour(2), ControllerLight::FilterColour(flash->m_colour));
    }
}

TEST_F(ScreenFlashTest, StopsWhenItsTimerRunsOut) {
    ScreenFlash* flash = Start(0.05f);
    // Three steps are 0.06 s, just past the 0.05 s the flash was given.
    for (int i = 0; i < 3; ++i) flash->Update(kStep);
    const uint32_t colour = flash->m_colour;
    // A running flash would pick a new colour now, so an unchanged one shows that it has stopped.
    flash->m_colourTimer = 0.0f;
    flash->Update(kStep);
    EXPECT_EQ(flash->m_colour, colour) << "inert once the timer is out";
    ScreenFlash idle;
    idle.m_timer = 1.0f;
    idle.Update(kStep);
    EXPECT_EQ(idle.m_colour, 0u) << "nothing happens until the owner sets it running";
}

}  // namespace screen_flash_test
