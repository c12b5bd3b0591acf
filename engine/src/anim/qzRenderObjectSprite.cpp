/*
 * Draws one sprite, or a run of neighbours that share state, as indexed quads. Draw is a batch of
 * one, so both ways go through DrawBatch, which drops what lies outside the view, picks the shader
 * variant, sends the vertices and then sets textures, uniforms and stencil. A batch takes its
 * whole draw state from the object DrawBatch is called on, so its members must have agreed through
 * BatchesWith first. Filter and stencil changes made for a draw are undone after it.
 */
#include "qzRenderObjectSprite.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <typeinfo>

#include "qzCamera.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShader.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"

// Opaque white packs to 0xffffffff, the value DrawBatch takes as no tint. Packing also lets
// BatchesWith compare four channels at once.
uint32_t qzRenderObjectSprite::PackColour(const uint8_t colour[4]) {
    return uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16 | uint32_t(colour[3]) << 24;
}

void qzRenderObjectSprite::Draw() { DrawBatch(nullptr, 1); }

bool qzRenderObjectSprite::IsDrawable() const {
    return m_texture && m_vertexBuffer && m_colour[3] != 0 && m_vertexCount != 0;
}

bool qzRenderObjectSprite::BatchesWith(const qzRenderObject& next) const {
    // Plain sprites only: a kind of its own draws its own way.
    if (typeid(next) != typeid(qzRenderObjectSprite) || typeid(*this) != typeid(qzRenderObjectSprite)) return false;
    const qzRenderObjectSprite* other = static_cast<const qzRenderObjectSprite*>(&next);
    if (!IsDrawable() || !other->IsDrawable()) return false;
    // Both placed on the CPU from copies of their vertices, whole quads of the one layout the stream takes.
    for (const qzRenderObjectSprite* sprite : {this, other}) {
        // Size over stride gives the vertices the buffer holds: a sprite of 4 vertices starting at
        // vertex 8 needs at least 12. DrawBatch repeats none of these checks before it reads the
        // copies.
        if (!sprite->m_vertexBuffer->GetBuffer() || sprite->m_vertexBuffer->GetLayout() != kVertexLayout_PosTex ||
            sprite->m_vertexCount % 4 != 0 || uint32_t(sprite->m_firstVertex) + sprite->m_vertexCount >
                                                   sprite->m_vertexBuffer->GetSize() / sprite->m_vertexBuffer->GetStride())
            return false;
    }
    return other->m_texture == m_texture && !m_palette && !other->m_palette && other->m_cameraIndex == m_cameraIndex &&
           PackColour(other->m_colour) == PackColour(m_colour) &&
           PackColour(other->m_addColour) == PackColour(m_addColour) && other->m_opaque == m_opaque &&
           other->m_paletteStart == m_paletteStart && other->m_nearestFilter == m_nearestFilter &&
           other->m_stencilMask == m_stencilMask;
}

// False also means undecided, so a sprite whose vertices can't be read here is still drawn.
bool qzRenderObjectSprite::IsOutsideView(const qzMatrix4& worldViewProjection) const {
    const float* in = m_vertexBuffer ? static_cast<const float*>(m_vertexBuffer->GetBuffer()) : nullptr;
    if (!in || m_vertexBuffer->GetLayout() != kVertexLayout_PosTex ||
        uint32_t(m_firstVertex) + m_vertexCount > m_vertexBuffer->GetSize() / m_vertexBuffer->GetStride())
        return false;
    in += size_t(m_firstVertex) * kPosTexFloats;
    const float(&m)[4][4] = worldViewProjection.m;
    // Bits of the four view edges each vertex lies beyond; a quad all beyond one edge gives no fragment.
    uint32_t beyondAll = 0xf;
    for (uint32_t v = 0; v < m_vertexCount && beyondAll; ++v, in += kPosTexFloats) {
        float clip[4];
        for (int row = 0; row < 4; ++row) clip[row] = m[row][0] * in[0] + m[row][1] * in[1] + m[row][2] * in[2] + m[row][3];
        // At or behind the eye the edge comparisons below lose their meaning, so one such vertex
        // keeps the whole sprite.
        if (!(clip[3] > 0.0f)) return false;
        // The AND keeps only edges shared by every vertex so far. With w 1, a vertex at x -2 sets
        // bit 0 and one at x 2 sets bit 1: nothing is left, and the quad, which may span the view,
        // is kept.
        beyondAll &= uint32_t(clip[0] < -clip[3]) | uint32_t(clip[0] > clip[3]) << 1 | uint32_t(clip[1] < -clip[3]) << 2 |
                     uint32_t(clip[1] > clip[3]) << 3;
    }
    return beyondAll != 0;
}

