/*
 * Runs five fighter moves on top of BattleFighter: a two-part burst, standing and air bomb throws,
 * and a rising staff. Input hooks request a state; OnStateEnter then sets flags, animation and
 * speeds, OnStateUpdate advances the move by elapsed time or animation, and OnStateExit puts
 * gravity and counters back. States that are not its own go to the base class, with extra handling
 * for jump and fall so that sideways dash speed can survive them. That speed lives in m_dash and
 * reaches the body through m_pendingMove, which is added to rather than assigned. Bombs, blasts
 * and sparks become children of the root entity, not of the fighter.
 */
#include "battle/btPlagueOstrel.h"

#include <algorithm>

#include "combat/Explosion.h"
#include "combat/HitSpark.h"
#include "heroes/PlagueBomb.h"
#include "objects/EntityTreeActive.h"
#include "objects/ScreenWrapArea.h"
#include "player/PlayerStateTable.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace {
// Complete state-flag words. Entering an own state assigns one outright, so bits added during the
// state before it do not leak in; later code then sets or clears single bits.
constexpr uint32_t kPlagueBurstFlags = 0x401080u, kPlagueJetFlags = 0x20401480u, kPlagueThrowFlags = 0x2c00084u,
                   kPlagueAirThrowFlags = 0x20c00080u, kPlagueStaffFlags = 0xc00080u, kPlagueStaffFallFlags = 0x4000c0u;
// Times in seconds: the hold is 2/60, the steering limit 7/60 and the staff's rise below 19/60.
constexpr float kPlagueBurstHold = 0.033333335f, kPlagueJetSteer = 0.11666667f;
constexpr float kPlagueStaffRise = 0.31666666f, kPlagueStaffSpeed = 3.0f, kPlagueStaffLift = 32.0f;
}  // namespace

btPlagueOstrel::btPlagueOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                               int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btPlagueOstrel", env, point, bank, desc, slot, position, size, paletteId) {
    m_playerType = kHeroType;
    m_knockbackScale = 1.2f;
    m_inchOutAllowed = 1;
    SetAttachmentHeight(3.3f);
    // The dash helper works directly on this fighter's body and flag word, so it is wired here,
    // after the base constructor has run and m_pPhysics can be read. The flag pointer aims at a
    // member and lives as long as the fighter.
    m_dash.owner = this;
    m_dash.controller = m_pPhysics;
    m_dash.flagTarget = &m_stateFlags;
    m_dash.steerable = 1;
    m_dash.speed = 20.0f;
}

void btPlagueOstrel::UpdateControl(float dt) {
    UpdateChargeGlow(kGlowEffect, kChargeTime);
    BattleFighter::UpdateControl(dt);
}

void btPlagueOstrel::PostUpdate(float dt) {
    BattleFighter::PostUpdate(dt);
    // Keeps the sideways push as it stands after the base update. An air throw takes its drift
    // from this copy, because by the time the state is entered the pending move may hold something
    // else.
    if (m_pPhysics) m_savedPush = m_pPhysics->m_pendingMove;
}

bool btPlagueOstrel::TryChargeAttack(float holdTime) {
    // Returning false tells the caller that the hold was too short, so 0.79 s does nothing here
    // and 0.8 s starts the burst.
    if (holdTime < kChargeTime) return false;
    RequestState(kStateBurstStart);
    return true;
}

void btPlagueOstrel::StartSpecialMove(int32_t kind) {
    if (kind == kMoveAttack) {
        // The ladder's throw (state flag 0x100000) has no move of its own: it is the air throw.
        m_stateMachine.RequestState(IsGrounded() ? kStateThrow : kStateAirThrow);
    } else if (kind == kMoveSpecial) {
        // The staff needs no ground check: its entry stops the fighter and removes gravity, so it
        // starts the same way standing or airborne.
        m_stateMachine.RequestState(kStateStaff);
    }
}

