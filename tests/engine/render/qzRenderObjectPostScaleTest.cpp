#include "qzRenderObjectPostScale.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShader.h"
#include "support/qzRenderTestEnv.h"

// The off-screen driver keeps the window surface at its first size (the desktop, 1024 x 768): windows here
// stay within it so that every pixel read back exists.
namespace {
class qzRenderObjectPostScaleTest : public qzRenderTestEnv {
protected:
    // A windowed device of that size whose low-resolution picture is all white.
    qzRenderDevice* WhitePictureDevice(int width, int height, bool border) {
        SetArguments({"-window"});
        qzRenderDevice* device = CreateDevice();
        device->SetBorderMode(border);
        device->SetWindowSize(width, height, false);
        memset(qzRenderPass::Get(qzRenderPass::kPass_Clear)->m_clearColour, 255, 4);
        return device;
    }

    // True when the window pixel (x, y from the bottom) shows the white picture, false for a black bar.
    static bool IsPicture(int x, int y) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const std::vector<uint8_t> p = ReadPixels(x, y, 1, 1);
        EXPECT_TRUE((p[0] == 255 && p[1] == 255 && p[2] == 255) || (p[0] == 0 && p[1] == 0 && p[2] == 0))
            << "pixel " << x << ", " << y << " is neither picture nor bar: " << int(p[0]) << " " << int(p[1]) << " "
            << int(p[2]);
        return p[0] == 255;
    }
};
}  // namespace

TEST_F(qzRenderObjectPostScaleTest, PillarboxedPictureSitsInTheMiddle) {
    qzRenderDevice* device = WhitePictureDevice(1000, 480, false);
    device->Render(0.0f);
    // 5:3 at 480 rows is 800 columns: bars of 100 at each side.
    EXPECT_FALSE(IsPicture(99, 240));
    EXPECT_TRUE(IsPicture(100, 240));
    EXPECT_TRUE(IsPicture(899, 240));
    EXPECT_FALSE(IsPicture(900, 240));
    EXPECT_TRUE(IsPicture(500, 0));
    EXPECT_TRUE(IsPicture(500, 479));

    // Half the screen size: 400 x 240 centred, bars cleared all round.
    device->SetScreenSizeMultiplier(0.5f);
    device->Render(0.0f);
    EXPECT_FALSE(IsPicture(299, 240));
    EXPECT_TRUE(IsPicture(300, 240));
    EXPECT_TRUE(IsPicture(699, 240));
    EXPECT_FALSE(IsPicture(700, 240));
    EXPECT_FALSE(IsPicture(500, 119));
    EXPECT_TRUE(IsPicture(500, 120));
    EXPECT_TRUE(IsPicture(500, 359));
    EXPECT_FALSE(IsPicture(500, 360));
}

TEST_F(qzRenderObjectPostScaleTest, BorderModeLetterboxesTheWidePicture) {
    qzRenderDevice* device = WhitePictureDevice(1000, 700, true);
    device->Render(0.0f);
    // An 800 x 450 target scaled to the full width is 562.5 rows high: rows 69 to 630.
    EXPECT_FALSE(IsPicture(500, 68));
    EXPECT_TRUE(IsPicture(500, 69));
    EXPECT_TRUE(IsPicture(500, 630));
    EXPECT_FALSE(IsPicture(500, 631));
    EXPECT_TRUE(IsPicture(0, 350));
    EXPECT_TRUE(IsPicture(999, 350));
}

TEST_F(qzRenderObjectPostScaleTest, ComputeScaleFractions) {
    SetArguments({"-window"});
    qzRenderDevice* device = CreateDevice();
    struct Case {
        int width, height;
        float multiplier;
        float x, y, w, h;
        bool full;
    };
    const Case cases[] = {
        {1920, 1080, 1.0f, 60.0f / 1920, 0.0f, 1800.0f / 1920, 1.0f, false},
        {1920, 1080, 0.5f, 510.0f / 1920, 0.25f, 900.0f / 1920, 0.5f, false},
        {800, 480, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, true},
        {800, 600, 1.0f, 0.0f, 0.1f, 1.0f, 0.8f, false},
    };
    for (const Case& c : cases) {
        device->SetWindowSize(c.width, c.height, false);
        device->SetScreenSizeMultiplier(c.multiplier);
        float x, y, w, h;
        bool full = false;
        qzRenderObjectPostScale::ComputeScale(&x, &y, &w, &h, &full);
        const std::string where = std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                                  std::to_string(c.multiplier);
        EXPECT_NEAR(x, c.x, 1e-5f) << where;
        EXPECT_NEAR(y, c.y, 1e-5f) << where;
        EXPECT_NEAR(w, c.w, 1e-5f) << where;
        EXPECT_NEAR(h, c.h, 1e-5f) << where;
        EXPECT_EQ(full, c.full) << where;
    }
}

TEST_F(qzRenderObjectPostScaleTest, GammaChoosesTheProgram) {
    qzRenderDevice* device = WhitePictureDevice(800, 480, false);
    device->SetGamma(0.5f);
    device->Render(0.0f);
    const qzRenderObjectPostScale& postScale = qzRenderObjectPostScale::Get();
    EXPECT_EQ(postScale.GetShader(), qzShader::GetSlot(qzShader::kSlot_PostScale));
    EXPECT_FLOAT_EQ(qzRenderObjectPostScale::GammaExponent(0.3f), 1.2f);

    // Darker midtones: a mid grey picture comes out darker through the gamma program.
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    memset(clear->m_clearColour, 128, 3);
    device->Render(0.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const uint8_t plain = ReadPixels(400, 240, 1, 1)[0];
    device->SetGamma(0.3f);
    device->Render(0.0f);
    EXPECT_EQ(postScale.GetShader(), qzShader::GetSlot(qzShader::kSlot_PostScaleGamma));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const uint8_t darker = ReadPixels(400, 240, 1, 1)[0];
    EXPECT_LT(darker + 10, plain) << "gamma 0.3 gave " << int(darker) << " against " << int(plain);
}
