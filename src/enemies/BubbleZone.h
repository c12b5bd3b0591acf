#pragma once
// Built by the object factory for BUBBLE_ZONE (22): an invisible spawner that lets a row of bubble enemies rise
// from the bottom edge of its rectangle, one in each column, at a fixed interval. Its own timer replaces the
// whole per-frame update of the enemy base. Once seen it lives on.
#include <cstdint>

#include "enemies/Enemy.h"

class BubbleZone : public Enemy {
public:
    static constexpr float kDefaultInterval = 4.0f;
    static constexpr float kFirstRelease = 1.0f;
    static constexpr float kColumnWidth = 1.6f;
    static constexpr float kEdgeInset = 0.7f;
    static constexpr float kBelowBottom = 0.8f;
    static constexpr uint32_t kMaxColumns = 255;
    static constexpr uint32_t kSpawnAtOnce = 2;

    // size: the node's width and height in pixels.
    BubbleZone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size);

    void Update(float dt) override;
    void Release();

    qzVec3 m_zoneCentre;
    float m_halfWidth;
    float m_halfHeight;
    float m_interval = kDefaultInterval;
    float m_timer;
    float m_columnWidth = kColumnWidth;
};