// UpdateThrow calls this again on later updates until it returns true, so a false result must
// leave nothing behind. Both early exits come before the bomb is created.
bool btPlagueOstrel::ThrowBomb(const qzVec3& throwPoint, bool air) {
    tqEnv* env = GetGameEnv();
    // An all-zero throw point means that the current animation frame has no point to throw from.
    if (!env || (throwPoint.x == 0.0f && throwPoint.y == 0.0f && throwPoint.z == 0.0f)) return false;
    const qzVec3 origin = GetPosition() + (m_pAnim ? m_pAnim->m_localOffset : qzVec3());
    qzVec3 at, offset;
    // The hand may reach across a wrapping screen edge while the body has not. The wrap shift
    // comes back in offset and is added to the fighter's position too, so that the bomb gets both
    // points on the same side.
    ScreenWrapArea::WrapPoint(origin + throwPoint, at, &offset);
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    // The air bomb dives at about 45 degrees, 28.2 forward and 28 down; the standing one is
    // lobbed, 15 forward and 7 up.
    const qzVec3 velocity = air ? qzVec3(28.2f * facing, -28.0f, 0.0f) : qzVec3(15.0f * facing, 7.0f, 0.0f);
    auto* bomb = new PlagueBomb(env, at, GetPosition() + offset, velocity, 0, 0, 0, air ? 1 : 0, m_playerIndex);
    SetEntityTreeActive(bomb, false);
    // Drawn with the fighter: just behind its sprite, and further back when the bomb sits off its usual layer.
    if (bomb->m_pAnim && m_pAnim) {
        float& depth = bomb->m_pAnim->m_localOffset.z;
        // Must be read before the next line, since depth is a reference to the bomb's own offset.
        // With the fighter at depth 0, a bomb on its usual layer shifts by -1 and one off it by -1
        // + 5 = 4.
        const bool offLayer = depth != PlagueBomb::kBaseDepth;
        depth += m_pAnim->m_localOffset.z - 1.0f + (offLayer ? 5.0f : 0.0f);
        bomb->m_pAnim->m_sprite.m_depthBias += m_pAnim->m_sprite.m_depthBias;
    }
    // The fighter's team bits ride with the bomb: its flight and its blast strike whom the fighter strikes, and
    // those who can strike the fighter can bat it. A player keeps one attack word, so the second word is the
    // team's defence bit.
    bomb->m_versusAttackBits = m_attackHitMask;
    // The lowest bit is taken out of the defence mask and the rest is passed on: a mask of 5
    // becomes 4.
    bomb->m_versusDefenseBits = m_defenseMask & ~1u;
    if (bomb->m_combat.m_pAttackShape) bomb->m_combat.m_pAttackShape->m_teamMask |= m_attackHitMask;
    // The instant-kill setting has to be copied by hand, because the bomb strikes as an entity of
    // its own.
    if (m_instantKill) bomb->m_instantKill = 1;
    qzEntity::AddChild(env->GetRootEntity(), bomb);
    return true;
}

// Makes two explosions: one at the fighter from SpawnForAlchemist, and a hidden blast 1.4 lower
// whose hit is set up here. Knockback and hit direction both use the facing, so turning the
// fighter before this call turns the push as well.
void btPlagueOstrel::BurstExplosion() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    const qzVec3 at = GetPosition();
    const float depth = m_pAnim ? m_pAnim->m_localOffset.z - 1.0f : -1.0f;
    Explosion::SpawnForAlchemist(env, at, kBurstExplosionKind, qzVec3(0.0f, 0.0f, depth));
    const float facing = Facing();
    auto* blast = new Explosion(env, qzVec3(at.x, at.y - 1.4f, at.z + 1.0f), kBlastKind, true, 0.0f, false, -1);
    blast->SetKnockback(facing);
    HitInfo& hit = blast->m_combat.GetAttackHitInfo();
    hit.desc.direction = qzVec3(0.5f * facing, 0.5f, 0.0f);
    hit.desc.force = 25.0f;
    blast->m_combat.SetStunTime(1.0f / 12.0f);
    hit.desc.flags |= 0x4000000u;
    // The blast strikes whom the fighter strikes: the bare 14 would never reach another fighter, leaving its
    // knock-out credit idle.
    if (blast->m_combat.m_pAttackShape) blast->m_combat.m_pAttackShape->m_teamMask = 14u | m_attackHitMask;
    // The knock-out is the fighter's.
    blast->m_combat.SetAttackPlayerIndex(m_playerIndex);
    // The blast is there for its hit alone, so its sprite is hidden; otherwise two explosions
    // would be drawn on top of each other.
    if (blast->m_pAnim) blast->m_pAnim->SetVisible(false);
    qzEntity::AddChild(env->GetRootEntity(), blast);
}

