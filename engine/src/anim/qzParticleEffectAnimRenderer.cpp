/*
 * Turns an emitter's live particles into textured quads held in one vertex buffer. SetAnb picks
 * the bank, sprite set, sequence and palette; UpdateFromEmitter then rebuilds the quads from
 * scratch at each call, choosing an image per particle from its frame mode, age and table offset.
 * The buffer is made at the first update with a non-zero capacity, which is also when the renderer
 * joins its pass. Release gives all of this up, and the destructor calls it.
 */
#include "qzParticleEffectAnimRenderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>

#include "qzAssert.h"
#include "qzParticleEffect.h"
#include "qzParticleEmitter.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzVertexBuffer.h"

namespace {
constexpr uint32_t kTableSize = 256;
uint8_t s_zeroTable[kTableSize];
// Shared by every renderer in the process, so only the first buffer creation takes numbers from
// the generator.
uint8_t s_randomTable[kTableSize];
bool s_randomTableFilled = false;
}  // namespace

const uint8_t* qzParticleEffectAnimRenderer::GetOffsetTable(bool random) { return random ? s_randomTable : s_zeroTable; }

void qzParticleEffectAnimRenderer::ResetOffsetTableForTests() {
    memset(s_randomTable, 0, sizeof(s_randomTable));
    s_randomTableFilled = false;
}

qzParticleEffectAnimRenderer::qzParticleEffectAnimRenderer() = default;

qzParticleEffectAnimRenderer::~qzParticleEffectAnimRenderer() { Release(); }

void qzParticleEffectAnimRenderer::SetAnb(const char* path, const char* sequence) {
    m_bank = qzAnbBank::Acquire(path);
    m_set = qzAnbSpriteSet::Acquire(path);
    m_sequence = sequence ? m_bank->FindSequenceByName(sequence) : nullptr;
    m_palette = ChoosePalette(m_set, *m_bank.Get());
}

// The hook is called even when image 0 has a palette, but its answer is then dropped. With no
// images and no hook the result is null.
qzTexture* qzParticleEffectAnimRenderer::ChoosePalette(const qzAnbSpriteSetRef& set, const qzAnbBank& bank) {
    qzTexture* imagePalette = set->GetImageCount() ? set->GetImage(0)->m_palette : nullptr;
    if (!qzAnbSpriteSet::s_paletteHooks.m_animPalette) return imagePalette;
    bool useAsBase = false;
    qzTexture* answer = qzAnbSpriteSet::s_paletteHooks.m_animPalette(set, bank.GetPaletteIndex(), imagePalette, &useAsBase);
    return answer && !imagePalette && useAsBase ? answer : imagePalette;
}

qzAnbSprite* qzParticleEffectAnimRenderer::BatchImage(const qzAnbSpriteSet& set, bool paletted, uint32_t index) {
    return set.HasAltImages() && paletted ? set.GetAltImage(index) : set.GetImage(index);
}

// Source depth is ignored and replaced by z, while x and y are added: a corner at x = -8 moved by
// 100 lands at 92.
void qzParticleEffectAnimRenderer::CopyQuad(const float* source, float* target, float x, float y, float z) {
    for (uint32_t v = 0; v < 4; ++v) {
        target[v * kPosTexFloats + 0] = source[v * kPosTexFloats + 0] + x;
        target[v * kPosTexFloats + 1] = source[v * kPosTexFloats + 1] + y;
        target[v * kPosTexFloats + 2] = z;
        target[v * kPosTexFloats + 3] = source[v * kPosTexFloats + 3];
        target[v * kPosTexFloats + 4] = source[v * kPosTexFloats + 4];
    }
}

void qzParticleEffectAnimRenderer::Release() {
    if (m_ownBuffer) {
        // With a device the delete is handed to its deferred queue; without one there is no queue,
        // so the buffer goes at once. Clearing the pointers below makes a second Release harmless,
        // as when the destructor follows an explicit call.
        if (qzRenderDevice::Exists()) {
            qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, m_ownBuffer);
        } else {
            delete m_ownBuffer;
        }
    }
    m_ownBuffer = m_vertexBuffer = nullptr;
    m_listNode.Unlink();
    m_set.Reset();
    m_bank.Reset();
}

