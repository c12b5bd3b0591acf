/*
 * Cycles one sprite between two states that request each other by time: state 0 rests and state 1
 * trembles.
 */
#include "frontend/MapBattleNotice.h"

#include "frontend/LevelMapEnv.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"

MapBattleNotice::MapBattleNotice(qzEnv* env, const qzVec3& home, qzRenderPass* pass)
    : qzEntity(env, nullptr), m_stateMachine(this), m_home(home) {
    m_anim = new qzAnimComponent(pass);
    m_anim->SetAnb(LevelMapEnv::kMapBank);
    m_anim->Play(kSequence);
    m_anim->GetSprite().m_sortValue = kDepth;
    AddComponent(m_anim, true);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(&m_stateMachine, false);
    SetPosition(home);
    m_stateMachine.RequestState(0);
}

// Members are destroyed before the qzEntity base, so the state machine is taken out of the
// component list while it still exists.
MapBattleNotice::~MapBattleNotice() { RemoveComponent(&m_stateMachine); }

void MapBattleNotice::OnStateEnter() {
    // The last tremble leaves a random height, which would otherwise last through the whole rest.
    if (m_stateMachine.GetState() == 0) SetPosition(m_home);
}

void MapBattleNotice::OnStateUpdate() {
    const float time = m_stateMachine.GetStateTime();
    if (m_stateMachine.GetState() == 0) {
        if (time >= kRestTime) m_stateMachine.RequestState(1);
        return;
    }
    if (time >= kTrembleTime) {
        m_stateMachine.RequestState(0);
        return;
    }
    // The offset is added to m_home rather than to the current position, so successive draws
    // cannot add up to a drift.
    SetPosition(qzVec3(m_home.x, m_home.y + g_random.Range(-kTremble, kTremble), m_home.z));
}
