#include "objects/FlyingSkiff.h"

#include <cmath>
#include <cstring>

#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kSpriteDepth = 3.0f;
constexpr float kPoofStepX = 2.4f, kPoofStepY = 1.6f, kPoofJitter = 0.5f;
}  // namespace

FlyingSkiff::FlyingSkiff(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("FlyingSkiff", env, spawnPoint, position), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_FLYING_SKIFF;
    SetCullModeFromSpawn();
    const bool flyby = qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_FLYBY_FM;
    m_reacts = !flyby;
    if (scale.y < 0.0f) m_transform.m_scale = qzVec3(1.0f, -1.0f, 1.0f);

    const char* bank = spawnPoint ? spawnPoint->GetProperty("ANIM") : nullptr;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(bank ? bank : kBank);
    const char* sequence = spawnPoint ? spawnPoint->GetProperty("SEQUENCE") : nullptr;
    m_anim->Play(sequence ? sequence : "idle", -1, 1.0f);
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // Every skiff stays behind the HUD, whatever its node says.
    m_anim->m_sprite.m_stencilMask = 1;
    AddComponent(m_anim, true);

    m_body = qzPhysicsUtils::CreateFromAnimRect(m_anim, this, "world_collision", position, env->m_physicsWorld,
                                                nullptr, 0.0f, 0);
    m_body->m_carrier = 1;  // riders move with it
    // Rising under a rider leaves it a hair inside the deck: an overlapping rider is still carried.
    m_body->m_behaviourFlags |= kPhysicsFlag_CarryAlways;
    m_body->SetMass(kMass);
    m_body->SetFilter(m_anim->HasProperty("ice") ? kIcyCategory : kCategory, 0);
    AttachPhysics(m_body);

    m_combat.Init(env, m_anim, 1.0f, 5, 0);
    AddComponent(&m_combat, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    ReadKeys(spawnPoint);
    m_patrolCentre = GetPosition();
    m_stateMachine.RequestState(kState_Flying);

    if (flyby) {
        m_heldForCue = spawnPoint && spawnPoint->GetProperty("WAIT") != nullptr;
        m_wait = spawnPoint ? spawnPoint->GetPropertyFloat("WAIT") : 0.0f;
        m_cullMode = 0;
        m_airshipMode = false;
        m_stateMachine.RequestState(kState_FlybyWait);
    }
}

FlyingSkiff::~FlyingSkiff() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
}

void FlyingSkiff::ReadKeys(qzSpawnPoint* spawnPoint) {
    if (!spawnPoint) return;
    if (const char* behaviour = spawnPoint->GetProperty("BEHAVIOR")) {
        if (std::strcmp(behaviour, "PATROL") == 0) {
            m_behaviour = kBehaviour_Patrol;
        } else if (std::strcmp(behaviour, "MOVE") == 0) {
            m_behaviour = kBehaviour_Move;
            m_velocity.x = kMoveSpeed;
        }
    }
    m_patrolWidth = NodeFloat(spawnPoint, "PATROL_X", kDefaultPatrol / kTile) * kTile;
    m_patrolHeight = NodeFloat(spawnPoint, "PATROL_Y", kDefaultPatrol / kTile) * kTile;
    m_periodX = NodeFloat(spawnPoint, "TIME_X", kDefaultPeriod);
    m_periodY = NodeFloat(spawnPoint, "TIME_Y", kDefaultPeriod);
    m_phase = spawnPoint->GetPropertyFloat("TIME_OFFSET");
    m_velocity.x = NodeFloat(spawnPoint, "VEL_X", m_velocity.x);
    m_velocity.y = NodeFloat(spawnPoint, "VEL_Y", m_velocity.y);
}

float FlyingSkiff::ViewTop() const {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return INFINITY;
    const qzBox view = camera->GetViewRect();
    return view.m_centre.y + view.m_halfExtents.y;
}

uint32_t FlyingSkiff::GetHitResponse(const HitInfo& hit) {
    if (m_noHit) return 0;
    if (!(GetPosition().y + kHitBelowViewTop < ViewTop())) return 0;
    const qzEntity* source = hit.desc.source;
    if ((hit.desc.flags & kSpecialHitFlag) != 0 || (source && source->m_objectType == OBJECTTYPE_CANNONBALL)) return 1;
    return 0;
}

qzVec3 FlyingSkiff::GetRiderPosition() const {
    const float halfHeight = m_body ? m_body->GetHalfExtents().y : 0.0f;
    const qzVec3 at = m_body ? m_body->GetPosition() : GetPosition();
    return qzVec3(at.x, at.y + halfHeight, 0.0f);
}

