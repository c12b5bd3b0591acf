#pragma once
// Draws an emitter's particles as quads cut from a bank: each particle shows the first piece of an image
// chosen by the frame mode, all in one indexed draw from a dynamic vertex buffer sized for the capacity.
#include <cstdint>

#include "qzAnbBank.h"
#include "qzAnbSpriteSet.h"
#include "qzRenderObjectSprite.h"

class qzParticleEffect;
class qzParticleEmitter;
class qzRenderPass;
class qzTexture;
struct qzParticleModule;

class qzParticleEffectAnimRenderer : public qzRenderObjectSprite {
public:
    qzParticleEffectAnimRenderer();
    ~qzParticleEffectAnimRenderer() override;

    // sequence: the frames that index the images, or null for the bank's images themselves.
    void SetAnb(const char* path, const char* sequence = nullptr);
    // Fills the vertex buffer from the emitter's live particles.
    void UpdateFromEmitter(const qzParticleModule& module, const qzParticleEffect& effect, const qzParticleEmitter& emitter);
    // Vertex buffer to the deferred delete, out of the pass, bank and set dropped.
    void Release();

    // The process-wide offset tables: zeros, and 256 random bytes filled at the first buffer creation.
    static const uint8_t* GetOffsetTable(bool random);
    // For tests only: the random table zeroed and not yet drawn, as at start-up, so that the next test of the
    // process draws it from the generator where a process of its own would.
    static void ResetOffsetTableForTests();
    // Image 0's palette texture, or the anim palette hook's answer when image 0 has none and the hook offers
    // its answer as the base palette.
    static qzTexture* ChoosePalette(const qzAnbSpriteSetRef& set, const qzAnbBank& bank);
    // The image a batch draws with: its alternate when a palette was chosen and the set has alternates.
    static qzAnbSprite* BatchImage(const qzAnbSpriteSet& set, bool paletted, uint32_t index);
    // One quad of four (x, y, z, u, v) vertices moved by (x, y) and put at depth z.
    static void CopyQuad(const float* source, float* target, float x, float y, float z);

    qzAnbBankRef m_bank;
    qzAnbSpriteSetRef m_set;
    const qzAnbSequenceNode* m_sequence = nullptr;
    qzVertexBuffer* m_ownBuffer = nullptr;
};
