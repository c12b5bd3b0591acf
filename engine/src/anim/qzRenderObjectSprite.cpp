#include "qzRenderObjectSprite.h"

#include <GLES2/gl2.h>

#include <cmath>

#include "qzCamera.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShader.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"

uint32_t qzRenderObjectSprite::PackColour(const uint8_t colour[4]) {
    return uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16 | uint32_t(colour[3]) << 24;
}

void qzRenderObjectSprite::Draw() {
    if (!m_texture || !m_vertexBuffer || m_colour[3] == 0 || m_vertexCount == 0) return;
    const qzRenderPass* pass = qzRenderPass::GetCurrent();
    qzCamera* camera = pass ? pass->GetCamera(m_cameraIndex) : nullptr;
    if (!camera) return;

    static constexpr uint8_t kSilhouette[4] = {0, 0, 0, 255};
    const uint8_t* colour = qzRenderDevice::IsSilhouettePass(pass->GetIndex()) ? kSilhouette : m_colour;
    const bool tint = PackColour(colour) != 0xffffffffu;
    const bool addColour = m_addColour[0] || m_addColour[1] || m_addColour[2];
    m_shader = qzShader::SelectAnim2d(tint, m_paletteStart > 1.0f, m_palette != nullptr, m_opaque != 0, addColour);
    m_shader->Use();

    qzMatrix4 wvp;
    qzMatrix4::Multiply(wvp, camera->GetViewProjection(), m_world);
    qzRenderDevice* device = qzRenderDevice::Get();
    device->SetMatrixWVP(wvp);
    device->BindVertexBuffer(m_vertexBuffer);
    device->BindTexture(0, m_texture);
    device->BindIndexBuffer(device->GetQuadIndexBuffer());
    if (m_nearestFilter) device->SetTextureFilter(0, GL_NEAREST);
    if (m_palette) {
        device->BindTexture(1, m_palette);
        if (m_nearestFilter) device->SetTextureFilter(1, GL_NEAREST);
        const float width = float(m_palette->GetWidth());
        const float start = m_paletteStart;
        const float count = m_palette->m_paletteEntryCount > 0.0f ? m_palette->m_paletteEntryCount : width;
        glUniform4f(qzShader::GetUniformLocation("g_paletteData"), 1.0f - start / width,
                    std::floor(m_paletteRow * 256.0f) / 256.0f, count / width - start / width, 0.0f);
    }
    if (tint) device->SetUniformColour(PackColour(colour), "g_tint");
    if (addColour) device->SetUniformColour(PackColour(m_addColour), "g_addColor");
    if (m_stencilMask) {
        device->SetStencilTest(true);
        glStencilFunc(GL_EQUAL, 0, 0xff);
    }
    device->DrawIndexed(uint32_t(m_firstVertex) * 6 / 4, uint32_t(m_vertexCount) / 2 * 3);
    if (m_stencilMask) {
        glStencilFunc(GL_ALWAYS, 0, 0xff);
        device->SetStencilTest(false);
    }
    if (m_nearestFilter) device->SetTextureFilter(0, GL_LINEAR);
    if (m_palette) {
        if (m_paletteFilterRestore) device->SetTextureFilter(1, GL_LINEAR);
        device->ClearPaletteTexture();
    }
}