qzVec3 FlyingSkiff::PatrolTarget(float t) const {
    // A period of 0 would divide by zero: that axis does not patrol.
    const float dx = m_periodX != 0.0f ? -std::cos(2.0f * kPi * t / m_periodX) * m_patrolWidth / 2.0f : 0.0f;
    const float dy = m_periodY != 0.0f ? std::sin(2.0f * kPi * t / m_periodY) * m_patrolHeight / 2.0f : 0.0f;
    return m_patrolCentre + qzVec3(dx, dy, 0.0f);
}

void FlyingSkiff::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kState_Sinking:
            m_body->SetAcceleration(qzVec3());
            m_body->SetFilter(0, kSinkMask);
            break;
        case kState_Wrecked: EnterWrecked(); break;
        case kState_FlybyWait:
            m_body->SetAcceleration(qzVec3());
            m_body->SetFilter(0, 0);
            m_anim->SetVisible(false);
            break;
        default: break;
    }
}

void FlyingSkiff::OnStateUpdate() {
    if (m_reacts && m_anim) {
        const bool stoodOn = m_body && m_body->IsTouchingY(1.0f);
        const char* wanted = stoodOn ? "react" : "idle";
        if (!m_anim->IsSequence(wanted)) m_anim->Play(wanted, -1, 1.0f);
    }
    switch (m_stateMachine.GetState()) {
        case kState_Flying: UpdateFlying(); break;
        case kState_Sinking: UpdateSinking(); break;
        case kState_Wrecked: Kill(); break;
        case kState_FlybyWait: UpdateFlybyWait(); break;
        default: break;
    }
    if (m_wrecked) {
        if (m_stateMachine.GetState() == kState_Wrecked) m_wrecked = false;
        else m_stateMachine.RequestState(kState_Wrecked);
    }
}

void FlyingSkiff::UpdateFlying() {
    if (m_behaviour == kBehaviour_Move) {
        Move(qzVec3(IsFacingLeft() ? -m_velocity.x : m_velocity.x, m_velocity.y, 0.0f));
    } else if (m_behaviour == kBehaviour_Patrol) {
        const qzVec3 target = PatrolTarget(m_phase + m_stateMachine.GetStateTime());
        if (m_frameDt > 0.0f) Move((target - GetPosition()) * (1.0f / m_frameDt));
        else SetPosition(target);
    }
}

void FlyingSkiff::UpdateSinking() {
    if (!(GetPosition().y + 0.8f > ViewTop())) m_body->SetFilter(kCategory, kSinkMask);
    const float dt = m_frameDt;
    m_velocity = m_velocity + m_acceleration * (dt / 2.0f);
    Move(m_velocity);
    m_velocity = m_velocity + m_acceleration * (dt / 2.0f);
    if (m_acceleration.y != 0.0f) {
        if (m_velocity.y < kSinkFloor) m_velocity.y = kSinkFloor;
    } else if (m_airshipMode) {
        m_velocity.y = kSinkFloor;
    }
}

void FlyingSkiff::UpdateFlybyWait() {
    if (m_heldForCue) return;
    if (m_wait > 0.0f) {
        m_wait -= m_frameDt;
        if (m_wait <= 0.0f) m_anim->SetVisible(true);
        return;
    }
    m_anim->SetVisible(true);
    Move(m_velocity);
}

void FlyingSkiff::EnterWrecked() {
    m_spawner.Release();
    m_body->SetFilter(0, 0);
    m_body->SetVelocity(0.0f, 0.0f, 0.0f);
    m_body->SetAcceleration(qzVec3());
    const qzVec3 at = GetPosition();
    Debris::SpawnSkiffWreck(m_env, at);
    if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(kWreckShakeIntensity, kWreckShakeTime);
    m_anim->SetVisible(false);
    if (qzSoundManager::Get().GetSceneCount() > 0) {
        m_sound.Play(0, kSoundWreck);
        m_sound.Play(0, kSoundWreckDebris);
    }
    for (int ix = -1; ix <= 1; ++ix) {
        for (int iy = -1; iy <= 1; ++iy) {
            const float jx = qzRandomRange(-kPoofJitter, kPoofJitter);
            const float jy = qzRandomRange(-kPoofJitter, kPoofJitter);
            const qzVec3 poof = at + qzVec3(float(ix) * kPoofStepX + jx, float(iy) * kPoofStepY + jy, 0.0f);
            qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, poof, 0));
        }
    }
}
