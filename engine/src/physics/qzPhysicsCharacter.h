#pragma once
// A character controller: a component on a kinematic box whose motion the engine computes itself. Each
// physics step the manager integrates its velocity under its own gravity, lets carriers push and carry it,
// then moves it by shape casts (up with a step height, across, then down onto the ground). The body follows
// the tracked position after the move.
#include <cstdint>

#include "qzList.h"
#include "qzPhysicsComponent.h"
#include "qzVec3.h"

class qzPhysicsCharacter;

using qzCarryFilter = bool (*)(qzPhysicsCharacter* self, qzPhysicsComponent* other, const qzVec3& normal,
                               const qzVec3& carrierMove);

class qzPhysicsCharacter : public qzPhysicsComponent {
public:
    qzPhysicsCharacter(qzPhysicsWorld* world, uint32_t priority);
    ~qzPhysicsCharacter() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    bool IsType(uint32_t id) const override {
        return id != 0 && (id == StaticTypeId() || id == qzPhysicsComponent::StaticTypeId());
    }
    qzPhysicsCharacter* AsCharacter() override { return this; }
    // Whether the component is a character controller.
    static bool IsInstance(const qzPhysicsComponent* component) {
        return component && component->IsType(StaticTypeId());
    }

    bool IsManaged() const { return m_managerNode.list != nullptr; }
    void RemoveFromManager();

    qzVec3 GetVelocity() const { return m_velocity; }
    void SetVelocity(float x, float y, float z) { m_velocity = qzVec3(x, y, z); }
    // The acceleration is the character's own gravity: the world's gravity never acts on it.
    void SetAcceleration(const qzVec3& acceleration) { m_gravity = acceleration; }
    qzVec3 GetStepDelta() const;
    bool IsGroundedFor(const qzVec3& move) const;

    // The manager's passes.
    void Integrate();
    void Carry();
    void ApplyPush();
    void Move();

    // Categories that sweeps may pass through when the owner allows (0x420 in the gameplay environment).
    static uint32_t s_passThroughMask;

    uint8_t m_carrier = 0;
    uint8_t m_carriable = 0;
    qzVec3 m_push;
    qzCarryFilter m_carryFilter = nullptr;
    qzListNode<qzPhysicsCharacter> m_managerNode;
    qzVec3 m_trackedPosition;
    qzVec3 m_moved;
    qzVec3 m_move;
    qzVec3 m_gravity;
    qzVec3 m_velocity;
    qzVec3 m_prevVelocity;
    uint8_t m_stopOnCeiling = 1;
    uint8_t m_stopOnLanding = 1;
    float m_stepTime = 1.0f / 60.0f;
    float m_stepHeight = 0.2f;
    uint32_t m_priority = 0;
    uint8_t m_pushing = 0;

private:
    void MoveBy(const qzVec3& move, uint32_t categoryBits, uint32_t maskBits);
    void StepMove(const qzVec3& move, uint32_t categoryBits, uint32_t maskBits);
    bool Sweep(uint32_t categoryBits, uint32_t maskBits, const qzVec3& d, int pass);
    void MoveBodyToTracked();
};