// Places one spark of a zigzag that repeats after eight. The first four run from 2.4 ahead back to
// 0 in steps of 0.8, the next four from 0 out to 2.4, and both halves climb 0.3 a spark. Spark 1
// therefore sits 1.6 ahead and 0.3 up, spark 5 sits 0.8 ahead and 0.3 up.
void btPlagueOstrel::SpawnStaffSpark() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    const float facing = Facing();
    qzVec3 p = GetPosition() + qzVec3(0.2f * facing, 2.2f, 0.0f);
    const int32_t k = m_sparkCount & 3;
    const bool near = (m_sparkCount & 7) < 4;
    const float o = near ? 2.4f - 0.8f * float(k) : 0.8f * float(k);
    p.x += facing * o;
    // Once the rise tween is half done the whole pattern moves up by 0.8.
    p.y += 0.3f * float(k) + (m_riseTween.m_value >= 0.5f ? 0.8f : 0.0f);
    // Sparks 0 to 14 pick kind 5 or 6 at random; from 15 on the kind is fixed at 6.
    const int32_t kind = m_sparkCount > 14 ? 6 : 5 + (qzRandomRangeInt(0, 1) & 1);
    auto* spark = new HitSpark(env, p, 1.0f, kind, 0.0f);
    if (spark->m_pAnim) {
        if (near) spark->m_pAnim->m_localOffset.z = 1.4f;
        spark->m_pAnim->m_localOffset.z += (m_pAnim ? m_pAnim->m_localOffset.z : 0.0f) - 1.0f;
    }
    qzEntity::AddChild(env->GetRootEntity(), spark);
    ++m_sparkCount;
}

void btPlagueOstrel::FlipAgainstHeld() {
    // With both directions held one of the two tests is true whichever way the fighter faces, so
    // it turns round.
    if ((IsLeftHeld() && IsFacingRight()) || (IsRightHeld() && IsFacingLeft())) FlipFacing();
}

void btPlagueOstrel::StopDashAtWall() {
    // The side tested follows the sign of the dash, so brushing a wall behind the fighter does not
    // stop it.
    if (!m_dash.IsMoving() || !m_pPhysics || !m_pPhysics->IsTouchingX(m_dash.velocity)) return;
    m_dash.velocity = 0.0f;
    const qzVec3 v = m_pPhysics->GetVelocity();
    // Vertical speed is kept, so hitting a wall ends the sideways travel without cutting the rise
    // or fall.
    m_pPhysics->SetVelocity(0.0f, v.y, v.z);
    m_stateFlags |= kStateFlagAirControl;
}

