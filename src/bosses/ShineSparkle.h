#pragma once
// The crown knocked or thrown off a king's head: a small physics character that turns in quarter turns while it
// flies, flashes "shine" once at the top of its first arc, bounces off walls and floors and rests after the
// fourth floor bounce. The creator links it under the root.
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class ShineSparkle : public LevelObject, public StateListener {
public:
    static constexpr uint32_t kBankRow = 31;
    enum : int32_t { kStateBounce = 0, kStateRest = 1 };
    static constexpr int32_t kRestingBounces = 4;

    ShineSparkle(tqEnv* env, const qzVec3& position, const qzVec3& velocity);
    ~ShineSparkle() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzAnimComponent* GetAnim() const { return m_pAnim; }
    qzPhysicsCharacter* GetBody() const { return m_pCharacter; }

    qzVec3 m_velocity;  // the launch velocity
    int32_t m_bounceCount = 0;
    bool m_shining = false;
    qzVec3 m_prevVelocity;
    float m_spinTimer = 0.3f;
    float m_bounceCooldown = 0.0f;

private:
    void Fly(float dt);

    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pCharacter = nullptr;
    qzStateMachine m_stateMachine;
};
