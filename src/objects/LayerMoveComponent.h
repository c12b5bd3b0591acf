#pragma once
// Lowers and raises an arena's water: moves the tile layer "PF_WATER_TRQ" and the character boxes of the
// collision layer "water_TRQ" together toward m_target at m_speed. The owner sets both directly; the target is
// an offset from where the level placed them.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzEnv;

class LayerMoveComponent : public qzComponent {
public:
    static constexpr float kDefaultSpeed = 10.0f;  // units per second
    static constexpr const char* kTileLayerName = "PF_WATER_TRQ";
    static constexpr const char* kCollisionLayerName = "water_TRQ";

    explicit LayerMoveComponent(qzEnv* env);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

    qzEnv* m_env;
    float m_speed = kDefaultSpeed;
    int32_t m_iTileLayerIndex = -1;
    int32_t m_iObjectLayerIndex = -1;  // the collision layer
    qzVec3 m_current;                  // offset now
    qzVec3 m_target;                   // offset to reach
    qzVec3 m_applied;                  // offset the collision boxes already carry
};