void qzRenderObjectSprite::DrawBatch(qzRenderObject* const* objects, uint32_t count) {
    if (!IsDrawable()) return;
    const qzRenderPass* pass = qzRenderPass::GetCurrent();
    qzCamera* camera = pass ? pass->GetCamera(m_cameraIndex) : nullptr;
    if (!camera) return;
    // Sprites wholly beyond the view are not sent: a stage's rooms out of view hold most of its sprites.
    qzRenderObject* inView[qzRenderPass::kMaxBatch];
    if (objects && count > 1) {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count && kept < qzRenderPass::kMaxBatch; ++i) {
            // The cast is unchecked: BatchesWith has compared the exact types.
            qzRenderObjectSprite* sprite = static_cast<qzRenderObjectSprite*>(objects[i]);
            qzMatrix4 wvp;
            qzMatrix4::Multiply(wvp, camera->GetViewProjection(), sprite->m_world);
            if (!sprite->IsOutsideView(wvp)) inView[kept++] = sprite;
        }
        if (kept == 0) return;
        // A lone survivor other than this one draws itself with its own matrix and vertices. If it
        // is this one, count becomes 1 and the single path below takes over.
        if (kept == 1 && inView[0] != this) {
            inView[0]->Draw();
            return;
        }
        objects = inView;
        count = kept;
    }
    qzMatrix4 wvp;
    if (!objects || count <= 1) {
        qzMatrix4::Multiply(wvp, camera->GetViewProjection(), m_world);
        if (IsOutsideView(wvp)) return;
    }

    static constexpr uint8_t kSilhouette[4] = {0, 0, 0, 255};
    // The silhouette colour packs to 0xff000000, so that pass selects a tinted variant even for a
    // white sprite.
    const uint8_t* colour = qzRenderDevice::IsSilhouettePass(pass->GetIndex()) ? kSilhouette : m_colour;
    const bool tint = PackColour(colour) != 0xffffffffu;
    // The fourth byte has no say: an added colour of 0, 0, 0, 255 counts as none.
    const bool addColour = m_addColour[0] || m_addColour[1] || m_addColour[2];
    m_shader = qzShader::SelectAnim2d(tint, m_paletteStart > 1.0f, m_palette != nullptr, m_opaque != 0, addColour);
    m_shader->Use();

    qzRenderDevice* device = qzRenderDevice::Get();
    // Alone, the sprite's own vertices under its matrix; batched, every sprite's vertices placed in the world
    // into the device's quad stream, under the camera's matrix alone.
    uint32_t firstIndex = uint32_t(m_firstVertex) * 6 / 4, indexCount = uint32_t(m_vertexCount) / 2 * 3;
    if (objects && count > 1) {
        uint32_t quads = 0;
        for (uint32_t i = 0; i < count; ++i) quads += static_cast<qzRenderObjectSprite*>(objects[i])->m_vertexCount / 4;
        uint32_t firstVertex = 0;
        float* out = device->ReserveStreamQuads(quads, &firstVertex);
        // Without stream room each sprite draws alone. Draw passes no list, so this branch can't
        // be entered again from there.
        if (!out) {
            for (uint32_t i = 0; i < count; ++i) objects[i]->Draw();
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            qzRenderObjectSprite* sprite = static_cast<qzRenderObjectSprite*>(objects[i]);
            sprite->m_shader = m_shader;
            const qzMatrix4& m = sprite->m_world;
            const float* in = static_cast<const float*>(sprite->m_vertexBuffer->GetBuffer()) +
                              size_t(sprite->m_firstVertex) * kPosTexFloats;
            for (uint32_t v = 0; v < sprite->m_vertexCount; ++v, in += kPosTexFloats, out += kPosTexFloats) {
                // Three rows are enough because the stream stores only x, y and z; the two texture
                // coordinates are copied unchanged.
                for (int row = 0; row < 3; ++row)
                    out[row] = m.m[row][0] * in[0] + m.m[row][1] * in[1] + m.m[row][2] * in[2] + m.m[row][3];
                out[3] = in[3];
                out[4] = in[4];
            }
        }
        // The world matrices are already in the vertices; applying one here would transform them
        // twice.
        device->SetMatrixWVP(camera->GetViewProjection());
        device->CommitStreamQuads(firstVertex, quads);
        // Four vertices and six indices make a quad, so a reservation starting at vertex 40 begins
        // at index 60.
        firstIndex = firstVertex / 4 * 6;
        indexCount = quads * 6;
    } else {
        device->SetMatrixWVP(wvp);
        device->BindVertexBuffer(m_vertexBuffer);
    }
    device->BindTexture(0, m_texture);
    device->BindIndexBuffer(device->GetQuadIndexBuffer());
    if (m_nearestFilter) device->SetTextureFilter(0, GL_NEAREST);
    if (m_palette) {
        device->BindTexture(1, m_palette);
        if (m_nearestFilter) device->SetTextureFilter(1, GL_NEAREST);
        const float width = float(m_palette->GetWidth());
        const float start = m_paletteStart;
        // An entry count of zero stands for the full width of the palette texture.
        const float count = m_palette->m_paletteEntryCount > 0.0f ? m_palette->m_paletteEntryCount : width;
        // The row is rounded down to a 256th: 0.3 becomes 76 / 256. With width 256, start 1 and no
        // entry count, the first and third components are both 255 / 256.
        glUniform4f(qzShader::GetUniformLocation("g_paletteData"), 1.0f - start / width,
                    std::floor(m_paletteRow * 256.0f) / 256.0f, count / width - start / width, 0.0f);
    }
    if (tint) device->SetUniformColour(PackColour(colour), "g_tint");
    if (addColour) device->SetUniformColour(PackColour(m_addColour), "g_addColor");
    // Only pixels whose stencil value is 0 are drawn.
    if (m_stencilMask) {
        device->SetStencilTest(true);
        glStencilFunc(GL_EQUAL, 0, 0xff);
    }
    device->DrawIndexed(firstIndex, indexCount);
    if (m_stencilMask) {
        glStencilFunc(GL_ALWAYS, 0, 0xff);
        device->SetStencilTest(false);
    }
    // In GLES the filter belongs to the texture object, not the unit, so without this the next
    // user of the texture would inherit nearest sampling.
    if (m_nearestFilter) device->SetTextureFilter(0, GL_LINEAR);
    if (m_palette) {
        if (m_paletteFilterRestore) device->SetTextureFilter(1, GL_LINEAR);
        device->ClearPaletteTexture();
    }
}
