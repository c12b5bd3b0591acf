/*
 * Runs one battle fighter as a block of own states, 74 to 81, laid over BattleFighter; other
 * states go to the base class first. StartSpecialMove or held buttons request a state,
 * OnStateEnter writes its flags, animation and attack shape, and OnStateUpdate times it and
 * requests the next. Hits come in by another path: GetHitResponse answers for the shield and the
 * front guard, and OnBlocked counts blocks until the shield breaks. That count lives only as long
 * as m_blockMemory, which OnStateUpdate runs down. Both ranged moves build their shots through
 * GildShot.
 */
#include "battle/btGildMail.h"

#include <algorithm>
#include <cmath>

#include "combat/CombatCore.h"
#include "media/PaletteManager.h"
#include "objects/EntityTreeActive.h"
#include "player/PlayerStateTable.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace {
// Whole flag words: entering a state assigns one to m_stateFlags, which drops whatever bits the
// previous state had set. Single bits are added or cleared afterwards, so a new bit must be or-ed
// in after the assignment.
constexpr uint32_t kGildThrustReadyFlags = 0x2c80080u, kGildThrustFlags = 0x2c00080u, kGildDownFlags = 0x410080u,
                   kGildThrowGroundFlags = 0x2480888u, kGildThrowAirFlags = 0x490880u,
                   kGildThrowAfterJumpFlags = 0x4b0880u, kGildSprayFlags = 0x2c00080u, kGildGuardFlags = 0x2c0048cu,
                   kGildBreakFlags = 0x2c00084u;
// Tested against the hit's own flags, and only for the raised shield; the front guard does not
// look at it.
constexpr uint32_t kGildHitIgnoresShield = 0x400;
// Both are hit flags read in OnBlocked: the first takes the push direction from where the attacker
// stands instead of from the hit, the second doubles the push from 15 to 30.
constexpr uint32_t kGildBlockAway = 0x2, kGildBlockStrong = 1u << 17;
// The three times count seconds since the thrust state was entered: lunge until 1/6, chain
// decision at 0.15, way out after 0.3.
constexpr float kGildLunge = 12.0f, kGildLungeTime = 1.0f / 6.0f, kGildChainTime = 0.15f, kGildThrustEnd = 0.3f;
constexpr float kGildAimRate = 3.8f, kGildAimMin = 0.1f, kGildAimMax = 2.9f;
constexpr float kGildAnchorSpeedX = 8.0f, kGildAnchorSpeedY = 38.0f, kGildAnchorGravity = 2.5f;
// Bits of the response passed to OnAttackLanded. The medium value joins two bits, and either one
// is enough.
constexpr uint32_t kGildResponseStrong = 0x40, kGildResponseWeak = 0x10, kGildResponseMedium = 0x20 | 0x02;

// A projectile of the row, owned by the fighter, under the environment's root.
Projectile* GildShot(btGildMail* owner, tqEnv* env, const btGildMail::ShotRow& row, const qzVec3& at,
                     const qzVec3& velocity, uint32_t flags) {
    ProjectileDesc desc;
    desc.anbPath = row.bank;
    desc.sequenceName = row.sequence;
    desc.paletteArg = -1;
    desc.size = qzVec3(row.half, row.half, row.half);
    desc.lifetime = row.lifetime;
    desc.flags = flags;
    // Anchor and fireball share this hit row, so changing it changes both.
    desc.hit = btGildMail::kHits[btGildMail::kHitShot];
    desc.id = row.kind;
    auto* shot = new Projectile(env, at, velocity, desc);
    SetEntityTreeActive(shot, false);
    owner->ApplyAttackOwner(&shot->m_combat, false, false);
    // The shot hangs under the root, not under the fighter. The pointer goes back to the caller
    // for set-up after the spawn, as ThrowAnchor does.
    qzEntity::AddChild(env->GetRootEntity(), shot);
    return shot;
}
}  // namespace

btGildMail::btGildMail(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                       const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btGildMail", env, point, bank, desc, slot, position, size, paletteId) {
    m_knockbackScale = 1.0f;
    m_inchOutAllowed = 0;
    m_playerType = kHeroType;
    m_isFlyer = 1;
    // Both ends of the palette range count, so 536 and 543 spray fireballs while 535 and 544 throw
    // the anchor.
    m_fireballMode = paletteId >= kFireballPaletteFirst && paletteId <= kFireballPaletteLast ? 1 : 0;
}

