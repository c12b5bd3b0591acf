#pragma once
// The sixteen static render passes, drawn in a fixed order. (Their objects, GL state, targets and cameras
// come with the render pass work; for now a pass keeps its clear settings.)
#include <cstdint>

class qzRenderPass {
public:
    static constexpr int kPassCount = 16;
    static constexpr int kPass_Clear = 1;  // clears the low-resolution target; screens set its colour

    static qzRenderPass* Get(int index);

    // colour is 0xAABBGGRR.
    void SetClearColour(uint32_t colour);
    uint32_t GetClearColour() const;

    uint8_t m_clearColour[4] = {0, 0, 0, 255};  // r, g, b, a
    float m_clearDepth = 1.0f;
    uint8_t m_clearColourFlag = 0;
    uint8_t m_clearDepthStencilFlag = 0;
    uint8_t m_enabled = 1;
};
