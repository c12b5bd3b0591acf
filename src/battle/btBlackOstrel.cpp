/*
 * Adds a fighter's own moves as states on top of BattleFighter; states that IsOwnState rejects go
 * to the base handlers. Button moves and a released charge request a state, OnStateEnter sets its
 * flags, animation and speed, and OnStateUpdate mostly waits for the animation to end before
 * requesting the next. Shots are tied to marked animation frames, and m_shotCount, reset on entry,
 * keeps a cast to one wave. OnStateExit undoes what a move changed for its duration, such as a
 * disabled attack or leaving the displacer list.
 */
#include "battle/btBlackOstrel.h"

#include <algorithm>

#include "combat/CombatShape.h"
#include "combat/DirtProjectile.h"
#include "combat/Projectile.h"
#include "objects/EntityTreeActive.h"
#include "objects/SilhouetteComponent.h"
#include "objects/ScreenWrapArea.h"
#include "player/PlayerStateTable.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "qzPhysicsCharacter.h"

namespace {
constexpr uint32_t kBlackCastFlags = 0x3c80080u, kBlackLeapFlags = 0x3c81080u, kBlackThrustFlags = 0x16000c0u,
                   kBlackLandingFlags = 0x400084u, kBlackDirtFlags = 0x400000u;
constexpr float kBlackLeapBack = 14.0f, kBlackFallFast = -36.0f;
constexpr float kBlackHopCastAt = 0.26666668f, kBlackLeapCastAt = 0.3f, kBlackLandingTime = 0.23333333f;
}  // namespace

btBlackOstrel::btBlackOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                             int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btBlackOstrel", env, point, bank, desc, slot, position, size, paletteId) {
    m_playerType = kHeroType;
    m_inchOutAllowed = 0;
}

void btBlackOstrel::UpdateControl(float dt) {
    // The glow uses the same threshold as TryChargeAttack, so it matches the moment a release
    // counts as charged.
    UpdateChargeGlow(kGlowEffect, kChargeTime);
    BattleFighter::UpdateControl(dt);
}

bool btBlackOstrel::WantsIdleDown(float idleDownTime) {
    // Kept for StartIdleDown, which takes no argument and needs the time to decide on the laugh.
    m_idleDownTime = idleDownTime;
    return idleDownTime > kLaughAfter && !(m_pAnim && m_pAnim->IsSequence("charge"));
}

void btBlackOstrel::StartIdleDown() {
    Player::StartIdleDown();
    // The sequence check keeps the laugh and its sound from starting over while it already plays.
    if (m_idleDownTime > kLaughAfter && m_pAnim && !m_pAnim->IsSequence("laugh")) {
        PlaySound(kSoundLaugh);
        m_pAnim->Play("laugh", -1, 1.0f, false);
    }
}

bool btBlackOstrel::TryChargeAttack(float holdTime) {
    if (holdTime < kChargeTime) return false;
    // A forced up counts like a held one; either turns the charged wave into the backward leap.
    m_stateMachine.RequestState(IsUpHeld() || HasForced(kForcedUp) ? kStateLeapCast : kStateDarkWave);
    return true;
}

void btBlackOstrel::StartSpecialMove(int32_t kind) {
    switch (kind) {
        case kMoveAttack: m_stateMachine.RequestState(IsGrounded() ? kStateDigSlash : kStateDigSlashAir); break;
        // The dirt slash starts in the air too, but its clod is thrown only if the fighter is
        // grounded at the marked frame.
        case kMoveSpecial: m_stateMachine.RequestState(kStateDirtSlash); break;
        case kMoveDown: m_stateMachine.RequestState(kStateDownThrust); break;
        default: break;
    }
}

void btBlackOstrel::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    const int32_t state = GetState();
    if (state == kStateDownThrust) BounceOffStrike(flags, m_bounceUp, m_bounceSoft, m_bounceLow);
    if (state == kStateDigSlash) {
        const float stop = m_combat.GetAttackHitInfo().desc.stunTime;
        if (stop > 0.0f) {
            // The frame holds through the hit stop, and the slash cannot be jump-cancelled.
            if (m_pAnim) m_pAnim->SetFrameTimeLeft(stop);
            m_runSpeed = 0.0f;
            m_stateFlags &= ~kStateFlagJump;
        } else {
            // A hit without stop time gives the jump back, so the slash can be cancelled into one.
            m_stateFlags |= kStateFlagJump;
        }
    }
    BattleFighter::OnAttackLanded(victim, flags);
}

