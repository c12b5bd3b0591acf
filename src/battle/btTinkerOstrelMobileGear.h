#pragma once
// The tinker fighter's mobile gear: summoned under the tinker, which sits in it and places it under itself every
// update (the gear does not drive itself while ridden). It mirrors the rider's facing, speed and attack, cannot
// be hurt, bounces its rider off a stomp that lands, lifts it on its jets, and goes with a poof. Not the
// campaign hero's gear (src/heroes/MobileGear).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class btTinkerOstrel;
class qzAnimComponent;
class qzPhysicsCharacter;
class SilhouetteComponent;

class btTinkerOstrelMobileGear : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateMounted = 3, kStateRidden = 4, kStateLiftStart = 5, kStateJets = 6, kStateKnockedOff = 7,
                     kStateGone = 8 };
    static constexpr const char* kBank = "battle/btTinkerOstrelMobileGear.anb";
    static const HitDesc kHit;
    static constexpr uint32_t kRenderLayer = 5;
    static constexpr float kBodyDrop = 0.6f, kShakeIntensity = 20.0f, kShakeScale = 0.1f;
    static constexpr float kMountTime = 1.0f, kRiddenShake = 0.3f, kPoofAt = 0.01f, kLiftStartTime = 0.02f,
                           kKnockedOffTime = 0.4f, kPoofAhead = 0.2f;
    static constexpr uint32_t kBodyMask = 0x82e7, kBodyFlags = 0x100;
    static constexpr int32_t kDebrisKind = 65;
    static constexpr int32_t kSoundFire = 335, kSoundKnockedOff = 336, kSoundPoof = 332, kSoundGone = 242;

    btTinkerOstrelMobileGear(qzEnv* env, btTinkerOstrel* owner, const qzVec3& position, float facing);
    ~btTinkerOstrelMobileGear() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }
    btTinkerOstrel* Owner() const;
    // Where the sprite rests when not shaking.
    const qzVec3& BaseOffset() const { return m_baseOffset; }

    qzEntityRef m_owner;
    qzStateMachine m_stateMachine;
    qzAnimComponent* m_pAnim = nullptr;
    qzAnimComponent* m_pTop = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    CombatCore m_core;
    qzSoundEmitter m_sound;
    qzCameraShake m_shake;
    SilhouetteComponent* m_pSilhouette = nullptr;
    uint8_t m_fireHeld = 0;

private:
    void Shake();
    void Rest();
    void ArmAttack();
    void ShowSequence(const char* name);
    qzVec3 m_baseOffset;
    float m_dt = 0.0f;
};
