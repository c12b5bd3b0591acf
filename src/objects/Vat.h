#pragma once
// A timed hazard: a heavy vat whose lid is blown into the air on a schedule of the environment's clock (quiet
// "TIMEON" s, shaking "SHAKE_TIME" s, the lid's flight "TIMEOFF" s), so vats with equal keys fire together and
// "TIMEOFFSET" shifts one against the others. Its attack boxes are on while the lid flies; everything settles
// when the lid lands on something that is not a player. With "SHAKEIFON" standing on the lid sets it off too.
// A respawned vat starts from where the first one was built (its spawn point keeps that place). Built by the
// object factory for VAT (101).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class VatLid;
class qzAnimComponent;
class qzPhysicsComponent;

class Vat : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kStateIdle = 0, kStateShaking = 1, kStateBlowing = 2 };
    static constexpr const char* kBank = "objects/vat.anb";
    static constexpr uint32_t kCategory = 0x4;
    static constexpr uint32_t kPlayerCategory = 0x8;
    static constexpr float kShakeIntensity = 20.0f;
    static constexpr float kJitter = 0.04f;
    static constexpr float kNodeShift = 0.8f;
    static constexpr int32_t kSoundShake = 146, kSoundBlow = 145;

    Vat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~Vat() override;

    void Update(float dt) override;
    void UpdateSchedule();
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }

    // The ex variant: the versus battle stages, or a campaign of player type 2 or 3.
    bool IsBattleStage() const;
    bool IsExVariant() const;

    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsComponent* m_pPhysics = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    float m_shakeTime = 0.75f;
    qzCameraShake m_shake;
    qzVec3 m_baseOffset;
    float m_timeOff = 2.0f;
    float m_timeOn = 1.2f;
    float m_phase = 0.0f;
    float m_timeOffset = 0.0f;
    bool m_inWindow = false;
    bool m_shakeIfOn = false;
    VatLid* m_pLid = nullptr;  // a child: goes with the vat
    qzVec3 m_home;

private:
    float Clock() const;
};
