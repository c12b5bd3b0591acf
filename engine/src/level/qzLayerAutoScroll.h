#pragma once
// Keeps one tile layer moving at a constant speed, wrapping around the spawn point's size or stopping at it.
// (Moving the layer through the layer manager comes with the auto-scroll work; this holds its settings.)
#include <cstdint>

#include "qzEntity.h"
#include "qzVec3.h"

class qzLayerAutoScroll : public qzEntity {
public:
    // scale: the spawn point's width and height in pixels.
    qzLayerAutoScroll(qzEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    uint32_t m_layerIndex = 0;
    qzVec3 m_wrapSize;  // world units
    qzVec3 m_speed;     // world units per second
    uint8_t m_scrollX = 0;
    uint8_t m_scrollY = 0;
    uint8_t m_noWrapX = 0;
    uint8_t m_noWrapY = 0;
};
