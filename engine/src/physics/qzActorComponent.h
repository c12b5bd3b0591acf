#pragma once
// Walks its entity along x toward a target at a speed, turned to face it, and plays the entity's animations.
// Scripted scenes drive characters with it. With a character controller to drive, the walk falls under the
// actor's gravity and goes through the controller's sweeps; without one the entity is placed directly.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEntity;

class qzActorComponent : public qzComponent {
public:
    qzActorComponent(qzEntity* owner, qzAnimComponent* anim);

    // Nothing happens while arrived or for a zero step.
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Starts a walk from where the owner stands: it turns toward x and walks horizontally; y is not reached.
    void MoveTo(float x, float y, float z);
    void Play(const char* name, int32_t loops = -1, float speed = 1.0f);
    // The body position (x, y, 0) when the owner has a physics body, else its transform position.
    qzVec3 GetOwnerPosition() const;
    bool HasArrived() const { return m_arrived != 0; }

    uint8_t m_stopAtTarget = 1;
    float m_speedScale = 1.0f;
    qzVec3 m_velocity;        // world units per second
    float m_speed = 12.0f;    // world units per second
    float m_gravity = -64.0f; // world units per second squared; only with a controller
    uint8_t m_arrived = 1;    // the actor stands still
    qzVec3 m_start;
    qzVec3 m_target;
    qzEntity* m_ownerEntity;
    qzAnimComponent* m_anim;
    // The character controller to drive, set by the user; a component of another type is ignored.
    qzComponent* m_controller = nullptr;

private:
    void DriveController(const qzVec3& position, float dt);
    void LandOnGround();
};
