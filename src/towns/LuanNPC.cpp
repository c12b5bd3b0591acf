#include "towns/LuanNPC.h"

#include <cmath>

#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"

LuanNPC::LuanNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("LuanNPC", env, spawnPoint, position), m_stateMachine(this) {
    if (qzFileReader::IsInData(kBank)) {
        m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_anim->SetAnb(kBank);
        m_anim->Play("idle", -1, 1.0f);
        m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_anim, true);
    }
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kStateIdle);
}

LuanNPC::~LuanNPC() { RemoveComponent(&m_stateMachine); }

void LuanNPC::SetTargetPosition(float x, float y, float z) {
    m_target = qzVec3(x, y, z);
    m_move = true;
    m_roam = false;
    m_runToTarget = true;
    m_arrival = 0;
    m_stateMachine.RequestState(kStateRun);
}

void LuanNPC::Request(int32_t state) {
    if (GetState() != state || m_stateMachine.m_requestPending) m_stateMachine.RequestState(state);
}

void LuanNPC::PlayAnim(const char* name, int32_t loops) {
    if (m_anim && m_anim->GetBank()) m_anim->Play(name, loops, 1.0f);
}

void LuanNPC::SetAnimDepth(float depth) {
    if (m_anim) m_anim->m_localOffset.z = depth;
}

void LuanNPC::SetLayerValue(float value) {
    if (m_anim) m_anim->GetSprite().m_sortValue = value;
}

void LuanNPC::Update(float dt) {
    if (m_holdScene) m_runToTarget = m_holdDepth = true;
    LevelObject::Update(dt);
}

void LuanNPC::OnStateEnter() {
    switch (GetState()) {
        case kStateIdle: PlayAnim("idle", -1); break;
        case kStateRun: PlayAnim("run", -1); break;
        case kStateBackStep: PlayAnim("backStep", 1); break;
        case kStateGetHit: PlayAnim("getHit", 1); break;
        case kStateDeath: PlayAnim("death", 1); break;
        default: break;
    }
}

void LuanNPC::OnStateUpdate() {
    const float dt = m_frameDt;
    qzVec3 at = GetPosition();
    switch (GetState()) {
        case kStateRun: {
            if (!m_runToTarget) break;
            const float dx = m_target.x - at.x;
            const float step = m_runSpeed * dt;
            if (std::fabs(dx) <= std::fmax(step, kArriveRange)) {
                at.x = m_target.x;
                SetPosition(at);
                m_arrival = 1;
                m_move = false;
                Request(kStateIdle);
                break;
            }
            if (dx < 0.0f) FaceLeft();
            else FaceRight();
            at.x += dx < 0.0f ? -step : step;
            SetPosition(at);
            break;
        }
        case kStateBackStep:
            // A step away from where it faces, then it stands.
            if (m_stateMachine.GetStateTime() < 0.5f) SetPosition(at - qzVec3(ApplyFacing(kBackStep * 2.0f * dt), 0.0f, 0.0f));
            else Request(kStateIdle);
            break;
        case kStateGetHit:
            if (m_stateMachine.GetStateTime() > 0.5f) Request(kStateIdle);
            break;
        default: break;
    }
}
