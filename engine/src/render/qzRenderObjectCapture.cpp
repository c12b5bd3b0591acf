/*
 * Turns a pending request into a PNG of the window's back buffer. RequestCapture only raises a
 * flag on the live instance; the next Draw lowers it, reads the pixels back, passes them to
 * WriteScreenshot and then rebinds the target of the current pass. The pixel work happens inside
 * Draw, so the picture holds what was drawn to the window before this object.
 */
#include "qzRenderObjectCapture.h"

#include <GLES2/gl2.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzRenderDevice.h"
#include "qzRenderPass.h"

qzRenderObjectCapture* qzRenderObjectCapture::s_instance = nullptr;

namespace {
constexpr size_t kReadBytesPerPixel = 4;  // r, g, b, a
constexpr size_t kPngBytesPerPixel = 3;   // r, g, b
}  // namespace

qzRenderObjectCapture::qzRenderObjectCapture() : m_sourceTarget(qzRenderDevice::kTarget_Window) {
    snprintf(m_fileName, sizeof(m_fileName), "%s", kScreenshotFile);
    // The newest instance is the one the static functions reach; the destructor clears the pointer
    // only if it still refers to the object being destroyed.
    s_instance = this;
}

qzRenderObjectCapture::~qzRenderObjectCapture() {
    m_file.Close();
    if (s_instance == this) s_instance = nullptr;
}

bool qzRenderObjectCapture::RequestCapture() {
    if (!s_instance) return false;
    s_instance->m_screenshotRequested = 1;
    return true;
}

void qzRenderObjectCapture::Draw() {
    if (!m_screenshotRequested) return;
    // Lowered before any work, so a capture that fails is logged and not tried again on the next
    // frame.
    m_screenshotRequested = 0;

    qzRenderDevice* device = qzRenderDevice::Get();
    device->SetCurrentTarget(qzRenderDevice::kTarget_Window);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glStencilMask(0xff);
    const int width = device->GetBackBufferWidth();
    const int height = device->GetBackBufferHeight();

    uint8_t* pixels = width > 0 && height > 0
                          ? static_cast<uint8_t*>(malloc(size_t(width) * size_t(height) * kReadBytesPerPixel))
                          : nullptr;
    if (pixels) {
        // A row takes width * 4 bytes, a multiple of 4, so this alignment adds no padding and the
        // buffer size above is exact.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        WriteScreenshot(pixels, width, height);
        free(pixels);
    } else {
        qzLog("qzRenderObjectCapture: no memory for a %d x %d screenshot\n", width, height);
    }

    // Back to the target of the pass being drawn.
    const qzRenderPass* pass = qzRenderPass::GetCurrent();
    const uint32_t target = pass ? pass->m_target : qzRenderDevice::kTarget_Window;
    device->SetCurrentTarget(target);
    if (target == qzRenderDevice::kTarget_Window) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    else device->BindRenderTarget(target);
    glStencilMask(0xff);
}

void qzRenderObjectCapture::WriteScreenshot(const uint8_t* rgba, int width, int height) {
    // GL reads rows bottom first; the PNG starts at the top row.
    const size_t rowPixels = size_t(width);
    uint8_t* rgb = static_cast<uint8_t*>(malloc(rowPixels * size_t(height) * kPngBytesPerPixel));
    if (!rgb) {
        qzLog("qzRenderObjectCapture: no memory for a %d x %d screenshot\n", width, height);
        return;
    }
    for (int row = 0; row < height; ++row) {
        // With a height of 720, output row 0 is read from input row 719 and output row 719 from
        // input row 0.
        const uint8_t* in = rgba + size_t(height - 1 - row) * rowPixels * kReadBytesPerPixel;
        uint8_t* out = rgb + size_t(row) * rowPixels * kPngBytesPerPixel;
        for (size_t x = 0; x < rowPixels; ++x) {
            out[x * 3 + 0] = in[x * 4 + 0];
            out[x * 3 + 1] = in[x * 4 + 1];
            out[x * 3 + 2] = in[x * 4 + 2];
        }
    }
    unsigned char* png = nullptr;
    size_t pngSize = 0;
    const unsigned error = lodepng_encode24(&png, &pngSize, rgb, unsigned(width), unsigned(height));
    // The encoder has its own output buffer by now, so the RGB copy is released on success and
    // failure alike.
    free(rgb);
    if (error == 0 && pngSize <= UINT32_MAX) {
        // A file that cannot be opened is not written; the reader says why.
        if (m_file.Open(m_fileName, kFileMode_SaveWrite, false)) m_file.Write(png, uint32_t(pngSize));
        m_file.Close();
    } else {
        qzLog("qzRenderObjectCapture: PNG encoding failed (%u)\n", error);
    }
    // lodepng allocates its output with malloc by default, so the caller frees it; after a failed
    // encode the pointer may be null, which free accepts.
    free(png);
}
