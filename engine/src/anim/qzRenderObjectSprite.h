#pragma once
// The render object of an animation component: one image of a sprite set, drawn from the set's shared vertex
// buffer as indexed quads with the anim2d programs, or with its neighbours of one texture and state in one draw.
#include <cstdint>

#include "qzRenderObject.h"

class qzShader;
class qzTexture;
class qzVertexBuffer;

class qzRenderObjectSprite : public qzRenderObject {
public:
    // Bit of m_flags: drawn mirrored in x.
    static constexpr uint32_t kFlag_Mirrored = 4;

    qzRenderObjectSprite() = default;
    void Draw() override;
    // Neighbours of one texture and one draw state (no palette) share a draw.
    bool BatchesWith(const qzRenderObject& next) const override;
    void DrawBatch(qzRenderObject* const* objects, uint32_t count) override;
    bool IsDrawable() const;
    // Every vertex beyond one edge of the view under this matrix (vertices kept on the CPU only; else false).
    bool IsOutsideView(const qzMatrix4& worldViewProjection) const;

    // Image bounds, pixels times the component's scale; the offset's y is negated.
    float m_halfWidth = 0.0f, m_halfHeight = 0.0f;
    float m_centreOffsetX = 0.0f, m_centreOffsetY = 0.0f;
    uint32_t m_imageIndex = 0;
    uint8_t m_colour[4] = {255, 255, 255, 255};  // r, g, b, alpha
    uint8_t m_addColour[4] = {0, 0, 0, 0};
    qzShader* m_shader = nullptr;  // the variant chosen at the last draw
    qzVertexBuffer* m_vertexBuffer = nullptr;
    uint16_t m_firstVertex = 0;
    uint16_t m_vertexCount = 0;
    qzTexture* m_texture = nullptr;
    qzTexture* m_palette = nullptr;
    uint8_t m_nearestFilter = 1;
    uint8_t m_paletteFilterRestore = 0;
    uint8_t m_stencilMask = 0;
    uint8_t m_opaque = 0;
    float m_paletteRow = 0.0f;
    float m_paletteStart = 1.0f;
    float m_unread0 = 0.03f;
    float m_unread1 = 0.05f;
    // Stored for later users; the draw does not read them yet.
    float m_drawFactor = 0.0f;  // multiplied by a per-frame device factor, negated when mirrored
    float m_flashAmount = 0.0f;
    float m_flashParam = 0.0f;
    uint8_t m_underHud = 0;
    float m_fade = 1.0f;
    float m_sortValue = 0.0f;
    qzTexture* m_altPalette = nullptr;

    // 0xAABBGGRR of a colour, as the device's uniform setter takes it.
    static uint32_t PackColour(const uint8_t colour[4]);
};