bool btGildMail::AttackHeld() const { return HasForced(kForcedButtonBHeld) || IsButtonBHeld(); }

void btGildMail::HandleAttackInput(float dt) {
    // Counted before the base handler runs, so the facing lock below is already set when the base
    // reads the input. Any release puts the time back to zero.
    m_attackHeldTime = AttackHeld() ? m_attackHeldTime + dt : 0.0f;
    // A press of up to 0.2 seconds leaves the facing free. The bit is set again on every call
    // while the button stays down, since entering a state overwrites the flags.
    if (m_attackHeldTime > 0.2f) m_stateFlags |= kStateFlagFacingLocked;
    BattleFighter::HandleAttackInput(dt);
}

void btGildMail::StartSpecialMove(int32_t kind) {
    switch (kind) {
        case kMoveAttack: m_stateMachine.RequestState(kStateThrustReady); break;
        case kMoveSpecial:
            // With the anchor, a request is dropped while either slot still holds a live one,
            // which limits the fighter to one anchor at a time. The spray has no such limit.
            if (m_fireballMode) m_stateMachine.RequestState(kStateFireballs);
            else if (!HasLiveAnchor()) m_stateMachine.RequestState(kStateAnchorThrow);
            break;
        case kMoveDown: m_stateMachine.RequestState(kStateDownThrust); break;
        default: break;
    }
}

uint32_t btGildMail::GetHitResponse(const HitInfo& hit) {
    const int32_t state = GetState();
    const int32_t kind = hit.desc.attackKind;
    // The raised shield ignores the facing. Kinds 4 and 35 are stopped from any side, 20 and 27
    // only if their source is at least 0.8 higher: with the fighter at y 5.0, a source at 5.8 is
    // blocked and one at 5.7 is not. Without a source those two are never from above. Whatever
    // gets past goes to the base class.
    if (state == kStateShieldUp && !(hit.desc.flags & kGildHitIgnoresShield)) {
        const bool fromAbove = hit.desc.source && hit.desc.source->GetPosition().y >= GetPosition().y + kAboveShield;
        if (kind == 4 || kind == 35 || ((kind == 20 || kind == 27) && fromAbove)) return kResponseShield;
    }
    // In these states the front guard needs no input, but both tests below must pass: the
    // attacker's side and the direction of the push.
    if (state == kStateIdle || state == kStateRun || state == kStateGuardWalk) {
        const float attackerX = hit.desc.source ? hit.desc.source->GetPosition().x : hit.origin.x;
        const float facing = Facing();
        // Multiplying by the facing makes "ahead" positive on either side: an attacker at x 3
        // against a fighter at x 5 who faces left gives -2 times -1, so 2. Standing at exactly the
        // same x does not count as in front.
        const bool inFront = (attackerX - GetPosition().x) * facing > 0.0f;
        // The hit pushes toward the fighter: its direction points against the facing.
        const float push = hit.desc.source && hit.desc.source->IsFacingLeft() ? -hit.desc.direction.x
                                                                                : hit.desc.direction.x;
        // A push of zero also counts as blocked. For a fighter facing right, an attacker ahead who
        // faces left turns a direction of 0.4 into -0.4, which is blocked.
        if (inFront && push * facing <= 0.0f) return kResponseFront;
    }
    return BattleFighter::GetHitResponse(hit);
}

