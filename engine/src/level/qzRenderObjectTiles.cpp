/*
 * Draws one batch of tile quads, choosing the shader from its tint, palette, opacity and added
 * colour. A blended batch can be split: its opaque part copies the batch's state, draws the
 * leading opaque vertices and sets m_opaqueLeadDrawn on the batch, which then skips them and
 * clears the flag. The part therefore has to draw before its batch in a frame; when it declines,
 * the flag stays false and the batch draws its whole range. GetAnimFrame and Draw both take their
 * palette numbers from TermsOf, so frame textures and shader cycling step together.
 */
#include "qzRenderObjectTiles.h"

#include <cmath>
#include <cstring>

#include "qzCamera.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShader.h"
#include "qzTexture.h"

namespace {
constexpr uint32_t kOpaqueWhite = 0xffffffffu;

// Byte 0 lands in the lowest bits: {1, 2, 3, 4} becomes 0x04030201.
uint32_t PackColour(const uint8_t colour[4]) {
    return uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16 | uint32_t(colour[3]) << 24;
}

struct PaletteTerms {
    float width, count, start, row;
};

PaletteTerms TermsOf(const qzTexture* palette, float start, float cycle) {
    PaletteTerms terms;
    terms.width = float(palette->GetWidth());
    // A palette that sets no entry count uses its full width.
    terms.count = palette->m_paletteEntryCount > 0.0f ? palette->m_paletteEntryCount : terms.width;
    terms.start = start;
    // The cycle snaps down to steps of 1/256: 0.02 x 256 = 5.12 gives 5/256, and -0.02 gives
    // -6/256.
    terms.row = std::floor(cycle * 256.0f) / 256.0f;
    return terms;
}
}  // namespace

// For a positive b the result is never negative, unlike std::fmod: qzFmod(-0.25, 1) is 0.75.
float qzFmod(float a, float b) { return a - b * std::floor(a / b); }

qzRenderObjectTiles::qzRenderObjectTiles() = default;

qzRenderObjectTiles::qzRenderObjectTiles(qzRenderObjectTiles* opaqueOwner)
    : qzRenderObject(NoBiasStep{}), m_opaqueOwner(opaqueOwner) {}

bool qzRenderObjectTiles::IsDrawable(uint32_t vertexCount) const {
    return m_visible && m_texture && m_vertexBuffer && vertexCount > 0 && m_enabled;
}

bool qzRenderObjectTiles::DrawsUnblended() const {
    // A palette counts only without frame textures, because Draw ignores it when they are set. Of
    // the tint only the alpha matters here: a coloured tint at full alpha still leaves the source
    // opaque.
    if (!m_opaque || (m_tint >> 24) != 0xff || (!m_frameTextures && m_paletteTexture)) return false;
    const qzTexture* frame = GetAnimFrame();
    return frame && frame->IsOpaque();
}

bool qzRenderObjectTiles::OpaqueTilesDrawAhead() const {
    if (!m_opaquePart || !m_opaqueVertexCount || (m_tint >> 24) != 0xff || m_paletteTexture || m_frameTextures) return false;
    // Objects drawn after the tiles under the depth test but with no depth writes of their own may lie behind them
    // and still show (the later pass's objects, whatever their depth; shapes whose vertices carry their depth):
    // the tiles write depth only while the later pass's objects are all nearer and the tiles' pass holds tiles only.
    const qzRenderPass* later = qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough2);
    for (const qzListNode<qzRenderObject>* node = later ? later->m_objects.GetHead() : nullptr; node; node = node->next) {
        // Equal depth refuses as well; the other object has to be strictly nearer.
        if (!(node->owner->GetZ() < GetZ())) return false;
    }
    const qzRenderPass* own = qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough);
    for (const qzListNode<qzRenderObject>* node = own ? own->m_objects.GetHead() : nullptr; node; node = node->next) {
        if (!dynamic_cast<const qzRenderObjectTiles*>(node->owner)) return false;
    }
    return true;
}

const qzTexture* qzRenderObjectTiles::GetAnimFrame() const {
    if (!m_frameTextures) return m_texture;
    if (m_frameIndex >= 0) return &m_frameTextures[m_frameIndex];
    if (!m_paletteTexture) return &m_frameTextures[0];
    const PaletteTerms t = TermsOf(m_paletteTexture, m_paletteStart, m_paletteCyclePosition);
    const float count = t.count - t.start;
    const float band = count / t.width;
    // A start at or past the entry count leaves no band to cycle through, and the divisions below
    // need one above zero.
    if (band <= 0.0f) return &m_frameTextures[0];
    int32_t index;
    if (m_paletteCyclePosition >= 0.0f) {
        // With width 256, 17 entries and start 1, count is 16 and band 0.0625; cycle 0.02 gives
        // row 5/256 and frame 5.
        index = int32_t(qzFmod(t.row, band) / band * count);
    } else {
        // Negative cycles run from the last frame backwards: in the same palette -0.02 gives row
        // -6/256 and frame 15 - 6 = 9.
        index = int32_t(count - 1.0f) - int32_t(qzFmod(std::fabs(t.row), band) / band * count);
    }
    return &m_frameTextures[index];
}

