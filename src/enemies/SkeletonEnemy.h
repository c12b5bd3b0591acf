#pragma once
// Built by the object factory for SKELETON_ENEMY (106): a sword-swinging skeleton that keeps a middle distance
// from the nearest hero, backs off when it comes close and swings when it is within reach. Node keys make it
// heavy, pop its head off at the first blow (or start headless), rise from a pit, wait hidden below the view
// and jump in, or never engage. It leaves its head as a SkullObject. The reaper boss builds summoned ones and
// drives them through states 21 (freeze), 22 (leave) and 24 (shake, then explode after m_explodeDelay).
#include <cstdint>

#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"

class WaterDetector;
class qzPhysicsCharacter;

class SkeletonEnemy : public Enemy {
public:
    enum : int32_t {
        kStateEngage = 15,
        kStatePause = 16,
        kStateAttack = 17,
        kStateJump = 18,
        kStateFall = 19,
        kStateRise = 20,
        kStateFrozen = 21,
        kStateLeave = 22,
        kStatePatrol = 23,
        kStateShake = 24,
        kStateExplode = 25,
        kStateHeadlessLanded = 26,
        kStateHeadPops = 27,
        kStateHeadlessWalk = 28,
        kStateBump = 29,
        kStateHidden = 30,
        kStateWaitForExit = 31,
        kStateJumpIn = 32,
    };
    enum SkeletonType : int32_t { kNormal = 0, kHeavy = 1, kHead = 2, kSummoned = 3, kRise = 4 };
    static constexpr const char* kBank = "enemies/skeleton.anb";
    static constexpr const char* kHeavyBank = "enemies/skeletonHeavy.anb";
    static constexpr uint32_t kHeadType = 179;
    static constexpr int32_t kMaxHeads = 6;
    static constexpr float kBackOffX = 3.5f, kAdvanceX = 10.0f, kPaceTurn = 1.0f;
    static constexpr float kWalkPush = 7.5f;
    static constexpr int32_t kSoundSwing = 130, kSoundExplode = 128, kSoundJumpIn = 198, kSoundJump = 304;

    // The summoned flag makes the reaper's kind (type 3), which rises from the ground.
    SkeletonEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& direction,
                  int32_t summoned);
    ~SkeletonEnemy() override;

    void OnFirstUpdate() override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    bool m_engages = true;
    bool m_stopsAtEdges = false;
    float m_walkDir = 0.0f;
    float m_turnTimer = 0.0f;
    float m_attackCooldown = 0.0f;
    Knockback m_knockback;
    SilhouetteComponent m_silhouette;
    WaterDetector* m_pWater = nullptr;
    bool m_headGone = false;
    SkeletonType m_type = kNormal;
    float m_idleWait = 0.0f;
    float m_explodeDelay = 0.0f;  // the reaper writes it before it asks for state 24
    float m_rangeX = 28.8f;
    float m_rangeY = 12.0f;
    bool m_waitForExit = false;
    bool m_spawnedByWave = false;

private:
    qzPhysicsCharacter* Character() const;
    float Forward() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    bool CheckFall();
    void TryAttack();
    void Engage(float dt);
    void Patrol(float dt);
    void PopHead(bool dying);
    void RestoreContactAttack();
    float ViewBottom() const;
    void UpdateJumpIn();
};
