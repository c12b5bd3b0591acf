#pragma once
// Builders of the usual kinds of body, and launch-velocity solvers for thrown objects.
#include <cstdint>

#include "qzVec3.h"

class qzAnimComponent;
class qzEntity;
class qzPhysicsCharacter;
class qzPhysicsComponent;
class qzPhysicsWorld;

// A rectangle property as an animation bank holds it, in bank units (pixels): its offset from the frame's
// origin and its two extent values.
struct qzAnimRectBox {
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    float m_extentX = 0.0f;
    float m_extentY = 0.0f;
};

class qzPhysicsUtils {
public:
    static qzPhysicsComponent* CreateBox(qzPhysicsWorld* world, const qzVec3& halfExtents, const qzVec3& position,
                                         qzEntity* owner, float gravityScale, uint32_t categoryBits, bool isStatic);
    static qzPhysicsComponent* CreateSensorBox(qzPhysicsWorld* world, const qzVec3& position,
                                               const qzVec3& halfExtents, qzEntity* owner);
    static qzPhysicsComponent* CreateBulletBox(qzPhysicsWorld* world, const qzVec3& position,
                                               const qzVec3& halfExtents, qzEntity* owner);
    // A free dynamic box: friction 0, density 0.1, category and mask 0 (the caller filters it).
    static qzPhysicsComponent* CreateDynamicBox(qzPhysicsWorld* world, const qzVec3& halfExtents,
                                                const qzVec3& position, qzEntity* owner);
    static qzPhysicsCharacter* CreateCharacter(qzPhysicsWorld* world, const qzVec3& position,
                                               const qzVec3& halfExtents, qzEntity* owner, float gravityScale,
                                               uint32_t priority, bool placeNow);
    // The character sized by an animation rectangle (looked up by the caller in the current frame), turned
    // by the animation's rotation. animOffset, when given, is the animation's offset: reduced by the box's.
    static qzPhysicsCharacter* CreateFromAnimRect(const qzAnimRectBox& rect, float animAngle, qzVec3* animOffset,
                                                  qzEntity* owner, const qzVec3& position, qzPhysicsWorld* world,
                                                  qzVec3* outHalfExtents, float gravityScale, uint32_t priority);

    // The same from the named rectangle of the animation's current frame, turned by the animation's rotation;
    // the animation's render offset is reduced by the box's. A missing or non-rectangle property is fatal.
    static qzPhysicsCharacter* CreateFromAnimRect(qzAnimComponent* anim, qzEntity* owner, const char* rectName,
                                                  const qzVec3& position, qzPhysicsWorld* world,
                                                  qzVec3* outHalfExtents, float gravityScale, uint32_t priority);

    // g negative. Answers (dx / t, vy, 0) for the crossing of to.y at the earlier (or later) time.
    static qzVec3 ComputeLaunchVelocity(const qzVec3& from, const qzVec3& to, float gravity, float extra,
                                        bool preferLater);
    static qzVec3 ComputeLaunchToTarget(const qzVec3& from, const qzVec3& to, float acceleration);
    static qzVec3 BallisticOffset(const qzVec3& velocity, const qzVec3& acceleration, float t);

    // Raised by a game object around its call: makes the rotated rectangle offset positive.
    static bool s_positiveRotatedOffset;
    static constexpr float kGravity = -32.0f;
};
