#pragma once
// The stage's tile layers. (Filled in with the tile-layer work; for now it holds the set-up flag, the layer
// count and each layer's current offset, which the spawn pass reads.)
#include <cstdint>
#include <vector>

#include "qzVec3.h"

class qzLayerManager {
public:
    static constexpr uint32_t kMaxLayers = 256;

    int32_t GetLayerCount() const;
    // The layer's offset as last computed.
    qzVec3 GetLayerOffset(int32_t index) const;
    void SetLayerOffset(int32_t index, const qzVec3& offset);

    uint8_t m_setup = 0;
    int32_t m_layers = 0;

private:
    std::vector<qzVec3> m_offsets;
};