bool btBlackOstrel::PredictedFrameHas(const char* property) const {
    if (!m_pAnim) return false;
    // Only the step that reaches the marked frame: a frame lasts several steps.
    const uint32_t next = m_pAnim->PredictFrame(m_stateMachine.m_lastDt);
    // With frame 4 marked, the step predicted to go from 3 to 4 returns true, and later steps that
    // stay on 4 return false. Without the comparison, one marked frame would count on several
    // steps.
    return next != m_pAnim->GetFrameIndex() && m_pAnim->GetPropertyBool(property, int32_t(next));
}

void btBlackOstrel::FireDarkWave() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    PlaySound(kSoundBall);
    ProjectileDesc desc;
    desc.anbPath = kBank;
    desc.sequenceName = "darkWaveBall";
    desc.paletteArg = m_paletteId;
    desc.attackMask = 6;
    desc.size = qzVec3(1.0f, 1.0f, 0.0f);
    desc.soundEvent = 102;
    desc.lifetime = 1.5f;
    desc.flags = 0x2019;
    desc.hit = kHits[kHitBall];
    const float facing = Facing();
    qzVec3 at;
    // The ball starts 3.5 units ahead of the fighter, which can lie beyond the edge of a wrapping
    // area, so the point is wrapped first.
    ScreenWrapArea::WrapPoint(GetPosition() + qzVec3(3.5f * facing, -1.2f, 0.0f), at);
    // At 16 units a second and a lifetime of 1.5 s the ball covers at most 24 units.
    auto* ball = new Projectile(env, at, qzVec3(16.0f * facing, 0.0f, 0.0f), desc);
    SetEntityTreeActive(ball, false);
    ball->m_combat.SetAttackPlayerIndex(m_playerIndex);
    // The fighter's masks are added to the ball's own bits, so the ball keeps what it was built to
    // hit and gains the fighter's targets.
    if (ball->m_combat.m_pAttackShape) ball->m_combat.m_pAttackShape->m_teamMask |= m_attackHitMask | 2u;
    if (ball->m_combat.m_pDefenseShape) ball->m_combat.m_pDefenseShape->m_teamMask |= m_defenseMask;
    // The ball hangs from the root entity, not from the fighter, so it does not depend on the
    // fighter's place in the tree.
    qzEntity::AddChild(env->GetRootEntity(), ball);
}

void btBlackOstrel::ThrowClod() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    PlaySound(kSoundClod);
    const float facing = Facing();
    auto* clod = new DirtProjectile(env, GetPosition() + qzVec3(0.7f * facing, -1.2f, 0.0f), false,
                                    DirtProjectile::kKindVersus, 1.3f);
    clod->SetVelocity(8.0f * facing, 36.0f, 0.0f);
    qzEntity::AddChild(env->GetRootEntity(), clod);
    // Replaces the direction and force the clod was built with; x is mirrored with the facing, so
    // the push goes the way of the throw.
    clod->m_combat.GetAttackHitInfo().desc.direction = qzVec3(0.5f * facing, 0.5f, 0.0f);
    clod->m_combat.GetAttackHitInfo().desc.force = 20.0f;
    if (clod->m_combat.m_pAttackShape) clod->m_combat.m_pAttackShape->m_teamMask |= 2u;
    // The clod darkens with the fighter under the lightning.
    if (clod->m_pAnim) {
        auto* silhouette = new SilhouetteComponent();
        silhouette->m_pEntity = clod;
        silhouette->m_pAnim = clod->m_pAnim;
        clod->AddComponent(silhouette, true);
    }
    SetEntityTreeActive(clod, false);
    ApplyAttackOwner(&clod->m_combat, false, false);
    // Counts clods across repeated slashes; OnStateUpdate compares the number with kMaxClods.
    ++m_shotCount;
}

void btBlackOstrel::UpdateCastShot() {
    // Shared by the three casting states. Each sets m_shotCount to 0 on entry, so a cast fires
    // once even if a marked frame comes round again.
    if (m_shotCount != 0 || !PredictedFrameHas("proj_fire")) return;
    FireDarkWave();
    ++m_shotCount;
}

void btBlackOstrel::EndCast() { m_stateMachine.RequestState(IsGrounded() ? kStateIdle : kStateFall); }

