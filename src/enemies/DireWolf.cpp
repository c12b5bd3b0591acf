/*
 * Moves a wolf along the ground through run, turn and fall states, driving it with the horizontal
 * part of its body's gravity. Each frame OnStateUpdate handles the growl and the turn cooldown,
 * lets the current state act and ends with WallBounce, which has to see a turn that Run requested
 * a moment before. Facing and velocity are separate: facing picks the side the acceleration pushes
 * to, and a turn keeps the old facing until OnStateExit flips it.
 */
#include "enemies/DireWolf.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "enemies/EnemyBody.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kPriority = 5;
constexpr float kGravityScale = 1.5f;
constexpr float kSpriteDepth = 2.0f;
constexpr float kGrowlBox = 3.0f;
constexpr float kGrowlVolume = 0.4f;
constexpr float kGrowlPitch = -0.03f;
constexpr float kMinBounceSpeed = 1.5f;
constexpr float kProbeDepth = 2.0f;
constexpr float kDeathPoofX = 0.8f;
}  // namespace

DireWolf::DireWolf(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("DireWolf", env, spawnPoint, position) {
    m_stateMachine.RequestState(kStateRun);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("run", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                  env->m_physicsWorld, nullptr, kGravityScale, kPriority);
    body->SetFilter(0, kEnemyBodyMask);
    body->m_pushing = 1;
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_wind.m_halfExtents = qzVec3(0.9f, 0.9f, 1.0f);
    m_wind.m_pPhysics = body;
    AddComponent(&m_wind, false);
    m_combat.Init(env, m_pAnim, 2.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_enemyFlags |= kFlagSparkOnHit | kFlagNoDeathEffect;
    m_objectType = OBJECTTYPE_DIRE_WOLF;
    if (scale.x < 0.0f) FaceLeft();
    CreateCharacter();
    // The presence of EDGE counts, not its text. Without a spawn point the wolf does not probe for
    // ledges.
    m_turnAtEdges = spawnPoint && spawnPoint->GetProperty("EDGE");
    m_growlTimer = 1.0f + 9.0f * qzRandomFloat(1.0f);
}

qzPhysicsCharacter* DireWolf::Character() const { return m_pBody->AsCharacter(); }

void DireWolf::OnFirstUpdate() {
    FaceNearestPlayer(0.0f);
    Character()->m_velocity.x = ApplyFacing(kTopSpeed);
}

// The timer runs down only while the wolf is in view, so time spent off screen does not count. If
// the growl is already playing, the timer stays at or below 0 and the wolf tries again on its next
// frame in view. A random draw of 0.5 makes the next wait 8.5 s.
void DireWolf::Growl() {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera || !camera->IsRectInView(GetPosition(), kGrowlBox, kGrowlBox)) return;
    m_growlTimer -= m_frameDt;
    if (m_growlTimer > 0.0f) return;
    if (qzSoundManager::Get().IsPlayingInScene0(kGrowlSound)) return;
    qzSoundEventHandle handle = m_sound.Play(0, kGrowlSound);
    if (handle) {
        handle->SetVolume(kGrowlVolume);
        handle->SetPitch(kGrowlPitch);
    }
    m_growlTimer = 5.0f + 7.0f * qzRandomFloat(1.0f);
}

// Cuts the acceleration once top speed is reached, but only when it pushes the way the wolf
// already moves. An acceleration against the motion stays on, so a wolf at 16.75 to the right can
// still brake and reverse.
void DireWolf::LimitSpeed() {
    qzPhysicsCharacter* body = Character();
    if (body->m_velocity.x >= kTopSpeed && body->m_gravity.x > 0.0f) {
        body->m_gravity.x = 0.0f;
        body->m_velocity.x = kTopSpeed;
    } else if (body->m_velocity.x <= -kTopSpeed && body->m_gravity.x < 0.0f) {
        body->m_gravity.x = 0.0f;
        body->m_velocity.x = -kTopSpeed;
    }
}

bool DireWolf::IsPlayerBehind(float minDistance) {
    qzVec3 direction, offset;
    DirectionToNearestPlayer(direction);
    VectorToNearestPlayer(offset);
    // A player closer than this in x never counts as behind, which keeps the wolf from turning
    // back and forth while the two overlap. With 1.6 and the wolf facing left, a player 2.0 to the
    // right is behind it and one 1.0 to the right is not.
    if (std::fabs(offset.x) < minDistance) return false;
    return IsFacingLeft() ? direction.x > 0.0f : direction.x < 0.0f;
}

void DireWolf::Run() {
    qzPhysicsCharacter* body = Character();
    if (!body->IsGrounded()) {
        RequestState(kStateFall);
        return;
    }
    if (m_turnCooldown <= 0.0f && IsPlayerBehind(kTurnDistance)) RequestState(kStateTurn);
    // The ramp counts running time on the ground and is not restarted by a turn or a fall, so the
    // weak acceleration applies to the first second of running only. A running cooldown overrides
    // both values.
    if (m_rampTime < kRampTime) m_rampTime += m_frameDt;
    float acceleration = m_rampTime < kRampTime ? kRampAcceleration : kAcceleration;
    if (m_turnCooldown > 0.0f) acceleration = kCooldownAcceleration;
    body->m_gravity.x = ApplyFacing(acceleration);
    LimitSpeed();
    // Plays the run faster the slower the wolf moves: 2.5 times at a standstill, 1.75 at half of
    // top speed, 1.0 at top speed.
    m_pAnim->m_speed = (1.0f - std::fabs(body->m_velocity.x) / kTopSpeed) * 1.5f + 1.0f;
    if (!m_turnAtEdges) return;
    // The faster it runs, the farther ahead it probes, to leave room for braking: 7.0 at a speed
    // of 12, 4.0 at 10. While it still slides backwards after a turn, the speed counts as 0 and
    // the probe stays at 2.5.
    const float ahead = IsFacingDirection(body->m_velocity.x) ? std::fabs(body->m_velocity.x) : 0.0f;
    float probe = 2.5f;
    if (ahead > 11.725f) probe = 7.0f;
    else if (ahead > 8.375f) probe = 4.0f;
    if (ProbeTerrainAhead(kProbeDepth, ApplyFacing(probe))) {
        // The cooldown holds back turns towards a player behind, so the wolf is not sent straight
        // back over the ledge it just left.
        m_turnCooldown = kTurnCooldown;
        RequestState(kStateTurn);
    }
}

void DireWolf::WallBounce() {
    qzPhysicsCharacter* body = Character();
    const bool wallAhead = body->IsTouchingSide(IsFacingLeft());
    if (body->m_velocity.x == 0.0f || std::fabs(body->m_velocity.x) < kMinBounceSpeed || !wallAhead) return;
    // A turn that is running or requested this frame will flip the facing when it ends. Flipping
    // here as well would cancel that out.
    const bool turning = GetState() == kStateTurn ||
                         (m_stateMachine.m_requestPending && m_stateMachine.m_requestedState == kStateTurn);
    if (!turning) {
        FlipFacing();
        if (IsPlayerBehind(kTurnDistance)) {
            // The player is on the wall's side. Running right into a wall, the wolf now faces
            // left, gets +25.125 here and leaves at -12.5625 after the halving below; the turn
            // then brings it round to face the player again.
            body->m_velocity.x = ApplyFacing(-kBounceSpeed);
            RequestState(kStateTurn);
        }
    }
    body->m_velocity.x *= -0.5f;
}

void DireWolf::OnStateEnter() {
    switch (GetState()) {
        case kStateRun: m_pAnim->Play("run", -1, 1.0f); break;
        case kStateTurn:
            // It plays once, and its end is what takes the wolf back to running. During the
            // cooldown it plays 1.5 times as fast.
            m_pAnim->Play("turn", 1, m_turnCooldown > 0.0f ? 1.5f : 1.0f, true);
            break;
        case kStateFall: m_pAnim->Play("fall", -1, 1.0f); break;
        case kStateNormal: RequestState(kStateRun); break;  // back from a stun: it runs on
        case kStateDying:
            for (float dx : {-kDeathPoofX, kDeathPoofX}) {
                qzEntity::AddChild(m_env->GetRootEntity(),
                                   AnimEffect::AnimEffectOfKind(m_env, GetPosition() + qzVec3(dx, 0.0f, 0.0f), 0));
            }
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void DireWolf::OnStateUpdate() {
    Growl();
    if (m_turnCooldown > 0.0f) {
        m_turnCooldown -= m_frameDt;
        if (m_turnCooldown < 0.0f) m_turnCooldown = 0.0f;
    }
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateRun: Run(); break;
        case kStateTurn:
            LimitSpeed();
            if (!body->IsGrounded()) RequestState(kStateFall);
            else if (!m_pAnim->IsPlaying()) RequestState(kStateRun);
            break;
        case kStateFall:
            LimitSpeed();
            if (body->IsGrounded()) RequestState(kStateRun);
            break;
        default: Enemy::OnStateUpdate(); break;
    }
    WallBounce();
}

void DireWolf::OnStateExit() {
    // This also covers a turn cut short by a fall: the wolf comes out of it facing the new way.
    if (m_stateMachine.GetPreviousState() == kStateTurn) FlipFacing();
    Enemy::OnStateExit();
}
