#pragma once
// The notice over the heroes when they meet an encounter on the level map: it rests at its home position for
// 3.0 s, then trembles up and down for 1.2 s, and rests again.
#include <cstdint>

#include "qzEntity.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzRenderPass;

class MapBattleNotice : public qzEntity, public StateListener {
public:
    static constexpr const char* kSequence = "notifyBattle";
    static constexpr float kDepth = 5.0f;
    static constexpr float kRestTime = 3.0f;
    static constexpr float kTrembleTime = 1.2f;
    static constexpr float kTremble = 0.2f;

    MapBattleNotice(qzEnv* env, const qzVec3& home, qzRenderPass* pass);
    ~MapBattleNotice() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzAnimComponent* m_anim;
    qzStateMachine m_stateMachine;
    qzVec3 m_home;
};
