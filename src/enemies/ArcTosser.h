#pragma once
// Built by the object factory for ARC_TOSSER (91): a hopper that keeps near its anchor, faces the nearest player
// and lobs its bombs in pairs, a long throw and then a short one.
#include "combat/Knockback.h"
#include "enemies/Enemy.h"

class ArcTosser : public Enemy {
public:
    static constexpr int32_t kStateHop = 15;
    static constexpr const char* kBank = "enemies/arcTosser.anb";
    static constexpr uint16_t kPaletteIndex = 46;
    static constexpr float kFirstThrow = 1.2f;
    static constexpr float kPairGap = 0.2f;   // after the long throw
    static constexpr float kPause = 2.2f;     // after the short one
    static constexpr float kShortSpeed = 3.0f;
    static constexpr float kForwardSpeed = 5.5f;  // moving the way it faces
    static constexpr float kLongExtra = 9.0f;
    static constexpr float kCreditsExtra = 6.0f;
    static constexpr float kThrowLift = 22.0f;
    static constexpr float kAnchorReach = 5.0f;
    static constexpr float kAnchorShift = 4.8f;
    static constexpr float kDrift = 1.5f;
    static constexpr float kHitDrift = 2.0f;
    static constexpr float kTossPose = 7.0f / 60.0f;

    ArcTosser(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~ArcTosser() override;

    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    float m_throwTimer = kFirstThrow;
    float m_hopSide = 0.0f;
    float m_drift = 0.0f;
    uint8_t m_throwCount = 0;
    qzVec3 m_anchor;
    Knockback m_knockback;
    float m_tossPoseTimer = 0.0f;
    bool m_creditsMode = false;

private:
    void EnterHop();
    void Throw();
    qzPhysicsCharacter* Character() const;
};