void qzRenderObjectTiles::Draw() {
    uint32_t firstVertex = m_firstVertex, vertexCount = m_vertexCount;
    if (qzRenderObjectTiles* owner = m_opaqueOwner) {
        // Cleared before any return, so a part that cannot draw leaves all the tiles to the batch.
        owner->m_opaqueLeadDrawn = false;
        if (!owner->OpaqueTilesDrawAhead()) return;
        // Copied on each draw, since the batch may have changed. Palette and frame textures are
        // left out because OpaqueTilesDrawAhead refuses batches that have them.
        m_world = owner->m_world;
        m_cameraIndex = owner->m_cameraIndex;
        m_vertexBuffer = owner->m_vertexBuffer;
        m_indexBuffer = owner->m_indexBuffer;
        m_texture = owner->m_texture;
        m_paletteStart = owner->m_paletteStart;
        memcpy(m_addColour, owner->m_addColour, sizeof(m_addColour));
        m_tint = owner->m_tint;
        m_visible = owner->m_visible;
        m_enabled = owner->m_enabled;
        m_opaque = owner->m_opaque;  // the same shader as the batch's
        firstVertex = m_firstVertex = owner->m_firstVertex;
        vertexCount = m_vertexCount = owner->m_opaqueVertexCount;
    } else if (m_opaqueLeadDrawn) {
        // Its opaque part drew them this frame, ahead of this pass.
        firstVertex += m_opaqueVertexCount;
        // With 40 vertices of which 16 are opaque, 24 remain from the 16th on; if all were opaque,
        // IsDrawable stops at 0.
        vertexCount -= m_opaqueVertexCount;
        m_opaqueLeadDrawn = false;
    }
    if (!IsDrawable(vertexCount)) return;
    const qzRenderPass* pass = qzRenderPass::GetCurrent();
    qzCamera* camera = pass ? pass->GetCamera(m_cameraIndex) : nullptr;
    if (!camera) return;

    const bool tint = m_tint != kOpaqueWhite;
    const bool palette = !m_frameTextures && m_paletteTexture;
    const bool addColour = m_addColour[0] || m_addColour[1] || m_addColour[2];
    qzShader::SelectAnim2d(tint, m_paletteStart > 1.0f, palette, m_opaque != 0, addColour)->Use();

    qzMatrix4 wvp;
    qzMatrix4::Multiply(wvp, camera->GetViewProjection(), m_world);
    qzRenderDevice* device = qzRenderDevice::Get();
    device->SetMatrixWVP(wvp);
    if (tint) device->SetUniformColour(m_tint, "g_tint");
    if (addColour) device->SetUniformColour(PackColour(m_addColour), "g_addColor");
    // Tiles appear only where the stencil holds 0, whatever the pass: the interface's masks cut them too.
    device->SetStencilTest(true);
    glStencilFunc(GL_EQUAL, 0, 0xff);
    const qzTexture* frame = GetAnimFrame();
    if (DrawsUnblended()) device->SetBlend(false);
    device->BindVertexBuffer(m_vertexBuffer);
    device->BindIndexBuffer(m_indexBuffer);
    device->BindTexture(0, frame);
    device->SetTextureFilter(0, GL_NEAREST);
    if (palette) {
        device->BindTexture(1, m_paletteTexture);
        device->SetTextureFilter(1, GL_NEAREST);
        const PaletteTerms t = TermsOf(m_paletteTexture, m_paletteStart, m_paletteCyclePosition);
        // The third value is the band of GetAnimFrame, (count - start) / width.
        glUniform4f(qzShader::GetUniformLocation("g_paletteData"), 1.0f - t.start / t.width, t.row,
                    t.count / t.width - t.start / t.width, 0.0f);
    }
    // Four vertices and six indices make a quad: first vertex 16 becomes index 24, and 24 vertices
    // become 36 indices.
    device->DrawIndexed(firstVertex * 6 / 4, vertexCount / 2 * 3);
    // Set only after the draw call, so each early return above leaves the batch whole.
    if (m_opaqueOwner) m_opaqueOwner->m_opaqueLeadDrawn = true;
    glStencilFunc(GL_ALWAYS, 0, 0);
    device->SetStencilTest(false);
    device->SetTextureFilter(0, GL_LINEAR);
    if (palette) device->ClearPaletteTexture();
}
