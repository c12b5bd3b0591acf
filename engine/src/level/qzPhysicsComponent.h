#pragma once
// The component through which an entity owns one Box2D body. (Filled in with the physics work; for now it
// keeps the body, the linked transform and the pending move that entities use.)
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class b2Body;
class qzEntity;
class qzPhysicsWorld;

class qzPhysicsComponent : public qzComponent {
public:
    explicit qzPhysicsComponent(qzPhysicsWorld* world = nullptr) : m_pPhysicsWorld(world) {}

    // Keeps the linked transform at the body's position.
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Moves the body to (x, y), keeping its angle, and wakes it.
    void SetPosition(const qzVec3& position);
    // (body x, body y, 0)
    qzVec3 GetPosition() const;

    b2Body* m_pPhysicsBody = nullptr;
    qzTransformComponent* m_pLinkedTransform = nullptr;
    qzPhysicsWorld* m_pPhysicsWorld;
    qzEntity* m_pOwnerEntity = nullptr;
    // Velocity added by qzEntity::Move this frame, turned into body motion by the character work.
    qzVec3 m_pendingMove;
};
