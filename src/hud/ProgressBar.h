#pragma once
// A horizontal bar of two flat rectangles: the outer frame and an inner fill whose width and colour the owner
// sets each frame before the update draws it.
#include <cstdint>

#include "qzShapeDraw.h"
#include "qzVec3.h"

class qzRenderPass;

class ProgressBar {
public:
    static constexpr float kOuterWidth = 11.3f;
    static constexpr float kOuterHeight = 2.5f;
    static constexpr float kInnerWidth = 11.2f;
    static constexpr float kInnerHeight = 2.4f;
    static constexpr uint32_t kOuterColour = 0xFF000000u;

    ProgressBar(float x, float y, float z, qzRenderPass* pass);
    void Update(float dt);

    float GetFill() const { return m_fill; }
    // Clamped to 0..1.
    void SetFill(float fill);
    const qzShapeDraw& GetShape() const { return m_shape; }

    qzVec3 m_position;
    uint32_t m_colour = 0xFFFFFFFFu;

private:
    float m_fill = 0.0f;
    qzShapeDraw m_shape;
};
