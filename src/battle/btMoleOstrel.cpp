/*
 * Runs one battle fighter whose special is a chain of states: a dive start in the air, a dive into
 * diggable ground, a pile that waits there, and a reveal that bursts out. On the ground the chain
 * begins at the dive itself. OnStateEnter sets up speed, gravity and attack shape, OnStateUpdate
 * moves the chain on, and OnStateExit puts back gravity and attachment height. The dive gives the
 * pile one hit to absorb in m_pileHits, which AdjustDamage reads and OnDamaged spends, so
 * AdjustDamage has to see a hit first.
 */
#include "battle/btMoleOstrel.h"

#include "combat/Debris.h"
#include "player/PlayerStateTable.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace {
// Whole flag words assigned on entry; slash and slide share the first one, so a change to it
// touches both moves.
constexpr uint32_t kMoleSlashFlags = 0x2c00080u, kMoleDiveStartFlags = 0x6c00080u, kMoleRevealFlags = 0x401080u;
// Part of the slash flags from the start, then cleared in the air and set again on the ground by
// each slash update.
constexpr uint32_t kMoleSlashGroundBit = 1u << 25;
constexpr float kMoleSlashSlowdown = 26.4f, kMoleSlideRise = 30.0f, kMoleDivePush = 20.0f;
}  // namespace

btMoleOstrel::btMoleOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                           int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btMoleOstrel", env, point, bank, desc, slot, position, size, paletteId) {
    m_playerType = kHeroType;
    m_inchOutAllowed = 0;
    SetAttachmentHeight(kHeight);
    m_knockbackScale = 0.8f;
    m_baseDepth = 0.005f;
}

bool btMoleOstrel::OnDiggableGround() const {
    return IsGrounded() && m_pPhysics && (m_pPhysics->m_touchedCategoriesDown & kDiggableGround) != 0;
}

void btMoleOstrel::StartSpecialMove(int32_t kind) {
    const bool grounded = IsGrounded();
    if (kind == kMoveAttack) {
        m_stateMachine.RequestState(grounded ? kStateSlash : kStateSlide);
    } else if (kind == kMoveSpecial) {
        // In the air the ground is not checked yet; the dive start does that after landing. On
        // ground that cannot be dug the special does nothing.
        if (!grounded) m_stateMachine.RequestState(kStateDiveStart);
        else if (OnDiggableGround()) m_stateMachine.RequestState(kStateDive);
    }
}

void btMoleOstrel::UpdatePileAnimation() {
    if (!m_pAnim) return;
    // The look follows the hits still to be absorbed: digPile5 with one left, digPile2 with none.
    const char* name = m_pileHits >= 1 ? "digPile5" : "digPile2";
    // The pile's two looks share their frames: a change keeps the frame running.
    if (m_pAnim->IsSequence("digPile5") || m_pAnim->IsSequence("digPile2")) m_pAnim->SetSequence(name);
    else m_pAnim->Play(name, -1, 1.0f, true);
}

void btMoleOstrel::ThrowClods(float direction) {
    if (tqEnv* env = GetGameEnv()) {
        Debris::SpawnFan(env, GetPosition() - qzVec3(0.0f, 1.6f, 0.0f), kClods, direction, kClodMin, kClodMax);
    }
}

void btMoleOstrel::AdjustDamage(HitInfo& hit) {
    // A pile with a hit left takes no damage, yet the hit still has to reach OnDamaged, where it
    // is counted.
    if (GetState() == kStatePile && m_pileHits > 0) {
        hit.desc.damage = 0.0f;
    } else if (hit.desc.damage > 0.0f && hit.desc.damage < kFinishingDamage) {
        // Damage above zero but below the finishing value is flattened to one fixed amount, so the
        // strength of ordinary hits makes no difference. Zero stays zero, and finishing damage
        // passes unchanged.
        hit.desc.damage = kHeartDamage;
    }
    // Comes after the flattening so that it has the last word. It covers only hits with a player
    // index; others still hurt while these timers run.
    if (hit.playerIndex >= 0 && (m_hurtTimer > 0.0f || m_invincibleTimer > 0.0f)) hit.desc.damage = 0.0f;
    Player::AdjustDamage(hit);
}

