#pragma once
// Pulls pickups towards the hero that carries it while its timer runs: PICKUP, MONEY_BAG and TREASURE_PICKUP
// objects within the radius, at most 24 of each type per update, in the environment's list order, are sent to
// their pulled state with the owner as their target. Collectibles (the pickup's no-magnet byte), pickups still
// in their collect delay and pickups already pulled or further along are left alone.
#include <cstdint>

#include "qzObject.h"

class qzEntity;

class PickupMagnet : public qzComponent {
public:
    static constexpr uint32_t kMaxPerType = 24;

    PickupMagnet(qzEntity* owner, float radius) : m_pOwner(owner), m_radius(radius) {}

    void Update(float dt) override;
    bool IsActive() const { return m_timer > 0.0f; }

    qzEntity* m_pOwner;
    float m_radius;
    float m_timer = 0.0f;  // seconds left; the hero arms it by writing this
};
