#pragma once
// The iron statue's head: it sits on the statue until a knock sends it spinning (±8, 24); it rebounds at a third
// of its landing speed, stops after the second landing and lies there until knocked again. Destroyed, it leaves a
// puff of smoke and pays the statue's gems once per spawn record. Built by the statue while its record holds the
// reward.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class StatueIronOstrelHead : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t { kState_OnStatue = 0, kState_Lying = 1, kState_Spinning = 2, kState_Destroyed = 3 };
    static constexpr float kGravity = -64.0f;
    static constexpr float kKnockX = 8.0f, kKnockY = 24.0f;
    static constexpr float kRebound = 3.0f;  // landing and ceiling speeds are divided by it
    static constexpr int32_t kSoundKnock = 93;
    static constexpr int32_t kSoundStop = 94;

    StatueIronOstrelHead(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~StatueIronOstrelHead() override;

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsCharacter* GetBody() const { return m_body; }
    qzAnimComponent* GetAnim() const { return m_anim; }

    qzAnimComponent* m_anim = nullptr;
    qzStateMachine m_stateMachine;
    qzPhysicsCharacter* m_body = nullptr;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    qzVec3 m_lastVel;  // the body's velocity at the end of the previous spinning update
    uint8_t m_bounces = 0;  // landings since the last knock
    // The statue's spawn point, which outlives both: it holds the reward. The head does not take it as its own,
    // so that the head's end does not mark the statue's point gone while the statue stands.
    qzSpawnPoint* m_statuePoint = nullptr;

private:
    void UpdateSpin();
    void Destroy();
};