void btMoleOstrel::OnDamaged(HitInfo& hit) {
    if (GetState() != kStatePile) {
        BattleFighter::OnDamaged(hit);
        return;
    }
    if (m_pileHits <= 0) {
        // With nothing left to absorb, the pile is hurt like any other state, apart from the clods
        // it throws.
        ThrowClods(0.0f);
        BattleFighter::OnDamaged(hit);
        return;
    }
    // The pile soaks this one up.
    --m_pileHits;
    // Has to follow the decrement, since the look is chosen from the new count.
    UpdatePileAnimation();
    // For a tenth of a second AdjustDamage now cancels further player hits, so one blow in quick
    // succession with another does not get through the pile just opened.
    m_invincibleTimer = 0.1f;
    // The base handler is not called on this path, so clods, shake and hit stop are started here.
    if (hit.desc.stunTime > 0.0f && hit.playerIndex >= 0) {
        ThrowClods(hit.desc.direction.x);
        m_hitShakeTimer = 1.0f / 30.0f;
        m_savedSpriteOffset = m_spriteOffset;
        m_combat.StartHitStop(0, m_pAnim, hit.desc.stunTime);
    }
}

void btMoleOstrel::OnStateEnter() {
    const int32_t state = GetState();
    if (!IsOwnState(state)) {
        BattleFighter::OnStateEnter();
        return;
    }
    const int32_t prev = m_stateMachine.m_prevState;
    m_enterPrevState = prev;
    switch (state) {
        case kStateSlash:
            m_chargeTimer = 0.0f;
            FaceHeldDirection();
            // The buffered press has been used up by this move; left in place, it could start
            // another attack.
            m_attackBuffer = 0;
            m_stateFlags = kMoleSlashFlags;
            SetupAttackShape(kHits[kHitSlash], false);
            PlayAnim("slash", 1, m_attackAnimSpeed, true);
            break;
        case kStateSlide:
            m_chargeTimer = 0.0f;
            FaceHeldDirection();
            ResetExternalVelocity();
            m_attackBuffer = 0;
            m_stateFlags = kMoleSlashFlags;
            SetupAttackShape(kHits[kHitSlide], false);
            PlayAnim("slideStart", 1, m_attackAnimSpeed, true);
            SetVelocityY(20.0f);
            m_tween.Init(qzTween::kLinear, 0.13333334f);
            // This clock does not measure the whole state: it stays at zero until the update finds
            // the fighter landed or half a second gone.
            m_slideTime = 0.0f;
            m_slideStopped = 0;
            break;
        case kStateDiveStart:
            m_chargeTimer = 0.0f;
            FaceHeldDirection();
            m_attackBuffer = 0;
            ResetExternalVelocity();
            m_stateFlags = kMoleDiveStartFlags;
            PlayAnim("diveStart", 1, m_attackAnimSpeed, true);
            SetGravityY(0.0f);
            SetVelocityY(0.0f);
            m_tween.Init(qzTween::kLinear, 0.23333333f);
            break;
        case kStateDive:
            m_stateFlags = kStateFlagRoomChange;
            PlayAnim("dive", 1, 1.0f, false);
            // From the dive start the dive goes on from its second frame.
            if (prev == kStateDiveStart && m_pAnim) m_pAnim->SetFrame(1);
            // With no speed and no gravity the fighter stays in place while the digging animation
            // plays.
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            // Refilled by each dive, so every pile starts with one hit to absorb.
            m_pileHits = 1;
            break;
        case kStatePile:
            m_stateFlags = kStateFlagRunControl;
            UpdatePileAnimation();
            // OnStateExit rejoins the list and restores the attachment height; the two places must
            // stay in step.
            LeaveDisplacerList();
            // Ends the zero gravity of the dive.
            SetGravityY(m_gravity);
            SetAttachmentHeight(kPileHeight);
            break;
        case kStateReveal:
            m_stateFlags = kMoleRevealFlags;
            SetupAttackShape(kHits[kHitReveal], false);
            PlayAnim("revealAir", 1, m_attackAnimSpeed, true);
            m_tween.Init(qzTween::kLinear, 0.23333333f);
            SetVelocityY(28.0f);
            // The burst falls back faster than a normal jump would; OnStateExit returns gravity to
            // its usual value.
            SetGravityY(1.5f * m_gravity);
            ThrowClods(0.0f);
            break;
        default: break;
    }
}

