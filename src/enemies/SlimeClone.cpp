/*
 * Drives a one-hit slime that runs at the nearest hero and picks its moves from where he is. The
 * constructor builds body, combat and water detector; after that the state callbacks take over.
 * Chase and TurnBack push it along the ground, poll TryAbilities and end in CheckFall, while
 * UpdateJump and the fall states steer it in the air until it is grounded. Dig and down-thrust
 * swap in their own attack on entry, and OnStateExit must put the touch attack back. m_anchor,
 * m_hitCeiling and the thrust flags carry one leap's outcome into later states.
 */
#include "enemies/SlimeClone.h"

#include <cmath>

#include <box2d/box2d.h>

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "objects/BubbleEmitter.h"
#include "objects/WaterDetector.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kSlimeBodyHalf(0.78f, 1.4f, 1.0f);
const qzVec3 kSlimeSpriteOffset(0.0f, -1.4f, 2.0f);
constexpr float kSlimeGravityScale = 3.0f;
constexpr uint32_t kSlimePriority = 0;
constexpr float kSlimeFriction = 1.0f;
constexpr uint32_t kSlimeCategory = 0x10;
constexpr float kSlimeHealth = 1.0f;
constexpr uint32_t kSlimeEnemyFlags = 3;
constexpr uint32_t kSlimeThrustTeam = 13;

const HitDesc kSlimeDigHit{2.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.25f, 0x40000, nullptr, 0.0f};
const HitDesc kSlimeThrustHit{2.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 4, 4, 0.0f, 0.25f, 0x40000, nullptr, 0.0f};

constexpr float kSlimeCooldownMin = 0.8f, kSlimeCooldownMax = 1.0f;
constexpr float kSlimeFallStart = -1.0f;
constexpr float kSlimeDigNear = 0.8f, kSlimeDigFar = 4.2f, kSlimeDigBelow = -1.6f, kSlimeDigAbove = 3.0f;
constexpr float kSlimeClearAbove = 4.8f;
constexpr float kSlimeHopReach = 1.8f;
constexpr float kSlimeThrustReach = 3.2f;
constexpr float kSlimeCeilingJumpLow = 6.4f;
constexpr float kSlimeProbeAhead = 1.0f, kSlimeProbeDepth = 0.3f;
constexpr float kSlimeTurnDelay = 0.675f;
constexpr float kSlimeJumpOverAnchor = 0.8f;
constexpr float kSlimeRejoinDistance = 6.0f, kSlimeRejoinTime = 0.7f;
constexpr float kSlimeJumpPush = 12.0f;
constexpr float kSlimeCeilingCap = 19.0f;
constexpr float kSlimeWaterJumpTime = 0.1f;
constexpr float kSlimeFallAnimSpeed = -10.0f;
constexpr float kSlimeLandTime = 0.15f;
constexpr float kSlimeFallCap = -34.0f, kSlimeWaterFallCap = -10.0f;
constexpr float kSlimeHardFall = -8.0f, kSlimeHardRight = 4.8f;
constexpr float kSlimeBounceHard = 37.0f, kSlimeBounceLow = 12.0f, kSlimeBounceDefault = 24.0f;
constexpr uint8_t kSlimeDyingBubbles = 6;
constexpr int32_t kSlimeSoundBounce = 310, kSlimeSoundDig = 390, kSlimeSoundJump = 389;
}  // namespace

SlimeClone::SlimeClone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& direction,
                       int32_t hopIn)
    : Enemy("SlimeClone", env, spawnPoint, position), m_hopIn(hopIn != 0), m_anchor(position) {
    // A random first wait keeps slimes created together from digging in step.
    m_attackCooldown = qzRandomRange(kSlimeCooldownMin, kSlimeCooldownMax);
    m_creditsMode = spawnPoint && spawnPoint->GetProperty("credits");
    FaceNearestPlayer(0.0f);
    m_stateMachine.RequestState(kStateChase);

    AddWorldAnim(kBank, kSlimeSpriteOffset.z);
    m_pAnim->m_localOffset = kSlimeSpriteOffset;
    m_pAnim->Play("runLoop", -1, 1.0f);

    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kSlimeBodyHalf, this,
                                                               kSlimeGravityScale, kSlimePriority, false);
    body->m_primaryFriction = kSlimeFriction;
    if (body->m_primaryShape.IsValid()) body->m_primaryShape.Get()->SetFriction(kSlimeFriction);
    body->SetFilter(kSlimeCategory, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);

    m_combat.Init(env, m_pAnim, kSlimeHealth, 2, kEnemyAttackTeam);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_pWaterDetector = new WaterDetector(body, env, true, this, kSlimeBodyHalf, true);
    AddComponent(m_pWaterDetector, true);
    m_enemyFlags |= kSlimeEnemyFlags;
    // Only a negative x overrides the facing taken from the nearest hero above; zero or positive
    // leaves that facing as it is.
    if (direction.x < 0.0f) FaceLeft();
    if (m_hopIn) m_stateMachine.RequestState(kStateHopIn);
    CreateCharacter();
}