void btBlackOstrel::OnStateEnter() {
    const int32_t state = GetState();
    if (!IsOwnState(state)) {
        BattleFighter::OnStateEnter();
        return;
    }
    const int32_t prev = m_stateMachine.m_prevState;
    m_enterPrevState = prev;
    switch (state) {
        case kStateDigSlash: EnterDigSlash(false, kHits[kHitDigSlash]); break;
        case kStateDigSlashAir: EnterDigSlash(true, kHits[kHitDigSlash]); break;
        case kStateDarkWave:
            m_stateFlags = kBlackCastFlags;
            PlayAnim("darkWave", 1, 1.0f, true);
            // The charge is spent here; left standing, it would bring the charge pose back on the
            // return to idle.
            m_chargeTimer = 0.0f;
            ResetExternalVelocity();
            if (!IsGrounded()) SetVelocityY(12.0f);
            PlaySound(kSoundCast);
            m_shotCount = 0;
            FaceHeldDirection();
            break;
        case kStateHopCast:
            m_stateFlags = kBlackCastFlags;
            PlayAnim("jumpRise", 1, 1.0f, true);
            SetVelocityY(24.0f);
            m_shotCount = 0;
            ResetExternalVelocity();
            break;
        case kStateLeapCast:
            m_stateFlags = kBlackLeapFlags;
            PlayAnim("dash", 1, 1.0f, true);
            PlaySound(kSoundLeap);
            SetVelocityY(22.0f);
            m_shotCount = 0;
            ResetExternalVelocity();
            // Paired with RejoinDisplacerList in OnStateExit; a new way out of the leap must still
            // pass through there.
            LeaveDisplacerList();
            break;
        case kStateDownThrust:
            m_stateFlags = kBlackThrustFlags;
            ResetExternalVelocity();
            PlaySound(kSoundThrust);
            PlayAnim("downThrustAntic", 1, 1.0f, true);
            SetVelocityY(25.0f);
            SetupAttackShape(kHits[kHitDownThrust], false);
            // Must follow SetupAttackShape, so that the raised damage lands on the hit just set
            // up.
            if (m_instantKill) m_combat.GetAttackHitInfo().desc.damage = kInstantKillDamage;
            break;
        case kStateThrustLanding:
            m_stateFlags = kBlackLandingFlags;
            // The landing pose does no harm; OnStateExit switches the attack on again, or later
            // moves would start without it.
            m_combat.SetAttackActive(false);
            PlayAnim("downThrust", -1, 1.0f, false);
            break;
        case kStateDirtSlash:
            m_stateFlags = kBlackDirtFlags;
            PlayAnim("dirtDigSlash", 1, 1.0f, true);
            // A slash that follows another slash keeps the count, so clods add up over the whole
            // chain.
            if (prev != kStateDirtSlash) m_shotCount = 0;
            m_runSpeed = 0.0f;
            if (m_airJumpHoldTime > 0.0f) m_stateFlags |= kStateFlagJumpHold;
            break;
        default: break;
    }
}

