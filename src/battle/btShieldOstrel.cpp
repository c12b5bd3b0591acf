/*
 * Runs a versus fighter whose moves depend on whether its shield is in hand or away. A move
 * request picks a state, OnStateEnter sets its flags, speed and animation, OnStateUpdate steps it
 * until it hands over to idle or fall, and OnStateExit undoes what it changed; states that are not
 * its own go to BattleFighter. The shared switch is m_bigShield: ThrowShield fills it,
 * OnStateUpdate clears it once the shield is caught or destroyed, and in between attacks become
 * punches and a block cannot start. SwapVariant runs last in entering and updating, so the drawn
 * sequence follows that switch.
 */
#include "battle/btShieldOstrel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "battle/btShieldOstrelBigShield.h"
#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/EntityTreeActive.h"
#include "objects/ScreenWrapArea.h"
#include "player/PlayerStateTable.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace {
// A ground toss or punch carries on over an edge (as its air form), so neither falls off a ledge.
constexpr uint32_t kShieldTossFlags = 0x3480884u & ~kStateFlagFallOffLedge, kShieldTossAirFlags = 0x1480880u, kShieldBashFlags = 0x1c80880u,
                   kShieldPunchFlags = 0x3c80884u & ~kStateFlagFallOffLedge, kShieldPunchAirFlags = 0x1c80880u, kShieldBlockFlags = 0x1c80880u,
                   kShieldBreakFlags = 0x2c00084u;
// None of these bits are in kShieldBlockFlags, so a block starts without them; OnStateUpdate adds
// them once the hold time is over and takes them away again after each blocked hit.
constexpr uint32_t kShieldBlockInputs = 0x418u;
// Speed lost per second: a ground toss entered at 8 stops after 0.16 s, an air toss entered at 10
// after about 0.27 s.
constexpr float kShieldTossDecayAir = 37.5f, kShieldTossDecay = 50.0f;
// With this rise and gravity an unhindered upward bash would peak after 30 / 60 = 0.5 s, 7.5 units
// up.
constexpr float kShieldBashSpeed = 38.0f, kShieldBashRise = 30.0f, kShieldBashGravity = -60.0f;
// The bash time counts from state entry, so the intro animation uses up part of it and the flight
// gets the rest.
constexpr float kShieldBashTime = 0.6f, kShieldBreakTime = 0.6f;
}  // namespace

btShieldOstrel::btShieldOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                               int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btShieldOstrel", env, point, bank, desc, slot, position, size, paletteId) {
    m_knockbackScale = 1.1f;
    m_jumpSound = kSoundJump;
    SetAttachmentHeight(5.0f);
    // m_gravity is the value OnStateExit puts back after a bash has changed the live gravity, so
    // both must start out equal.
    m_gravity = kBaseGravity;
    SetGravityY(kBaseGravity);
}

btShieldOstrel::~btShieldOstrel() = default;

// Null means the shield is in hand. The cast holds because ThrowShield stores nothing but a
// btShieldOstrelBigShield in m_bigShield.
btShieldOstrelBigShield* btShieldOstrel::BigShield() const {
    return static_cast<btShieldOstrelBigShield*>(m_bigShield.Get());
}

void btShieldOstrel::StartSpecialMove(int32_t kind) {
    const bool grounded = IsGrounded();
    if (kind == kMoveAttack) {
        const int32_t state = BigShield() ? (grounded ? kStatePunch : kStatePunchAir)
                                          : (grounded ? kStateToss : kStateTossAir);
        // A press that resolves to the state already running is dropped instead of being requested
        // again.
        if (state != GetState()) m_stateMachine.RequestState(state);
    } else if (kind == kMoveSpecial) {
        const bool up = HasForced(kForcedUp) || (InputOn() && IsUpHeld());
        // The direction is settled before the request because OnStateEnter reads m_bashUp to
        // choose the intro and the charge to spend. Sideways and upward bashes have separate
        // charges: in the air one of each is possible, then no more until landing or taking
        // damage.
        m_bashUp = up ? 1 : 0;
        if ((m_groundBashReady && !up) || (m_upBashReady && up)) m_stateMachine.RequestState(kStateBash);
    }
}

