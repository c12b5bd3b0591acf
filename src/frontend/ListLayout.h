#pragma once
// A bar menu item: a white border, a black well and a coloured bar whose length the owner sets (0..1 of seven
// interface tiles). The co-op menu shows how long the joining player has held a button with it.
#include <cstdint>

#include "qzMenuItem.h"
#include "qzShapeDraw.h"

class qzRenderPass;

class ListLayout : public qzMenuItem {
public:
    static constexpr float kFullLength = 7.0f * 1.6f;  // seven tiles
    static constexpr uint32_t kBorderColour = 0xFFFFFFFFu;
    static constexpr uint32_t kWellColour = 0xFF000000u;
    static constexpr uint32_t kDefaultBarColour = 0xFFFCC038u;  // (0x38, 0xC0, 0xFC)

    // Null pass: the menu pass.
    ListLayout(float x, float y, float z, qzRenderPass* pass = nullptr);
    void Update(float dt) override;

    const qzShapeDraw& GetBorder() const { return m_border; }
    const qzShapeDraw& GetWell() const { return m_well; }
    const qzShapeDraw& GetBar() const { return m_bar; }

    float m_value = 0.0f;
    uint32_t m_barColour = kDefaultBarColour;

private:
    qzShapeDraw m_border;
    qzShapeDraw m_well;
    qzShapeDraw m_bar;
};
