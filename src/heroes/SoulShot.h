#pragma once
// One flame of the reaper's soul-shot volley (LANTERN_FLAME, 314), built only by its launcher: it circles the
// hero while held (0), flies off as part of a tightening ring when thrown (1), bursts (3) or blinks out when
// recalled (4). Struck while held, or landing a hit, it grows the whole volley. Grown large with the upgraded
// lantern it flies on as a bat on its own wave.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class SoulShotLauncher;
class qzAnimComponent;

class SoulShot : public qzEntity, public CombatListener, public StateListener {
public:
    enum State : int32_t { kStateHeld = 0, kStateThrown = 1, kStateOutro = 3, kStateRecalled = 4 };

    static constexpr const char* kBank = "playerVorozer/soulShot.anb";
    static constexpr int32_t kBasePalette = 422;
    static constexpr float kInnerRadius = 2.8f;
    static constexpr uint32_t kOuterRingFirstShot = 5;
    static constexpr float kThrowSpeed = 26.0f, kThrownOrbitSpeed = -10.0f;
    static constexpr float kRingTighten = 2.0f, kRingTightenTime = 1.0f / 3.0f;
    static constexpr float kFlightTime = 0.4f;  // and 0.4 more per charge level
    static constexpr float kBatAmplitude = 3.2f, kBatPeriod = 0.8f, kBatPeriodStep = 0.4f;
    static constexpr float kBatDamage = 3.0f, kBatTimeout = 4.0f;
    static constexpr int32_t kBurstKind = 18;
    static constexpr int32_t kSoundMediumEnd = 452, kSoundLargeEnd = 558;
    static constexpr float kRecallBlinkEnd = 0.4f, kRecallLife = 1.0f;
    static constexpr uint32_t kStruckLanternFlame = 0x4000;
    static const HitDesc kSoulShotHit;

    SoulShot(qzEnv* env, const qzVec3& position, SoulShotLauncher* launcher, uint32_t shotIndex, uint32_t chargeLevel,
             uint32_t lanternLevel, int32_t playerIndex);
    ~SoulShot() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void SetChargeLevel(uint32_t level);
    void Launch(const qzVec3& direction, float extraSpeed);
    void EndFlight();
    bool IsBat() const { return m_chargeLevel >= 2 && m_lanternLevel > 0; }
    // The volley lost its launcher (the hero left): the shot keeps flying on its own.
    void ForgetLauncher() { m_pLauncher = nullptr; }

    // CombatListener: a shot never wears down; every hit it takes counts as a strike.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnBlocked(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    float m_orbitRadius = kInnerRadius;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_sound;
    CombatCore m_core{this};
    qzVec3 m_velocity;
    qzVec3 m_pivot;
    float m_orbitAngle = 0.0f;
    float m_orbitSpeed = 8.0f;
    float m_blinkTimer = 0.0f;
    uint32_t m_chargeLevel = 0;
    float m_launchHeight = 0.0f;
    uint32_t m_lanternLevel;
    uint32_t m_shotIndex;
    SoulShotLauncher* m_pLauncher;

private:
    void Orbit(float dt);
    void PlaceOnRing(float radius);
};