// While blocking, the answer is the same for a hit from either side; OnBlocked does the turning
// afterwards.
uint32_t btShieldOstrel::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateBlock) return kResponseBlock;
    return BattleFighter::GetHitResponse(hit);
}

void btShieldOstrel::OnDamaged(HitInfo& hit) {
    // Damage gives both bashes back, so a fighter knocked into the air can use them again before
    // it lands.
    m_groundBashReady = 1;
    m_upBashReady = 1;
    BattleFighter::OnDamaged(hit);
}

void btShieldOstrel::OnBlocked(HitInfo& hit) {
    ++m_blockedHits;
    // A hit without a source is placed by its origin, so facing and the high or low pose can still
    // be chosen.
    const qzVec3 at = hit.desc.source ? hit.desc.source->GetPosition() : hit.origin;
    const bool fromLeft = at.x < GetPosition().x;
    if (fromLeft != IsFacingLeft()) FlipFacing();
    const bool grounded = IsGrounded();
    const bool high = at.y > GetPosition().y + 0.5f;
    PlayAnim(high ? (grounded ? "blockUp" : "blockUpAir") : (grounded ? "block" : "blockAir"), -1, 1.0f, true);
    // A mark above zero also tells OnStateUpdate that this block has been hit; the forced hold and
    // the replayed intro are timed from it.
    m_blockMark = GetTimeInState();
    m_hitShakeTimer = 0.1f;
    m_combat.StartHitStop(4, m_pAnim, 0.1f);
    PlaySound(kSoundBlocked);
    PlaySound(kSoundBlockedHit);
    float push = (hit.desc.flags & kHitNoTimeout) ? 30.0f : 15.0f;
    float decay = 200.0f;
    const bool away = (hit.desc.flags & 2u) != 0;
    const bool left = hit.desc.source && hit.desc.source->IsFacingLeft();
    const float directionX = left ? -hit.desc.direction.x : hit.desc.direction.x;
    // With flag 2 the push leads away from the hitter; otherwise it follows the hit's own
    // direction, mirrored when the source faces left, and a direction of zero pushes right. The
    // decay keeps the sign of the push: a flag 2 hit from the right with kHitNoTimeout gives -30
    // and -200.
    if ((away && !fromLeft) || (!away && directionX < 0.0f)) {
        push = -push;
        decay = -decay;
    }
    m_knockback.Start(push, 1.0f / 6.0f, decay);
    // Hits add up as long as each lands before the chain time of the last one runs out, which
    // resets the count in OnStateUpdate. The third hit in a chain breaks the block.
    if (m_blockedHits < 2) {
        m_blockChainTime = kFirstChain;
    } else if (m_blockedHits == 2) {
        m_blockChainTime = kSecondChain;
    } else {
        m_blockChainTime = kBrokenChain;
        RequestState(kStateShieldBreak);
    }
}

void btShieldOstrel::BackToRest() { RequestState(IsGrounded() ? kStateIdle : kStateFall); }

// Keeps one target for a while so the facing does not flicker between two fighters at similar
// distances, then picks the nearest again. It may return null or this fighter itself, so callers
// must check for both.
Player* btShieldOstrel::ChooseTarget() {
    tqEnv* env = GetGameEnv();
    if (!env) return nullptr;
    if (!SessionManager::IsMultiplayer()) return env->m_pPlayer[0];
    if (m_targetIndex >= 0 && m_targetIndex < tqEnv::kMaxPlayers && m_targetHold > 0.0f) {
        Player* held = env->m_pPlayer[m_targetIndex];
        // A target that cannot be hit is let go once the first quarter second of its hold has run.
        if (held && (m_targetHold >= kTargetSure || held->CanBeHit())) return held;
    }
    const qzVec3 here = m_pPhysics ? m_pPhysics->GetPosition() : GetPosition();
    Player* nearest = nullptr;
    float best = 0.0f;
    const int32_t count = std::min(env->m_activePlayerCount, tqEnv::kMaxPlayers);
    for (int32_t i = 0; i < count; ++i) {
        Player* other = env->m_pActivePlayer[i];
        if (!other || other == this) continue;
        const qzVec3 d = (other->GetBody() ? other->GetBody()->GetPosition() : other->GetPosition()) - here;
        // Squared distance is enough for comparing; on a tie the earlier entry in the active list
        // stays.
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!nearest || distance < best) {
            nearest = other;
            best = distance;
        }
    }
    if (!nearest) {
        m_targetIndex = -1;
        m_targetHold = kNoTargetHold;
        return env->m_pPlayer[0];
    }
    // The search walks the active list, but the held target is looked up in m_pPlayer, so the
    // player index is stored and not the loop index.
    m_targetIndex = nearest->m_playerIndex;
    m_targetHold = kTargetHold;
    return nearest;
}

