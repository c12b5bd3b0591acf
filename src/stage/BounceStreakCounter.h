#pragma once
// Counts bounces that land an attack in a row: the fifth within five seconds of the first unlocks the
// "SuperSphere" achievement. Every gameplay environment carries one; the bounce projectile finds it by type id.
#include <cstdint>

#include "qzObject.h"

class BounceStreakCounter : public qzComponent {
public:
    static constexpr float kWindow = 5.0f;  // seconds from the first hit
    static constexpr uint8_t kHitsToUnlock = 5;
    static constexpr uint32_t kAchievementSuperSphere = 22;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void RegisterHit();

    float m_timeLeft = 0.0f;  // seconds
    uint8_t m_count = 0;
};
