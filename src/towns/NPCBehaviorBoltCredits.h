#pragma once
// The reaper's ending vignette of the robed fighter ("boltCredits" in the reaper's campaign): unseen for a while,
// he teleports in, falls to the ground, thrusts twice and walks off to the left, played backwards.
#include <cstdint>

#include "qzObject.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class NPC;
class qzAnimComponent;
class qzPhysicsCharacter;

class NPCBehaviorBoltCredits : public qzComponent, public StateListener {
public:
    enum State : int32_t { kState_Hidden = 0, kState_TeleportIn = 1, kState_Thrust = 2, kState_Stand = 3, kState_WalkOff = 4 };
    static constexpr const char* kEffectBank = "enemies/boltEndingVorozer.anb";
    static constexpr float kAppearAt = 8.2f;
    static constexpr float kThrustSpeed = 6.0f, kWalkSpeed = -4.5f;

    NPCBehaviorBoltCredits(NPC* npc, qzAnimComponent* anim);
    ~NPCBehaviorBoltCredits() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }

    NPC* m_npc;
    qzAnimComponent* m_anim;
    qzStateMachine m_stateMachine{this};
    qzTween m_tween;  // finished from the start: the thrust keeps its full speed
    qzPhysicsCharacter* m_body = nullptr;  // the NPC's character body, its own when it had none

private:
    void Play(const char* name, int32_t loops, float speed = 1.0f, bool restart = false);
    bool Ended() const;
};
