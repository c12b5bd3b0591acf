/*
 * Keeps many quads from one bank in a single vertex buffer drawn by one renderer. The constructor
 * hides every slot; users then take slots and write quads, frames or visibility into them, which
 * only edits the buffer's memory and marks the batch dirty. Update moves the batch as a whole,
 * refreshes its texture and uploads the slots in use if something was written. One texture and one
 * palette serve all slots, so changing the palette recolours the entire batch.
 */
#include "qzAnimInstanced.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "qzAssert.h"
#include "qzRenderPass.h"
#include "qzVertexBuffer.h"

namespace {
constexpr uint32_t kQuadFloats = 4 * kPosTexFloats;
}  // namespace

uint32_t qzAnimInstanced::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

qzAnimInstanced::qzAnimInstanced(const char* path, uint32_t maxCount, qzRenderPass* pass) : m_maxCount(maxCount) {
    m_bank = qzAnbBank::Acquire(path);
    m_set = qzAnbSpriteSet::Acquire(path);
    QZ_ASSERT_TEXT(m_bank->IsSingleTexture(), "m_AnbFormatRef->m_header->m_singleTexture");
    // One indexed draw reaches at most this many quads of the shared quad index buffer.
    QZ_ASSERT_TEXT(maxCount <= qzAnbBank::kMaxPieces, "m_maxCount <= kMaxPieces");

    // Chosen before the first BatchImage call, which reads the renderer's palette to decide which
    // form of the image to return.
    m_renderer.m_palette = m_ownPalette = qzParticleEffectAnimRenderer::ChoosePalette(m_set, *m_bank.Get());
    if (m_set->GetImageCount()) {
        m_textureImage = BatchImage(0);
        m_textureImage->Show();
        m_renderer.m_texture = m_textureImage->GetTexture();
    }

    m_vertexBuffer = new qzVertexBuffer(kVertexLayout_PosTex, maxCount * 4, GL_STATIC_DRAW);
    m_vertexBuffer->m_vertexCount = 0;
    // Every slot starts as an empty quad, hidden.
    float* vertices = static_cast<float*>(m_vertexBuffer->GetBuffer());
    std::fill(vertices, vertices + maxCount * kQuadFloats, 0.0f);
    for (uint32_t v = 0; v < maxCount * 4; ++v) vertices[v * kPosTexFloats + 2] = kHiddenZ;
    // The renderer owns the buffer: its release hands it to the deferred delete.
    m_renderer.m_ownBuffer = m_renderer.m_vertexBuffer = m_vertexBuffer;
    if (pass) qzRenderPass::AddRenderObject(pass, &m_renderer);
}

qzAnimInstanced::~qzAnimInstanced() {
    // The indexed copy holds a bare pointer to the bank, and the shown image comes from the set,
    // so both are let go before the set and bank references.
    m_paletteImage.reset();
    if (m_textureImage) m_textureImage->Release();
    m_renderer.Release();
    m_set.Reset();
    m_bank.Reset();
}

qzAnbSprite* qzAnimInstanced::BatchImage(uint32_t index) const {
    return qzParticleEffectAnimRenderer::BatchImage(*m_set.Get(), m_renderer.m_palette != nullptr, index);
}

void qzAnimInstanced::SetPalette(qzTexture* palette, qzTexture* base) {
    if (!m_textureImage) return;
    std::unique_ptr<qzAnbSprite> previous = std::move(m_paletteImage);
    // Images already indexed only need the other palette; plain ones need an indexed copy to look it up.
    if (palette && !m_ownPalette) {
        if (!base || !base->GetStoreTexture()) return;
        qzAnbSprite* source = m_textureImage->m_textureOwner ? m_textureImage->m_textureOwner : m_textureImage;
        m_paletteImage.reset(new qzAnbSprite());
        m_paletteImage->m_bank = m_bank.Get();
        m_paletteImage->InitPaletteVariant(source, base, nullptr, false);
        if (!m_paletteImage->IsBuilt()) {
            m_paletteImage.reset();
            // Without an indexed copy there is nothing to look the palette up with. Clearing it
            // falls back to m_ownPalette, which is null in this branch, so the plain texture is
            // drawn as it is.
            palette = nullptr;
        }
    }
    m_renderer.m_palette = palette ? palette : m_ownPalette;
    m_renderer.m_texture = (m_paletteImage ? m_paletteImage.get() : m_textureImage)->GetTexture();
}