void btShieldOstrel::TurnToTarget(float minimum) {
    const Player* target = ChooseTarget();
    if (!target || target == this) return;
    const float dx = target->GetPosition().x - GetPosition().x;
    // The dead zone stops turning when the two nearly overlap: with a minimum of 0.3, a target 0.2
    // to the left leaves the facing alone.
    if (std::fabs(dx) < minimum) return;
    if (dx < 0.0f) FaceLeft();
    else FaceRight();
}

// Brings the speed toward zero from either side without crossing it, then adds it to the pending
// move. At decay 50 and a step of 1/60 s, a speed of 1 becomes about 0.17 and then 0. Since it
// adds, call it once per step.
void btShieldOstrel::MoveBySpeed(float decay, float dt) {
    if (m_speed > 0.0f) m_speed = std::fmax(0.0f, m_speed - decay * dt);
    else if (m_speed < 0.0f) m_speed = std::fmin(0.0f, m_speed + decay * dt);
    if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_speed;
}

void btShieldOstrel::ThrowShield() {
    tqEnv* env = GetGameEnv();
    if (!env || !m_pAnim) return;
    const qzVec3 point = m_pAnim->GetPropertyPoint("throw");
    // A point at zero is taken to mean that the current frame has no throw point; m_shieldThrown
    // stays 0 and UpdateToss tries again on the next step.
    if (point.x == 0.0f && point.y == 0.0f) return;
    qzVec3 at;
    ScreenWrapArea::WrapPoint(GetPosition() + point, at);
    const float facing = Facing();
    // Dividing by the length makes the direction a unit vector, so a slanted throw travels as fast
    // as a straight one.
    const float length = std::sqrt(1.0f + kShieldSlope * kShieldSlope);
    const qzVec3 d(facing / length, kShieldSlope / length, 0.0f);
    const bool up = HasForced(kForcedUp) || IsUpHeld();
    const bool down = HasForced(kForcedDown) || IsDownHeld();
    // "up" wins over "down".
    const qzVec3 velocity = up ? qzVec3(d.x, d.y, 0.0f) * kShieldSpeed
                               : (down ? qzVec3(d.x, -d.y, 0.0f) * kShieldSpeed : qzVec3(facing * kShieldSpeed, 0.0f, 0.0f));
    auto* shield = new btShieldOstrelBigShield(env, this, at, velocity);
    qzEntity::AddChild(env->GetRootEntity(), shield);
    SetEntityTreeActive(shield, false);
    ApplyAttackOwner(&shield->m_combat, true, false);
    qzEntityRef::Set(&m_bigShield, shield);
    // Stays set for the rest of the toss, so a shield caught before the animation ends is not
    // thrown a second time.
    m_shieldThrown = 1;
}

// Each pair holds the sequence with the shield first and the one without it second. The code
// elsewhere can ask for the first form, and this exchanges it in place.
void btShieldOstrel::SwapVariant() {
    if (!m_pAnim) return;
    const bool out = BigShield() != nullptr;
    for (const auto& pair : kVariants) {
        const char* from = pair[out ? 0 : 1];
        if (!m_pAnim->IsSequence(from)) continue;
        // Frame and frame time are read before Play restarts the animation, then put back, so the
        // exchange does not make the motion jump.
        const uint32_t frame = m_pAnim->GetFrameIndex();
        const float time = m_pAnim->m_frameTime;
        m_pAnim->Play(pair[out ? 1 : 0], m_pAnim->GetLoopsLeft(), m_pAnim->m_speed, true);
        m_pAnim->SetFrame(frame);
        m_pAnim->m_frameTime = time;
        m_pAnim->Update(0.0f);
        return;
    }
}

