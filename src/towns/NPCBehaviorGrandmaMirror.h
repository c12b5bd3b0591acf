#pragma once
// The grandmother with her back turned ("grandmaMirror"): hits and the reaper sliding past spin her; spun fast
// enough she turns to face the player and stays so while the level is loaded (the spawn point's first kept
// value, written by the level's own scenes). The reaper's dash-slash probes (attack kinds 28 and 29) pass her.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "towns/NPCStateBehavior.h"

class NPCBehaviorGrandmaMirror : public NPCStateBehavior, public CombatListener {
public:
    enum State : int32_t { kState_Back = 0, kState_Spinning = 1, kState_Turning = 2, kState_Front = 3 };
    static constexpr int32_t kSlideState = 98;
    static constexpr float kMaxEnergy = 2.0f;

    // The caller adds the behaviour to the character as owned.
    NPCBehaviorGrandmaMirror(NPC* npc, NPCTalkComponent* talk);
    ~NPCBehaviorGrandmaMirror() override;

    void Update(float dt) override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    CombatCore m_combat;
    uint8_t m_wasTalking = 0;
    float m_timer = 0.0f;
    float m_energy = 0.0f;
    float m_energyGain = 0.2f;
    float m_duration = 1.0f;
    float m_spinLevel = 0.0f;
    float m_nearness = 0.0f;
    uint8_t m_turnSoundPlayed = 0;
    float m_slide = 0.0f;
    float m_dt = 0.0f;

private:
    void Feed();
    void SpinSpeedStep();
};
