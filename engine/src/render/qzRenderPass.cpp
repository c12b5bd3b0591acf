#include "qzRenderPass.h"

#include "qzAssert.h"

namespace {
qzRenderPass s_passes[qzRenderPass::kPassCount];
}  // namespace

qzRenderPass* qzRenderPass::Get(int index) {
    QZ_ASSERT(index >= 0 && index < kPassCount);
    return &s_passes[index];
}

void qzRenderPass::SetClearColour(uint32_t colour) {
    for (int byte = 0; byte < 4; ++byte) m_clearColour[byte] = static_cast<uint8_t>(colour >> (8 * byte));
}

uint32_t qzRenderPass::GetClearColour() const {
    uint32_t colour = 0;
    for (int byte = 0; byte < 4; ++byte) colour |= static_cast<uint32_t>(m_clearColour[byte]) << (8 * byte);
    return colour;
}