void btShieldOstrel::OnStateEnter() {
    const int32_t state = GetState();
    if (!IsOwnState(state)) {
        BattleFighter::OnStateEnter();
        SwapVariant();
        return;
    }
    m_enterPrevState = m_stateMachine.m_prevState;
    const float facing = Facing();
    // Limits the speed carried into a move in both directions: a run at -12 with limit 8 enters at
    // -8.
    auto clampSpeed = [](float speed, float limit) { return std::fmax(-limit, std::fmin(limit, speed)); };
    switch (state) {
        case kStateToss:
        case kStateTossAir:
            FaceHeldDirection();
            m_shieldThrown = 0;
            PlaySound(kSoundToss);
            if (state == kStateToss) {
                m_stateFlags = kShieldTossFlags;
                m_speed = clampSpeed(m_runSpeed, 8.0f);
                PlayAnim("tossBigShield", 1, 1.0f, true);
            } else {
                m_stateFlags = kShieldTossAirFlags;
                SetVelocityY(10.0f);
                m_speed = clampSpeed(GetVelocity().x, 10.0f);
                PlayAnim("tossBigShieldAir", 1, 1.0f, true);
            }
            break;
        case kStateBash:
            FaceHeldDirection();
            m_speed = 0.0f;
            SetVelocity(qzVec3());
            // The fighter hangs still during the intro. OnStateUpdate launches it afterwards; a
            // sideways bash keeps zero gravity until the state is left.
            SetGravityY(0.0f);
            if (m_bashUp) m_upBashReady = 0;
            else m_groundBashReady = 0;
            m_stateFlags = kShieldBashFlags;
            PlayAnim(m_bashUp ? "shoulderBashUpIntro" : "shoulderBashIntro", 1, 1.0f, true);
            break;
        case kStatePunch:
        case kStatePunchAir:
            FaceHeldDirection();
            PlaySound(kSoundPunch);
            SetupAttackShape(kHits[kHitPunch], false);
            if (state == kStatePunch) {
                m_stateFlags = kShieldPunchFlags;
                m_speed = clampSpeed(m_runSpeed, 8.0f);
                PlayAnim("punch", 1, 1.0f, true);
            } else {
                m_stateFlags = kShieldPunchAirFlags;
                SetVelocityY(10.0f);
                m_speed = clampSpeed(GetVelocity().x, 10.0f);
                PlayAnim("punchAir", 1, 1.0f, true);
            }
            break;
        case kStateBlock:
            m_speed = 0.0f;
            SetVelocity(qzVec3());
            SetGravityY(m_gravity);
            // Zero stands for a block that has not been hit yet.
            m_blockMark = 0.0f;
            PlaySound(kSoundBlock);
            m_stateFlags = kShieldBlockFlags;
            m_proximity.m_bSolid = true;  // others are pushed off a block; it is not moved by them
            TurnToTarget(0.3f);
            PlayAnim("blockIntro", 1, 1.0f, true);
            break;
        case kStateShieldBreak:
            m_speed = 0.0f;
            m_breakTween.Init(16, 0.4f);
            m_breakTween.m_start = 0.0f;
            m_breakTween.m_change = 1.0f;
            PlaySound(kSoundBreak);
            m_stateFlags = kShieldBreakFlags;
            PlayAnim("shieldBreak", -1, 1.0f, true);
            break;
        default: break;
    }
    (void)facing;
    SwapVariant();
}

