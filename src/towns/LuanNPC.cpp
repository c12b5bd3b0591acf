#include "towns/LuanNPC.h"

#include <box2d/box2d.h>

#include <cmath>

#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"

namespace {
constexpr uint32_t kLuanBodyPriority = 3;
const qzVec3 kLuanDefaultHalf(0.5f, 0.8f, 0.5f);  // a look without "world_collision"
constexpr float kLuanHitUpSpeed = 8.0f, kLuanHitBackSpeed = 40.0f;
}  // namespace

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
    SeparateGround(env);
    BuildBody();
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kStateIdle);
    ReadDepthPoints();
}

void LuanNPC::SeparateGround(qzEnv* env) {
    const qzLevel* level = env ? env->GetLevel() : nullptr;
    const int32_t slot = level ? level->FindCollisionLayer(kGroundLayer) : -1;
    for (int32_t i = 0; slot >= 0 && i < level->m_collisionBodyCount[slot]; ++i) {
        if (qzPhysicsComponent* body = level->m_pCollisionBodies[slot][i]) body->SetGroupIndex(kGroundGroup);
    }
}

void LuanNPC::BuildBody() {
    const tqEnv* env = static_cast<const tqEnv*>(GetEnv());
    if (!env || !env->m_physicsWorld) return;
    qzVec3 half = kLuanDefaultHalf;
    if (m_anim && m_anim->GetBank() && m_anim->HasProperty("world_collision")) {
        m_body = qzPhysicsUtils::CreateFromAnimRect(m_anim, this, "world_collision", GetPosition(), env->m_physicsWorld, &half,
                                                    kGravityScale, kLuanBodyPriority);
    } else {
        m_body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, GetPosition(), half, this, kGravityScale, kLuanBodyPriority,
                                                 true);
    }
    m_body->SetFilter(kBodyCategory, kBodyMask);
    m_body->SetGroupIndex(kGroundGroup);
    m_body->m_primaryFriction = kFriction;
    if (m_body->m_primaryShape.IsValid()) m_body->m_primaryShape.Get()->SetFriction(kFriction);
    m_body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    m_footOffset = half.y;
    AttachPhysics(m_body);
    if (m_anim) {
        // Drawn after its body moves.
        RemoveComponent(m_anim);
        AddComponent(m_anim, true);
    }
}

void LuanNPC::SetVelocityX(float x) {
    m_velocity.x = x;
    if (m_body) m_body->m_velocity.x = x;
}

bool LuanNPC::IsGrounded() const { return m_body ? m_body->IsGrounded() : m_grounded; }

void LuanNPC::Walk(float vx, float dt) {
    if (m_body) {
        SetVelocityX(vx);
        return;
    }
    SetPosition(GetPosition() + qzVec3(vx * dt, 0.0f, 0.0f));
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
    const qzVec3 pull(0.0f, kGravity, 0.0f);
    switch (GetState()) {
        case kStateIdle:
            PlayAnim("idle", -1);
            SetVelocityX(0.0f);
            if (m_body) m_body->SetAcceleration(pull);
            break;
        case kStateRun:
            PlayAnim("run", -1);
            if (m_body) m_body->SetAcceleration(pull);
            break;
        case kStateBackStep: PlayAnim("backStep", 1); break;
        case kStateGetHit:
            PlayAnim("getHit", 1);
            // Knocked back and up, out of its own ground onto the level's.
            if (m_body) {
                m_body->SetGroupIndex(0);
                m_body->SetAcceleration(qzVec3());
                m_body->SetVelocity(-ApplyFacing(kLuanHitBackSpeed), kLuanHitUpSpeed, 0.0f);
            }
            break;
        case kStateDeath:
            PlayAnim("death", 1);
            SetVelocityX(0.0f);
            if (m_body) m_body->SetAcceleration(pull);
            break;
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
                SetVelocityX(0.0f);
                m_arrival = 1;
                m_move = false;
                Request(kStateIdle);
                break;
            }
            if (dx < 0.0f) FaceLeft();
            else FaceRight();
            Walk(dx < 0.0f ? -m_runSpeed : m_runSpeed, dt);
            break;
        }
        case kStateBackStep:
            // A step away from where it faces, then it stands.
            if (m_stateMachine.GetStateTime() < 0.5f) Walk(-ApplyFacing(kBackStep * 2.0f), dt);
            else Request(kStateIdle);
            break;
        case kStateGetHit:
            if (m_stateMachine.GetStateTime() > 0.5f) Request(kStateIdle);
            break;
        default: break;
    }
}
