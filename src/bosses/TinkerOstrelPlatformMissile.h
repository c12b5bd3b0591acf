#pragma once
// The walking machine's slow cannon missile (TINKER_OSTREL_PLATFORM_MISSILE, 281; only the boss builds it): a
// solid top heroes can ride. It waits out its delay, then flies left; it explodes when its attack lands or it
// meets the level; a player attack of kind 5 knocks it back, after which its next contact explodes it. The
// crumbling arena floor watches for it.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class TinkerOstrelPlatformMissile : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = 281;
    enum : int32_t { kStateFlying = 0, kStateKnocked = 1, kStateFuse = 2, kStateExplode = 3 };
    static constexpr float kLaunchSpeed = 15.0f;
    static constexpr float kOffViewRight = 8.0f;
    static constexpr float kFuseTime = 0.1f, kArenaFuseTime = 0.3f;
    static constexpr float kKnockGuard = 0.1f;
    static constexpr uint32_t kArenaBodyFlag = 0x200000;
    static constexpr int32_t kSoundExplode = 419;

    // Delays of 0.6, 0.3 or 0.01 s; the caller links it under the root entity and may overwrite m_launchVelocity.
    TinkerOstrelPlatformMissile(qzEnv* env, const qzVec3& position, const qzVec3& velocity, float delay);
    ~TinkerOstrelPlatformMissile() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzVec3 Velocity() const;

    qzVec3 m_launchVelocity;
    float m_delay;
    bool m_knocked = false;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_core;
    qzCameraShake m_jitter;
    qzVec3 m_restOffset;
    bool m_arenaVariant = false;

private:
    bool TouchedLevel() const;
    float m_dt = 0.0f;
};
