#pragma once
// Lets its owner ride grind rails: finds a rail to land on, then drives the owner's character controller
// along it (speed as extra velocity, height snapped onto the spline), hands over to the next rail of the same
// group and drops the rider when it leaves the rail. The owner sets the foot box, the environment and the
// controller, and enables it.
#include <cstdint>

#include "qzBox.h"
#include "qzEntity.h"
#include "qzObject.h"
#include "qzVec3.h"

class GrindRail;
class qzPhysicsCharacter;
class tqEnv;

class RailListener : public qzComponent {
public:
    static constexpr float kReattachDelay = 1.0f / 15.0f;
    static constexpr float kKeepTime = 1.0f / 30.0f;  // after landing the rider is not dropped

    void Update(float dt) override;
    void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }
    // Leaves the rail ridden.
    void Reset();
    // null: the same as Reset.
    void SetRail(GrindRail* rail);
    qzBox GetFootBox() const;
    bool IsAtRailEnd() const;
    float GetRailDepth() const;
    bool IsRidingReversed() const;
    float GetSignedSpeed() const;

    float m_speedScale = 1.0f;
    qzVec3 m_boxOffset;  // the foot box's centre is the body position minus this
    qzVec3 m_boxHalfExtents{1.6f, 1.6f, 1.6f};
    qzVec3 m_rideVelocity;   // only x: the signed ride speed
    qzVec3 m_rideDirection;  // the rail's local direction of travel
    tqEnv* m_pEnv = nullptr;
    qzPhysicsCharacter* m_pPhysics = nullptr;
    // The rail ridden; null when none. A culled rail clears it.
    GrindRail* GetRail() const;
    qzEntityRef m_railRef;
    uint8_t m_enabled = 0;
    float m_timeOnRail = 0.0f;
    float m_reattachDelay = kReattachDelay;
    float m_ownAcceleration = 0.0f;
    float m_ownTargetSpeed = 0.0f;
    float m_speedBonus = 0.0f;
    float m_progress = -1.0f;  // along the ridden spline; -1 when not riding
    uint8_t m_ownSpeedMode = 0;
    uint8_t m_attachOnOverlap = 0;
    uint8_t m_instantSpeed = 0;
    uint8_t m_reverseTravel = 0;
    int32_t m_graceFrames = 0;
    uint8_t m_release = 0;  // set for every hero of kind 2 by the player group
    bool m_riding = false;  // tells a rail that went from no rail

private:
    bool FindRail(float dt);
    // Off the rail: the ride speed goes on into the fall, once.
    void Leave();
    void HandOver(const qzVec3& position, float dt);
};
