#pragma once
// A prop thrown in a scene: a spinning coin, the alchemist's bomb or a sack, flying from where it was thrown
// with the velocity it was given. It bounces three times and then rests (coin, bomb, sack), vanishes (a coin
// tossed after a delay) or blinks out (a coin of the reaper's).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class CoinSack : public LevelObject, public StateListener {
public:
    enum Kind : int32_t { kKind_Coins = 0, kKind_Bomb = 1, kKind_Sack = 2, kKind_DelayedCoin = 3, kKind_BlinkingCoin = 4 };
    enum State : int32_t { kState_Flying = 0, kState_Resting = 1, kState_BlinkingOut = 2, kState_DelayedToss = 3 };
    static constexpr uint32_t kLandings = 3;
    static constexpr int32_t kLandingEffect = 12, kFirstDelayedLandingEffect = 7;

    // The creator adds the prop under the environment's root and may set its cull mode and m_hideTime.
    CoinSack(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind);
    ~CoinSack() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    const char* GetBank() const;
    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsCharacter* GetBody() const { return m_body; }

    qzPhysicsCharacter* m_body = nullptr;
    float m_hideTime = 0.0f;  // s; kind 3 is hidden and still until it runs out
    qzAnimComponent* m_anim = nullptr;
    qzStateMachine m_stateMachine;
    uint32_t m_bounceCount = 0;
    // The launch velocity, kept apart from m_prevVelocity so that a delayed toss still has it when it is shown.
    qzVec3 m_velocity;
    qzVec3 m_prevVelocity;
    float m_bounceCooldown = 0.0f;  // s
    int32_t m_kind;

private:
    void UpdateFlying(float dt);
    void UpdateDelayedToss(float dt);
    // One update of the shared landing rule: true when a landing was counted.
    bool UpdateLandings(float dt, float rebound);
    void Hold();
    void Spark(int32_t effectKind);
};
