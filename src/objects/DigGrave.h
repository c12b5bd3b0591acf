#pragma once
// A head stone in the dig spots' ground. A dig hit shakes it and sinks it, may wake a ghost (at most three
// at once in a stage), and it bursts into stone poofs and is gone; its spawn point remembers that.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class DigGrave : public LevelObject, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateStanding, kStateHit, kStateGone };
    static constexpr const char* kBank = "objects/grave.anb";
    static constexpr int32_t kGoneSound = 199;
    static constexpr int32_t kMaxGhosts = 3;
    static constexpr float kGhostLift = 2.4f;
    static constexpr float kSpriteDepth = 4.0f;
    static constexpr float kShakeTime = 0.4f;
    static constexpr float kShakeReach = 0.22f;
    static constexpr float kSinkDepth = 0.6f;
    static constexpr float kDebrisTime = 0.3f;
    static constexpr int32_t kPoofKind = 8;

    DigGrave(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~DigGrave() override;

    // Looping sequence by the node's "TYPE": odd types are the tall stones; above 3 reads as 0.
    static const char* SequenceOf(int32_t type);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzAnimComponent* m_anim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    SilhouetteComponent m_silhouette;
    bool m_tall = false;
};
