#pragma once
// One batch of a tile layer: a range of quads in a vertex buffer, drawn from the batch's image, optionally
// through a palette with palette cycling, tinted and with an added colour.
#include <cstdint>

#include "qzRenderObject.h"

class qzIndexBuffer;
class qzTexture;
class qzVertexBuffer;

// a - b x floor(a / b).
float qzFmod(float a, float b);

class qzRenderObjectTiles : public qzRenderObject {
public:
    qzRenderObjectTiles();
    // The opaque part of a blended batch.
    explicit qzRenderObjectTiles(qzRenderObjectTiles* opaqueOwner);
    ~qzRenderObjectTiles() override = default;

    void Draw() override;
    // The texture Draw binds on unit 0: the texture, or one of the frame textures (a fixed frame, or the
    // frame the palette cycle position selects).
    const qzTexture* GetAnimFrame() const;
    // Whether Draw has everything it needs to draw this many vertices.
    bool IsDrawable(uint32_t vertexCount) const;
    // Opaque tiles of a texture without a see-through texel, untinted and unpaletted: blending would give the
    // source itself, so they draw with it off.
    bool DrawsUnblended() const override;
    // Whether the opaque tiles at the start of this object's range are drawn ahead by its opaque part, front to back
    // with depth writes: only while their texels reach the target as they are (untinted, unpaletted, one frame).
    bool OpaqueTilesDrawAhead() const;

    qzVertexBuffer* m_vertexBuffer = nullptr;
    const qzIndexBuffer* m_indexBuffer = nullptr;
    const qzTexture* m_texture = nullptr;
    uint32_t m_imageIndex = 0;
    const qzTexture* m_paletteTexture = nullptr;
    const qzTexture* m_frameTextures = nullptr;  // owned by whoever sets it
    int32_t m_frameIndex = -1;
    float m_paletteCyclePosition = 0.0f;
    float m_paletteStart = 1.0f;
    uint32_t m_firstVertex = 0;
    uint32_t m_vertexCount = 0;
    uint8_t m_addColour[4] = {0, 0, 0, 0};
    uint32_t m_tint = 0xffffffffu;
    uint8_t m_visible = 1;
    uint32_t m_enabled = 1;
    uint8_t m_opaque = 0;
    // The range's first vertices: tiles whose every texel is opaque, before any see-through one. A blended batch
    // hands them to its opaque part in the depth-writing pass, so that the fill of what they hide is rejected by
    // the depth test; when that part cannot draw them, the batch draws them itself.
    uint32_t m_opaqueVertexCount = 0;
    qzRenderObjectTiles* m_opaquePart = nullptr;  // owned by whoever sets it
    // Set on an opaque part: the batch whose opaque tiles it draws, with the batch's state.
    qzRenderObjectTiles* m_opaqueOwner = nullptr;
    // Set by the opaque part when it has drawn the batch's opaque tiles this frame; the batch's draw, which then
    // leaves them out, clears it.
    bool m_opaqueLeadDrawn = false;
};
