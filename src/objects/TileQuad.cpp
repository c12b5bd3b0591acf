/*
 * Lifts one tile out of a layer and draws it as a quad of its own that the owner can move. Take
 * comes first: it clears the tile in the layer, fills the vertex buffer and sets up the render
 * object. Until it has succeeded, SetShown does nothing. Afterwards Place changes only the
 * translation, and SetShown links the render object into the world pass or unlinks it.
 */
#include "objects/TileQuad.h"

#include "stage/StageLayer.h"
#include "qzEnv.h"
#include "qzGpuObject.h"
#include "qzLayerManager.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzVertexBuffer.h"

namespace {
}  // namespace

TileQuad::~TileQuad() {
    if (!m_buffer) return;
    if (qzRenderDevice::Exists()) qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, m_buffer);
    else delete m_buffer;
}

bool TileQuad::Take(const qzEnv* env, int32_t layer, const qzVec3& at, qzSpawnPoint* point, float halfSize, bool flips) {
    qzLayerManager* layers = StageLayer::TileLayers(env, layer);
    if (!layers) return false;
    // A code kept in value A is written back before the read, so a later Take at the same point
    // finds the tile that an earlier one cleared.
    const uint16_t kept = point && point->m_objectValues[0] > 0.0f ? uint16_t(point->m_objectValues[0]) : 0;
    if (kept) layers->SetTile(layer, at.x, at.y, kept);
    const qzTexture* texture = nullptr;
    const qzLayerUV* uv = layers->GetTile(layer, at.x, at.y, &m_code, &texture);
    if (!uv) {
        m_code = 0;
        return false;
    }
    layers->SetTile(layer, at.x, at.y, 0);
    if (point && !kept) point->m_objectValues[0] = float(m_code);

    // The flip bits are tested on the code minus 1: code 0x2001 gives 0x2000 and mirrors in x,
    // while code 0x2000 gives 0x1FFF and does not.
    const uint32_t flags = flips ? uint32_t(m_code) - 1u : 0u;
    const float sx = (flags & kMirrorX) ? -halfSize : halfSize;
    const float sy = (flags & kMirrorY) ? -halfSize : halfSize;
    const qzLayerUV& a = uv[0];
    const qzLayerUV& b = uv[1];
    const float quad[4 * kPosTexFloats] = {-sx, sy,  0.0f, a.u, a.v, sx, sy,  0.0f, b.u, a.v,
                                              -sx, -sy, 0.0f, a.u, b.v, sx, -sy, 0.0f, b.u, b.v};
    m_buffer = new qzVertexBuffer(kVertexLayout_PosTex, 4, GL_STATIC_DRAW);
    float* out = static_cast<float*>(m_buffer->GetBuffer());
    for (uint32_t i = 0; i < 4 * kPosTexFloats; ++i) out[i] = quad[i];
    m_buffer->m_vertexCount = 4;
    m_buffer->Upload();
    m_render.m_vertexBuffer = m_buffer;
    m_render.m_indexBuffer = qzRenderDevice::Exists() ? qzRenderDevice::Get()->GetQuadIndexBuffer() : nullptr;
    m_render.m_texture = texture;
    m_render.m_paletteTexture = layers->GetLayerPalette(layer);
    m_render.m_paletteStart = layers->GetLayerHeader(layer)->m_paletteStart;
    m_render.m_vertexCount = 4;
    m_render.SetTranslation(at.x, at.y, layers->GetLayerDepth(layer));
    return true;
}

void TileQuad::Place(const qzVec3& at) {
    if (!m_buffer) return;
    // Keeps the depth that Take read from the layer, or the one last given to the other overload.
    m_render.SetTranslation(at.x, at.y, m_render.GetZ());
}

void TileQuad::Place(const qzVec3& at, float z) { m_render.SetTranslation(at.x, at.y, z); }

void TileQuad::SetShown(bool shown) {
    // Asking for the state the quad is already in changes nothing, so it is not linked into the
    // pass twice.
    if (!m_buffer || shown == m_render.IsInPass()) return;
    if (shown) qzRenderPass::AddRenderObject(qzRenderPass::Get(qzRenderPass::kPass_World), &m_render);
    else m_render.m_listNode.Unlink();
}

float TileQuad::GetFirstX() const { return m_buffer ? static_cast<const float*>(m_buffer->GetBuffer())[0] : 0.0f; }
float TileQuad::GetFirstY() const { return m_buffer ? static_cast<const float*>(m_buffer->GetBuffer())[1] : 0.0f; }
