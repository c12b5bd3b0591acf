#pragma once
// A heavy anchor hanging on a chain from the ceiling that heroes can stand on. It drops when a hero comes within
// range below it (or on a timer), crushing what it falls on, slams into the ground with a shake, waits and winds
// back up. Landing out of view the first time it may leave a large diamond. Built by the object factory for
// ANCHOR_PLATFORM (82).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class AnchorPlatform : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Resting = 0, kState_Falling = 1, kState_Landed = 2, kState_LandedOutOfView = 3, kState_Rising = 4 };
    static constexpr const char* kBank = "objects/anchor.anb";
    static constexpr uint32_t kMaxLinks = 20;
    static constexpr float kLinkSpacing = 1.6f;
    static constexpr float kTriggerRangeX = 8.0f, kVelRise = 4.0f, kVelFall = -20.0f;
    static constexpr float kDistanceY = 3.0f;  // "DISTANCE_Y": a hero must be this far below
    static constexpr uint32_t kCategory = 4;
    static constexpr uint32_t kGroundMask = 7;
    static constexpr int32_t kSoundDrop = 167, kSoundLand = 246, kSoundRise = 169;

    AnchorPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~AnchorPlatform() override;

    void Update(float dt) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: it is never hit.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsCharacter* GetBody() const { return m_body; }

    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_body = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    qzVec3 m_restPos;
    qzVec3 m_chainTop;
    qzAnimComponent* m_chainLinks[kMaxLinks] = {};
    uint32_t m_linkCount = 0;
    float m_triggerRangeX = kTriggerRangeX;
    float m_velRise = kVelRise;
    float m_velFall = kVelFall;
    float m_fallWait = 0.0f;      // period of a timed anchor
    float m_fallWaitDone = 0.0f;  // of the period already counted
    float m_cooldown = 0.0f;
    bool m_firstTrigger = true;
    bool m_spawnTreasure = false;
    bool m_checkHeight = false;
    bool m_linksCapped = false;  // the room asked for more links than there are, logged once
    qzCameraShake m_shake;
    qzVec3 m_landPos;
    qzVec3 m_spriteOffset;

private:
    void ReadKeys(qzSpawnPoint* spawnPoint);
    void FindChainTop();
    void UpdateChain();
    void UpdateResting();
    void UpdateFalling();
    void UpdateLandedOutOfView();
    void UpdateRising();
    void PlaySound(int32_t eventId, float volume);
};
