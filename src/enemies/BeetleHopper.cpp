/*
 * Drives a beetle that hops along, rests for a moment and hops again, turning at edges and walls
 * and, if a timer is set, toward the player. Spawn properties can put a wait in front of this:
 * hidden until the view has passed it, or still until a player comes near, followed by one aimed
 * jump. Both ways lead through the rest state into the same hop cycle. Entering a state sets up
 * velocity, animation and combat masks; the updates only steer and decide when to move on.
 */
#include "enemies/BeetleHopper.h"

#include <cstdlib>

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kLandingMask = 7;
constexpr uint32_t kPriority = 5;
constexpr float kSpriteDepth = 2.0f;
constexpr float kProbeDepth = 2.0f;
constexpr float kProbeAhead = 1.5f;
constexpr float kRoomEdgeAhead = 2.0f;
constexpr float kSeenMargin = -2.0f;
constexpr float kOffscreenMargin = 1.6f;
constexpr float kRestMin = 0.02f;
constexpr float kRestMax = 0.04f;
}  // namespace

BeetleHopper::BeetleHopper(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("BeetleHopper", env, spawnPoint, position) {
    SetCullModeFromSpawn();
    // This is only the default; ReadLevelKeys, called last, may request another starting state.
    // Entering a state uses the sprite and body, so the request must not be carried out before
    // they exist.
    m_stateMachine.RequestState(kStateHop);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("hop", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                  env->m_physicsWorld, nullptr, 0.0f, kPriority);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    AddComponent(&m_combat, false);
    CreateCharacter();
    m_objectType = OBJECTTYPE_BEETLE_HOPPER;
    // The facing must be settled before the level keys are read, because a JUMP key places its
    // landing point ahead of the beetle.
    if (scale.x < 0.0f) FaceLeft();
    ReadLevelKeys();
}

void BeetleHopper::ReadLevelKeys() {
    if (!m_spawnPoint) return;
    // Tells whether the key was present and leaves the output alone if it wasn't. Text that isn't
    // a number still counts as present and gives 0.
    auto number = [this](const char* key, float& out) {
        const char* text = m_spawnPoint->GetProperty(key);
        if (text) out = static_cast<float>(std::atof(text));
        return text != nullptr;
    };
    float value = 0.0f;
    if (m_spawnPoint->GetProperty("WAIT_OFFSCREEN")) m_stateMachine.RequestState(kStateWaitOffscreen);
    if (number("RANGE_X", value)) m_triggerRange = value * kTile;
    if (number("JUMP_Y", value)) m_jumpApex = value * kTile;
    if (number("PLAYER_TIMER", value)) m_playerTimer = m_playerTimerReset = value;
    // A minimum alone brings its own maximum: SPEED_MIN 4 gives 4 to 6, and JUMP_MIN 10 gives 10
    // to 13. The MAX keys have to be read after their MIN keys or they would be overwritten.
    if (number("SPEED_MIN", value)) {
        m_speedMin = value;
        m_speedMax = value + 2.0f;
    }
    if (number("SPEED_MAX", value)) m_speedMax = value;
    if (number("JUMP_MIN", value)) {
        m_liftMin = value;
        m_liftMax = value + 3.0f;
    }
    if (number("JUMP_MAX", value)) m_liftMax = value;
    if (m_spawnPoint->GetProperty("IGNORE_EDGE")) m_ignoreEdge = true;
    if (m_spawnPoint->GetProperty("ROOM")) m_cullMode = 2;
    // Read last, so its request comes after the one from WAIT_OFFSCREEN when a spawn point has
    // both keys.
    if (number("JUMP", value)) {
        m_jumpDistance = value * kTile;
        m_stateMachine.RequestState(kStateWaitToJump);
        FindLandingPoint();
    }
}

// Finds the ground under the far end of the jump with a ray straight down from the beetle's own
// height. It runs once while the beetle is built, so ground that moves later isn't taken into
// account.
void BeetleHopper::FindLandingPoint() {
    const qzVec3 at = GetPosition();
    const float x = at.x + ApplyFacing(m_jumpDistance);
    qzRayCastResult hit;
    m_env->m_physicsWorld->RayCast(hit, qzVec3(x, at.y, 0.0f), qzVec3(x, at.y - kLandingProbe, 0.0f), kLandingMask, 0);
    float y = at.y;
    if (hit.m_hit) {
        // The fraction is the part of the ray travelled before the hit: 0.25 means a quarter of
        // kLandingProbe below the beetle. With no hit the landing point stays at the beetle's
        // height.
        const float hitY = at.y - kLandingProbe * hit.m_closestFraction;
        // Adding 0.8 before truncating lets a hit slightly below a tile line, at positive heights,
        // snap up to that line instead of dropping to the one beneath.
        y = qzTruncateToMultiple(hitY + 0.8f, kTile);
    }
    m_landingPoint = qzVec3(x, y, at.z);
}

qzPhysicsCharacter* BeetleHopper::Character() const { return m_pBody->AsCharacter(); }

void BeetleHopper::OnStateEnter() {
    // Masks and visibility are restored on entry to any state, so leaving the hidden wait needs no
    // code of its own; that wait switches them off again below.
    m_combat.SetAttackMask(1);
    m_combat.SetDefenseMask(2);
    m_pAnim->SetVisible(true);
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateHop: {
            body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            m_pAnim->Play("hop", -1, 1.0f);
            m_hopSpeed = qzRandomRange(m_speedMin, m_speedMax);
            m_hopLift = qzRandomRange(m_liftMin, m_liftMax);
            // Only the lift is set here. UpdateHop sets the sideways speed anew while the beetle
            // is in the air, so a turn in mid-hop takes effect.
            body->m_velocity.y = m_hopLift;
            break;
        }
        case kStateWaitOffscreen:
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            m_pAnim->SetVisible(false);
            break;
        case kStateRest:
            body->m_velocity = body->m_velocity * 0.5f;
            body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            m_pAnim->Play("idle", -1, 1.0f);
            // The rest is very short, 0.02 to 0.04 s, or roughly one to three frames at 60 a
            // second.
            m_restTime = qzRandomRange(kRestMin, kRestMax);
            break;
        case kStateWaitToJump: m_pAnim->Play("idle", -1, 1.0f); break;
        case kStateJump:
            m_pAnim->Play("hop", -1, 1.0f);
            body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            PlayCombatSound(&m_sound, kJumpSound);
            // The launch is worked out from the beetle's place at this moment, with the same
            // gravity the body was just given; if the two differed, the arc would miss the landing
            // point.
            body->m_velocity = qzPhysicsUtils::ComputeLaunchVelocity(GetPosition(), m_landingPoint, kGravity, m_jumpApex, true);
            break;
        case kStateNormal: RequestState(kStateHop); break;  // back from a stun: the hop cycle starts again
        default: Enemy::OnStateEnter(); break;
    }
}

