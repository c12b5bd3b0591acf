#pragma once
// The dark acolyte's spinning boomerang (DARK_KESTRIN_BOOMERANG, 272) and the wall projectiles its aimed throw
// pulses out. Neither is placed in a level: the boss throws the boomerang, the boomerang makes the projectiles;
// each adds its child to the environment's root entity.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class qzPhysicsComponent;

// Crawls along the floor, up the walls and stops at the ceiling; hurts heroes, never takes hits.
class WallProjectile : public qzEntity, public CombatListener {
public:
    static constexpr float kLife = 1.0f, kBlinkTime = 0.1f;
    static constexpr float kHalfExtent = 1.2f;

    WallProjectile(qzEnv* env, const qzVec3& position, const qzVec3& velocity);
    ~WallProjectile() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }

    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combat;
    float m_lifeTimer = kLife;
    qzVec3 m_velocity;
    qzPhysicsCharacter* m_pBody = nullptr;

private:
    void FollowSurface();
};

class DarkAcolyteBoomerang : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = 272;
    static constexpr const char* kBank = "enemies/darkKestrin.anb";
    enum : int32_t { kModeDig = 0, kModeAimed = 1 };
    enum : int32_t {
        kStateFly = 0,
        kStateDig = 1,
        kStateClimb = 2,
        kStatePulseFloor = 3,
        kStatePulseWall = 4,
        kStateReturn = 5,
        kStateVanish = 6,
    };
    static constexpr float kStuckTime = 10.0f, kPulseTime = 7.5f, kReturnTime = 3.0f, kVanishTime = 0.25f;
    static constexpr float kDigRunFrom = 1.4666667f;
    static constexpr int32_t kClodCount = 5;
    static constexpr int32_t kSoundPulseShot = 450;

    // The owner may be null or die first: a boomerang without one fades out instead of flying home.
    DarkAcolyteBoomerang(qzEnv* env, qzEntity* owner, const qzVec3& position, const qzVec3& direction, int32_t mode);
    ~DarkAcolyteBoomerang() override;

    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }
    qzEntity* GetOwner() const { return m_owner.Get(); }

    qzPhysicsComponent* m_pBody = nullptr;
    qzStateMachine m_stateMachine;
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combat;
    qzTween m_tween;
    qzVec3 m_direction;
    int32_t m_digCount = 0;
    float m_digTimer = 0.0f;
    float m_sparkTimer = 0.0f;
    qzEntityRef m_owner;
    int32_t m_mode;
    qzVec3 m_returnStart, m_returnTarget;
    qzCameraShake m_spriteShake;
    qzSoundEmitter m_sound;

private:
    void Shake(float intensity, float duration);
    void SetVelocity(const qzVec3& velocity);
    qzVec3 Velocity() const;
    void Sparks(float step, bool climbing);
    void ThrowClods(float dt);
    void PulseProjectiles();
    void SinkSprite();
};
