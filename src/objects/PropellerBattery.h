#pragma once
// A solid block with a spinning propeller that blows a column of wind up, right, down or left by the node's
// rotation. The column is "LENGTH" tiles long but stops short of the first solid obstacle ahead; particles
// stream along it. It may run on a schedule of the environment's clock ("TIMEON", "TIMEOFF", "TIMEOFFSET";
// without both it never stops), ride a named platform and follow a level path. Built by the object factory for
// PROPELLER_BATTERY (40).
#include <cstdint>

#include "objects/WindListener.h"
#include "stage/LevelObject.h"
#include "qzBox.h"

class PathMotionComponent;
class qzAnimComponent;
class qzParticleEffectComponent;
class qzPhysicsComponent;

class PropellerBattery : public LevelObject {
public:
    enum Direction : int32_t { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };
    static constexpr const char* kBank = "objects/propellerBattery.anb";
    static constexpr const char* kParticleBank = "effects/pickupSparkleParticle.anb";
    static constexpr float kTileSize = 1.6f;
    static constexpr float kDefaultLength = 6.0f;  // tiles
    static constexpr float kRayPullback = -0.4f;
    static constexpr float kQuickRayPullback = -1.8f;
    static constexpr float kStrength = 190.0f;
    static constexpr float kDownStrength = 300.0f;
    static constexpr float kVelocityCap = 20.0f;
    static constexpr float kDownVelocityCap = 30.0f;
    static constexpr uint32_t kCategory = 0x4;
    static constexpr uint32_t kSidewaysCategory = 0x10000;
    static constexpr uint32_t kRayMask = 0x8007;

    // rotation: the node's, in radians.
    PropellerBattery(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation);
    ~PropellerBattery() override;

    void Update(float dt) override;
    void SetDirection(int32_t direction);
    qzBox GetWindBox() const;
    void UpdateActivity();
    void CreateParticles();
    bool IsOn() const { return m_wind.m_registered; }

    qzVec3 m_anchor;
    float m_timeOff = 0.0f;
    float m_timeOn = 0.0f;
    float m_timeOffset = 0.0f;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsComponent* m_pPhysics = nullptr;
    float m_length = 0.0f;
    float m_maxLength = 0.0f;
    float m_halfSize[2] = {0.0f, 0.0f};
    WindSource m_wind;
    qzParticleEffectComponent* m_pParticles = nullptr;  // owned component
    int32_t m_direction = kUp;
    float m_rayPullback = kRayPullback;
    qzVec3 m_platformOffset;
    qzEntityRef m_pPlatform;  // the platform may leave first
    bool m_quick = false;
    const char* m_platformName = nullptr;  // node-owned
    PathMotionComponent* m_pPath = nullptr;
    float m_velocityCap = kVelocityCap;
};