void BeetleHopper::Steer() {
    // Until the camera has once had the beetle in view it hops straight on without checking for
    // edges. The mark is then kept, so leaving the view doesn't stop the steering.
    if (!m_seen) {
        const qzGameCamera* camera = m_env->m_camera;
        if (camera && camera->IsPointInView(GetPosition(), kSeenMargin)) m_seen = true;
        return;
    }
    // The two checks exclude each other because two flips in one frame would cancel out.
    // IGNORE_EDGE turns off the terrain probe here but not the room edge.
    if (IsRoomEdgeAhead(ApplyFacing(kRoomEdgeAhead))) {
        FlipFacing();
    } else if (!m_ignoreEdge && ProbeTerrainAhead(kProbeDepth, ApplyFacing(kProbeAhead))) {
        FlipFacing();
    }
}

void BeetleHopper::UpdateHop() {
    qzPhysicsCharacter* body = Character();
    // Steering comes before the speed is set, so a turn at an edge already counts in this frame.
    Steer();
    CountDownPlayerTimer();  // a timer run out here turns the beetle when it rests
    if (IsBelowRoomBounds()) {
        RequestState(kStateDying);
        return;
    }
    // Take-off can still report ground contact, so the beetle must also have stopped rising to
    // count as landed.
    if (body->IsGrounded() && body->m_velocity.y <= 0.0f) {
        RequestState(kStateRest);
        return;
    }
    body->m_velocity.x = ApplyFacing(m_hopSpeed);
    // The wall test uses the speed just set; a flip here changes the movement from the next update
    // on.
    if (body->IsTouchingX(body->m_velocity.x)) FlipFacing();
}

void BeetleHopper::UpdateRest() {
    if (m_stateMachine.GetStateTime() > m_restTime) {
        // An edge ahead is dealt with before the next hop starts. The timer check below still runs
        // in this update and can turn the beetle once more, toward the player.
        if (ProbeTerrainAhead(kProbeDepth, ApplyFacing(kProbeAhead))) FlipFacing();
        RequestState(kStateHop);
    }
    if (CountDownPlayerTimer() && m_playerTimer <= 0.0f) {
        FaceNearestPlayer(0.0f);
        m_playerTimer = m_playerTimerReset;
    }
}

// The timer runs only while the beetle faces away from the nearest player, and facing them pauses
// it without a reset. With PLAYER_TIMER 1.5 the beetle turns at the first rest after 1.5 s in
// total of facing away; 0 switches this off.
bool BeetleHopper::CountDownPlayerTimer() {
    if (m_playerTimer == 0.0f || IsFacingNearestPlayer()) return false;
    m_playerTimer -= m_frameDt;
    return true;
}

void BeetleHopper::OnStateUpdate() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateHop: UpdateHop(); break;
        case kStateWaitOffscreen: {
            const qzGameCamera* camera = m_env->m_camera;
            if (!camera) break;
            const qzVec3 at = GetPosition();
            // A beetle facing right waits until it is left of the view, and one facing left until
            // it is right of it, so it always comes in from behind the edge, hopping toward the
            // screen.
            if ((!IsFacingLeft() && camera->IsLeftOfView(at, kOffscreenMargin, 1.0f)) ||
                (IsFacingLeft() && camera->IsRightOfView(at, kOffscreenMargin, 1.0f))) {
                RequestState(kStateRest);
            }
            break;
        }
        case kStateRest: UpdateRest(); break;
        case kStateWaitToJump:
            if (IsAnyPlayerWithinRangeX(m_triggerRange, false)) RequestState(kStateJump);
            break;
        case kStateJump:
            // The state time must be above 0 so that the ground contact left from before the jump
            // isn't taken for the landing.
            if (body->IsGrounded() && body->m_velocity.y <= 0.0f && m_stateMachine.GetStateTime() > 0.0f) {
                FaceNearestPlayer(0.0f);
                RequestState(kStateRest);
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void BeetleHopper::OnStateExit() { Enemy::OnStateExit(); }