void qzParticleEffectAnimRenderer::UpdateFromEmitter(const qzParticleModule& module, const qzParticleEffect& effect,
                                                     const qzParticleEmitter& emitter) {
    const uint32_t capacity = emitter.m_desc.m_capacity;
    if (!m_ownBuffer && capacity) {
        // Four vertices per particle, so even a full emitter fits without the buffer growing.
        m_ownBuffer = new qzVertexBuffer(kVertexLayout_PosTex, capacity * 4, GL_DYNAMIC_DRAW);
        m_vertexBuffer = m_ownBuffer;
        if (!s_randomTableFilled) {
            for (uint8_t& entry : s_randomTable) entry = uint8_t((qzRandomInt() & 0x7fffffffu) % kTableSize);
            s_randomTableFilled = true;
        }
        if (effect.m_passes[1] && !IsInPass()) qzRenderPass::AddRenderObject(effect.m_passes[1], this);
    }
    const qzVec3& origin = effect.m_transform.m_position;
    // Quads are written relative to the effect's origin; this translation puts them in place and
    // adds the module's depth.
    SetTranslation(origin.x, origin.y, origin.z + module.m_depth);
    m_firstVertex = 0;
    m_vertexCount = 0;
    // Nothing to show: both vertex counts are zeroed so that the quads of the previous update do
    // not linger.
    if (!m_ownBuffer || emitter.m_liveCount == 0 || !m_set || m_set->GetImageCount() == 0) {
        if (m_ownBuffer) m_ownBuffer->m_vertexCount = 0;
        return;
    }

    const uint32_t images = m_set->GetImageCount();
    // m wraps the final frame index, while n is how many frames the age runs through. A 6-frame
    // sequence over 20 images gives m = 6, and n = 6 or, with m_cycleAllImages, 20.
    const uint32_t m = m_sequence && m_sequence->m_frameCount ? m_sequence->m_frameCount : images;
    const uint32_t n = module.m_cycleAllImages ? images : m;
    const uint8_t* table = GetOffsetTable(module.m_randomOffset != 0);
    const uint16_t* live = emitter.GetLive();
    const uint32_t* seeds = emitter.GetSeeds();
    const float* life = emitter.GetLife();
    const float* initLife = emitter.GetInitLife();
    const qzVec3* positions = emitter.GetPositions();
    const bool worldSpace = emitter.m_desc.m_localSpace == 0;
    if (module.m_mode == 1) {
        QZ_ASSERT_TEXT(life && initLife, "system->HasProp( kParticleProp_InitLife ) && system->HasProp( kParticleProp_Life )");
    }
    const float* source = static_cast<const float*>(m_set->GetVertexBuffer() ? m_set->GetVertexBuffer()->GetBuffer() : nullptr);
    float* out = static_cast<float*>(m_ownBuffer->GetBuffer());
    uint32_t quads = 0;
    // One draw indexes at most this many quads of the shared quad index buffer.
    for (uint32_t i = 0; i < emitter.m_liveCount && source && quads < qzAnbBank::kMaxPieces; ++i) {
        const uint32_t slot = live[i];
        // Slot plus seed picks the entry, so the offset holds steady while the particle lives.
        // Slot 3 with seed 1000 reads entry 1003 & 255 = 235; a value of 200 there with m = 12
        // gives r = 8. The zero table makes r always 0.
        const uint32_t r = table[(slot + (seeds ? seeds[slot] : 0)) & 255] % m;
        const float age = life ? life[slot] : 0.0f;
        uint32_t frame = 0;
        switch (module.m_mode) {
            case 0: frame = module.m_firstImage + r; break;
            case 1: {
                // A lifetime of zero or less counts as one second, which avoids dividing by zero.
                const float lifetime = initLife[slot] > 0.0f ? initLife[slot] : 1.0f;
                // Stretches the n - r frames left after the offset over the lifetime: with m = n =
                // 8, r = 2 and first image 0, half the lifetime adds 3 and shows frame 5.
                frame = (module.m_firstImage + r + uint32_t(float(n - r) * age / lifetime)) % m;
                break;
            }
            // Loops by time: at 24 frames per second and n = 10, an age of 1.5 s gives 36 % 10 =
            // 6.
            case 2: frame = (r + module.m_firstImage + (uint32_t(age * module.m_framesPerSecond) % n)) % m; break;
            default:
                // Plays once and holds: with n = 10 the age part stops at 9.
                frame = (r + std::min(uint32_t(age * module.m_framesPerSecond), n - 1) + module.m_firstImage) % m;
                break;
        }
        uint32_t image = frame % m;
        if (m_sequence && m_sequence->m_frameCount) image = qzAnbBank::GetFrame(m_sequence, image)->m_imageIndex;
        // Keeps a sequence's image index inside the set.
        image %= images;
        const qzAnbSprite* sprite = m_set->GetImage(image);
        // CopyQuad reads four vertices. A skipped particle leaves no gap, because quads does not
        // advance.
        if (sprite->m_vertexCount < 4) continue;
        qzVec3 offset = positions[slot];
        // World-space positions lose the origin here because the translation adds it back; local
        // ones are already relative to it.
        if (worldSpace) offset = offset - origin;
        const float* quad = source + sprite->m_firstVertex * kPosTexFloats;
        CopyQuad(quad, out + quads * 4 * kPosTexFloats, offset.x, offset.y, offset.z);
        ++quads;
    }
    m_scale = module.m_renderScale;
    // The whole draw has one texture, taken from image 0 whatever images the particles chose.
    qzAnbSprite* first = BatchImage(*m_set.Get(), m_palette != nullptr, 0);
    if (!first->IsBuilt()) (first->m_textureOwner ? first->m_textureOwner : first)->BuildTexture();
    m_texture = first->GetTexture();
    m_vertexCount = uint16_t(quads * 4);
    m_ownBuffer->m_vertexCount = quads * 4;
    m_ownBuffer->Upload();
}