void btGildMail::OnBlocked(HitInfo& hit) {
    float push = (hit.desc.flags & kGildBlockStrong) ? 30.0f : 15.0f;
    if (hit.desc.flags & kGildBlockAway) {
        const float attackerX = hit.desc.source ? hit.desc.source->GetPosition().x : hit.origin.x;
        // The push leads away from the attacker: one standing to the right sends the fighter left.
        if (attackerX > GetPosition().x) push = -push;
    } else {
        const bool left = hit.desc.source && hit.desc.source->IsFacingLeft();
        if ((left ? -hit.desc.direction.x : hit.desc.direction.x) < 0.0f) push = -push;
    }
    // Taken only now because the decay must carry the sign of the finished push.
    const float decay = push > 0.0f ? 200.0f : -200.0f;
    // Kind 4 on the raised shield only restarts the timer for the present count: 1.5 seconds below
    // two blocks, 0.8 at two. The earlier blocks therefore stay remembered longer, although this
    // one adds nothing.
    if (hit.desc.attackKind == 4 && GetState() == kStateShieldUp) {
        // A down thrust on the raised shield renews the memory and counts nothing.
        m_blockMemory = m_blockCount < 2 ? kFirstBlockMemory : (m_blockCount == 2 ? kSecondBlockMemory : kBrokenMemory);
    } else if (++m_blockCount >= 3) {
        m_blockMemory = kBrokenMemory;
        m_stateMachine.RequestState(kStateShieldBreak);
    } else {
        // Each counted block restarts the memory with a shorter time. Blocks at 0.0, 1.0 and 1.5
        // seconds break the shield, as the second falls within 1.5 seconds of the first and the
        // third within 0.8 of the second. Had the third come at 2.0, the count would have been
        // cleared and it would be a first block again.
        m_blockMemory = m_blockCount == 1 ? kFirstBlockMemory : kSecondBlockMemory;
    }
    m_knockback.Start(push, 1.0f / 6.0f, decay);
}

void btGildMail::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    if (GetState() == kStateDownThrust) {
        float bounce = 0.0f;
        // The strongest bit wins when several are set: 0x50 bounces at 37, not 12. With none of
        // them set the fall goes on unchanged.
        if (flags & kGildResponseStrong) bounce = 37.0f;
        else if (flags & kGildResponseWeak) bounce = 12.0f;
        else if (flags & kGildResponseMedium) bounce = 24.0f;
        if (bounce > 0.0f) {
            // This replaces the whole velocity, so sideways speed is dropped as well. The state
            // stays the down thrust, and the fighter can bounce again.
            SetVelocity(qzVec3(0.0f, bounce, 0.0f));
            PlaySound(kSoundBounce);
        }
    }
    BattleFighter::OnAttackLanded(victim, flags);
}

void btGildMail::StartIdleDown() {
    if (!m_pAnim) return;
    // The second test matters on repeated calls: once the long idle shows, idleDown is no longer
    // the sequence, and without it the next call would fall back to the short version.
    const bool longDown = (m_pAnim->IsSequence("idleDown") && m_pAnim->GetSequenceTime() > kLongIdleAfter) ||
                          m_pAnim->IsSequence("longIdle");
    if (!longDown) {
        Player::StartIdleDown();
        return;
    }
    if (!m_pAnim->IsSequence("longIdle")) PlayAnim("longIdle", -1, 1.0f, true);
    m_idleDownActive = 1;
}

void btGildMail::ThrowAnchor() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    // The point is read from the animation now playing, so the caller must start "throw" before
    // calling this.
    qzVec3 point = m_pAnim ? m_pAnim->GetPropertyPoint("anchor_throw") : qzVec3();
    // After a skid the point is mirrored to the other side. This relies on OnStateEnter having
    // stored m_enterPrevState already.
    if (m_enterPrevState == kStateSkid) point.x = -point.x;
    const float facing = Facing();
    Projectile* anchor = GildShot(this, env, kShots[kShotAnchor], GetPosition() + point,
                                  qzVec3(kGildAnchorSpeedX * facing, kGildAnchorSpeedY, 0.0f), 0u);
    if (anchor->m_pPhysics) anchor->m_pPhysics->SetGravityScale(kGildAnchorGravity);
    anchor->AttachLightningSilhouette();
    anchor->m_cullMode = kAnchorCullMode;
    // The anchor wears the fighter's colours as they are drawn now.
    if (anchor->m_pAnim) {
        qzTexture* colours = m_pAnim ? m_pAnim->m_sprite.m_palette : nullptr;
        PaletteManager* palettes = PaletteManager::GetIfExists();
        // Palette 15 is only a fallback for a fighter whose sprite has no palette of its own;
        // without a manager either, the anchor keeps what it has.
        if (!colours && palettes) colours = palettes->GetPalette(kAnchorPalette, true);
        if (colours) anchor->m_pAnim->m_sprite.m_palette = colours;
    }
    // HasLiveAnchor looks at these slots, so this call is what holds back a second throw.
    m_spawnSlots.AttachToSlotB(anchor);
}

