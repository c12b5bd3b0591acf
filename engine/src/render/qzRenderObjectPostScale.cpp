/*
 * Copies the picture in the source render target onto the back buffer and fills the uncovered
 * border with black. Draw clears the bars first, picks the plain or the gamma program, places the
 * picture and then draws one full-window quad with the target's texture. Placement has two routes:
 * border mode fits the picture by its own aspect with scissor and viewport, while the other mode
 * uses the window fractions from ComputeScale. The size and mode of the last clear are kept
 * between frames, so bars are not cleared without need.
 */
#include "qzRenderObjectPostScale.h"

#include <GLES2/gl2.h>

#include "qzAssert.h"
#include "qzRenderDevice.h"
#include "qzRenderTarget.h"
#include "qzShader.h"
#include "qzVertexBuffer.h"

namespace {
qzRenderObjectPostScale s_postScale;

// Below this the reduced picture leaves bars that must be cleared every frame.
constexpr float kFullMultiplier = 0.999f;
}  // namespace

qzRenderObjectPostScale& qzRenderObjectPostScale::Get() { return s_postScale; }

void qzRenderObjectPostScale::ClearBars(int width, int height) {
    qzRenderDevice* device = qzRenderDevice::Get();
    const float multiplier = device->GetScreenSizeMultiplier();
    const bool borderMode = device->IsBorderMode();
    // The stored size starts at 0 x 0, so the first draw clears. While the multiplier is below
    // 0.999 this branch runs every frame and keeps m_clearAgain set; when it returns to 1, the
    // other branch clears once more and removes the old bars.
    if (width != m_clearedWidth || height != m_clearedHeight || multiplier < kFullMultiplier ||
        borderMode != m_clearedBorderMode) {
        device->Clear(kOpaqueBlack, true, false, 1.0f);
        m_clearedWidth = width;
        m_clearedHeight = height;
        m_clearedMultiplier = multiplier;
        m_clearedBorderMode = borderMode;
        m_clearAgain = true;
    } else if (m_clearAgain) {
        // Both buffers of the swap chain lose the old bars.
        device->Clear(kOpaqueBlack, true, false, 1.0f);
        m_clearAgain = false;
    }
}

void qzRenderObjectPostScale::PlaceBorderPicture(int width, int height) {
    int sourceWidth = 0;
    int sourceHeight = 0;
    qzRenderTarget::GetSize(m_sourceTarget, &sourceWidth, &sourceHeight);
    const float sw = float(sourceWidth), sh = float(sourceHeight);
    const float dw = float(width), dh = float(height);
    // Equal aspects fill the whole back buffer and need no bars.
    if (sw / sh == dw / dh) {
        glScissor(0, 0, width, height);
        glViewport(0, 0, width, height);
        return;
    }
    // Fits to the full height first and falls back to the full width if that is too wide. A 1920 x
    // 1035 source in a 1920 x 1080 buffer would be about 2003 wide, so it becomes 1920 x 1035 with
    // y = int(22.5 + 0.5) = 23.
    float scaledWidth = dh * sw / sh;
    float scaledHeight = dh;
    if (scaledWidth > dw) {
        scaledWidth = dw;
        scaledHeight = dw * sh / sw;
        QZ_ASSERT_TEXT(scaledHeight <= dh, "scaledHeight <= dstHeightF");
    }
    const int x = int((dw - scaledWidth) * 0.5f + 0.5f);
    const int y = int((dh - scaledHeight) * 0.5f + 0.5f);
    glScissor(x, y, int(scaledWidth), int(scaledHeight));
    glViewport(x, y, int(scaledWidth), int(scaledHeight));
    glDepthRangef(0.0f, 1.0f);
}

void qzRenderObjectPostScale::ComputeScale(float* x, float* y, float* width, float* height, bool* full) {
    const qzRenderDevice* device = qzRenderDevice::Get();
    const float ww = float(device->GetWindowWidth()), wh = float(device->GetWindowHeight());
    const float bw = float(device->GetBaseRenderWidth()), bh = float(device->GetBaseRenderHeight());
    const float backWidth = float(device->GetBackBufferWidth()), backHeight = float(device->GetBackBufferHeight());
    float sx = 1.0f;
    float sy = 1.0f;
    // A window wider than the base image gets side bars, a narrower one gets bars above and below.
    // For a 640 x 360 base in a 2000 x 1000 window, sx = (1000 / 360) * 640 / 2000, about 0.889,
    // and x is about 0.056.
    if (ww / wh > bw / bh) sx = (wh / bh) * bw / ww;
    if (ww / wh < bw / bh) sy = (ww / bw) * bh / wh;
    const float multiplier = device->GetScreenSizeMultiplier();
    sx *= multiplier;
    sy *= multiplier;
    // In the fullscreen modes the back buffer may have another shape than the window.
    if (backWidth / backHeight > ww / wh) sx = ww * (backHeight / wh) * sx / backWidth;
    // A 1080 x 1080 back buffer for a 1920 x 1080 window multiplies sy by 0.5625, which keeps the
    // picture's shape once the buffer is shown at the window's aspect.
    if (backWidth / backHeight < ww / wh) sy = wh * (backWidth / ww) * sy / backHeight;
    *x = (1.0f - sx) / 2.0f;
    *width = sx;
    *y = (1.0f - sy) / 2.0f;
    *height = sy;
    *full = sx == 1.0f && sy == 1.0f;
}

void qzRenderObjectPostScale::Draw() {
    qzRenderDevice* device = qzRenderDevice::Get();
    const int width = device->GetBackBufferWidth();
    const int height = device->GetBackBufferHeight();
    ClearBars(width, height);

    const float exponent = GammaExponent(device->GetGamma());
    // A loaded shader file selects the gamma program even at neutral gamma; it then receives an
    // exponent of 1.
    const bool gamma = exponent != 1.0f || qzShader::s_shaderFileLoaded;
    m_shader = qzShader::GetSlot(gamma ? qzShader::kSlot_PostScaleGamma : qzShader::kSlot_PostScale);
    // Grows by a fixed step per draw, so this time follows the number of frames drawn and not the
    // clock.
    m_time += kTimeStep;
    // The program must be current before the uniforms below, because glUniform4f writes to the
    // program in use.
    m_shader->Use();

    const float multiplier = device->GetScreenSizeMultiplier();
    if (device->IsBorderMode()) {
        // PlaceBorderPicture ignores the multiplier, so it goes to the program here; in the other
        // branch ComputeScale has already worked it into the viewport and the program gets 1.
        glUniform4f(qzShader::GetUniformLocation("g_scale"), multiplier, multiplier, 0.0f, 0.0f);
        PlaceBorderPicture(width, height);
    } else {
        glUniform4f(qzShader::GetUniformLocation("g_scale"), 1.0f, 1.0f, 0.0f, 0.0f);
        float x, y, w, h;
        bool full = false;
        ComputeScale(&x, &y, &w, &h, &full);
        if (!full) device->SetViewport(x, y, w, h);
    }

    // The target's texture keeps GL_NEAREST: the upscale is nearest-neighbour.
    device->BindTexture(0, qzRenderTarget::Get(m_sourceTarget)->GetTexture());
    const qzVertexBuffer* quad = device->GetFullWindowQuad(0);
    device->BindVertexBuffer(quad);
    if (gamma) {
        glUniform4f(qzShader::GetUniformLocation("g_gamma"), exponent, m_time, float(width), float(height));
    }
    device->SetDepthTest(false);
    glDepthFunc(GL_LEQUAL);
    device->DrawArrays(GL_TRIANGLES, 0, qzRenderDevice::kFullWindowQuadVertices);
}