float* qzAnimInstanced::Slot(uint32_t slot) const {
    QZ_ASSERT_TEXT(slot < m_maxCount, "drawIdx < m_maxCount");
    return static_cast<float*>(m_vertexBuffer->GetBuffer()) + slot * kQuadFloats;
}

// Slots are handed out in order and not taken back. Taking one does not mark the batch dirty: it
// joins the drawn range at the first Update after a slot is written.
uint32_t qzAnimInstanced::TakeInstance() {
    QZ_ASSERT_TEXT(m_count < m_maxCount, "m_count < m_maxCount");
    return m_count++;
}

void qzAnimInstanced::SetInstanceVisible(uint32_t slot, bool visible) {
    float* quad = Slot(slot);
    // Only the depth of the four corners changes, so a hidden slot keeps its place and image.
    // Showing it again puts it at depth 0, not at the z its quad was written with.
    for (uint32_t v = 0; v < 4; ++v) quad[v * kPosTexFloats + 2] = visible ? 0.0f : kHiddenZ;
    m_dirty = 1;
}

void qzAnimInstanced::SetInstanceQuad(uint32_t slot, const float* quad, float x, float y, float z) {
    qzParticleEffectAnimRenderer::CopyQuad(quad, Slot(slot), x, y, z);
    m_dirty = 1;
}

void qzAnimInstanced::DrawInstance(uint32_t sequenceIndex, uint32_t drawIdx, uint32_t frameIndex, float x, float y,
                                   float z) {
    QZ_ASSERT_TEXT(drawIdx < m_maxCount, "drawIdx < m_maxCount");
    const qzAnbFrameNode* frame = qzAnbBank::GetFrame(m_bank->GetSequence(sequenceIndex), frameIndex);
    const qzAnbSprite* image = BatchImage(frame->m_imageIndex);
    const qzVertexBuffer* source = m_set->GetVertexBuffer();
    if (image->m_vertexCount < 4 || !source) {
        // An image without pieces shows nothing: the slot collapses to a point.
        const float empty[kQuadFloats] = {};
        SetInstanceQuad(drawIdx, empty, x, y, z);
        return;
    }
    SetInstanceQuad(drawIdx, static_cast<const float*>(source->GetBuffer()) + image->m_firstVertex * kPosTexFloats, x,
                    y, z);
}

void qzAnimInstanced::Update(float) {
    qzVec3 origin = m_offset;
    if (m_follow && (m_followFlags & kFollow_Position)) origin += m_follow->m_position;
    m_renderer.SetTranslation(origin.x, origin.y, origin.z);

    // A released texture is built again while the batch shows it.
    if (m_paletteImage) {
        m_paletteImage->BuildTexture();
        m_renderer.m_texture = m_paletteImage->GetTexture();
    } else if (m_textureImage) {
        if (!m_textureImage->IsBuilt()) {
            (m_textureImage->m_textureOwner ? m_textureImage->m_textureOwner : m_textureImage)->BuildTexture();
        }
        m_renderer.m_texture = m_textureImage->GetTexture();
    }

    // Translation and texture are set above on every update, since neither needs the vertices
    // uploaded again.
    if (!m_dirty) return;
    m_dirty = 0;
    // Three slots taken out of ten give 12 vertices; a slot written at or past m_count stays out
    // of the draw.
    const uint32_t vertices = std::min(m_count, m_maxCount) * 4;
    m_vertexBuffer->m_vertexCount = vertices;
    m_renderer.m_vertexCount = uint16_t(vertices);
    m_vertexBuffer->Upload();
}