qzPhysicsCharacter* SlimeClone::Body() const { return m_pBody->AsCharacter(); }

// Puts back what a dig or thrust replaced. Clearing the landed mark keeps that move's hit from
// being counted for the touch attack. The thrust's attack mask is handled separately in
// OnStateExit.
void SlimeClone::RestoreContactAttack() {
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
}

// Turns a landed down-thrust into a bounce chosen by the result flags; other attacks go straight
// to the base. Bit 0x80 makes the thrust hard and stops its forward drift, and a result without it
// turns the drift on.
void SlimeClone::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    if (GetState() == kStateDownThrust) {
        if (flags & 0x80) {
            m_thrustHard = true;
            m_thrustDrift = false;
        } else {
            m_thrustDrift = true;
        }
        // The tests run in order, so flags 0x50 give 37, not 12, and either bit of 0x22 is enough
        // for 24. A value left at -1 means no bounce and keeps the velocity.
        float bounce = -1.0f;
        if (flags & 0x40) bounce = kSlimeBounceHard;
        else if (flags & 0x10) bounce = kSlimeBounceLow;
        else if (flags & 0x22) bounce = kSlimeBounceDefault;
        if (bounce > 0.0f) {
            Body()->SetVelocity(0.0f, bounce, 0.0f);
            PlayCombatSound(&m_sound, kSlimeSoundBounce);
        }
    }
    // The hero's carrier reference: the base hands it on for every victim that is a hero.
    Enemy::OnAttackLanded(victim, flags);
}

void SlimeClone::TickCooldown() {
    if (m_attackCooldown > 0.0f) m_attackCooldown -= m_frameDt;
}

// Running off a ledge goes straight into the down-thrust, without the ability, hero and
// once-per-leap tests that TryDownThrust makes.
void SlimeClone::CheckFall() {
    if (Body()->m_velocity.y <= kSlimeFallStart) RequestState(kStateDownThrust);
}

bool SlimeClone::IsBlockedAhead() const {
    const float forward = Forward();
    return ProbeTerrain(kSlimeProbeDepth, kSlimeProbeAhead * forward, IsFacingLeft()) || m_pBody->IsTouchingX(kRunPush * forward);
}

void SlimeClone::TryAbilities() {
    if (!GetNearestPlayer()) return;
    qzVec3 v;
    VectorToNearestPlayer(v);
    const bool facing = IsFacingNearestPlayer();
    const float dx = std::fabs(v.x);
    // A faced hero 2.0 away sideways and about level is dug at; at 0.5 he is too near, at 5.0 too
    // far. The next wait is drawn here but runs down only in Chase and TurnBack.
    if ((m_abilities & kAbilityDig) && facing && m_attackCooldown <= 0.0f && dx >= kSlimeDigNear && dx <= kSlimeDigFar &&
        v.y >= kSlimeDigBelow && v.y <= kSlimeDigAbove) {
        RequestState(kStateDig);
        m_attackCooldown = qzRandomRange(kSlimeCooldownMin, kSlimeCooldownMax);
        return;
    }
    if ((m_abilities & kAbilityJumpCopy) && facing && !m_hitCeiling &&
        (DidNearestPlayerJustJump() || NearestPlayerSpecialStarting()) && IsClearAbove(kSlimeClearAbove)) {
        m_jumpHeight = std::fabs(v.y);
        RequestState(kStateJump);
        return;
    }
    // Needs neither facing nor cooldown, only a near hero and a surface of kHopCategory underfoot.
    if (dx <= kSlimeHopReach && (Body()->m_touchedCategoriesDown & kHopCategory) != 0) RequestState(kStateHop);
}

void SlimeClone::TryDownThrust() {
    // One thrust per leap: the flag is set on entering the thrust and cleared by the next
    // take-off.
    if (m_thrustUsed || !(m_abilities & kAbilityDownThrust) || !GetNearestPlayer()) return;
    qzVec3 v;
    VectorToNearestPlayer(v);
    if (Body()->m_velocity.y < kSlimeFallStart && v.y > 0.0f && std::fabs(v.x) <= kSlimeThrustReach) {
        // A thrust out of a hop drops straight down; out of a jump or fall it keeps pushing
        // forward.
        m_thrustDrift = GetState() != kStateHop;
        RequestState(kStateDownThrust);
    }
}

