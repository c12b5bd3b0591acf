#include "towns/LuanNPC.h"

#include <cmath>

#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"

LuanNPC::LuanNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("LuanNPC", env, spawnPoint, position), m_stateMachine(this) {
    if (qzFileReader::IsInData(kBank)) {
        m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_anim->SetAnb(kBank);
        m_anim->Play("idle", -1, 1.0f);
        m_anim->m_localOffset.z = kSpriteDepth;
        m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_anim, true);
    }
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kStateIdle);
    ReadDepthPoints();
}

void LuanNPC::ReadDepthPoints() {
    const tqEnv* env = static_cast<const tqEnv*>(GetEnv());
    const qzSpawnManager* spawns = env ? env->m_pSpawnManager : nullptr;
    if (!spawns) return;
    for (uint32_t i = 0; i < spawns->m_namedPointCount; ++i) {
        const qzNamedPoint& point = spawns->m_namedPoints[i];
        const char* layer = point.GetProperty(kDepthPointKey);
        if (!layer) continue;
        if (m_depthPoints.size() == kDepthPointMax) {
            LogLevelNode(m_spawnPoint, "LuanNPC: more than %u \"%s\" points; the rest are left out", kDepthPointMax,
                         kDepthPointKey);
            break;
        }
        DepthPoint depthPoint;
        depthPoint.x = point.m_position.x;
        depthPoint.layerName = layer;
        m_depthPoints.push_back(depthPoint);
    }
}

int32_t LuanNPC::ChooseDepthPoint(const std::vector<DepthPoint>& points, float x) {
    if (points.empty()) return -1;
    int32_t chosen = 0;
    float nearest = std::fabs(points[0].x - x);
    for (size_t i = 1; i < points.size(); ++i) {
        const float distance = std::fabs(points[i].x - x);
        if (points[i].x < x - kDepthPointLead && distance < nearest) {
            chosen = int32_t(i);
            nearest = distance;
        }
    }
    return chosen;
}

void LuanNPC::FollowDepthPoints() {
    if (!m_followLayers || m_holdDepth) return;
    const int32_t chosen = ChooseDepthPoint(m_depthPoints, GetPosition().x);
    if (chosen < 0) return;
    DepthPoint& point = m_depthPoints[size_t(chosen)];
    if (point.layer == -2) point.layer = StageLayer::Find(GetEnv(), point.layerName, m_spawnPoint);
    float depth = 0.0f, secondDepth = 0.0f;
    if (!StageLayer::GetDepth(GetEnv(), point.layer, &depth, &secondDepth)) return;
    SetAnimDepth(depth + kSpriteDepth);
    SetLayerValue(secondDepth);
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
    if (m_anim) m_anim->GetSprite().m_depthBias = value;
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
    FollowDepthPoints();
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
