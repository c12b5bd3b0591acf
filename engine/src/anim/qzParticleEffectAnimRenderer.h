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

    qzAnbBankRef m_bank;
    qzAnbSpriteSetRef m_set;
    const qzAnbSequenceNode* m_sequence = nullptr;
    qzVertexBuffer* m_ownBuffer = nullptr;
};
