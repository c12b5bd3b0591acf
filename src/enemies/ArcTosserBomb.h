#pragma once
// The arc tosser's bomb: flies under its own heavy gravity, is pushed by wind, explodes on touching anything or
// on striking a target, and can be batted back by attack kind 5 (it does not explode in the frame it is batted).
#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/WindListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class ArcTosserBomb : public qzEntity, public CombatListener {
public:
    static constexpr float kGravity = -70.4f;
    static constexpr float kFadeTime = 0.75f;
    static constexpr float kBatSpeed = 34.0f;
    static constexpr int32_t kKindBat = 5;
    static constexpr int32_t kExplodeSound = 128;
    static constexpr int32_t kExplosionKind = 6;
    static constexpr float kExplosionRaise = 0.5f;

    // Not yet linked anywhere: the tosser sets its velocity and adds it under the environment's root.
    ArcTosserBomb(qzEnv* env, const qzVec3& position);
    ~ArcTosserBomb() override;

    void Update(float dt) override;
    void Explode();
    void SetVelocity(const qzVec3& velocity);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    WindListener m_wind;
    CombatCore m_combat;
    qzSoundEmitter m_sound;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    bool m_armed = true;
    bool m_justBatted = false;
    float m_fadeTimer = -1.0f;  // -1: off
};