void btPlagueOstrel::OnStateEnter() {
    int32_t state = GetState();
    // State 79 is not in IsOwnState, so it has to be caught before that test or the base class
    // would be asked to enter it. Nothing is set up here; the requested air throw does its own
    // entry.
    if (state == kStateLadderThrow) {
        m_stateMachine.RequestState(kStateAirThrow);
        return;
    }
    if (!IsOwnState(state)) {
        if (state == kStateJump) {
            m_airThrowCount = 0;
            // Dash speed survives into a jump if the held direction agrees with it. A dash of 20
            // with right held is kept; with left held, or nothing held, it drops to 0.
            const bool along = (IsLeftHeld() && m_dash.velocity <= 0.0f) || (IsRightHeld() && m_dash.velocity >= 0.0f);
            if (!along) m_dash.velocity = 0.0f;
        }
        BattleFighter::OnStateEnter();
        // These bits are changed after the base entry so that they have the last word: a fall that
        // still carries dash speed gives up air control and marks the dash to be kept.
        if (state == kStateFall && m_dash.IsMoving()) {
            m_stateFlags &= ~kStateFlagAirControl;
            m_stateFlags |= kFlagKeepDash;
        }
        if (state == kStateJump) m_stateFlags |= kFlagKeepDash;
        if (state == 22 && m_pAnim) m_pAnim->SetVisible(false);
        return;
    }
    const int32_t prev = m_stateMachine.m_prevState;
    m_enterPrevState = prev;
    switch (state) {
        case kStateBurstStart:
            m_stateFlags = kPlagueBurstFlags;
            PlayAnim("burstJet", 1, 1.0f, true);
            // The fighter hangs still for the short hold before the jet, so gravity, velocity and
            // what is left of an earlier dash are all cleared.
            SetGravityY(0.0f);
            SetVelocity(qzVec3());
            m_dash.braking = 0;
            m_dash.riseTime = 0.0f;
            m_dash.velocity = 0.0f;
            BurstExplosion();
            break;
        case kStateBurstJet: {
            m_stateFlags = kPlagueJetFlags;
            if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_teamMask = 6;
            ResetExternalVelocity();
            PlayAnim("burstJet", 1, 1.0f, true);
            float direction = 0.0f;
            if (IsLeftHeld()) {
                FaceLeft();
                direction = -1.0f;
            } else if (IsRightHeld()) {
                FaceRight();
                direction = 1.0f;
            }
            // With no direction held this launches with 0, which gives a straight rise. The
            // sideways speed is read back afterwards, and only the vertical part is replaced by
            // the jet's.
            m_dash.Launch(direction);
            const qzVec3 v = GetVelocity();
            SetVelocity(qzVec3(v.x, kJetRise, 0.0f));
            // A straight rise steers at once.
            if (!m_dash.IsMoving()) m_stateFlags |= kStateFlagAirControl;
            break;
        }
        case kStateThrow:
            FlipAgainstHeld();
            // Counted before the animation is picked: throws 1 and 2 use the normal one and throw
            // 3 the closing one.
            ++m_throwCount;
            m_stateFlags = kPlagueThrowFlags;
            PlayAnim(m_throwCount > 2 ? "throwStandingEnd" : "throwStanding", 1, 1.0f, true);
            PlaySound(kSoundThrow);
            m_bombThrown = 0;
            break;
        case kStateAirThrow: {
            FlipAgainstHeld();
            m_stateFlags = kPlagueAirThrowFlags;
            PlayAnim("throwAir", 1, 1.0f, true);
            PlaySound(kSoundThrow);
            m_bombThrown = 0;
            // Must run before the counter goes up. A saved push of 10 gives a drift of 7 on the
            // first air throw and 6 on later ones.
            m_runSpeed = m_savedPush.x * (m_airThrowCount == 0 ? kFirstAirDrift : kLaterAirDrift);
            if (prev != kStateAirThrow) {
                // The first throw of a jump stops the fall and floats until the bomb leaves; later
                // throws keep falling, so chained throws cannot hold the fighter up.
                if (m_airThrowCount == 0) {
                    SetVelocityY(0.0f);
                    SetGravityY(0.0f);
                }
                FaceHeldDirection();
            }
            ++m_airThrowCount;
            break;
        }
        case kStateStaff:
            FlipAgainstHeld();
            m_stateFlags = kPlagueStaffFlags;
            PlayAnim("staffOfSurgingIntro", 1, 1.0f, true);
            m_runSpeed = 0.0f;
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            ResetExternalVelocity();
            PlaySound(kSoundStaff);
            SetupAttackShape(kStaffHit, false);
            m_combat.SetAttackActive(true);
            UpdateHitMask();
            m_sparkCount = 0;
            break;
        default: break;
    }
}

