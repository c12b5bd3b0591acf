#pragma once
// Built by the object factory for SNOW_FALL (140): a clump of snow hanging in the level that a hero's touch (or
// the one attack kind that shakes it) drops straight down. On spikes it settles into a solid block on the spikes'
// cell; on ground it bursts; on a moving platform it bursts and leaves a riding piece. With "STAY_DOWN" a
// settled block is remembered on its spawn point (value A, the height it settled at) and rebuilt settled.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class SnowFall : public LevelObject, public StateListener, public PhysicsContactListener, public CombatListener {
public:
    enum State : int32_t { kState_Idle = 0, kState_Falling = 1, kState_Settled = 2, kState_Burst = 3 };
    static constexpr const char* kBank = "objects/snowFalls.anb";
    static constexpr float kHalf = 0.79f, kHalfY = 0.8f, kSettledHalf = 0.8f;
    static constexpr float kCell = 1.6f;
    static constexpr float kFallSpeed = 34.0f;
    static constexpr float kMass = 1000.0f;
    static constexpr uint32_t kHeroCategory = 8;
    static constexpr uint32_t kFallMask = 0x82c5;  // ground, platforms, spikes and the other solids it lands on
    static constexpr uint32_t kSpikeCategory = 0x80, kLandCategories = 0x1 | 0x4;
    static constexpr uint32_t kIdleSideFlags = 3;
    static constexpr int32_t kShakeKind = 18;
    static constexpr int32_t kFallSound = 392, kLandSound = 391;
    static constexpr float kBurstLift = 0.4f;

    SnowFall(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~SnowFall() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // PhysicsContactListener.
    void OnContactBegin(const qzContactInfo& info) override;
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsComponent* GetBody() const { return m_body; }
    qzAnimComponent* GetAnim() const { return m_anim; }
    CombatCore& GetCombat() { return m_combat; }

    bool m_touchedPlatform = false;
    qzEntityRef m_platform;  // the platform met while not idle; it may leave first
    bool m_stayDown = false;

private:
    void Request(int32_t state);
    void Fall();
    void Settle();
    float StoredHeight() const;

    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat{this};
    qzPhysicsComponent* m_body = nullptr;
    qzAnimComponent* m_anim = nullptr;
};
