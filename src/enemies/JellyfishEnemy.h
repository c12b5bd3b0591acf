#pragma once
// Built by the object factory for JELLYFISH_ENEMY (39): a body-less jellyfish that floats and bobs, or drifts
// along a level path. An electric one switches its charge on and off on a cycle every jellyfish of the same
// times shares through the environment clock; charged, it shocks a player who bounces on it instead of taking
// the hit. "INFINITE_HEALTH" makes it an unkillable stepping stone.
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzTween.h"

class PathMotionComponent;

class JellyfishEnemy : public Enemy {
public:
    enum : int32_t { kStateFloat = 1, kStateBurst = 15, kStateChase = 16 };
    static constexpr const char* kBank = "enemies/jellyfish.anb";
    static constexpr uint16_t kPaletteInfinite = 17;
    static constexpr uint16_t kPaletteWeak = 121, kPaletteWeakElectric = 122;
    static constexpr uint16_t kPaletteStrong = 156, kPaletteStrongElectric = 102;
    static constexpr uint16_t kPaletteZap = 122;
    static constexpr int32_t kSoundChargeOn = 207;
    static constexpr float kDefaultPhaseTime = 2.0f;
    static constexpr float kShockCooldown = 0.2f;
    static constexpr float kFlickerTime = 0.05f;
    static constexpr float kRise = 2.0f;  // above the spawn position

    JellyfishEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~JellyfishEnemy() override;

    void Translate(const qzVec3& offset) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    void UpdatePalette();

    float m_floatY = 0.0f;
    qzVec3 m_heading;
    qzTween m_chaseTween;
    float m_chargeTimer = 0.0f;
    float m_flickerTimer = 0.0f;
    float m_onTime = kDefaultPhaseTime;
    float m_offTime = kDefaultPhaseTime;
    float m_phaseOffset = kDefaultPhaseTime;
    bool m_charged = false;
    bool m_electric = false;
    bool m_infiniteHealth = false;
    int32_t m_shockTarget = -1;
    float m_shockCooldown = 0.0f;
    PathMotionComponent* m_pPath = nullptr;
    SilhouetteComponent m_silhouette;
    bool m_hasSilhouette = false;

private:
    void StartCycle();
    void Float();
    void Chase();
    void ShockTarget();
    float Bob() const;
    // Whether a hit from this player's bounce may be answered with a shock.
    bool MayShock(const HitInfo& hit);
};
