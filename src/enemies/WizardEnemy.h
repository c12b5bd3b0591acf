#pragma once
// Built by the object factory for WIZARD_ENEMY (17): a stationary caster. It idles facing the nearest hero,
// conjures a ball of its type at its hand, holds it while charging and releases it, on a fixed rhythm
// (idle, charge, cast). The type ("TYPE", one table) picks the palette, the timing and the ball.
#include <cstdint>

#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"

class MagicBall;

class WizardEnemy : public Enemy {
public:
    enum : int32_t { kStateCharge = 15, kStateCast = 16, kStateFirstWait = 17 };
    enum Type : uint8_t { kFire, kLightning, kDirt, kGear, kSnow, kDark, kGold, kTypeCount };
    struct TypeRow {
        const char* name;
        uint16_t palette;
        uint16_t japanesePalette;
        int32_t idleLoops;
        float chargeTime;
        float castTime;
        float ballSpeed;
    };
    static const TypeRow kTypes[kTypeCount];
    static constexpr const char* kBank = "enemies/wizardJoe.anb";
    static constexpr float kIdleLoopTime = 2.0f / 3.0f;
    static constexpr float kDarkAimSpeed = 11.0f;
    static constexpr float kGoldSpeed = 18.0f;
    static constexpr float kSnowDropTimer = 0.4f;
    static constexpr int32_t kGoldIdleLoops = 1000;
    static constexpr float kGoldIdleTime = 100.0f;

    WizardEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~WizardEnemy() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;

    // The hand: the position plus the frame's "fireball_point" plus the held ball's offset.
    qzVec3 CastPoint() const;
    MagicBall* HeldBall() const;

    float m_idleTime = 0.0f;
    float m_timeOffset = 0.0f;
    qzVec3 m_ballOffset;
    qzEntityRef m_ball;
    uint8_t m_type = kFire;
    bool m_facingFixed = false;
    bool m_quickCast = false;
    int32_t m_castCount = 0;
    SilhouetteComponent m_silhouette;
    int32_t m_idleLoops = 3;
    float m_chargeTime = 1.25f;
    float m_castTime = 1.0f;

private:
    static uint8_t TypeOf(const char* name);
    void EnterIdle();
    void UpdateIdle();
    void CreateBall();
    void ReleaseBall();
    qzVec3 GoldDirection() const;
};
