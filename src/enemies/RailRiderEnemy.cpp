/*
 * Drives an enemy through a loop of riding, flying off and falling, with m_rail as the link
 * between the states. Ride ends when that listener has no rail or has reached the rail's end, and
 * Fly goes back to riding as soon as it reports a rail again. Entering a flight switches the
 * listener off, and Fly switches it on once the body stops rising. m_riderSpeed is shared by both
 * halves: set by the spawn point or copied from the rail, it carries the rider through the air.
 */
#include "enemies/RailRiderEnemy.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kRiderBodyDrop = 0.2f;
constexpr float kRiderGravity = -42.0f;
constexpr float kRiderFootHalf = 0.4f, kRiderFootDepth = 1.6f;
constexpr float kRiderKeepTime = 1.0f / 30.0f;
constexpr float kRiderFlightDepth = -0.5f, kRiderRailInFront = 0.1f;
constexpr int32_t kRiderFlyOffSound = 93;
}  // namespace

RailRiderEnemy::RailRiderEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& direction)
    : Enemy("RailRiderEnemy", env, spawnPoint, position) {
    if (spawnPoint) {
        if (spawnPoint->GetProperty("SPEED")) {
            m_riderSpeed = spawnPoint->GetPropertyFloat("SPEED");
            m_useRailSpeed = false;
        }
        if (spawnPoint->GetProperty("JUMP")) m_riderFlags |= kFlagJump;
        if (spawnPoint->GetProperty("OPPOSITE")) m_riderFlags |= kFlagOpposite;
        m_startDelay = spawnPoint->GetPropertyFloat("DELAY_TIME");
    }
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("forward", -1, 1.0f);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    if (m_riderFlags & kFlagJump) m_palette = kJumperPalette;
    qzVec3 half;
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(
        m_pAnim, this, "world_collision", position - qzVec3(0.0f, kRiderBodyDrop, 0.0f), env->m_physicsWorld, &half, 1.0f, 5);
    // An empty filter lets the body pass through terrain, so the rail listener is what holds the
    // rider up.
    body->SetFilter(0, 0);
    body->m_gravity.y = kRiderGravity;
    body->m_pushing = 1;
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_enemyFlags |= kFlagIgnoreDeathAreas;
    m_objectType = OBJECTTYPE_RAIL_RIDER_ENEMY;
    CreateCharacter();
    m_wind.m_pPhysics = body;
    m_wind.m_halfExtents = qzVec3(half.x, half.y, 0.5f);
    AddComponent(&m_wind, false);
    m_wind.SetEnabled(false);

    // The foot box hangs below the body's centre so that the body rides on top of the rail.
    m_rail.m_pPhysics = body;
    m_rail.m_pEnv = env;
    // Offset and box half height add up to half.y, so the box ends level with the body's edge: a
    // half.y of 1.0 gives an offset of 0.6 plus 0.4.
    m_rail.m_boxOffset = qzVec3(0.0f, half.y - kRiderFootHalf, 0.0f);
    m_rail.m_boxHalfExtents = qzVec3(half.x, kRiderFootHalf, kRiderFootDepth);
    m_rail.SetEnabled(true);
    m_rail.m_instantSpeed = 1;
    m_rail.m_reverseTravel = (m_riderFlags & kFlagOpposite) ? 1 : 0;
    m_rail.m_ownAcceleration = 0.0f;
    // A delay takes precedence over SPEED: the rider is held at its own target speed of 0, and
    // Ride sets the real speed when the delay runs out.
    if (m_startDelay > 0.0f) {
        m_rail.m_ownSpeedMode = 1;
        m_rail.m_ownTargetSpeed = 0.0f;
    } else if (!m_useRailSpeed) {
        m_rail.m_ownSpeedMode = 1;
        m_rail.m_ownTargetSpeed = m_riderSpeed;
    }
    AddComponent(&m_rail, false);
    if (direction.x < 0.0f) FaceLeft();
    // With no rail in reach yet, the rider starts by falling, and OnStateEnter knows that first
    // fall by its negative previous state.
    m_stateMachine.RequestState(m_rail.GetRail() ? kStateRide : kStateFall);
}

RailRiderEnemy::~RailRiderEnemy() {
    // The listeners are members, so they are taken off the component list before they are
    // destroyed ahead of the base class.
    RemoveComponent(&m_rail);
    RemoveComponent(&m_wind);
}

qzPhysicsCharacter* RailRiderEnemy::Character() const { return m_pBody->AsCharacter(); }

void RailRiderEnemy::LeaveRail() {
    m_rail.SetEnabled(false);
    m_rail.Reset();
}

