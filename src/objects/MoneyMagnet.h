#pragma once
// Pulls loose money toward its owner while its timer runs: PICKUP, MONEY_BAG and TREASURE_PICKUP objects among
// the owner's siblings within the radius move straight toward the owner.
#include "qzObject.h"

class qzEntity;

class MoneyMagnet : public qzComponent {
public:
    static constexpr float kPullSpeed = 16.0f;  // units per second

    MoneyMagnet(qzEntity* owner, float radius) : m_pOwner(owner), m_radius(radius) {}

    void Update(float dt) override;
    bool IsActive() const { return m_timer > 0.0f; }
    static bool IsPulled(uint32_t objectType);

    qzEntity* m_pOwner;
    float m_radius;
    float m_timer = 0.0f;  // seconds left; active while positive
};
