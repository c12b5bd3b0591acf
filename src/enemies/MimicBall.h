#pragma once
// One class in two roles. Placed (MIMIC_BALL, 321) it is a harmless pile of balls: a strike of kind 26 or 27
// wiggles it and throws out one ball. The thrown ball (object type MIMIC_BALL; the pile keeps type 0, so only
// balls are found by type) bounces about inside the view, can be struck again or flicked with the pointer, and is
// the toy of a town pet, which tosses it with OnHit.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class MimicBall : public LevelObject, public CombatListener, public StateListener {
public:
    enum : int32_t { kStatePile = 0, kStateWiggle = 1, kStateBall = 2 };
    static constexpr const char* kBank = "objects/mimicBall.anb";
    static constexpr float kThrowTime = 0.4f, kWiggleTime = 0.8f;
    static constexpr float kRollFriction = 20.0f;
    static constexpr float kBounceSpeedX = 4.0f, kBounceLoss = 1.5f;
    static constexpr float kPetDepth = 1.64f;

    MimicBall(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& direction);
    ~MimicBall() override;

    // The pet's toss.
    void OnHit(float vx, float vy, float vz);
    void Update(float dt) override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsCharacter* Body() const { return m_pBody; }
    MimicBall* ThrownBall() const;

    qzStateMachine m_stateMachine{this};
    qzPhysicsCharacter* m_pBody = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combatCore{this};
    qzSoundEmitter m_soundEmitter;
    uint8_t m_bounceCount = 0;
    qzVec3 m_lastVelocity;
    qzEntityRef m_thrownBall;
    qzVec3 m_lastHitDir;
    int32_t m_recentHitFrames = 0;
    float m_rollFriction = kRollFriction;
    bool m_petPlay = false;

private:
    void PlayGetHit();
    void Throw();
    void Fly();
    void Flick();
    void KeepInView();
};
