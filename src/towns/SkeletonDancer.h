#pragma once
// A skeleton of the curio keeper's dance show: it lies as a head, rises when its owner asks, dances by itself
// once risen, and dances away from the screen's centre when asked again. No talk, no combat, no spawn point.
#include <cstdint>

#include "qzEntity.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class SkeletonDancer : public qzEntity, public StateListener {
public:
    enum State : int32_t { kState_Head = 0, kState_Rise = 1, kState_Dance = 2, kState_DanceOff = 3 };
    static constexpr const char* kBank = "NPCs/skeletonDancer.anb";
    static constexpr int32_t kPalette = 598;
    static constexpr float kHalfExtent = 0.48f;
    static constexpr uint32_t kBodyMask = 0x82C7;
    static constexpr float kDanceOffSpeed = 8.0f;

    // The parameter is the owner's; the dancer keeps it unread.
    SkeletonDancer(qzEnv* env, const qzVec3& position, const qzVec3& velocity, float parameter);
    ~SkeletonDancer() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Asks for a state unless the dancer is in it.
    void RequestState(int32_t state) {
        if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
    }

    qzStateMachine m_stateMachine;
    float m_parameter;
    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_body = nullptr;
};
