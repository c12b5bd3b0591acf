#pragma once
// Many still images of one single-texture bank in one draw: a fixed number of quad slots, each showing the
// first piece of a frame's image at a position. Widgets sharing the batch take slots in turn; a hidden slot
// is pushed far behind the camera. The vertex buffer is uploaded only when a slot changed.
#include <cstdint>
#include <memory>

#include "qzAnbBank.h"
#include "qzAnbSpriteSet.h"
#include "qzObject.h"
#include "qzParticleEffectAnimRenderer.h"
#include "qzVec3.h"

class qzRenderPass;
class qzVertexBuffer;

class qzAnimInstanced : public qzComponent {
public:
    static constexpr float kHiddenZ = -10000.0f;  // behind everything
    enum FollowFlags : uint32_t { kFollow_Position = 1 };

    // The bank must be single-texture. pass: where the batch draws, or null to add it later.
    qzAnimInstanced(const char* path, uint32_t maxCount, qzRenderPass* pass = nullptr);
    ~qzAnimInstanced() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The next free slot; running out of slots is fatal.
    uint32_t TakeInstance();
    void SetInstanceVisible(uint32_t slot, bool visible);
    // Copies four source vertices (x, y, z, u, v) into the slot, moved by (x, y) and put at depth z.
    void SetInstanceQuad(uint32_t slot, const float* quad, float x, float y, float z);
    // Shows the first piece of the frame's image of the sequence in the slot at (x, y, z).
    void DrawInstance(uint32_t sequenceIndex, uint32_t drawIdx, uint32_t frameIndex, float x, float y, float z);

    // Draws every slot through another palette; null gives the batch its own colours back. A batch of plain
    // images first makes its own indexed copy of the shared texture, its colours looked up in base; the copy it
    // replaces goes to the device's deferred delete, so a draw already queued with it still finds it.
    void SetPalette(qzTexture* palette, qzTexture* base);
    qzTexture* GetPalette() const { return m_renderer.m_palette; }

    const qzAnbBank* GetBank() const { return m_bank.Get(); }
    qzAnbSpriteSet* GetSpriteSet() const { return m_set.Get(); }
    qzVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer; }
    bool IsDirty() const { return m_dirty != 0; }

    qzParticleEffectAnimRenderer m_renderer;  // draws the quads; its own bank and set stay empty
    qzAnbBankRef m_bank;
    qzAnbSpriteSetRef m_set;
    const qzTransformComponent* m_follow = nullptr;
    uint8_t m_dirty = 0;
    uint32_t m_count = 0;  // slots in use: how many quads are uploaded and drawn
    uint32_t m_maxCount;
    qzVec3 m_offset;       // added to the followed position
    uint32_t m_followFlags = 0;

private:
    float* Slot(uint32_t slot) const;
    // The image the batch draws: the alternate for a chosen palette when the set has alternates.
    qzAnbSprite* BatchImage(uint32_t index) const;

    qzVertexBuffer* m_vertexBuffer = nullptr;
    qzAnbSprite* m_textureImage = nullptr;  // image 0, shown for as long as the batch lives
    qzTexture* m_ownPalette = nullptr;      // the palette the batch was made with
    std::unique_ptr<qzAnbSprite> m_paletteImage;  // the indexed copy a palette of a plain batch draws
};