// One toss can cross between ground and air, so sequence, decay and flags are chosen anew each
// step from ground contact, not from the state it began in.
void btShieldOstrel::UpdateToss(float dt) {
    const int32_t state = GetState();
    if (state == kStateTossAir && GetVelocity().y < kSlowFall) SetVelocityY(kSlowFall);
    if (!IsGrounded()) {
        if (m_pAnim && !m_pAnim->IsSequence("tossBigShieldAir")) PlayAnim("tossBigShieldAir", 1, 1.0f, false);
        if (m_speed > 0.0f) m_speed = std::fmax(0.0f, m_speed - kShieldTossDecayAir * dt);
        else m_speed = std::fmin(0.0f, m_speed + kShieldTossDecayAir * dt);
        if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_speed;
        m_stateFlags &= ~0x2000008u;
    } else {
        if (m_pAnim && !m_pAnim->IsSequence("tossBigShield")) PlayAnim("tossBigShield", 1, 1.0f, false);
        m_stateFlags |= 0x2000000u;
        m_stateFlags &= ~kStateFlagAirControl;
        MoveBySpeed(kShieldTossDecay, dt);
    }
    // Tried on every step until the shield is out, and before the end check, so the last step of
    // the animation can still release it.
    if (!m_shieldThrown && !BigShield()) ThrowShield();
    if (!m_pAnim || !m_pAnim->IsPlaying()) BackToRest();
}

