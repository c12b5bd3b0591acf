/*
 * Flight and landing are the two states of an entity that listens to its own state machine: Update
 * stores the frame time, and the state callbacks do the stopping, the shaking and the removal.
 */
#pragma once
// The polar boss's spade flying off, spinning, at his defeat: it lands, shudders and stays on the floor.
#include <cstdint>

#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class TolvinSpin : public qzEntity, public StateListener {
public:
    enum : int32_t { kStateFlying = 0, kStateLanded = 1 };
    static constexpr uint32_t kMask = 0x82c7;

    TolvinSpin(qzEnv* env, const qzVec3& position, const qzVec3& velocity);
    ~TolvinSpin() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzVec3 m_lastVelocity;
    qzCameraShake m_shake;
    // The sprite offset at rest after landing, to which the shake is added.
    qzVec3 m_savedOffset;
    qzSoundEmitter m_sound;

private:
    float m_dt = 0.0f;
};
