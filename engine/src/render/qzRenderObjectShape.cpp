/*
 * Draws a shape's triangles and then its lines with one matrix and one program, so the lines land
 * on top where depth does not decide. The camera comes from the current pass, which must be set
 * before Draw runs. Blending and the stencil test are switched on around the two draws and off
 * again after them.
 */
#include "qzRenderObjectShape.h"

#include <GLES2/gl2.h>

#include "qzAssert.h"
#include "qzCamera.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShader.h"
#include "qzVertexBuffer.h"

namespace {
constexpr uint32_t kMinTriangleVerts = 3;
constexpr uint32_t kMinLineVerts = 2;

// A null buffer, or one with too few vertices for a single primitive, counts as nothing to draw.
bool IsDrawable(const qzVertexBuffer* buffer, uint32_t minimum) {
    return buffer && buffer->m_vertexCount >= minimum;
}

void DrawBuffer(qzRenderDevice* device, const qzVertexBuffer* buffer, GLenum mode) {
    device->BindVertexBuffer(buffer);
    device->DrawArrays(mode, 0, buffer->m_vertexCount);
}
}  // namespace

// Uses the bias as the starting depth, so shapes left at their initial position still sort in
// steps; SetTranslation overwrites it.
qzRenderObjectShape::qzRenderObjectShape() { m_world.m[2][3] = m_depthBias; }

void qzRenderObjectShape::Draw() {
    const qzRenderPass* pass = qzRenderPass::GetCurrent();
    qzCamera* camera = pass ? pass->GetCamera(m_cameraIndex) : nullptr;
    const bool triangles = IsDrawable(m_triangleBuffer, kMinTriangleVerts);
    const bool lines = IsDrawable(m_lineBuffer, kMinLineVerts);
    if (!camera || (!triangles && !lines)) return;

    qzMatrix4 wvp;
    qzMatrix4::Multiply(wvp, camera->GetViewProjection(), m_world);
    qzShader::GetSlot(qzShader::kSlot_Basic)->Use();

    qzRenderDevice* device = qzRenderDevice::Get();
    // Blending is touched only when the pass has it off, so a blending pass keeps its state for
    // the objects that follow.
    const bool enableBlend = !pass->m_blend;
    if (enableBlend) device->SetBlend(true);
    if (m_stencilMasked) {
        device->SetStencilTest(true);
        glStencilFunc(GL_EQUAL, 0, 0xff);
    }
    device->SetMatrixWVP(wvp);
    if (triangles) DrawBuffer(device, m_triangleBuffer, GL_TRIANGLES);
    if (lines) DrawBuffer(device, m_lineBuffer, GL_LINES);

    if (enableBlend) device->SetBlend(false);
    if (m_stencilMasked) {
        glStencilFunc(GL_ALWAYS, 0, 0);
        device->SetStencilTest(false);
    }
}
