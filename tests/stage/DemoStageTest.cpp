// The demo stage booted in process as the headless demo shows it, and its picture at the fixed camera point.
#include "stage/DemoStage.h"

#include <gtest/gtest.h>

#include <vector>

#include "tables/GameState.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzAnimComponent.h"
#include "qzFont.h"
#include "qzLayerManager.h"
#include "qzMain.h"
#include "qzPhysicsWorld.h"
#include "qzTextComponent.h"
#include "support/qzDemoGame.h"
#include "support/qzGoldenBytes.h"

namespace {
// Mesa's software renderer draws the same picture on every run; the tolerance allows for another build of it.
constexpr int kChannelTolerance = 8;
constexpr size_t kMaxOffPixels = 64;
}  // namespace

TEST(DemoStageTest, ScreenshotAtTheFixedCameraMatchesTheReference) {
    qzDemoGame game({}, qzDemoGame::Window::kFirstRun);
    ASSERT_TRUE(game.RunToSplash());
    ASSERT_TRUE(game.RunToState(GAMESTATE_SIMPLE_GYM));
    tqWorld* world = tqWorld::Get();
    DemoStage* stage = DemoStage::Attach(world->m_pEnv, world->GetLevelPath());

    // Everything the picture should show is there: three layers, the sprite, the text, the collision view.
    ASSERT_NE(stage->GetLayers(), nullptr);
    EXPECT_EQ(stage->GetLayers()->GetLayerCount(), 3);
    EXPECT_NE(stage->GetSprite(), nullptr);
    EXPECT_NE(stage->GetText(), nullptr);
    EXPECT_TRUE(qzPhysicsWorld::s_drawDebug);

    game.m_app.RunFrame();
    EXPECT_EQ(stage->GetLayers()->GetLayerOffset(stage->GetLayers()->FindLayer("hills")).x, DemoStage::kCameraX * 0.5f)
        << "the hills move at half the camera's speed";
    ASSERT_TRUE(game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    EXPECT_TRUE(golden::MatchesGoldenImage("golden/demo_stage.png", rgb, width, height, kChannelTolerance, kMaxOffPixels));
    game.m_app.Shutdown();
    // The game's fonts went with it: a later test of the process loads its own into fresh pools.
    qzFont::DestroyAll();
    qzFont::ResetPoolsForTests();
}