void SlimeClone::Chase() {
    TickCooldown();
    if (m_hitCeiling) {
        qzVec3 v;
        VectorToNearestPlayer(v);
        // While m_hitCeiling is set, jumps are not copied. A slime that copied a jump at a height
        // gap of 8 waits until the gap is under 8; one that did so at 5 is below 6.4 and may copy
        // again at once.
        if (std::fabs(v.y) < m_jumpHeight || m_jumpHeight <= kSlimeCeilingJumpLow) m_hitCeiling = false;
    }
    // The room edge is tested on the side it runs to (the facing).
    if (IsBlockedAhead() || IsRoomEdgeAhead(Forward())) {
        RequestState(kStateTurnBack);
    } else if (IsFacingNearestPlayer() || !GetNearestPlayer()) {
        m_turnTimer = 0.0f;
    } else {
        // Counts only while the hero is behind, so a brief pass overhead does not turn it. At a
        // step of 1/60 the flip comes on the 41st update.
        m_turnTimer += m_frameDt;
        if (m_turnTimer > kSlimeTurnDelay) {
            FlipFacing();
            m_turnTimer = 0.0f;
        }
    }
    TryAbilities();
    // Run speed goes into m_extraVelocity and is added anew on each update, leaving m_velocity to
    // jumps, bounces and falls.
    m_pBody->m_extraVelocity.x += kRunPush * Forward();
    CheckFall();
}

void SlimeClone::TurnBack() {
    TickCooldown();
    if (IsRoomEdgeAhead(kRunPush * Forward())) {
        Player::FaceTowardX(this);
    } else if (IsBlockedAhead()) {
        // m_anchor is the last spot recorded in a leap. Blocked at x 11 with the anchor at 10, it
        // jumps; if that jump comes down within 0.8 of the same wall, it flips instead of jumping
        // there for ever.
        if (IsFacingNearestPlayer() && std::fabs(GetPosition().x - m_anchor.x) > kSlimeJumpOverAnchor) RequestState(kStateJump);
        else FlipFacing();
    } else if (GetNearestPlayer() && PlayerUtil::GetDistanceToNearestPlayer(GetPosition()) <= kSlimeRejoinDistance &&
               m_stateMachine.GetStateTime() > kSlimeRejoinTime) {
        // The time test above keeps it from returning to the chase straight away and meeting the
        // same obstacle again.
        SetTargetPlayer(nullptr);
        RequestState(kStateChase);
    }
    m_pBody->m_extraVelocity.x += kRunPush * Forward();
    TryAbilities();
    CheckFall();
}

void SlimeClone::CapFall() {
    const float cap = m_pWaterDetector->IsInWater() ? kSlimeWaterFallCap : kSlimeFallCap;
    qzPhysicsCharacter* body = Body();
    if (body->m_velocity.y < cap) body->m_velocity.y = cap;
}

void SlimeClone::UpdateJump(bool push) {
    qzPhysicsCharacter* body = Body();
    const float t = m_stateMachine.GetStateTime();
    if (push && !IsRoomEdgeAhead(Forward())) body->m_extraVelocity.x += kSlimeJumpPush * Forward();
    m_anchor = GetPosition();
    TryDownThrust();
    if (body->IsTouchingY(1.0f)) {
        if (body->m_velocity.y > kSlimeCeilingCap) body->m_velocity.y = kSlimeCeilingCap;
        m_hitCeiling = true;
    }
    // For the first 0.1 of a leap in water the full jump speed is set again on each update; this
    // holds for a hop too, whose own speed is 28.
    if (m_pWaterDetector->IsInWater() && t < kSlimeWaterJumpTime) body->SetVelocity(0.0f, kJumpSpeed, 0.0f);
    // Landing counts only after 0.15, so ground contact left over from take-off does not end the
    // leap at once.
    if (body->m_velocity.y <= kSlimeFallAnimSpeed) RequestState(kStateFall);
    else if (body->IsGrounded() && t > kSlimeLandTime) RequestState(kStateChase);
}

void SlimeClone::StartJump(float speed) {
    m_pAnim->Play("jumpRise", -1, 1.0f, true);
    Body()->SetVelocity(0.0f, speed, 0.0f);
    PlayCombatSound(&m_sound, kSlimeSoundJump);
    m_turnTimer = 0.0f;
    m_hitCeiling = m_thrustUsed = m_thrustHard = false;
}

