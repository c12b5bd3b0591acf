#pragma once
// Keeps one body on another body's x or y, so that a projectile rides along with its caster. The owner fills
// the fields and adds it to an entity.
#include <cstdint>

#include "qzObject.h"

class qzPhysicsComponent;

class FollowPositionComponent : public qzComponent {
public:
    enum FollowFlags : uint8_t {
        kFollow_X = 0x1,     // take the target's x
        kFollow_Y = 0x2,     // take the target's y
        kFollow_ZeroY = 0x4, // then set y to 0
    };

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    bool m_enabled = true;
    uint8_t m_followFlags = 0;
    qzPhysicsComponent* m_pPhysics = nullptr;        // the body that is moved
    qzPhysicsComponent* m_pTargetPhysics = nullptr;  // the body that is followed
};
