#pragma once
// A raft on water: a character box whose top locks to the water surface, that rises when pushed under, falls when
// out of water and may drift to and fro on the surface. Out of water it drops like a crate. Built by the object
// factory for FLOATING_PLATFORM (266).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class WaterDetector;

class FloatingPlatform : public LevelObject, public StateListener, public CombatListener {
public:
    static constexpr const char* kBank = "objects/floatingWaterPlatform.anb";
    static constexpr float kDefaultPatrolPeriod = 8.0f;
    static constexpr float kTopAbove = 0.8f;  // the platform's top over its position
    static constexpr float kFloatBelow = 0.3f, kFloatAbove = 0.1f;  // the band its top floats in
    static constexpr float kRiseAcceleration = 10.0f;
    static constexpr float kWaterSpeedLimit = 10.0f;
    static constexpr float kFallAcceleration = -64.0f;
    static constexpr uint32_t kCategory = 0x4;
    static constexpr uint32_t kGroundMask = 0x1;
    static constexpr uint32_t kWaterCategory = 0x100;

    FloatingPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~FloatingPlatform() override;

    // StateListener: one state, run by its update.
    void OnStateEnter() override {}
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: hits never hurt it.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }

    qzPhysicsCharacter* GetBody() const { return m_body; }

    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_body = nullptr;
    WaterDetector* m_waterDetector = nullptr;
    float m_patrolWidth = 0.0f;
    float m_patrolPeriod = kDefaultPatrolPeriod;
    float m_patrolTime = 0.0f;
    float m_patrolBase = 0.0f;
    qzVec3 m_startPosition;

private:
    void StopPatrol(float x);
    void UpdateInWater(float dt);

    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
};
