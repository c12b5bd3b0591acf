/*
 * Drives whole frames through the render device and checks the picture file that a requested
 * capture leaves behind. The fixture tests create a windowed device, put a red box into the screen
 * pass, render, and then look at screenshot.png or at the frame's draw counters. A request takes
 * effect in the next Render, so the order of request, render and look matters throughout.
 */
#include "qzRenderObjectCapture.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "qzBox.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "support/qzRenderTestEnv.h"

namespace {
using qzRenderObjectCaptureTest = qzRenderTestEnv;

constexpr uint32_t kRed = 0xff0000ff;  // 0xAABBGGRR

struct Png {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Row 0 at the top.
    const uint8_t* At(unsigned x, unsigned y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// The decoder allocates the pixel block, so it is copied into the vector and then released with
// free. A false return leaves rgb untouched, and At must not be used then.
bool DecodePng(const std::string& path, Png* png) {
    unsigned char* pixels = nullptr;
    if (lodepng_decode24_file(&pixels, &png->width, &png->height, path.c_str()) != 0) return false;
    png->rgb.assign(pixels, pixels + size_t(png->width) * png->height * 3);
    free(pixels);
    return true;
}
}  // namespace

TEST_F(qzRenderObjectCaptureTest, ScreenshotIsUprightAtBackBufferSize) {
    SetArguments({"-window"});
    qzRenderDevice* device = CreateDevice();
    device->SetBorderMode(false);
    device->SetWindowSize(800, 480, false);
    memset(qzRenderPass::Get(qzRenderPass::kPass_Clear)->m_clearColour, 255, 4);
    // A red box over the top-left corner of the 40 x 24 unit screen.
    qzShapeDraw shapes(qzRenderPass::Get(qzRenderPass::kPass_Screen), 2, 0);
    qzBox box;
    // Centre (-15, 9) with half extents 5 and 3 spans x -20 to -10 and y 6 to 12. At 800 / 40 = 20
    // pixels per unit, pixel (20, 20) lies at (-19, 11), inside the box.
    box.Set(qzVec3(-15.0f, 9.0f, 0.0f), 5.0f, 3.0f, 0.0f);
    shapes.DrawBox(box, kRed, true);
    shapes.Update(0.0f);

    device->Render(0.0f);
    EXPECT_FALSE(std::filesystem::exists(SavePath("screenshot.png"))) << "written without a request";

    EXPECT_TRUE(qzRenderObjectCapture::RequestCapture());
    // A repeated request before the frame is accepted too, and the one Render below clears the
    // flag for both.
    EXPECT_TRUE(qzRenderObjectCapture::RequestCapture());
    device->Render(0.0f);
    EXPECT_EQ(qzRenderObjectCapture::GetInstance()->m_screenshotRequested, 0u);
    Png png;
    ASSERT_TRUE(DecodePng(SavePath("screenshot.png"), &png));
    EXPECT_EQ(png.width, 800u);
    EXPECT_EQ(png.height, 480u);
    const uint8_t* topLeft = png.At(20, 20);
    EXPECT_EQ(topLeft[0], 255);
    EXPECT_EQ(topLeft[1], 0) << "top-left is not the red box: the picture is upside down";
    const uint8_t* bottomLeft = png.At(20, 460);
    EXPECT_EQ(bottomLeft[1], 255) << "bottom-left is not the white background";

    // The next capture overwrites the file.
    std::filesystem::remove(SavePath("screenshot.png"));
    qzRenderObjectCapture::RequestCapture();
    device->Render(0.0f);
    EXPECT_TRUE(std::filesystem::exists(SavePath("screenshot.png")));
}

// Runs without the fixture and creates no device, which is the state that must make a request
// return false.
TEST(qzRenderObjectCapture, RequestWithoutDeviceIsRefused) { EXPECT_FALSE(qzRenderObjectCapture::RequestCapture()); }

// Drawing only for screenshots: a frame without a request reaches no draw call, the frame of a request is drawn
// whole and written.
TEST_F(qzRenderObjectCaptureTest, WithCapturesOnlyOnlyTheFrameOfARequestIsDrawn) {
    SetArguments({"-window"});
    qzRenderDevice* device = CreateDevice();
    qzShapeDraw shapes(qzRenderPass::Get(qzRenderPass::kPass_Screen), 2, 0);
    qzBox box;
    box.Set(qzVec3(0.0f, 0.0f, 0.0f), 5.0f, 3.0f, 0.0f);
    shapes.DrawBox(box, kRed, true);
    shapes.Update(0.0f);

    qzRenderDevice::SetDrawCapturesOnly(true);
    device->Render(0.0f);
    const uint32_t undrawn = device->GetFrameCounters().drawCalls;
    qzRenderObjectCapture::RequestCapture();
    device->Render(0.0f);
    const uint32_t drawn = device->GetFrameCounters().drawCalls;
    // Every third frame besides: of the next six, two are drawn.
    qzRenderDevice::SetDrawCapturesOnly(true, 3);
    int drawnOfSix = 0;
    for (int frame = 0; frame < 6; ++frame) {
        device->Render(0.0f);
        drawnOfSix += device->GetFrameCounters().drawCalls > 0 ? 1 : 0;
    }
    // The switch is set through the class and not through this device, so it is put back before
    // the test ends.
    qzRenderDevice::SetDrawCapturesOnly(false);

    EXPECT_EQ(undrawn, 0u);
    EXPECT_GT(drawn, 0u);
    EXPECT_TRUE(std::filesystem::exists(SavePath("screenshot.png")));
    EXPECT_EQ(drawnOfSix, 2);
}
