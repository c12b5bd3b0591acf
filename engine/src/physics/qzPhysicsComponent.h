#pragma once
// The component through which an entity owns one Box2D body. (Filled in with the physics work; for now it
// keeps the body, the linked transform and the pending move that entities use.)
#include <cstdint>

#include "qzEntityBody.h"

class b2Body;
class qzEntity;
class qzPhysicsWorld;

class qzPhysicsComponent : public qzEntityBody {
public:
    explicit qzPhysicsComponent(qzPhysicsWorld* world = nullptr) : m_pPhysicsWorld(world) {}

    // Keeps the linked transform at the body's position.
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void SetPosition(const qzVec3& position) override;
    // (body x, body y, 0)
    qzVec3 GetPosition() const override;

    b2Body* m_pPhysicsBody = nullptr;
    qzPhysicsWorld* m_pPhysicsWorld;
};