void btPlagueOstrel::UpdateThrow(float dt, bool air) {
    const bool playing = m_pAnim && m_pAnim->IsPlaying();
    const uint8_t count = air ? m_airThrowCount : m_throwCount;
    // The animation's "cancel" property opens the window for chaining. At the third throw count <
    // kMaxThrows fails, so the chain ends there.
    if (m_pAnim && m_pAnim->GetPropertyBool("cancel") && count < kMaxThrows) m_stateFlags |= kStateFlagAttack;
    // m_bombThrown is set after a successful throw, which gives one bomb per entry however many
    // frames carry a throw point.
    if (!m_bombThrown && m_pAnim && playing) {
        const qzVec3 point = m_pAnim->GetPropertyPoint("throw");
        if (ThrowBomb(point, air)) {
            m_bombThrown = 1;
            if (air) {
                // Letting go of the bomb kicks the fighter upward and gives it a gravity of -40,
                // which ends the float of a first air throw.
                SetVelocityY(m_pAnim->m_speed > 1.0f ? 5.0f : 8.0f);
                SetGravityY(-40.0f);
            }
        }
    } else if (air && m_bombThrown) {
        DecayConveyorSpeed(20.8f * dt);
    }
    if (air) {
        if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_runSpeed;
    } else if (IsGrounded()) {
        ApplyConveyorSpeed(23.0f * dt);
    }
    // A jump already buffered is held at 5 while the "buffer" property is on; an empty buffer
    // stays empty, so no jump is invented.
    if (m_pAnim && m_pAnim->GetPropertyBool("buffer") && m_jumpBuffer > 0) m_jumpBuffer = 5;
    if (!playing) {
        if (air) {
            m_dash.velocity = m_runSpeed;
            m_stateMachine.RequestState(kStateFall);
        } else {
            m_stateMachine.RequestState(kStateIdle);
        }
    }
}

// Walks through three animations, intro, rise and fall, and uses the current sequence as the step
// marker. Without an animation component there is no marker, so it does nothing.
void btPlagueOstrel::UpdateStaff(float dt) {
    const float facing = Facing();
    if (!m_pAnim) return;
    if (m_pAnim->IsSequence("staffOfSurgingIntro")) {
        if (!m_pAnim->IsPlaying()) {
            PlayAnim("staffOfSurgingRise", 1, 1.0f, false);
            m_riseTween.Init(16, kPlagueStaffRise);
            m_riseTween.m_start = 0.0f;
            m_riseTween.m_change = 1.0f;
        }
        return;
    }
    if (m_pAnim->IsSequence("staffOfSurgingRise")) {
        m_riseTween.Advance(dt);
        if (!m_riseTween.IsDone() && m_pPhysics) m_pPhysics->m_pendingMove.x += facing * kPlagueStaffSpeed;
        // Lift fades as the tween goes from 0 to 1: 32 at the start, 16 at the halfway value and 0
        // at the end.
        SetVelocityY((1.0f - m_riseTween.m_value) * kPlagueStaffLift);
        if (m_riseTween.m_value <= 0.8f) SpawnStaffSpark();
        if (!m_pAnim->IsPlaying()) {
            // The fall stays inside the staff state but swaps the flag word and brings back the
            // gravity that the entry removed.
            m_stateFlags = kPlagueStaffFallFlags;
            SetGravityY(m_gravity);
            SetVelocityY(-4.0f);
            PlayAnim("staffOfSurgingFall", -1, 1.0f, false);
        }
        return;
    }
    if (m_relicBuffer == 1) m_relicBuffer = 2;
    if (m_pPhysics) m_pPhysics->m_pendingMove.x += facing * kPlagueStaffSpeed;
    if (IsGrounded()) UpdateRunInput();
    else if (m_pAnim->GetSequenceTime() > 0.36666667f) m_stateMachine.RequestState(kStateFall);
}