void btBlackOstrel::OnStateUpdate() {
    if (qzEntity::IsDead()) return;
    const int32_t state = GetState();
    const float dt = m_stateMachine.m_lastDt;
    const float t = GetTimeInState();
    if (!IsOwnState(state)) {
        BattleFighter::OnStateUpdate();
        // Runs after the base update and skips a step with a pending state change, so the pose
        // does not cover an animation about to be replaced. The charge pose shows while the timer
        // is at or over kChargeTime and gives way to idle when it drops below.
        if (state == kStateIdle && m_pAnim && !m_stateMachine.m_requestPending) {
            if (m_chargeTimer >= kChargeTime) m_pAnim->Play("charge", -1, 1.0f, false);
            else if (m_pAnim->IsSequence("charge")) m_pAnim->Play("idle", -1, 1.0f, false);
        }
        return;
    }
    // Read after any sequence change of this step.
    const auto ended = [this] { return !m_pAnim || !m_pAnim->IsPlaying(); };
    switch (state) {
        case kStateDigSlash:
        case kStateDigSlashAir: UpdateDigSlash(dt, true); break;
        case kStateDarkWave:
            if (!IsGrounded()) {
                // The last argument lets a running sequence go on; restarted on each step, it
                // would never reach its end and the cast would not finish.
                PlayAnim("darkWave", 1, 1.0f, false);
                // Set anew on each airborne step, so gravity cannot build up and the fighter sinks
                // slowly while casting.
                SetVelocityY(-2.0f);
            } else {
                ApplyConveyorSpeed(kDigSlashSlowdown * dt);
            }
            UpdateCastShot();
            if (ended()) EndCast();
            break;
        case kStateHopCast:
            if (t > kBlackHopCastAt) {
                PlayAnim("darkWave", 1, 1.0f, false);
                SetVelocityY(-5.0f);
            }
            UpdateCastShot();
            // The rise animation may end before the cast begins, so its end must not count as the
            // end of the cast.
            if (m_pAnim && m_pAnim->IsSequence("darkWave") && ended()) EndCast();
            break;
        case kStateLeapCast: {
            // Tested against the current sequence, so the switch and the dropping of the leap's
            // flags, invulnerability among them, happen once, after 0.3 s.
            if (t > kBlackLeapCastAt && m_pAnim && !m_pAnim->IsSequence("darkWave")) {
                m_stateFlags &= ~0x4eu;
                m_stateFlags &= ~kStateFlagInvulnerable;
                PlayAnim("darkWave", 1, 1.0f, false);
            }
            UpdateCastShot();
            const bool casting = m_pAnim && m_pAnim->IsSequence("darkWave");
            if (!casting) {
                // Moves against the facing: a fighter facing right gets -14 and leaps left.
                m_runSpeed = -kBlackLeapBack * Facing();
                if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_runSpeed;
            } else if (!IsGrounded()) {
                // A wall met on the side the leap drifts toward ends it too.
                const uint8_t behind = Facing() > 0.0f ? kTouching_Left : kTouching_Right;
                const bool walled = m_pPhysics && (m_pPhysics->m_touchingFlags & behind);
                // In the air the cast ends at whichever comes first: a fall speed of 32, the end
                // of the animation or the wall.
                if (GetVelocity().y <= -32.0f || ended() || walled) m_stateMachine.RequestState(kStateFall);
            } else {
                ApplyConveyorSpeed(kDigSlashSlowdown * dt);
                if (ended()) m_stateMachine.RequestState(kStateIdle);
            }
            break;
        }
        case kStateDownThrust:
            // The thrust has two phases in one state: the wind-up drifts forward while rising,
            // then the looping fall starts at -36.
            if (m_pAnim && m_pAnim->IsSequence("downThrustAntic")) {
                if (m_pPhysics) m_pPhysics->m_pendingMove.x += 9.0f * Facing();
                if (ended()) {
                    SetGravityY(m_gravity);
                    PlayAnim("downThrust", -1, 1.0f, true);
                    SetVelocityY(kBlackFallFast);
                    m_stateFlags |= 0x90000u;
                }
            } else if (!m_combat.m_bAttackLanded) {
                // The time counts from entering the state, wind-up included. Until 0.5 s, unless
                // the fighter is rising or has air control, sideways speed is held within 3 and
                // the fall is reset to -36 on each step.
                if (GetVelocity().y > 0.0f || t >= 0.5f) {
                    m_stateFlags &= ~kStateFlagFacingLocked;
                    m_stateFlags |= 0x10010u;
                } else if (!(m_stateFlags & kStateFlagAirControl)) {
                    m_runSpeed = std::clamp(m_runSpeed, -3.0f, 3.0f);
                    SetVelocityY(kBlackFallFast);
                }
            } else {
                // A landed hit frees the facing at once, without waiting for the 0.5 s.
                m_stateFlags &= ~kStateFlagFacingLocked;
                m_stateFlags |= 0x10030u;
            }
            // A thrust begun on the ground may still report ground contact in its first steps; the
            // upward speed and the 0.05 s keep that from counting as a landing.
            if (IsGrounded() && GetVelocity().y <= 0.0f && t > 0.05f) m_stateMachine.RequestState(kStateThrustLanding);
            break;
        case kStateThrustLanding:
            if (t < kBlackLandingTime) {
                // Shakes the sprite sideways for the landing; OnStateExit sets x back to 0.
                m_spriteOffset.x = qzRandomRange(-0.1f, 0.1f);
            } else {
                m_stateMachine.RequestState(kStateIdle);
            }
            break;
        case kStateDirtSlash:
            if (PredictedFrameHas("active") && IsGrounded() && !ended()) ThrowClod();
            // Entering the state rewrites the flags, so each slash has to earn this one again
            // after 0.6 s. As the count carries over in a chain, it is no longer granted once
            // kMaxClods clods are thrown.
            if (t > 0.6f && m_shotCount < kMaxClods) m_stateFlags |= kStateFlagRelic;
            if (ended()) m_stateMachine.RequestState(kStateIdle);
            break;
        default: break;
    }
}

void btBlackOstrel::OnStateExit() {
    // On exit m_prevState already holds the state being left, not the one before it.
    const int32_t left = m_stateMachine.m_prevState;
    if (left == kStateDigSlash || left == kStateDigSlashAir) {
        UpdateHitMask();
        return;
    }
    if (left == kStateThrustLanding) {
        m_combat.SetAttackActive(true);
        // Clears the landing shake but keeps y, which the shake does not touch.
        m_spriteOffset = qzVec3(0.0f, m_spriteOffset.y, 0.0f);
        return;
    }
    // The leap left the fighters' pushing for its flight only.
    if (left == kStateLeapCast) RejoinDisplacerList();
    // The base did not handle the entry of these states, so its exit code is skipped for them as
    // well.
    if (IsOwnState(left)) return;
    BattleFighter::OnStateExit();
}
