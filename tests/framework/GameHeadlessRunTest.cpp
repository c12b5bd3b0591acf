// The whole program in process, as a headless run does it: boot on the demo data, reach the splash screen,
// let its opening transition finish, take the screenshot, shut down.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qzBox.h"
#include "qzFileReader.h"
#include "qzMain.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "support/qzDemoGame.h"

namespace {
constexpr uint32_t kRed = 0xff0000ffu;  // 0xAABBGGRR

bool IsRed(const unsigned char* rgb) { return rgb[0] > 200 && rgb[1] < 50 && rgb[2] < 50; }
}  // namespace

TEST(GameHeadlessRun, SplashScreenshotIsUprightAndSettingsAreWrittenAtShutdown) {
    qzDemoGame game;
    ASSERT_TRUE(game.RunToSplash());

    // A red overlay over the top-left quarter of the screen marks which way up the picture is.
    {
        qzShapeDraw marker(qzRenderPass::Get(qzRenderPass::kPass_Overlay), 2, 0);
        qzBox box;
        box.Set(qzVec3(-10.0f, 6.0f, 0.0f), 10.0f, 6.0f, 0.0f);
        marker.DrawBox(box, kRed, true);
        marker.Update(0.0f);
        ASSERT_TRUE(game.RunCaptureFrame());
    }

    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    const qzRenderDevice* device = qzRenderDevice::Get();
    EXPECT_EQ(int(width), device->GetBackBufferWidth());
    EXPECT_EQ(int(height), device->GetBackBufferHeight());
    // Rows a quarter of the picture above and below the middle: the picture fills at least the middle half.
    const unsigned column = width / 4;
    const unsigned upper = height / 2 - height / 8, lower = height / 2 + height / 8;
    EXPECT_TRUE(IsRed(&rgb[(size_t(upper) * width + column) * 3])) << "pixel " << column << ", " << upper;
    EXPECT_FALSE(IsRed(&rgb[(size_t(lower) * width + column) * 3])) << "pixel " << column << ", " << lower;

    const std::string saveFolder = qzFileReader::GetSaveFolder();
    game.m_app.Shutdown();
    EXPECT_TRUE(std::filesystem::exists(saveFolder + "/render.bin"));
}
