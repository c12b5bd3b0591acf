#pragma once
// What the treasure boss's thrown props share: a state machine, a sound emitter, a square character body and a
// combat core with one attack. Each prop adds its looks, its states and its answers to hits.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class TreasureProp : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr float kHalfExtent = 0.6f;

    ~TreasureProp() override;

    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Enters the state unless the prop is in it already.
    void RequestState(int32_t state);

    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzPhysicsCharacter* m_pBody = nullptr;
    CombatCore m_combatCore;
    qzSoundEmitter m_soundEmitter;

protected:
    explicit TreasureProp(qzEnv* env);

    // A world-pass look of the bank, following the prop; without the bank in the data it is bare and logged.
    qzAnimComponent* AddLook(const char* bank, const qzVec3& offset, const char* owner);
    // The body centred at position with the prop's own point kHalfExtent × drop below it.
    void MakeBody(const qzVec3& position, uint32_t mask, uint32_t priority, float drop);
    // The combat core on the first look, dealing hit.
    void Arm(const HitDesc& hit, uint32_t attackMask);
};