void btShieldOstrel::OnStateUpdate() {
    if (qzEntity::IsDead()) return;
    const float dt = m_stateMachine.m_lastDt;
    // 1. Timers.
    if (m_blockChainTime > 0.0f) {
        m_blockChainTime -= dt;
        if (m_blockChainTime <= 0.0f) {
            m_blockChainTime = 0.0f;
            m_blockedHits = 0;
        }
    }
    m_targetHold = std::fmax(0.0f, m_targetHold - dt);
    // Read once: if a block is requested below, the switch still steps the state that was running.
    const int32_t state = GetState();
    // 2. Holding down.
    if (HasForced(kForcedDown) || (InputOn() && IsDownHeld())) {
        // Above zero this is how long down has been held; below zero it is the cooldown left by a
        // block, which must first climb back to zero whether or not down is held.
        m_downHoldTime += dt;
        if (m_downHoldTime > kBlockStartHold && !BigShield() && (m_stateFlags & kStateFlagAttack) &&
            state != kStateBlock) {
            m_stateMachine.RequestState(kStateBlock);
        }
    } else if (m_downHoldTime < 0.0f) {
        m_downHoldTime = std::fmin(0.0f, m_downHoldTime + dt);
    } else {
        m_downHoldTime = 0.0f;
    }
    // 3.
    if (IsGrounded() && state != kStateBash) {
        m_groundBashReady = 1;
        m_upBashReady = 1;
    }
    // 4. The shield caught or gone.
    if (btShieldOstrelBigShield* shield = BigShield()) {
        // A state the shield has requested but not yet entered counts already, so a catch is
        // noticed without waiting for the change.
        const int32_t s = shield->m_requestedState >= 0 ? shield->m_requestedState : shield->m_state;
        if (s == btShieldOstrelBigShield::kStateCaught || s == btShieldOstrelBigShield::kStateDestroyed) {
            if (s == btShieldOstrelBigShield::kStateCaught) {
                m_hitShakeTimer = 0.05f;
                // Only a press that is already waiting is set to 5; an empty buffer stays empty,
                // so the catch cannot cause a move by itself.
                if (m_jumpBuffer > 0) m_jumpBuffer = 5;
                if (m_attackBuffer > 0) m_attackBuffer = 5;
            }
            qzEntityRef::Set(&m_bigShield, nullptr);
        }
    }
    const float t = GetTimeInState();
    switch (state) {
        case kStateToss:
        case kStateTossAir: UpdateToss(dt); break;
        case kStateBash:
            // With the shield away the bash passes through other fighters.
            if (BigShield()) LeaveDisplacerList();
            else RejoinDisplacerList();
            // All four names are needed because SwapVariant may have exchanged the intro. Playing
            // the flight sequence makes this test fail afterwards, so the launch happens once.
            if (m_pAnim && !m_pAnim->IsPlaying() &&
                (m_pAnim->IsSequence("shoulderBashIntro") || m_pAnim->IsSequence("shoulderBashUpIntro") ||
                 m_pAnim->IsSequence("shoulderBashIntroNoBig") || m_pAnim->IsSequence("shoulderBashUpIntroNoBig"))) {
                PlaySound(kSoundBlock);
                PlaySound(kSoundJump);
                if (m_bashUp) {
                    SetVelocityY(kShieldBashRise);
                    SetGravityY(kShieldBashGravity);
                    PlayAnim("shoulderBashUp", -1, 1.0f, true);
                    SetupAttackShape(kHits[kHitBashUp], false);
                } else {
                    m_speed = Facing() * kShieldBashSpeed;
                    PlayAnim("shoulderBash", -1, 1.0f, true);
                    SetupAttackShape(kHits[kHitPunch], false);
                }
            }
            MoveBySpeed(60.0f, dt);
            if (t > kShieldBashTime) BackToRest();
            break;
        case kStatePunch:
        case kStatePunchAir:
            if (state == kStatePunch && GetVelocity().y < kSlowFall) SetVelocityY(kSlowFall);
            if (m_pAnim && m_pAnim->IsPlaying()) {
                // Added on each step that shows frame 4, so the total lunge depends on how long
                // that frame stays up.
                if (m_pAnim->GetFrameIndex() == 4) m_speed += Facing() * kPunchGain;
                // From frame 5 the next attack is let in, before the punch has finished.
                if (m_pAnim->GetFrameIndex() == 5) m_stateFlags |= kStateFlagAttack;
            }
            if (!IsGrounded()) {
                if (m_pAnim && !m_pAnim->IsSequence("punchAir")) PlayAnim("punchAir", 1, 1.0f, false);
            } else if (m_pAnim && !m_pAnim->IsSequence("punch")) {
                PlayAnim("punch", 1, 1.0f, false);
            }
            MoveBySpeed(IsGrounded() ? kShieldTossDecay : kShieldTossDecayAir, dt);
            if (!m_pAnim || !m_pAnim->IsPlaying()) BackToRest();
            break;
        case kStateBlock: {
            if (m_blockMark == 0.0f) {
                // An unhit block looks behind itself at 0.15 s and back at 0.3 s, and from 0.45 s
                // on faces its target.
                if (m_stateMachine.HasStateTimeCrossed(0.15f) || m_stateMachine.HasStateTimeCrossed(0.3f)) {
                    FlipFacing();
                    PlaySound(kSoundLook);
                }
                if (t > 0.45f) TurnToTarget(0.3f);
            } else if (t > 0.2f) {
                TurnToTarget(0.3f);
            }
            if (m_blockMark > 0.0f && m_stateMachine.HasStateTimeCrossed(m_blockMark + kBlockReplay)) {
                PlayAnim("blockIntro", 1, 1.0f, true);
            }
            if (GetVelocity().y < -20.0f) SetVelocityY(-20.0f);
            MoveBySpeed(30.0f, dt);
            const bool downHeld = HasForced(kForcedDown) || (InputOn() && IsDownHeld());
            // With no hit the mark is zero, so the same test gives the shortest block; each
            // blocked hit moves the mark and holds the fighter in again, even if down is released.
            if (t < m_blockMark + kBlockHoldAfterHit) {
                m_stateFlags &= ~kShieldBlockInputs;
            } else {
                m_stateFlags |= kShieldBlockInputs;
                if (!downHeld) BackToRest();
            }
            break;
        }
        case kStateShieldBreak:
            m_breakTween.Advance(dt);
            // The tween value starts at 0 and rises by 1, so the backward slide starts at 6 and
            // fades out.
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += Facing() * (1.0f - m_breakTween.m_value) * -6.0f;
            if (t > kShieldBreakTime) BackToRest();
            break;
        default: BattleFighter::OnStateUpdate(); break;
    }
    SwapVariant();
}

void btShieldOstrel::OnStateExit() {
    // By the time this runs the state being left is found in m_prevState, not in GetState().
    const int32_t left = m_stateMachine.m_prevState;
    switch (left) {
        case kStateToss:
        case kStateTossAir:
        case kStatePunch:
        case kStatePunchAir:
        case kStateBash:
            // Shared by all these moves, though it is the bash that may have left the displacer
            // list and changed gravity; without this the next state would inherit both.
            RejoinDisplacerList();
            m_speed = 0.0f;
            SetGravityY(m_gravity);
            return;
        case kStateBlock:
            m_proximity.m_bSolid = false;
            m_downHoldTime = kBlockCooldown;
            return;
        case kStateShieldBreak: return;
        default: BattleFighter::OnStateExit(); return;
    }
}
