#pragma once
// Makes one tile layer bob gently up and down for ever: 0.4 units either side of where the layer stood when the
// object was made, once every 8/3 s. The node's "layer" names the layer. Built by the object factory for
// LAYER_MOTION (214).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzVec3.h"

class LayerMotionEntity : public LevelObject {
public:
    static constexpr float kAmplitude = 0.4f;               // units
    static constexpr float kAngularSpeed = 0.75f * 3.14159265f;  // radians per second: a period of 8/3 s

    LayerMotionEntity(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);

    void Update(float dt) override;

    int32_t m_layer = -1;
    qzVec3 m_basePosition;  // the layer's position when the object was made
    float m_time = 0.0f;    // seconds
};
