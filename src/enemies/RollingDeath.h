#pragma once
// Built by the object factory for ROLLING_DEATH (88), also for the ones a ROLLING_DEATH_ENDLESS spawner releases:
// a toothed wheel (or, on the stranded ship, a giant snowball) that rolls along the ground, turns at walls, hops
// when it lands and hurts heroes it touches. It cannot be killed: heroes may bounce on it, and the snowball is
// sent back by the blow that sends objects back. With a path on its node it follows the path instead.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class PathMotionComponent;
class qzAnimComponent;
class qzPhysicsCharacter;
class qzSpawnPoint;

class RollingDeath : public LevelObject, public CombatListener {
public:
    enum Variant : int32_t { kVariantWheel = 0, kVariantSnowball = 1 };
    static constexpr const char* kWheelBank = "enemies/rollingDeathTinker.anb";
    static constexpr const char* kSnowballBank = "enemies/polarOstrelSnowball.anb";
    static constexpr float kRollSpeed = 10.0f;
    static constexpr float kGravity = -75.0f;
    static constexpr float kFallOutDepth = 3.0f;     // below the view's bottom edge
    static constexpr float kQuietRollTime = 0.4f;    // a spawned wheel lands on the floor unheard
    static constexpr float kLandingMargin = 1.5f;
    static constexpr float kWallSoundHalf = 0.75f;
    static constexpr float kHopFactor = 0.25f, kSnowballHopFactor = 0.2f;
    static constexpr float kPathDrop = 0.8f;
    static constexpr int32_t kSoundLanding = 375, kSoundWall = 376;
    static constexpr int32_t kKindBounce = 4, kKindSendBack = 5;
    static constexpr uint32_t kResponseWheelBounce = 0x41, kResponseSnowballBounce = 0x21;

    // The node is required: its keys choose speed, direction, path and bounce.
    RollingDeath(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~RollingDeath() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    bool m_ridesBelts;  // conveyor belts carry it unless its node has "NOCONVEYER"
    int32_t m_variant = kVariantWheel;
    bool m_playerBounce = true;
    bool m_onPath = false;
    bool m_wasGrounded = true;
    qzVec3 m_velocity{-kRollSpeed, 0.0f, 0.0f};
    qzVec3 m_lastVelocity;
    CombatCore m_combat{this};
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    PathMotionComponent* m_pPath = nullptr;
    qzSoundEmitter m_sound;
    float m_rollTime = 0.0f;  // seconds rolling freely

private:
    void Roll(float dt);
};
