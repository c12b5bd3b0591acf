#pragma once
// The lid of a vat, optionally spiked: a solid character body standing on the vat that shakes with it and is
// then launched straight up under its own gravity. Its sprite frames' attack boxes hurt players in every state.
// In the ex variant it does not collide and is held on the vat by code. Built only by its vat, as its child.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class Vat;
class qzAnimComponent;
class qzPhysicsCharacter;

class VatLid : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kStateResting = 0, kStateShaking = 1, kStateFlying = 2 };
    static constexpr uint32_t kCategory = 0x4;
    static constexpr uint32_t kFlyingCategory = 0x10004;
    static constexpr uint32_t kMask = 0x82c7;
    static constexpr float kDefaultLaunchSpeed = 31.799374f;  // reaches 5 tiles less 0.1 under -64
    static constexpr float kDefaultGravity = -64.0f;
    static constexpr float kLiftOffTime = 0.16000001f;  // shake time left at which it stops standing on the vat
    static constexpr float kRestHeight = 1.4520264f;     // above the vat, held lids
    static constexpr float kBattleRestDrop = 0.15f;

    // spawnPoint: the vat's node, read for its keys only (the lid keeps no spawn point).
    VatLid(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~VatLid() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }

    float m_phase = 0.0f;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    float m_shakeTime = 0.5f;
    qzCameraShake m_shake;
    qzVec3 m_baseOffset;
    bool m_spiked = false;
    float m_launchSpeed = kDefaultLaunchSpeed;
    float m_gravity = kDefaultGravity;
    Vat* m_pVat = nullptr;
    bool m_noCollision = false;

private:
    void SetCategory(uint32_t category);
    void Hold();
};