void btGildMail::FireFireball() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    const float facing = Facing();
    qzVec3 point = m_pAnim ? m_pAnim->GetPropertyPoint("projectile_point") : qzVec3();
    point += qzVec3(-0.2f * facing, -0.6f, 0.0f);
    const float t = GetTimeInState();
    // Late fireballs are slower: 14 until 3 seconds into the state, 11.2 until 3.5, then 5.6.
    const float speed = t >= 3.5f ? 5.6f : (t >= 3.0f ? 11.2f : 14.0f);
    const float angle = m_aimAngle;
    // The angle starts at straight up, so sine gives x and cosine gives y. At 1.5708 the shot
    // flies level to the right at full speed; a negative angle sends it left.
    const qzVec3 velocity(speed * std::sin(angle), speed * std::cos(angle), 0.0f);
    // The second bit is added for steep downward shots, beyond about 2.35 radians from straight
    // up.
    const uint32_t flags = 1u | (std::cos(angle) < -0.7f ? 2u : 0u);
    GildShot(this, env, kShots[kShotFireball], GetPosition() + point, velocity, flags);
}

void btGildMail::EndOnGroundOrFall() {
    m_stateMachine.RequestState(IsGrounded() ? kStateIdle : kStateFall);
}

void btGildMail::OnStateEnter() {
    const int32_t state = GetState();
    if (!IsOwnState(state)) {
        BattleFighter::OnStateEnter();
        return;
    }
    const int32_t prev = m_stateMachine.m_prevState;
    // Stored before the switch because ThrowAnchor reads it during this same entry.
    m_enterPrevState = prev;
    // True only if the move interrupts a jump that still had hold time left; the jump-hold bit
    // then lets the move carry that jump on.
    const bool afterJump = prev == kStateJump && m_airJumpHoldTime > 0.0f;
    switch (state) {
        case kStateThrustReady:
            m_stateFlags = kGildThrustReadyFlags;
            if (!IsGrounded()) m_stateFlags |= kStateFlagAirControl | (afterJump ? kStateFlagJumpHold : 0u);
            PlayAnim("thrustReady", 1, m_attackAnimSpeed, true);
            // Coming back from a thrust continues the chain and keeps the facing. Any other way in
            // starts at 0 and may turn. The three thrusts therefore run with counts 0, 1 and 2.
            if (prev == kStateThrust) {
                ++m_comboCount;
            } else {
                FaceHeldDirection();
                m_comboCount = 0;
            }
            break;
        case kStateThrust:
            // Clearing both the held time and the buffer means the press that started this thrust
            // cannot also chain the next one or bring on the guard walk.
            m_attackHeldTime = 0.0f;
            m_attackBuffer = 0;
            m_stateFlags = kGildThrustFlags | (afterJump ? kStateFlagJumpHold : 0u);
            PlayAnim("thrust", 1, m_attackAnimSpeed, true);
            SetupAttackShape(kHits[kHitThrust], false);
            PlaySound(kSoundThrust);
            break;
        case kStateDownThrust:
            m_stateFlags = kGildDownFlags | (afterJump ? kStateFlagJumpHold : 0u);
            PlayAnim("downThrust", -1, 1.0f, true);
            SetupAttackShape(kHits[kHitDownThrust], false);
            break;
        case kStateAnchorThrow:
            PlayAnim("throw", 1, 1.0f, true);
            PlaySound(kSoundThrow);
            ThrowAnchor();
            if (IsGrounded()) m_stateFlags = kGildThrowGroundFlags;
            else m_stateFlags = prev == kStateJump ? kGildThrowAfterJumpFlags : kGildThrowAirFlags;
            break;
        case kStateFireballs:
            m_stateFlags = kGildSprayFlags;
            PlayAnim("shoot", -1, 1.0f, true);
            m_shotTimer = 0.1833f;
            m_aimAngle = 1.5707964f * Facing();
            PlaySound(kSoundShoot);
            if (!IsGrounded()) SetVelocityY(12.0f);
            break;
        case kStateGuardWalk:
            m_stateFlags = kGildGuardFlags;
            PlayAnim("runLoop", -1, 1.0f, true);
            break;
        case kStateShieldUp:
            m_stateFlags = kGildGuardFlags;
            PlayAnim("blockUp", -1, 1.0f, true);
            break;
        case kStateShieldBreak:
            m_stateFlags = kGildBreakFlags;
            PlayAnim("shieldBreak", -1, 1.0f, true);
            m_runSpeed = 0.0f;
            // The tween runs from 0 to 1 in 0.4 seconds; the update uses what is left of it as the
            // strength of the backward push.
            m_tween.Init(qzTween::kLinear, 0.4f);
            m_tween.m_start = 0.0f;
            m_tween.m_change = 1.0f;
            PlaySound(kSoundBreak);
            break;
        default: break;
    }
}

