#pragma once
// The base of every magic projectile: a ball that charges in place, flies once launched and bursts on
// contact, when its attack lands, when it is killed or fizzled, or after a time limit. Concrete balls call
// Init with their bank and shape right after constructing the base.
#include <cstdint>

#include "combat/CombatCore.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEnv;
class qzPhysicsComponent;

class MagicBall : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = 152;  // MAGIC_PROJECTILE
    enum State : int32_t { kStateCharging = 0, kStateActive = 1, kStateBursting = 2 };

    // Kinds with behaviour of their own.
    static constexpr int32_t kKindEnemy = 0;     // strikes with team mask 13 when active
    static constexpr int32_t kKindInstantA = 2;  // starts active, bursts at once inside geometry
    static constexpr int32_t kKindSilent = 3;    // no sounds; bursts into debris
    static constexpr int32_t kKindInstantB = 4;  // as kind 2, and bursts when its lifetime runs out
    static constexpr int32_t kKindVersus = 5;    // bursts when its lifetime runs out; masks left to its owner

    // Attack kinds that strike the ball in every state; kind 4 never does.
    static constexpr int32_t kAttackKindAlwaysA = 2;
    static constexpr int32_t kAttackKindAlwaysB = 6;
    static constexpr int32_t kAttackKindNever = 4;

    static constexpr uint32_t kAttackMaskEnemy = 13;
    static constexpr uint32_t kAttackMaskPlayerSide = 14;
    static constexpr uint32_t kDefenseMask = 4;
    static constexpr uint32_t kSolidMask = 0x8285;  // what an active ball collides with
    static constexpr uint32_t kCullMode = 4;
    static constexpr uint32_t kCharacterPriority = 4;

    static constexpr float kDepth = 0.7f;
    static constexpr float kCollisionDelay = 2.0f / 15.0f;  // seconds an active ball passes through everything
    static constexpr float kActiveTimeLimit = 5.0f;
    static constexpr float kChargeTimeLimit = 10.0f;
    static constexpr float kChargeSoundMargin = 3.0f;
    static constexpr float kActiveSoundMargin = 1.0f;
    static constexpr float kPlayerSideDebrisLift = 0.95f;

    static constexpr int32_t kSoundCharge = 449;
    static constexpr int32_t kSoundActive = 450;
    static constexpr int32_t kSoundActiveJapanese = 455;
    static constexpr int32_t kSoundBurst = 451;

    MagicBall(qzEnv* env, const qzVec3& position, const qzVec3& direction, int32_t kind);

    virtual void Fizzle();
    virtual void Launch();

    void Init(const char* anbPath, bool character, const qzVec3& halfExtents);
    void SetVelocity(const qzVec3& v);
    void SetDirection(const qzVec3& d);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The burst of a silent ball: the sparkle cross of the debris spawners in the ball's palette.
    static void SpawnBurstDebris(qzEnv* env, const qzVec3& position, const qzAnimComponent* anim, float depth);

    qzPhysicsComponent* m_pPhysics = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    int32_t m_kind;
    float m_collisionDelay = kCollisionDelay;
    qzVec3 m_direction;  // the flight velocity
    bool m_bPlayerSide = false;
    float m_lifetime = 0.0f;  // seconds; kinds 4 and 5 burst when a positive one runs out

private:
    bool StartsActive() const { return m_kind == kKindInstantA || m_kind == kKindInstantB; }
    bool IsInView(float margin) const;
    void PlaySound(int32_t eventId);
    void Poof();
    void UpdateActive();
};
