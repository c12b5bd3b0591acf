#pragma once
// A screen dimmer: one filled rectangle over the whole screen in the global tint colour, drawn each frame.
#include <cstdint>

#include "qzRenderComponent.h"
#include "qzShapeDraw.h"

class qzRenderPass;

class ScreenTintRect : public qzRenderComponent {
public:
    // Far wider than the 40 x 24 unit screen, so the dimmer covers it at any screen scale or offset.
    static constexpr float kHalfWidth = 200.0f, kHalfHeight = 120.0f;
    // The colour every tint draws in (0xAABBGGRR): opaque black until a screen changes it.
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
