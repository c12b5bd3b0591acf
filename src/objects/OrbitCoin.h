#pragma once
// A plague coin of the alchemist's lab, for show only: coins pop out into a small grid (state 0), fly to a target
// character (1), circle it on a tilted, flattened ring that passes in front of and behind it (2), and spiral away
// (3) or blink out (4). The lab hub requests the states by number, so they are the coin's interface.
#include <cstdint>

#include "tables/ObjectType.h"
#include "qzEntity.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;

class OrbitCoin : public qzEntity, public StateListener {
public:
    enum State : int32_t { kState_Formation, kState_ToTarget, kState_Orbit, kState_Spiral, kState_Blink };
    static constexpr const char* kBank = "objects/plagueCoin.anb";
    static constexpr float kFirstDepth = 1.6f;
    static constexpr float kNearDepth = 1.78f, kFarDepth = 1.82f;
    static constexpr float kToTargetTime = 0.7f;
    static constexpr float kSpiralTime = 5.0f, kSpiralRadius = 11.2f, kBurstTime = 4.8f;
    static constexpr float kBlinkTime = 0.25f;

    OrbitCoin(qzEnv* env, const qzVec3& position, qzEntity* target, uint8_t index);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // Where state 0 lines the coin up, from base.
    static qzVec3 FormationPoint(const qzVec3& base, uint8_t index);

    qzVec3 m_base;
    qzVec3 m_to;
    qzVec3 m_up{0.0f, 1.0f, 0.0f};
    qzTween m_tween;
    float m_angle = 0.0f;  // radians
    qzEntity* m_target;
    qzAnimComponent* m_sprite = nullptr;
    qzStateMachine m_stateMachine;
    float m_sideSign = 1.0f;  // which side of the target the coin last passed
    float m_depth = kFirstDepth;
    uint8_t m_index;

private:
    void StartTween(uint32_t curve, float duration);
    void FollowTween(float dt);
    void Orbit(float dt);
    void Spiral(float dt);
};