void btPlagueOstrel::OnStateUpdate() {
    if (qzEntity::IsDead()) return;
    const int32_t state = GetState();
    const float dt = m_stateMachine.m_lastDt;
    const float t = GetTimeInState();
    if (!IsOwnState(state)) {
        if (state == kStateFall) {
            m_dash.Update(false, true, dt);  // a wall on its side stops it dead
        } else if (state == kStateJump) {
            if (m_airJumps == 0 && t > 0.13333334f) m_stateFlags |= kStateFlagAttack;
            if (m_dash.IsMoving()) {
                StopDashAtWall();
                // Asked a second time because StopDashAtWall may just have set the speed to 0; in
                // that case the air control it gave back must not be taken away again.
                if (m_dash.IsMoving()) {
                    m_stateFlags &= ~kStateFlagAirControl;
                    if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_dash.velocity;
                }
            } else {
                m_stateFlags |= kStateFlagAirControl;
            }
            if (IsLeftHeld()) FaceLeft();
            else if (IsRightHeld()) FaceRight();
            // Gravity grows over the first half second of a jump and then stays level: -48 at 0.25
            // s, -96 from 0.5 s on.
            SetGravityY(-96.0f * std::min(1.0f, std::max(0.0f, t / 0.5f)));
        }
        BattleFighter::OnStateUpdate();
        if ((state == kStateKnockedOutGround || state == kStateDeathCrush) && m_stateMachine.HasStateTimeCrossed(1.0f)) {
            PlayAnim("deathExit", 1, 1.0f, false);
        }
        return;
    }
    switch (state) {
        case kStateBurstStart:
            if (t > kPlagueBurstHold) m_stateMachine.RequestState(kStateBurstJet);
            break;
        case kStateBurstJet:
            if (t > kPlagueJetSteer) m_stateFlags &= ~kStateFlagInvulnerable;
            StopDashAtWall();
            m_dash.Update(true, false, dt);
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_dash.velocity;
            // The time limit keeps the moment of take-off, when the fighter may still count as
            // grounded, from being taken for a landing.
            if (IsGrounded() && t > 0.15f) {
                UpdateRunInput();
            } else if (t > 0.2f) {
                m_stateFlags |= kStateFlagAttack;
                // A request already waiting, such as an attack, wins over the automatic fall.
                if (!m_stateMachine.m_requestPending) m_stateMachine.RequestState(kStateFall);
            }
            break;
        case kStateThrow: UpdateThrow(dt, false); break;
        case kStateAirThrow: UpdateThrow(dt, true); break;
        case kStateStaff: UpdateStaff(dt); break;
        default: break;
    }
}

// By now the machine has moved on: m_prevState is the state being left and GetState() the one
// being entered.
void btPlagueOstrel::OnStateExit() {
    const int32_t left = m_stateMachine.m_prevState;
    const int32_t entered = GetState();
    if (!(m_stateFlags & kFlagKeepDash)) m_dash.velocity = 0.0f;
    switch (left) {
        case kStateBurstStart:
            if (!(m_stateFlags & kFlagKeepDash)) SetGravityY(m_gravity);
            return;
        case kStateBurstJet:
        case kStateStaff: BattleFighter::OnStateExit(); return;
        case kStateThrow:
            // The count survives when one throw leads to another, which is what lets the third
            // pick the closing animation.
            if (entered != kStateThrow) m_throwCount = 0;
            return;
        // The air-throw count is left alone here and cleared on entering a jump, so throws later
        // in the same jump still count as later ones.
        case kStateAirThrow: SetGravityY(m_gravity); return;
        default: BattleFighter::OnStateExit(); return;
    }
}