void RailRiderEnemy::OnStateEnter() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateDying:
            m_pAnim->m_speed = 0.0f;
            Enemy::OnStateEnter();
            break;
        case kStateRide:
            m_pAnim->Play("forward", -1, 1.0f);
            m_wind.SetEnabled(false);
            // The sprite takes its depth from the rail, 0.1 less: a rail at depth 2.0 puts it at
            // 1.9. In flight a fixed depth replaces this.
            if (m_rail.GetRail()) m_pAnim->m_localOffset.z = m_rail.GetRailDepth() - kRiderRailInFront;
            break;
        case kStateFlyOff:
            m_wind.SetEnabled(true);
            m_pAnim->Play("jump", -1, 1.0f);
            // Sideways motion in the air comes from the extra velocity that Fly adds, so the
            // body's own x speed is cleared.
            body->m_velocity.x = 0.0f;
            PlayCombatSound(&m_sound, kRiderFlyOffSound);
            LeaveRail();
            m_pAnim->m_localOffset.z = kRiderFlightDepth;
            break;
        case kStateFall:
            body->m_velocity.x = 0.0f;
            m_pAnim->Play("forward", -1, 1.0f);
            m_wind.SetEnabled(true);
            // A rider that starts in the air keeps its listener running and may attach at once,
            // while one that falls later must first let go of its rail.
            if (m_stateMachine.GetPreviousState() < 0) {
                m_rail.m_reattachDelay = 0.0f;
                m_rail.m_attachOnOverlap = 1;
            } else {
                LeaveRail();
            }
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void RailRiderEnemy::Ride() {
    qzPhysicsCharacter* body = Character();
    // The rail's end counts only after 1/30 s on the rail, so a rider that lands right beside the
    // end is not thrown off in the same moment.
    if (!m_rail.GetRail() || (m_rail.IsAtRailEnd() && m_rail.m_timeOnRail > kRiderKeepTime)) {
        // Read before the flight's entry resets the listener. A level or rising rail throws the
        // rider up at 20, which gravity of -42 turns into a climb of about 4.8 over 0.48 s; a
        // falling rail starts it downward at -5.
        body->m_velocity.y = m_rail.m_rideDirection.y >= 0.0f ? kPopLift : kDropSpeed;
        RequestState(kStateFlyOff);
        return;
    }
    // The delay runs down only while riding, so time spent falling toward the first rail does not
    // shorten it.
    if (m_startDelay > 0.0f) {
        m_startDelay -= m_stateMachine.m_lastDt;
        if (m_startDelay <= 0.0f) {
            m_rail.m_ownSpeedMode = m_useRailSpeed ? 0 : 1;
            m_rail.m_ownTargetSpeed = m_useRailSpeed ? 0.0f : m_riderSpeed;
            m_rail.m_ownAcceleration = 0.0f;
            m_rail.m_instantSpeed = 1;
        }
    }
    // State time starts again with each ride, so a jumper that has just caught a rail stays on it
    // for at least 0.2 s before it can leap.
    if ((m_riderFlags & kFlagJump) && m_stateMachine.GetStateTime() >= kLeapAfter) {
        const qzVec3 d = PlayerUtil::GetOffsetToNearestPlayer(GetPosition());
        const bool inFront = IsFacingLeft() ? d.x > 0.0f : d.x < 0.0f;
        if (inFront && std::fabs(d.x) <= kLeapReach && d.y <= 0.0f) {
            m_startDelay = 0.0f;
            body->m_velocity.y = kPopLift;
            RequestState(kStateFlyOff);
            return;
        }
    }
    const float speed = m_rail.m_rideVelocity.x;
    if (m_riderSpeed != 0.0f) {
        if (speed >= 0.0f) FaceRight();
        else FaceLeft();
    }
    const float dy = m_rail.m_rideDirection.y;
    const char* look = dy > 0.0f ? "up" : (dy < 0.0f ? "down" : "forward");
    // Played only when the slope changes, since playing it every frame would keep restarting the
    // loop. The zero-length update brings in the new sequence without advancing it.
    if (!m_pAnim->IsSequence(look)) {
        m_pAnim->Play(look, -1, 1.0f);
        m_pAnim->Update(0.0f);
    }
    // Kept for the facing test on the next frame and for Fly after the rail is gone.
    if (m_useRailSpeed) m_riderSpeed = speed;
}

void RailRiderEnemy::Fly() {
    qzPhysicsCharacter* body = Character();
    const int32_t previous = m_stateMachine.GetPreviousState();
    // A rider that began by falling has no ride behind it and drops straight down.
    if (GetState() == kStateFlyOff || previous == kStateRide || previous == kStateFlyOff) {
        body->m_extraVelocity.x += m_transform.m_scale.x >= 0.0f ? m_riderSpeed : -m_riderSpeed;
    }
    // While the body rises the listener stays off, so the rider cannot catch the rail it is
    // leaving; from the top of the arc any rail it meets will do.
    if (body->m_velocity.y <= 0.0f) m_rail.SetEnabled(true);
    if (m_rail.GetRail()) RequestState(kStateRide);
}

void RailRiderEnemy::OnStateUpdate() {
    switch (GetState()) {
        case kStateRide: Ride(); break;
        case kStateFlyOff:
        case kStateFall: Fly(); break;
        default: Enemy::OnStateUpdate(); break;
    }
}