void SlimeClone::OnStateEnter() {
    qzPhysicsCharacter* body = Body();
    switch (GetState()) {
        case kStateDying:
            m_pAnim->m_speed = 0.0f;
            if (m_pWaterDetector->IsInWater() && m_pWaterDetector->m_pBubbles) {
                m_pWaterDetector->m_pBubbles->EmitBubbles(kSlimeDyingBubbles);
            }
            Enemy::OnStateEnter();
            break;
        case kStateChase: m_pAnim->Play("runLoop", -1, 1.0f); break;
        case kStateTurnBack:
            m_pAnim->Play("runLoop", -1, 1.0f);
            m_turnTimer = 0.0f;
            break;
        case kStateDig:
            m_pAnim->Play("digStanding", 1, 1.0f, true);
            m_combat.SetAttack(kSlimeDigHit);
            m_combat.SyncAttackToOwner();
            PlayCombatSound(&m_sound, kSlimeSoundDig);
            break;
        case kStateJump: StartJump(kJumpSpeed); break;
        case kStateHop: StartJump(kHopSpeed); break;
        case kStateFall: m_pAnim->Play("jumpFall", -1, 1.0f); break;
        case kStateDownThrust:
            m_pAnim->Play("downThrust", -1, 1.0f);
            m_combat.SetAttack(kSlimeThrustHit);
            m_combat.SyncAttackToOwner();
            // The mask is changed for the thrust alone, and OnStateExit has to restore it.
            m_combat.SetAttackMask(kSlimeThrustTeam);
            m_thrustUsed = true;
            break;
        case kStateHopIn: {
            m_pAnim->Play("jumpRise", -1, 1.0f, true);
            // About half the drops barely move sideways and the rest fly far, so a group spreads
            // out. Unlike the run push, this speed sits in m_velocity and has to be cleared on
            // landing.
            float vx = qzRandomInt() % 2 == 0 ? qzRandomRange(0.5f, 1.5f) : qzRandomRange(8.0f, 20.0f);
            if (IsFacingLeft()) vx = -vx;
            body->SetVelocity(vx, qzRandomRange(14.0f, 22.0f), 0.0f);
            FaceDirection(vx);
            PlayCombatSound(&m_sound, kSlimeSoundJump);
            m_turnTimer = 0.0f;
            m_hitCeiling = m_thrustUsed = m_thrustHard = false;
            break;
        }
        default: Enemy::OnStateEnter(); break;
    }
}

void SlimeClone::OnStateUpdate() {
    qzPhysicsCharacter* body = Body();
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateChase: Chase(); break;
        case kStateTurnBack: TurnBack(); break;
        case kStateDig:
            if (!m_pAnim->IsPlaying()) RequestState(kStateChase);
            break;
        case kStateJump: UpdateJump(true); break;
        case kStateHop: UpdateJump(false); break;
        case kStateFall:
            if (m_thrustDrift && !IsRoomEdgeAhead(Forward())) body->m_extraVelocity.x += kRunPush * Forward();
            TryDownThrust();
            CapFall();
            if (IsBelowRoomBounds()) RequestState(kStateDying);
            else if (body->IsGrounded()) RequestState(kStateChase);
            break;
        case kStateDownThrust: {
            CapFall();
            if (m_thrustDrift && !IsRoomEdgeAhead(Forward())) body->m_extraVelocity.x += kRunPush * Forward();
            qzVec3 v;
            VectorToNearestPlayer(v);
            // A hard thrust becomes a plain fall once it drops at 8 or faster with v.x at least
            // 4.8; m_thrustUsed stays set, so no second thrust follows. Landing also requires no
            // upward speed, so a fresh bounce is not cut short.
            if (m_thrustHard && body->m_velocity.y <= kSlimeHardFall && v.x >= kSlimeHardRight) RequestState(kStateFall);
            else if (IsBelowRoomBounds()) RequestState(kStateDying);
            else if (body->IsGrounded() && body->m_velocity.y <= 0.0f) RequestState(kStateChase);
            break;
        }
        case kStateHopIn:
            m_anchor = GetPosition();
            if (body->IsGrounded() && t > kSlimeLandTime) {
                body->m_velocity.x = 0.0f;
                RequestState(kStateChase);
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void SlimeClone::OnStateExit() {
    // During this call the machine reports the state being left as the previous one.
    const int32_t left = m_stateMachine.GetPreviousState();
    if (left == kStateDownThrust) m_combat.SetAttackMask(kEnemyAttackTeam);
    if (left == kStateDig || left == kStateDownThrust) RestoreContactAttack();
    Enemy::OnStateExit();
}
