#pragma once
// A clod of earth stuck in a wall or floor. The first hit knocks it loose along an arc; a second hit (or a
// burst attack) breaks it into dirt and gems. A water-spurt clod holds no gold and spurts water instead of
// glimmering. Built by the object factory for DIG_CLOD (112).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class WaterDetector;
class qzAnimComponent;
class qzPhysicsComponent;

class DigClod : public LevelObject, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateStuck, kStateKnocked, kStateFlying, kStateBroken, kStateBurst };
    static constexpr const char* kBank = "objects/digClod.anb";
    static constexpr const char* kNoGoldBank = "objects/digClodNoGold.anb";
    static constexpr int32_t kDefaultMoney = 45;
    static constexpr float kDefaultLaunchX = 12.0f;
    static constexpr float kDefaultLaunchY = 23.0f;
    static constexpr float kGlimmerTime = 4.0f;
    static constexpr float kSlowTime = 7.0f / 6.0f;
    static constexpr float kFlyingGravity = 2.0f;
    static constexpr float kWaterFallLimit = -10.0f;
    static constexpr float kHitCooldown = 1.0f / 12.0f;
    static constexpr float kBurstSpeed = 30.0f;
    static constexpr int32_t kLooseSound = 165;
    static constexpr int32_t kLandSound = 164;
    static constexpr uint32_t kFlyingMask = 0x8287;

    DigClod(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~DigClod() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 1.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }
    float FacingSign() const { return IsFacingLeft() ? -1.0f : 1.0f; }

    qzAnimComponent* m_anim = nullptr;
    qzPhysicsComponent* m_body = nullptr;
    WaterDetector* m_waterDetector = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    SilhouetteComponent m_silhouette;
    qzSoundEmitter m_sound;
    int32_t m_moneyDrop = kDefaultMoney;
    float m_launchX = kDefaultLaunchX;
    float m_launchY = kDefaultLaunchY;
    bool m_waterSpurt = false;
    qzTween m_speedTween;
    float m_hitCooldown = 0.0f;
    bool m_landed = false;

private:
    void ReadKeys();
    void EnterStuck();
    void KnockLoose();
    void Break(const qzVec3& gemVelocity);
    void Fly();
    qzVec3 Below() const;
};