void btMoleOstrel::OnStateUpdate() {
    if (qzEntity::IsDead()) return;
    const int32_t state = GetState();
    if (!IsOwnState(state)) {
        BattleFighter::OnStateUpdate();
        return;
    }
    const float dt = m_stateMachine.m_lastDt;
    const float t = GetTimeInState();
    // A missing animation counts as ended, so a state that waits for it cannot hang.
    const auto ended = [this] { return !m_pAnim || !m_pAnim->IsPlaying(); };
    const auto frameHas = [this](const char* property) {
        return m_pAnim && m_pAnim->GetPropertyBool(property, int32_t(m_pAnim->GetFrameIndex()));
    };
    switch (state) {
        case kStateSlash:
            if (m_stateMachine.HasStateTimeCrossed(1.0f / 12.0f)) PlaySound(kSoundSlash);
            if ((m_armour & 0x4) && !m_combat.m_bAttackLanded) SetVelocityY(0.0f);
            if (frameHas("buffer")) {
                CapJumpBuffer();
                CapAttackBuffer();
            }
            // The ground is checked on every update because a slash can run off a ledge or land
            // midway. The flags are swapped both ways, and only the ground branch lets a cancel
            // frame lead to a jump.
            if (!IsGrounded()) {
                m_stateFlags &= ~(kMoleSlashGroundBit | kStateFlagJump);
                m_stateFlags |= kStateFlagAirControl;
                m_runSpeed = 0.0f;
                if (frameHas("cancel")) m_stateFlags |= kStateFlagRelic | kStateFlagAttack;
                if (ended()) EndAirMove();
            } else {
                ApplyConveyorSpeed(kMoleSlashSlowdown * dt);
                m_stateFlags |= kMoleSlashGroundBit;
                m_stateFlags &= ~kStateFlagAirControl;
                if (frameHas("cancel")) m_stateFlags |= kStateFlagRelic | kStateFlagAttack | kStateFlagJump;
                if (ended()) {
                    m_stateFlags |= kStateFlagRun;
                    m_stateMachine.RequestState(kStateIdle);
                }
            }
            break;
        case kStateSlide: {
            // The state has two phases told apart by the sequence: slideStart carries the rise,
            // then slide does the forward travel with a tween of its own.
            const bool sliding = m_pAnim && m_pAnim->IsSequence("slide");
            if (!sliding) {
                if (ended()) {
                    PlayAnim("slide", -1, m_attackAnimSpeed, true);
                    m_tween.Init(17, 0.5f);
                } else {
                    m_tween.Advance(dt);
                    SetVelocityY(m_tween.m_value * kMoleSlideRise);
                }
                break;
            }
            // Once started, the clock keeps running even if the fighter leaves the ground again.
            // The slide ends 0.2 seconds later, in a fall or in idle.
            if (IsGrounded() || m_slideTime > 0.0f || t > 0.5f) m_slideTime += dt;
            m_tween.Advance(dt);
            // A wall met after the first third of a second stops the forward push for good.
            if (t > kSlideWallAfter && m_pPhysics && m_pPhysics->IsTouchingSide(IsFacingLeft())) m_slideStopped = 1;
            // The speed eases from 34 at a tween value of 0 through 20 at a half to 6 at the end.
            m_runSpeed = m_slideStopped ? 0.0f : Facing() * ((1.0f - m_tween.m_value) * 28.0f + 6.0f);
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_runSpeed;
            const bool backHeld = IsFacingLeft() ? (IsRightHeld() || HasForced(kForcedRight))
                                                 : (IsLeftHeld() || HasForced(kForcedLeft));
            // Comes after the push above, which has already used the full speed. It does not build
            // up, because the next update works the speed out afresh.
            if (backHeld) m_runSpeed -= Facing() * 5.0f;
            if (m_slideTime >= 0.2f) {
                if (!IsGrounded()) {
                    m_stateMachine.RequestState(kStateFall);
                } else {
                    m_runSpeed = 0.0f;
                    m_stateMachine.RequestState(kStateIdle);
                }
            }
            break;
        }
        case kStateDiveStart:
            m_tween.Advance(dt);
            // The curve goes from a short rise into a steep fall: 16 at a tween value of 0, level
            // at 0.25 and -48 at 1.
            SetVelocityY((1.0f - m_tween.m_value) * 64.0f - 48.0f);
            if (m_tween.IsDone()) m_stateFlags |= kStateFlagAttack;
            // The landing counts only once the animation has ended. Until both are true the move
            // waits, and after 0.75 seconds it gives up and becomes a plain fall.
            if (!ended() || !IsGrounded()) {
                if (t > 0.75f) m_stateMachine.RequestState(kStateFall);
            } else if (OnDiggableGround()) {
                m_stateMachine.RequestState(kStateDive);
            } else {
                m_runSpeed = 0.0f;
                m_stateMachine.RequestState(kStateIdle);
            }
            break;
        case kStateDive:
            // The dive is pushed back from a ledge it would otherwise hang over.
            if (m_pPhysics) {
                // An open right side pushes left; the left side is probed only if the right is not
                // open, so the two pushes never cancel out.
                if (IsSpaceClear(0.8f, 1.6f, false)) m_pPhysics->m_pendingMove.x -= kMoleDivePush;
                else if (IsSpaceClear(0.8f, -1.6f, false)) m_pPhysics->m_pendingMove.x += kMoleDivePush;
            }
            if (ended()) m_stateMachine.RequestState(kStatePile);
            break;
        case kStatePile:
            // The pile does not leave its ground.
            if (IsSpaceClear(0.8f, m_runSpeed < 0.0f ? -1.6f : 1.6f, m_runSpeed < 0.0f)) {
                // Both sources of movement are stopped, as either alone could still carry the pile
                // over the edge.
                m_runSpeed = 0.0f;
                if (m_pPhysics) m_pPhysics->ClearExtraVelocity();
            }
            if (!IsGrounded()) {
                m_stateMachine.RequestState(kStateFall);
            } else if (!(IsRelicHeld()) && t > kPileMinTime &&
                       !m_combat.IsStunned()) {
                // The pile has no time limit: it stays while the button is held, and after release
                // it still waits for the minimum time and for any stun to end.
                m_stateMachine.RequestState(kStateReveal);
            }
            break;
        case kStateReveal:
            if (t > kRevealGuard) m_stateFlags &= ~kStateFlagInvulnerable;
            m_tween.Advance(dt);
            // The reveal starts on the ground, so without the short wait it would count as landed
            // before it had left.
            if (m_pAnim && m_pAnim->IsSequence("revealAir") && IsGrounded() && t > 0.05f) {
                PlayAnim("revealLand", 1, m_attackAnimSpeed, true);
                m_stateFlags |= kStateFlagFallOffLedge;
            } else if (m_pAnim && m_pAnim->IsSequence("revealLand") && ended()) {
                m_runSpeed = 0.0f;
                m_stateMachine.RequestState(kStateIdle);
            }
            break;
        default: break;
    }
}

void btMoleOstrel::OnStateExit() {
    // The state being left is already the previous one by the time this runs.
    const int32_t left = m_stateMachine.m_prevState;
    switch (left) {
        case kStateDiveStart:
        // The dive start had switched gravity off and the reveal had raised it. This must run
        // before the next state's entry, or it would undo the zero gravity that the dive sets.
        case kStateReveal: SetGravityY(m_gravity); return;
        case kStatePile:
            SetAttachmentHeight(kHeight);
            RejoinDisplacerList();
            return;
        case kStateDive: return;
        default: BattleFighter::OnStateExit(); return;
    }
}
