#pragma once
// Built by the object factory for ZOMBIE_ENEMY (297): a zombie that waits under the ground (hidden, or shown as
// its grave marker) until a hero enters a box around it, rises and lurches toward the heroes, now and then
// pausing, and leaps at a hero close enough. Under the ground nothing reaches it.
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"

class ZombieEnemy : public Enemy {
public:
    enum : int32_t {
        kStateStanding = Enemy::kStateNormal,
        kStateWalk = 15,
        kStatePause = 16,
        kStateWindUp = 17,
        kStateLaunch = 18,
        kStateLeapRise = 19,
        kStateFall = 20,
        kStateRise = 21,
        kStatePatrol = 22,
        kStateUnderground = 23,
        kStateHeroInside = 24,
        kStateAppearDelay = 25,
    };
    static constexpr const char* kBank = "enemies/zombie.anb";
    static constexpr uint16_t kPaletteIndex = 481;
    static constexpr float kTile = 1.6f;
    static constexpr float kGravity = -96.0f;
    static constexpr float kWalkPush = 2.4f, kWalkPushUp = 3.5f;
    static constexpr float kLowLeap = 20.0f, kHighLeap = 32.0f;
    static constexpr float kLowPush = 11.0f, kHighPush = 8.4f;
    static constexpr float kLeapDamage = 2.0f;
    static constexpr int32_t kRiseSound = 714, kRiseStepSound = 116, kLeapSound = 198, kFallSound = 130,
                             kDeathSound = 276;

    ZombieEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~ZombieEnemy() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    void OnDamaged(HitInfo& hit) override;

    void RollDecisionTimer();
    void RollWalkTimer();
    // Starts the fall when the body sinks at 1 or faster.
    bool CheckFall();
    // Winds up a leap once the decision timer has run out and the hero (v: the zombie less the hero) is in reach.
    void CheckLeap(const qzVec3& v);

    float m_walkTimer = 0.0f;
    float m_decisionTimer = 0.0f;
    SilhouetteComponent m_silhouette;
    float m_pauseTime = 0.0f;
    float m_appearTime = 0.0f;
    float m_rangeX = 8.0f;
    float m_rangeY = 8.0f;
    bool m_onExitRange = false;
    bool m_highJump = false;
    bool m_tombShow = false;

private:
    void EnterUnderground();
    // The trigger under the ground: the delay, or the rise at once.
    void Trigger();
    void UpdateWalk();
    void SetAttackDamage(float damage);
    qzPhysicsCharacter* Character() const;
};
