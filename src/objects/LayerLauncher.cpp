#include "objects/LayerLauncher.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/CombatShape.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "objects/MovingRoom.h"
#include "save/SaveManager.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kRestCategory = 0x4, kLevelMask = 0x1;
constexpr uint32_t kBodyDynamic = 2;
constexpr float kViewMargin = -0.8f;
constexpr float kSideMargin = -2.0f, kSideViewScale = 1.0f;
constexpr float kQuadLift = -0.1f;  // drawn just in front of its layer
// Armed in flight: it hurts heroes and heroes can strike it.
constexpr uint32_t kHeroAttackMask = 1, kStruckByHeroesMask = 4;
const HitDesc kLaunchHit = [] {
    HitDesc d;
    d.damage = 1.0f;
    d.force = 20.0f;
    d.direction = qzVec3(1.0f, 1.0f, 0.0f);
    d.rehitTime = 1.0f;
    return d;
}();
}  // namespace

LayerLauncher::LayerLauncher(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("LayerLauncher", env, spawnPoint, position), m_stateMachine(this) {
    const qzVec3 at = position + qzVec3(0.0f, kTileHalf, 0.0f);
    SetPosition(at);
    if (spawnPoint) {
        m_range = spawnPoint->GetPropertyFloat("DISTANCE") * kTileSize;
        if (const float delay = spawnPoint->GetPropertyFloat("TIME")) m_delay = delay;
        m_elevatorBlock = spawnPoint->GetProperty("ELEVATOR_BLOCK") != nullptr;
    }
    const int32_t hero = int32_t(SaveManager::Get()->GetActiveRecord().uPlayerType);
    m_followRoom = qzWorldManager::s_currentState == GAMESTATE_TOWER_OF_END_4 &&
                   (hero == PLAYERTYPE_VOROZER || hero == PLAYERTYPE_KING) && env->FindEntityByType(OBJECTTYPE_MOVING_ROOM);
    m_layer = StageLayer::FindRequired(env, spawnPoint);
    if (!m_quad.Take(env, m_layer, at, spawnPoint, kTileHalf, false)) {
        Kill();
        return;
    }
    m_baseDepth = m_quad.GetDepth() + kQuadLift;
    m_quad.Place(at, m_baseDepth);
    m_quad.SetShown(true);

    m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(kTileHalf, kTileHalf, 0.0f), at, this, 0.0f,
                                       kRestCategory, true);
    m_body->SetMass(kMass);
    m_body->SetFilter(kRestCategory, kLevelMask);
    m_body->m_pContactListener = this;
    AttachPhysics(m_body);
    SetPosition(at);

    m_combat.Init(env, nullptr, 1.0f, 0, 0);
    m_combat.SetAttack(kLaunchHit);
    for (CombatShape* shape : {static_cast<CombatShape*>(m_combat.m_pAttackShape), static_cast<CombatShape*>(m_combat.m_pDefenseShape)}) {
        if (!shape) continue;
        shape->m_bKeepBoxes = 1;
        shape->m_boxes[0] = new qzBox();
    }
    PlaceBoxes();
    AddComponent(&m_combat, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_stateMachine.RequestState(kState_Waiting);
}

LayerLauncher::~LayerLauncher() {
    if (m_body) RemoveComponent(&m_combat);
}

void LayerLauncher::PlaceBoxes() {
    const qzVec3 at = GetPosition();
    for (CombatShape* shape : {static_cast<CombatShape*>(m_combat.m_pAttackShape), static_cast<CombatShape*>(m_combat.m_pDefenseShape)}) {
        if (shape && shape->m_boxes[0]) shape->m_boxes[0]->Set(qzVec3(at.x, at.y, 0.0f), kTileHalf, kTileHalf, 1.0f);
    }
}

void LayerLauncher::Burst() {
    if (GetState() < kState_Bursting) m_stateMachine.RequestState(kState_Bursting);
}

void LayerLauncher::OnContactBegin(const qzContactInfo&) {
    if (GetState() == kState_Flying && GetStateTime() > kContactGrace) Burst();
}

void LayerLauncher::OnKilled(HitInfo&) { Burst(); }

void LayerLauncher::OnAttackLanded(CombatCore*, uint32_t) {
    if (GetState() == kState_Flying) Burst();
}

void LayerLauncher::OnStateEnter() {
    switch (GetState()) {
        case kState_Shaking:
            m_shake.SetIntensity(kShakeIntensity);
            m_shake.SetDuration(kShakeTime);
            m_sound.Play(0, kShakeSound);
            break;
        case kState_Flying: {
            m_combat.SetAttackMask(kHeroAttackMask);
            m_combat.SetDefenseMask(kStruckByHeroesMask);
            m_body->SetFilter(0, kLevelMask);
            m_body->SetBodyType(kBodyDynamic);
            const Player* hero = PlayerUtil::GetRandomActivePlayer();
            if (!hero) {
                Burst();  // nobody to fly at
                break;
            }
            qzVec3 toward = hero->GetPosition() - GetPosition();
            toward.z = 0.0f;
            const float length = std::sqrt(toward.x * toward.x + toward.y * toward.y);
            if (length > 0.0f) m_body->SetVelocity(toward * (kSpeed / length));
            if (!m_passThrough) m_body->SetFilter(0, 0);
            m_sound.Play(0, kLaunchSound);
            break;
        }
        case kState_Bursting:
            m_quad.SetShown(false);
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            qzEntity::AddChild(m_env->GetRootEntity(), new AnimEffect(m_env, GetPosition(), "effects/poofs.anb", "omniPoof", nullptr));
            m_stateMachine.RequestState(kState_Gone);
            break;
        case kState_Gone: Kill(); break;
        default: break;
    }
}

float LayerLauncher::FollowRoom() {
    const auto* room = static_cast<const MovingRoom*>(m_env->FindEntityByType(OBJECTTYPE_MOVING_ROOM));
    if (!room) return 0.0f;
    if (room->m_velocity.y != 0.0f && GetState() == kState_Waiting) m_stateMachine.m_timeInState = 0.0f;
    // The flight keeps its own filter.
    const bool grounded = GetState() < kState_Flying;
    if (m_elevatorBlock && room->m_ended) {
        if (grounded) m_body->SetFilter(kRestCategory, kLevelMask);
        return 0.0f;
    }
    if (grounded) m_body->SetFilter(0, 0);
    return kBehindRoomDepth;
}

void LayerLauncher::OnStateUpdate() {
    PlaceBoxes();
    const float depth = m_followRoom ? m_baseDepth + FollowRoom() : m_baseDepth;
    const float dt = m_frameDt;
    if (GetState() == kState_Shaking) m_shake.Update(dt);
    const qzVec3 shake = GetState() == kState_Shaking ? m_shake.GetOffset() : qzVec3();
    m_quad.Place(GetPosition() + shake, depth);
    switch (GetState()) {
        case kState_Waiting: {
            const bool start = m_range != 0.0f ? PlayerUtil::FindPlayerWithinX(GetPosition(), m_range, false) != nullptr
                                               : GetStateTime() > m_delay;
            if (start) m_stateMachine.RequestState(kState_Shaking);
            break;
        }
        case kState_Shaking:
            if (m_shake.GetTimeLeft() <= 0.0f) m_stateMachine.RequestState(kState_Flying);
            break;
        case kState_Flying: {
            const qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
            if (m_passThrough || !camera) break;
            const qzVec3 at = GetPosition();
            if (!camera->IsPointInView(at, kViewMargin) || camera->IsLeftOfView(at, kSideMargin, kSideViewScale) ||
                camera->IsRightOfView(at, kSideMargin, kSideViewScale)) {
                Burst();
            }
            break;
        }
        default: break;
    }
}
