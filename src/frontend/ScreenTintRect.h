#pragma once
// A screen dimmer: one filled rectangle over the whole screen in the global tint colour, drawn each frame.
#include <cstdint>

#include "qzRenderComponent.h"
#include "qzShapeDraw.h"

class qzRenderPass;

class ScreenTintRect : public qzRenderComponent {
public:
    static constexpr float kHalfWidth = 20.0f, kHalfHeight = 12.0f;  // the 40 x 24 unit screen
    // The colour every tint draws in (0xAABBGGRR): half-transparent black until a screen changes it.
    static uint32_t s_colour;

    ScreenTintRect(float x, float y, float z, qzRenderPass* pass);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    const qzShapeDraw& GetShape() const { return m_shape; }

    qzRenderPass* m_pass;

private:
    bool m_visible = true;
    qzShapeDraw m_shape;
};
