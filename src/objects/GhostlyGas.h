#pragma once
// A small block of ghostly gas that hurts heroes on touch. A hit bursts it and it forms again after its
// respawn time; striking the empty spot puffs it and delays the forming. Every block of a stage shows the same
// frame, taken from the environment's shared four-step counter. Built by the object factory for GHOSTLY_GAS (307).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class GhostlyGas : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t { kState_Solid = 0, kState_Gone = 1, kState_Puffed = 2, kState_Forming = 3 };
    static constexpr const char* kBank = "objects/gasBlock_small.anb";
    static constexpr uint32_t kObjectType = OBJECTTYPE_GHOSTLY_GAS;
    static constexpr int32_t kSoundBurst = 344, kSoundForm = 455;
    static constexpr float kPuffVolume = 0.7f, kFormVolume = 0.5f;
    static constexpr float kGuardTime = 0.1f;      // the empty spot cannot be struck this soon
    static constexpr float kPuffShortening = 0.45f;  // a puff restarts the wait this much shorter
    static constexpr uint32_t kStrikesHeroes = 1, kStruckByHeroes = 4;

    GhostlyGas(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~GhostlyGas() override;

    // CombatListener: damage is always dropped, so the block never dies.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override { OnDamaged(hit); }
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    float m_respawnTime = 2.0f;
    int32_t m_rotation = 0;
    qzAnimComponent* m_anim = nullptr;
    qzAnimComponent* m_breakAnim = nullptr;
    qzSoundEmitter m_sound;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    SilhouetteComponent m_silhouette;

private:
    void FollowSharedCounter();
    void PlaySound(int32_t eventId, float volume);
};
