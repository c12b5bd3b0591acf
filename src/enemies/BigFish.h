#pragma once
// Built by the object factory for BIG_FISH (267): a large fish that patrols its body of water, rides its
// surface, bites players within reach, leaps at a player on the shore and flops back when it lands on dry
// ground. Most attacks glance off it and push it away; a few kinds hurt it. Stranded, it dies after 5 s.
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"

class WaterDetector;
class qzPhysicsCharacter;

class BigFish : public Enemy {
public:
    enum : int32_t {
        kStateSwim = 15,
        kStateLeap = 16,
        kStateStill = 17,
        kStateLand = 18,
        kStateFlop = 19,
    };
    static constexpr const char* kBank = "enemies/bigFish.anb";
    static constexpr uint16_t kPaletteIndex = 462;
    static constexpr float kHealth = 6.0f;
    static constexpr float kBiteDamage = 4.0f;
    static constexpr float kMinBlockedSpeed = 1.25f;
    static constexpr float kLeapRange = 8.0f;
    static constexpr float kJumpCooldown = 1.0f;
    static constexpr float kStrandedTime = 5.0f;
    static constexpr float kTurnCooldown = 5.0f / 6.0f;
    static constexpr int32_t kSoundSplashIn = 437;
    static constexpr int32_t kSoundSplashOut = 438;
    static constexpr int32_t kSoundLeap = 222;
    static constexpr int32_t kSoundBite = 248;

    BigFish(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~BigFish() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;

    bool IsInWater() const;

    float m_floor = 0.0f;
    float m_rightLimit = 0.0f, m_leftLimit = 0.0f;
    float m_poseTimer = 0.0f;
    float m_biteCooldown = 0.0f;
    float m_jumpCooldown = 0.0f;
    WaterDetector* m_pWater = nullptr;
    SilhouetteComponent m_silhouette;
    float m_turnCooldown = 0.0f;
    float m_flopTimer = 0.0f, m_aimTimer = 0.5f;
    bool m_collisionOff = true;
    bool m_waterBounds = true;
    bool m_clamped = false;  // a sideways limit held it this frame

private:
    qzPhysicsCharacter* Body() const;
    void TrackWater();
    void Clamp();
    void Swim();
    void Flop();
    void Turn();
    void EnterDying();
    void UpdateDying();
};