void btGildMail::UpdateFireballs(float dt) {
    const float t = GetTimeInState();
    // The closing animation doubles as the marker of the last phase: once it plays, aiming and
    // firing stop and only its end is awaited.
    const bool winding = m_pAnim && m_pAnim->IsSequence("idleDown");
    if (!winding) {
        // The angle runs from straight up (0) toward the facing; "up" brings it toward 0.
        float size = std::fabs(m_aimAngle);
        if (IsUpHeld()) size -= kGildAimRate * dt;
        if (IsDownHeld()) size += kGildAimRate * dt;
        size = std::clamp(size, kGildAimMin, kGildAimMax);
        // The angle is kept as a size and gets its sign from the facing, so turning round mirrors
        // the aim at the same height.
        m_aimAngle = size * Facing();
        m_shotTimer -= dt;
        if (m_shotTimer <= 0.0f) {
            // In the air each shot renews a small rise, which slows the fall during the spray.
            if (!IsGrounded()) SetVelocityY(3.0f);
            // Adding the interval instead of assigning it keeps the overshoot, so the rate does
            // not drift: a timer at -0.01 becomes 0.057, not 0.067. The rate falls from 15 shots a
            // second to 6 and then to about 4.3.
            m_shotTimer += t < 3.0f ? 1.0f / 15.0f : (t < 3.5f ? 1.0f / 6.0f : 0.2333f);
            FireFireball();
        }
        // The spray lasts at least half a second even if the button is let go at once, and ends
        // after four seconds even if it is held.
        if ((t > 0.5f && !IsRelicHeld()) || t > 4.0f) PlayAnim("idleDown", 2, 1.0f, true);
        return;
    }
    if (!m_pAnim->IsPlaying()) EndOnGroundOrFall();
}

