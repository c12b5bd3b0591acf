#pragma once
// A clod of dirt thrown by bosses and a versus fighter: a small non-colliding character under double gravity
// that hurts the other side. A kind-5 strike knocks it up, or, when it spins, back at its thrower on the
// striker's side. It can also fly to a spot beside a target and stick there, and bursts when its attack is
// answered.
#include <cstdint>

#include "combat/CombatCore.h"
#include "objects/WindListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzTween.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEnv;
class qzPhysicsCharacter;

class DirtProjectile : public qzEntity, public CombatListener {
public:
    static constexpr uint32_t kObjectType = 317;  // DIRT_PROJECTILE
    enum Kind : int32_t { kKindBoss = 0, kKindBoomerang = 1, kKindVersus = 2 };

    // Attack kinds that meet the clod in particular ways.
    static constexpr int32_t kAttackBlocked = 2;
    static constexpr int32_t kAttackPassThrough = 4;  // never blocks a versus clod
    static constexpr int32_t kAttackBatBack = 5;
    static constexpr int32_t kAttackIgnoredA = 28;
    static constexpr int32_t kAttackIgnoredB = 38;

    static constexpr uint32_t kResponseSparks = 0x100;
    static constexpr uint32_t kResponsePoof = 0x4000;
    static constexpr uint32_t kFlagDeflected = 0x80000;

    // Anim-bank table rows: the boss's dirt, the versus fighter's dirt, the boomerang particles.
    static constexpr uint32_t kBankRowBoss = 17;
    static constexpr uint32_t kBankRowVersus = 19;
    static constexpr uint32_t kBankRowBoomerang = 83;

    static constexpr float kHalfExtent = 0.4f;
    static constexpr float kWindDepth = 1.0f;
    static constexpr float kGravity = -64.0f;
    static constexpr float kMass = 10000.0f;
    static constexpr uint32_t kPriority = 5;
    static constexpr float kDepth = -5.0f;
    static constexpr float kBatUpSpeed = 34.0f;
    static constexpr float kVersusMaxFall = 34.0f;
    static constexpr float kDeflectedLifetime = 1.5f;  // seconds at least, once batted back
    static constexpr float kHomingSpeed = 36.0f;
    static constexpr float kHomingRampTime = 1.0f / 3.0f;
    static constexpr uint32_t kHomingCurve = 20;
    static constexpr float kArriveDistance = 0.4f;
    static constexpr float kSnapDistance = 0.2f;
    static constexpr float kPoofRise = 0.4f;
    static constexpr float kSparkRise = 0.6f;
    static constexpr int32_t kSoundArrive = 293;
    static constexpr int32_t kSoundSpark = 310;
    static constexpr float kSummonedGravity = -5.0f, kSummonedGravityPerSpread = -0.01f;
    static constexpr float kDriftMin = 0.2f, kDriftMax = 0.6f;  // seconds on one sideways speed

    static const HitDesc kBossAttack;    // kinds 0 and 1
    static const HitDesc kVersusAttack;  // kind 2

    DirtProjectile(qzEnv* env, const qzVec3& position, bool spin, int32_t kind, float lifetime);

    void Update(float dt) override;

    void SetVelocity(float vx, float vy, float vz);
    void StartHoming(qzEntity* target, float spread);
    // Called down by the owner: a slow fall that drifts between two sideways speeds drawn from the spread.
    void SetSummoned(qzEntity* owner, float spread);
    // Homing on a target or summoned by an owner: the owner's defeat takes it away.
    bool HasOwner() const { return m_target.Get() || m_summoner.Get(); }

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;

    qzEntity* GetTarget() const { return m_target.Get(); }
    qzPhysicsCharacter* GetBody() const { return m_pPhysics; }

    WindListener m_windListener;
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combat;
    qzSoundEmitter m_sound;
    qzPhysicsCharacter* m_pPhysics = nullptr;
    bool m_bSpin;
    float m_spinAngle = 0.0f;  // radians
    float m_lifetime;          // seconds; > 0: poofs when it runs out
    int32_t m_kind;
    qzEntityRef m_target;  // null in free flight; reads null once the target is gone
    bool m_bArrived = false;
    qzVec3 m_targetOffset;
    qzTween m_speedTween;
    qzEntityRef m_summoner;   // null unless summoned
    float m_driftSpeeds[2] = {0.0f, 0.0f};
    float m_driftTimer = 0.0f;
    int32_t m_drift = 0;      // which of the two speeds runs

private:
    void UpdateDrift(float dt);
    void UpdateHoming(qzEntity* target, float dt);
    void UpdateFlight(float dt);
    void BatBack(const HitInfo& hit);
    void Poof(const qzVec3& at);
    void PlaySound(int32_t eventId);
};
