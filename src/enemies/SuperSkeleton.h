#pragma once
// Built by the object factory for SUPER_SKELETON (128): a large skeleton lying as a pile of bones until a hero
// comes near. Risen, it hops toward the heroes twice and leaps once, then collapses into a pile again, unhurt
// while it lies. In the reaper's and the crowned hero's campaigns a fall into a pit is no plain death: the
// headless body sinks away while its head flies out carrying the treasure. A node with the key "credits" is the
// ending variant an epilogue scene drives: it waits in its ending pose (25) until it is asked to leap (26),
// which it may be again while leaping.
#include <cstdint>

#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzCameraShake.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class SuperSkeleton : public Enemy {
public:
    enum : int32_t {
        kStateJump = 15,
        kStateCrouch = 16,
        kStateFall = 17,
        kStateLanded = 18,
        kStateCollapse = 19,
        kStatePile = 20,
        kStateRumble = 21,
        kStateRise = 22,
        kStateHeadless = 23,
        kStateEndingPose = 25,
        kStateEndingLeap = 26,
    };
    static constexpr const char* kBank = "enemies/superSkeleton.anb";
    static constexpr const char* kEndingReaperBank = "enemies/superSkeletonEndingVorozer.anb";
    static constexpr const char* kPitBank = "enemies/superSkeletonPit.anb";
    static constexpr int32_t kPalette = 70;
    static constexpr float kHealth = 8.0f;
    static constexpr float kWakeBox = 16.0f;
    static constexpr float kDeathFlash = 1.8f;
    static constexpr int32_t kDropCount = 25;
    static constexpr int32_t kSoundJump = 245, kSoundLand = 193, kSoundCollapse = 246, kSoundCrumbleFrame = 407;
    static constexpr int32_t kSoundRumble = 405, kSoundRise = 408, kSoundRiseLate = 406, kSoundDeath = 224;
    static constexpr int32_t kSoundHeadOut = 93;

    SuperSkeleton(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& facing);
    ~SuperSkeleton() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    // Unlike the base's, asking for the current state enters it again: the ending scene restarts a leap so.
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }

    SilhouetteComponent m_silhouette;
    bool m_invulnerable = false;
    float m_landWait = 0.0f;
    bool m_longLeapNext = false;
    qzVec3 m_animRestPos;
    qzCameraShake m_spriteShake;
    uint32_t m_jumpCount = 0;
    float m_riseDelay = 0.0f;
    qzAnimComponent* m_pPitAnim = nullptr;  // holds the pit bank for the campaigns that may need it
    bool m_ending = false;

private:
    qzPhysicsCharacter* Character() const;
    void StartJump();
    void EnterDying();
    void EnterHeadless();
    // The sprite trembles about its rest position by the shake's offset times the factor.
    void JitterSprite(float factor);
    bool IsPitCampaign() const;
};