void btGildMail::OnStateUpdate() {
    if (qzEntity::IsDead()) return;
    const float dt = m_stateMachine.m_lastDt;
    // Done before the states part ways, so the block memory also runs down in states handled by
    // the base class.
    if (m_blockMemory > 0.0f) {
        m_blockMemory -= dt;
        if (m_blockMemory <= 0.0f) {
            m_blockMemory = 0.0f;
            m_blockCount = 0;
        }
    }
    const int32_t state = GetState();
    const float t = GetTimeInState();
    if (!IsOwnState(state)) {
        BattleFighter::OnStateUpdate();
        // A state the base has just requested takes precedence over the guard and shield requests
        // below.
        if (m_stateMachine.m_requestPending) return;
        if (state == kStateIdle || state == kStateRun) {
            if (state == kStateRun && m_attackHeldTime > 1.0f / 60.0f) m_stateMachine.RequestState(kStateGuardWalk);
            if (IsUpHeld()) m_stateMachine.RequestState(kStateShieldUp);
        } else if (state == kStateKnockedOut || state == kStateDeathLaunch || state == kStateDeathCrush) {
            // Hanging knocked out, the body runs through the flash palette.
            ShowFlashPalette(kKnockOutPhaseRate * t);
            if (t > kKnockOutHang) m_stateMachine.RequestState(kStateKnockedOutGround);
        }
        return;
    }
    switch (state) {
        case kStateThrustReady:
            if (IsGrounded()) m_stateFlags &= ~kStateFlagAirControl;
            // A fresh direction press before the first thrust turns it into the guard walk; later
            // thrusts of the chain cannot be diverted this way.
            if (m_comboCount == 0 && (IsLeftPressed() || IsRightPressed())) {
                m_stateMachine.RequestState(kStateGuardWalk);
                break;
            }
            if (m_pAnim && m_pAnim->IsPlaying()) break;
            // The first thrust waits while the button is held, up to a second in the state.
            if (m_comboCount == 0 && AttackHeld() && t < kThrustWait) break;
            m_stateMachine.RequestState(kStateThrust);
            break;
        case kStateThrust:
            // In the air the lunge needs no further test. On the ground it runs only while the
            // probe ahead finds something, so an empty spot in front holds the fighter back.
            if (t < kGildLungeTime && (!IsGrounded() || !IsSpaceClear(0.2f, 0.1f, IsFacingLeft()))) {
                if (m_pPhysics) m_pPhysics->m_pendingMove.x += kGildLunge * Facing();
            }
            // The chain is decided once, as the state time passes 0.15 seconds, and needs a
            // buffered press at that moment. A count of 2 is the third thrust and ends the chain.
            if (m_comboCount < 2 && m_stateMachine.HasStateTimeCrossed(kGildChainTime) && m_attackBuffer > 0) {
                m_stateMachine.RequestState(kStateThrustReady);
                break;
            }
            if (t < kGildChainTime) CapAttackBuffer();
            if (t > kGildThrustEnd && !(m_pAnim && m_pAnim->IsSequence("thrustReady"))) {
                if ((m_stateFlags & kStateFlagJumpHold) && (m_armour & 0x2) && m_jumpHeld) {
                    m_stateMachine.RequestState(kStateJumpResume);
                } else {
                    EndOnGroundOrFall();
                }
            }
            break;
        case kStateDownThrust:
            if (t > 0.3f) m_stateFlags |= kStateFlagAttack;
            // The velocity test keeps a bounce that starts at ground level from ending the move at
            // once.
            if (IsGrounded() && GetVelocity().y <= 0.0f) m_stateMachine.RequestState(kStateIdle);
            break;
        case kStateAnchorThrow:
            if (!m_pAnim || !m_pAnim->IsPlaying()) m_stateMachine.RequestState(kStateIdle);
            break;
        case kStateFireballs: UpdateFireballs(dt); break;
        case kStateGuardWalk: {
            const float dir = IsRightHeld() ? 1.0f : (IsLeftHeld() ? -1.0f : 0.0f);
            if (dir != 0.0f) {
                if (m_pAnim && !m_pAnim->IsSequence("runLoop")) PlayAnim("runLoop", -1, 1.0f, true);
                // The facing is left alone, so walking backwards plays the run in reverse and the
                // shield still points the same way.
                if (m_pAnim) m_pAnim->m_speed = dir == Facing() ? 1.0f : -1.0f;
                if (m_pPhysics) m_pPhysics->m_pendingMove.x += kGuardWalkSpeed * dir;
            } else if (m_pAnim && !m_pAnim->IsSequence("idle")) {
                PlayAnim("idle", -1, 1.0f, true);
            }
            // Letting go of the attack is tested before the up button, so it wins if both happen
            // together. The ready state then starts a new chain, as the previous state was not a
            // thrust.
            if (!AttackHeld()) m_stateMachine.RequestState(kStateThrustReady);
            else if (IsUpHeld()) m_stateMachine.RequestState(kStateShieldUp);
            break;
        }
        case kStateShieldUp:
            if ((!IsUpHeld() && t >= kShieldMin) || t >= kShieldMax) m_stateMachine.RequestState(kStateIdle);
            break;
        case kStateShieldBreak:
            m_tween.Advance(dt);
            // The push goes against the facing: 6 at a tween value of 0, 3 at a half, nothing at
            // 1. The fighter then stands still until the state ends after one second.
            if (m_pPhysics) m_pPhysics->m_pendingMove.x -= (1.0f - m_tween.m_value) * 6.0f * Facing();
            if (t > 1.0f) m_stateMachine.RequestState(kStateIdle);
            break;
        default: break;
    }
}
