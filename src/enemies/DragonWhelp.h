#pragma once
// Built by the object factory for DRAGON_WHELP (147): a small body-less flying dragon that loops around its
// home, flies straight across the view, or swoops again and again at the nearest player, and spits flaming
// rocks diagonally downward on a timer or when a rock fired now would meet the player. Its colour type picks
// its bank, palette, hit reactions and firing defaults.
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"

class DragonWhelp : public Enemy {
public:
    enum : int32_t {
        kStateFire = 17,
        kStateSwoopDown = 18,
        kStateSwoopForward = 19,
        kStateSwoopUp = 20,
        kStateHover = 21,
    };
    enum : int32_t { kTypeGreen = 0, kTypeIce = 1, kTypeFire = 2, kTypeElectric = 3 };
    enum : int32_t { kBehaviorPatrol = 0, kBehaviorStraight = 1 };
    static constexpr const char* kBank = "enemies/dragonWhelp.anb";
    static constexpr const char* kIceBank = "enemies/dragonWhelpIce.anb";
    static constexpr uint16_t kPalettes[4] = {78, 79, 80, 81};
    static constexpr int32_t kSound = 385;
    static constexpr float kFireHold = 0.4f;
    static constexpr float kTimedFireHold = 0.6f;
    static constexpr float kShotTime = 0.4f;
    static constexpr float kDefaultPatrolTime = 5.0f;
    static constexpr float kSwoopSpeed = 16.0f;

    DragonWhelp(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~DragonWhelp() override;

    void Translate(const qzVec3& offset) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    void PatrolMove(float factor);
    bool ShouldFire();
    void UpdateShot();
    void StartShotAnim();
    void EndShotAnim();
    void FireRock();

    // Picks the aim of each swoop of every whelp; never reset.
    static int32_t s_swoopCount;

    bool m_fired = false;
    bool m_fixedFacing = false;
    qzVec3 m_swoopTarget;
    float m_nearRange = 0.0f;
    float m_swoopRange = 0.0f;
    float m_approach = 0.0f;
    float m_firePredict = 3.2f;
    bool m_fireInRange = false;
    bool m_pauseToFire = true;
    float m_speed = 9.0f;
    float m_rockSpeed = 5.0f;
    float m_phase = 0.0f;
    float m_fireTime = 0.0f;
    float m_fireTimer = 0.0f;
    qzVec3 m_home;
    float m_patrolTime = kDefaultPatrolTime;
    float m_timeOffset = 0.0f;
    float m_patrolX = 16.0f;
    float m_patrolY = 1.6f;
    int32_t m_behavior = kBehaviorStraight;
    int32_t m_whelpType = kTypeGreen;
    qzVec3 m_velocity;
    qzVec3 m_accel;
    bool m_shooting = false;
    float m_shotTimer = 0.0f;
    SilhouetteComponent m_silhouette;
    qzSoundEmitter m_whelpSound;

private:
    void PlayFly();
    void UpdateFire();
    void UpdateHover();
    void AimSwoop();
    bool IsAboveView() const;
};
