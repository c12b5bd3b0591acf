// The base state machine: the common enter and update work, and the movement states.
#include <cmath>

#include "player/Player.h"

#include "combat/Debris.h"
#include "player/PlayerConstants.h"
#include "save/SessionManager.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

bool IsNameCodeOn(uint32_t code);

namespace {
constexpr float kRunReleaseTime = 0.06666667f;
constexpr float kIceRunStopTime = 0.2f;
constexpr float kIceSkidTime = 0.26666668f;
// While sliding backwards on ice, a sweat burst flies off behind and below the hero this often.
constexpr float kIceDustInterval = 0.13333334f;
constexpr float kIceDustBack = 1.2f;
constexpr float kIceDustDrop = 1.4f;
constexpr float kDownThrustTime = 0.06666667f;
constexpr float kArmouredAirRiseDownThrustTime = 0.25f;
constexpr float kFallVelocity = -10.0f;
constexpr float kIdleTimeOut = 8.0f;
// These three count from the ladder's top. With the top at 10, a climbing hero starts getting up
// at 10.4, is moved to 11.1 for that sequence and stands at 11.4 when it ends.
constexpr float kLadderGetUpHeight = 1.4f;
constexpr float kLadderTopHold = 1.1f;
constexpr float kLadderTopReach = 0.4f;
constexpr float kLungeTime = 0.2f;
constexpr float kAttackDeniedTime = 0.31666666f;
constexpr uint32_t kNameCodeJumpPalette = 150;
constexpr int32_t kAirJumpSound = 0xc6;
constexpr int32_t kLungeSound = 0xc1;

}  // namespace

// Tuning 10 is the number of air jumps: with 1 the flag is set while none has been used. It is
// never cleared here, so the state's own flags must be assigned first.
void Player::UpdateAirJumpFlag() {
    if (static_cast<float>(m_airJumps) < m_tuning[10]) m_stateFlags |= kStateFlagJump;
}

// Moves the one-shot requests into a local copy and clears the fields, so a request affects one
// entry only. They are read before the clearing, and m_stateFlags drops to 0 for a state that sets
// none.
Player::EntryRequests Player::BeginStateEnter() {
    m_enterPrevState = m_stateMachine.m_prevState;
    m_stateFlags = 0;
    m_stunFreezeCount = 0;
    const EntryRequests taken = {m_forceAirJumpAnim != 0, m_forceRunLoop != 0, GetState() == m_rememberedState};
    m_forceAirJumpAnim = 0;
    m_forceRunLoop = 0;
    m_rememberedState = -1;
    // These two states have now been reached, so the force that StartCarried or StartCinemaWalk
    // set has served its purpose.
    if (GetState() == kStateCarriedOff || GetState() == kStateCinemaMove) m_forcedState = 0;
    return taken;
}

void Player::OnStateEnter() {
    const EntryRequests taken = BeginStateEnter();
    EnterState(GetState(), taken.airJumpAnim, taken.runLoop);
    if (taken.refresh && m_pAnim) m_pAnim->Update(0.0f);
}

// The table row's flags are assigned first and the cases add to or remove from them. A state
// outside the table, or a hero without a sprite, keeps the 0 from BeginStateEnter.
void Player::EnterState(int32_t state, bool forceAirJumpAnim, bool forceRunLoop) {
    if (state < 0 || state >= kPlayerBaseStateCount || !m_pAnim) return;
    const PlayerStateRow& row = kPlayerStates[state];
    m_stateFlags = row.flags;
    const bool water = (m_surfaceFlags & 0x1) != 0;
    switch (state) {
    case kStateIdle:
        PlayAnim("idle", -1, 1.0f, false);
        m_iceSlideSpeed = 0.0f;
        m_iceDustTimer = 0.0f;
        break;
    case kStateRun: {
        const bool onIce = (m_surfaceFlags & 0x8) != 0;
        if (InputOn() && m_stateMachine.m_prevState != kStateSkid) {
            // The inchOut start is skipped on ice at a speed of 0.4 or more, with a speed boost or
            // on request. Coming from a skid or without input the loop is used as well. UpdateRun
            // later changes inchOut into the loop.
            const bool loop = (onIce && std::fabs(m_runSpeed) >= 0.4f) || m_speedBoost > 0.0f || forceRunLoop;
            if (!loop) {
                PlayAnim("inchOut", 1, 1.0f, true);
                break;
            }
        }
        PlayAnim("runLoop", -1, 1.0f, false);
        m_stateFlags |= kStateFlagRunLoop;
        if (m_speedBoost > 0.0f) m_pAnim->m_speed = 2.0f;
        break;
    }
    case kStateSkid:
        PlayAnim("skid", -1, 1.0f, false);
        if (m_playerType != 0 && m_playerType != 1) m_pPhysics->ClearExtraVelocity();
        m_doubleTapDash = 0;
        m_speedBoost = 0.0f;
        break;
    case kStateFall:
        PlayAnim("fall", -1, 1.0f, false);
        SetGravityY(m_gravity);
        m_runSpeed = 0.0f;
        UpdateAirJumpFlag();
        break;
    case kStateJump: {
        PlaySound(m_jumpSound);
        m_airJumpHoldTime = 0.0f;
        m_airJumpRising = 0;
        const int32_t prev = m_stateMachine.m_prevState;
        // Counts as a ground jump while the coyote timer runs, when tuning allows no air jump, on
        // request, or on the ground after any state but fall, jump and ladder. Otherwise an air
        // jump is used up: for a hero that left a ledge and jumps after the timer ran out, the
        // count goes from 0 to 1.
        const bool ground = m_coyoteTimer > 0.0f || m_tuning[10] <= 0.0f || forceAirJumpAnim ||
                            (IsGrounded() && prev != kStateFall && prev != kStateJump && prev != kStateLadder);
        if (ground) {
            PlayAnim("jumpRise", -1, 1.0f, false);
        } else {
            m_airJumps += 1;
            if (m_playerType == 0) {
                PlayAnim("jumpAirRise", 1, 1.0f, true);
                m_airJumpRising = 1;
                m_airJumpHoldTime = m_tuning[9] - 0.033333335f;
            } else {
                PlayAnim("jumpAirStart", 1, 1.0f, true);
            }
            PlaySound(kAirJumpSound);
        }
        UpdateAirJumpFlag();
        // Drops the rest of the bounce's upward push, which would otherwise add to the jump speed.
        if (prev == kStateBounce) {
            m_externalVelocity.m_startVelocity.y = 0.0f;
            m_externalVelocity.m_timeLeft.y = 0.0f;
            m_externalVelocity.m_duration.y = 0.0f;
        }
        float speed = water ? m_tuning[13] : m_tuning[6];
        if (m_airJumps != 0) speed = m_tuning[11];
        SetVelocity(qzVec3(GetVelocity().x, speed, 0.0f));
        m_jumpHeld = 1;
        if (water) m_surfaceFlags |= 0x2;
        m_runSpeed = 0.0f;
        if (IsNameCodeOn(kNameCodeJumpPalette)) RefreshPalette();
        break;
    }
    // Goes on with a jump already under way: no speed is set, no air jump counted and no sound
    // played.
    case kStateJumpResume:
        PlayAnim("jumpRise", -1, 1.0f, false);
        m_jumpHeld = 1;
        if (water) m_surfaceFlags |= 0x2;
        UpdateAirJumpFlag();
        m_runSpeed = 0.0f;
        break;
    case kStateLadder: {
        m_anchorPos = GetPosition();
        m_pPhysics->ClearExtraVelocity();
        SetVelocity(qzVec3());
        SetGravityY(0.0f);
        // ExitLadder gives back this bit, gravity, wind and rail, so whatever is switched off here
        // needs its counterpart there.
        m_pPhysics->RemoveMaskBits(kMaskBit2);
        m_runSpeed = 0.0f;
        ResetRunFlag();
        m_ladderGrip = 1;
        m_wind.SetEnabled(false);
        m_rail.SetEnabled(false);
        m_rail.Reset();
        m_scrollEdgePusher.m_enabled = 0;
        m_onLadder = 1;
        // With a landing height set, the room-change flag stays off until UpdateLadder sees up
        // held.
        if (m_landingHeight != 0.0f) {
            m_stateFlags &= ~kStateFlagLadderRoomChange;
            m_passThrough = 0;
        }
        if (m_pLadder) {
            const float top = GetLadderTop();
            const float bottom = GetLadderBottom();
            float y = GetPosition().y;
            // At or above the top the hero begins with the get-up sequence, at most 1.1 over the
            // top: with the top at 10, a height of 12 becomes 11.1 and 10.5 stays. Below the
            // bottom it is lifted to the bottom.
            if (y >= top) {
                PlayAnim("ladderClimbGetUp", 1, 1.0f, true);
                m_ladderGrip = 0;
                if (y > top + kLadderTopHold) y = top + kLadderTopHold;
            } else {
                PlayAnim("ladderClimb", -1, 1.0f, false);
            }
            if (y < bottom) y = bottom;
            PlaceAt(qzVec3(m_pLadder->GetPosition().x, y, 0.0f));
        }
        // ReleaseLadderWhenOff puts this bit back, which can be later than the rest, once the
        // regrab time is over.
        m_pPhysics->RemoveMaskBits(kCategoryLadder);
        break;
    }
    case kStateBounce:
        PlayAnim("jumpRise", -1, 1.0f, false);
        ResetRunFlag();
        if (m_playerType == 0 && (m_upgrades & 0x1)) {
            m_chargeTimer = 0.0f;
            m_chargeHeld = 0.0f;
        }
        break;
    case kStatePose: PlayAnim("poseIntro", 1, 1.0f, true); break;
    case kStateAttackDenied:
        m_runSpeed = 0.0f;
        m_knockback.Start(0.0f, 0.0f, 0.0f);
        m_wind.SetEnabled(false);
        m_speedBoost = 0.0f;
        m_dashing = 0;
        m_shakeTimer = 0.0f;
        PlaySound(kSoundDenied);
        m_savedSpriteOffset = m_pAnim->m_localOffset;
        SetVelocity(qzVec3());
        break;
    default:
        if (EnterDamageState(state) || EnterSceneState(state)) break;
        // States without work of their own enter with their flags and sequence.
        if (row.sequence) PlayAnim(row.sequence, row.loops, 1.0f, row.loops == 1);
        break;
    }
}

void Player::OnStateUpdate() {
    const int32_t state = GetState();
    UpdateSweat();
    if (!m_pAnim) return;
    const float dt = m_stateMachine.m_lastDt;
    switch (state) {
    case kStateIdle:
        if (!(m_surfaceFlags & 0x8)) m_runSpeed = 0.0f;
        UpdateIdleDown();
        // After 8 seconds of idle, timeOut plays once and the check below then returns to idle.
        // Battle mode leaves it out.
        if (!IsModeBattle() && m_pAnim->IsSequence("idle") && m_pAnim->GetSequenceTime() >= kIdleTimeOut) {
            PlayAnim("timeOut", 1, 1.0f, false);
        }
        if (Finished(m_pAnim) && !m_idleDownActive) PlayAnim("idle", -1, 1.0f, false);
        break;
    case kStateRun: UpdateRun(dt); break;
    case kStateSkid: {
        ApplyConveyorSpeed(m_tuning[3] * dt);
        const float skidTime = (m_surfaceFlags & 0x8) ? kIceSkidTime : m_tuning[4];
        // A double tap ends the skid at once; otherwise it lasts its full time, even when the
        // direction is let go early. A new run begins at tuning 0, without building up speed.
        if (m_doubleTapDash || GetTimeInState() >= skidTime) {
            if (IsLeftHeld() || IsRightHeld() || m_doubleTapDash) {
                m_runSpeed = IsLeftHeld() ? -m_tuning[0] : m_tuning[0];
                RequestState(kStateRun);
            } else {
                RequestState(kStateIdle);
            }
        }
        break;
    }
    case kStateFall:
        if (IsGrounded()) UpdateRunInput();
        break;
    case kStateJump:
        if (m_pAnim->IsSequence("jumpAirStart") && Finished(m_pAnim)) {
            PlayAnim("jumpAirRise", m_playerType == 6 ? -1 : 1, 1.0f, true);
        }
        if (m_playerType == 0 && m_pAnim->IsSequence("jumpAirRise") && Finished(m_pAnim)) {
            PlayAnim("fall", -1, 1.0f, false);
        }
        UpdateRise();
        break;
    case kStateJumpResume: UpdateRise(); break;
    case kStateLadder: UpdateLadder(); break;
    case kStateBounce: {
        if (GetTimeInState() >= kDownThrustTime) m_stateFlags |= kStateFlagDownThrust;
        const float vy = GetVelocity().y;
        if (vy <= 0.0f) UpdateAirJumpFlag();
        if (vy <= kFallVelocity) RequestState(kStateFall);
        else if (IsGrounded() && GetTimeInState() > kLandingDelay) UpdateRunInput();
        break;
    }
    case kStateLunge:
        // Adds its push on each update of the first 0.2 seconds. The 2-second limit below ends the
        // state even if the sequence doesn't finish.
        if (GetTimeInState() <= kLungeTime) m_pPhysics->m_extraVelocity.x += ApplyFacing(3.0f);
        if (m_stateMachine.HasStateTimeCrossed(kLungeTime)) PlaySound(kLungeSound);
        if (Finished(m_pAnim) || GetTimeInState() > 2.0f) RequestState(kStateIdle);
        break;
    case kStatePose:
        if (m_pAnim->IsSequence("pose")) {
            if (!(ActionHeld("down") > 0.0f)) RequestState(kStateIdle);
        } else if (Finished(m_pAnim)) {
            PlayAnim("pose", -1, 1.0f, false);
        }
        break;
    case kStateAttackDenied:
        m_shakeTimer -= dt;
        // Every 0.05 seconds the sprite flips between 0.1 and -0.1 sideways. Entry sets the timer
        // to 0, so the first update already shakes.
        if (m_shakeTimer <= 0.0f) {
            m_shakeTimer = 0.05f;
            qzVec3 offset = m_savedSpriteOffset;
            offset.x = m_pAnim->m_localOffset.x < 0.0f ? 0.1f : -0.1f;
            m_pAnim->StoreOffset(offset);
        }
        if (GetTimeInState() >= kAttackDeniedTime) RequestState(IsGrounded() ? kStateIdle : kStateFall);
        break;
    case kStateStrikeReaction: RequestState(IsGrounded() ? kStateIdle : kStateFall); break;
    default:
        if (!UpdateDamageState(state, dt)) UpdateSceneState(state, dt);
        break;
    }
    // Comes after the state's own work, so a request made there doesn't keep the hero from its
    // victory.
    if (m_victoryStarted && GetState() != kStateVictory) RequestState(kStateVictory);
    // The overlay (the sleep bubble) carries Japanese text: it shows only with that text and the sprite.
    if (m_pOverlayAnim) m_pOverlayAnim->SetVisible(m_pAnim->m_visible && IsJapaneseText());
}

void Player::UpdateRun(float dt) {
    const bool onIce = (m_surfaceFlags & 0x8) != 0;
    // 1.
    if (m_pAnim->IsSequence("inchOut") && Finished(m_pAnim)) {
        PlayAnim("runLoop", -1, 1.0f, true);
        m_stateFlags |= kStateFlagRunLoop;
    }
    const bool runLoop = (m_stateFlags & kStateFlagRunLoop) != 0;
    // 2.
    if (!onIce || !runLoop) {
        if (m_pAnim->m_speed > 1.0f && !(m_speedBoost > 0.0f)) m_pAnim->m_speed = 1.0f;
    } else {
        const bool left = IsFacingLeft();
        // The slide ends when the hero runs as fast its own way as it slid the other: facing left
        // with a slide speed of 5, at a run speed of -5.
        if ((left && m_runSpeed <= -m_iceSlideSpeed) || (!left && m_runSpeed >= -m_iceSlideSpeed)) {
            m_iceSlideSpeed = 0.0f;
            m_iceDustTimer = 0.0f;
        }
        float r = 0.0f;
        if (m_iceSlideSpeed != 0.0f) {
            // With tuning 0 at 10, a slide of 4.5 gives 4.5 / 9 = 0.5 and the sprite plays at 1.5
            // times its speed; 9 or more gives the limit of 2.
            r = std::fabs(m_iceSlideSpeed) / (m_tuning[0] * 0.9f);
            const bool backwards = left ? m_runSpeed > -0.5f * m_tuning[0] : m_runSpeed < 0.5f * m_tuning[0];
            if (backwards) {
                m_iceDustTimer -= dt;
                if (m_iceDustTimer <= 0.0f) {
                    m_iceDustTimer = kIceDustInterval;
                    const qzVec3 at = GetPosition() + qzVec3(ApplyFacing(-kIceDustBack), -kIceDustDrop, 0.0f);
                    Debris::SpawnSweatBurst(m_env, at, ApplyFacing(1.0f));  // flies against the facing
                }
            }
        }
        m_pAnim->m_speed = 1.0f + (r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r));
    }
    // 3, 4.
    if (m_forceLoopAnim) PlayAnim("runLoop", -1, 1.0f, false);
    if (IsLeftHeld() || IsRightHeld() || m_forceLoopAnim) return;
    // 5, 6.
    if (!InputOn()) {
        RequestState(kStateIdle);
        return;
    }
    const float t = GetTimeInState();
    if ((t <= kRunReleaseTime && m_stateMachine.m_prevState != kStateSkid) || m_speedBoost > 0.0f) return;
    // Off the ice the speed fades and idle waits until it is exactly 0. In the loop on ice the
    // hero goes idle after 0.2 seconds with its speed left, which the idle state keeps there.
    if (!onIce || !runLoop) {
        DecayConveyorSpeed(m_tuning[2] * dt);
        if (m_runSpeed == 0.0f) RequestState(kStateIdle);
    } else if (t > kIceRunStopTime) {
        RequestState(kStateIdle);
    }
}

// Shared by jump and jump resume. Passing the peak doesn't end the state; only a fall speed of 10
// does, or ground contact after the landing delay, since the hero may still touch the ground at
// take-off.
void Player::UpdateRise() {
    const float threshold =
        m_playerType == 0 && m_pAnim->IsSequence("jumpAirRise") ? kArmouredAirRiseDownThrustTime : kDownThrustTime;
    if (GetTimeInState() >= threshold) m_stateFlags |= kStateFlagDownThrust;
    if (GetVelocity().y <= kFallVelocity) RequestState(kStateFall);
    else if (IsGrounded() && GetTimeInState() > kLandingDelay) UpdateRunInput();
}

void Player::UpdateLadder() {
    // 1.
    if (m_forceLoopAnim) {
        PlayAnim("ladderClimb", -1, 1.0f, false);
        m_pAnim->m_speed = 1.0f;
        return;
    }
    // 2.
    if (!m_pLadder) {
        m_onLadder = 0;
        RequestState(kStateFall);
        return;
    }
    // 3.
    const float top = GetLadderTop();
    const float bottom = GetLadderBottom();
    qzVec3 here = GetPosition();
    const float ladderX = m_pLadder->GetPosition().x;
    if (here.x != ladderX) {
        here = qzVec3(ladderX, here.y, 0.0f);
        PlaceAt(here);
    }
    const uint32_t block = m_proximity.m_blockWord;
    if (IsUpHeld()) {
        // 4.
        if (m_landingHeight != 0.0f) {
            m_landingHeight = 0.0f;
            m_stateFlags |= kStateFlagLadderRoomChange;
        }
        if (m_pAnim->IsSequence("ladderClimbGetUp")) {
            m_pAnim->m_speed = 1.0f;
            if (Finished(m_pAnim)) {
                PlaceAt(qzVec3(here.x, top + kLadderGetUpHeight, 0.0f));
                RequestState(kStateIdle);
            }
        } else if (here.y >= top + kLadderTopReach) {
            PlaceAt(qzVec3(here.x, top + kLadderTopHold, 0.0f));
            PlayAnim("ladderClimbGetUp", 1, 1.0f, true);
            SetVelocityY(0.0f);
        } else {
            m_pAnim->m_speed = 1.0f;
            SetVelocityY((block & ProximityDisplacerListener::kBlockAbove) ? 0.0f : m_ladderSpeed);
        }
    } else if (IsDownHeld()) {
        // 5.
        if (m_pAnim->IsSequence("ladderClimbGetUp")) {
            if (Finished(m_pAnim)) {
                PlayAnim("ladderClimb", -1, 1.0f, true);
                PlaceAt(qzVec3(here.x, top + kLadderTopReach, 0.0f));
            }
        } else if (IsGrounded() && !(here.y >= top + kLadderTopReach)) {
            RequestState(kStateIdle);
            m_onLadder = 0;
        } else if (here.y <= bottom) {
            m_onLadder = 0;
            RequestState(kStateFall);
            // While this runs, ReleaseLadderWhenOff keeps the ladder bit out of the mask, so the
            // hero can drop away.
            m_ladderRegrabTimer = kLadderRegrabTime;
        } else {
            m_pAnim->m_speed = 1.0f;
            SetVelocityY((block & ProximityDisplacerListener::kBlockBelow) ? 0.0f : -m_ladderSpeed);
        }
    } else if (m_pAnim->IsSequence("ladderClimb")) {
        // 6.
        SetVelocityY(0.0f);
        m_pAnim->m_speed = 0.0f;
    }
    // 7.
    if (IsRightHeld()) FaceRight();
    else if (IsLeftHeld()) FaceLeft();
    // 8.
    if (IsButtonAPressed() && !IsUpHeld()) {
        m_jumpBuffer = 0;
        m_onLadder = 0;
        RequestState(kStateFall);
        m_ladderRegrabTimer = kLadderRegrabTime;
    }
}

void Player::ExitLadder(int32_t entered) {
    if (!m_pPhysics) return;
    m_scrollEdgePusher.m_resumePending = 1;
    m_wind.SetEnabled(true);
    m_rail.SetEnabled(true);
    if (entered != 8 && entered != 16 && entered != 17) SetVelocity(qzVec3());
    SetGravityY(m_gravity);
    ReleaseLadderWhenOff();
    m_pPhysics->AddMaskBits(kMaskBit2);
}

// Does nothing while the regrab timer runs or the hero is still on a ladder, so after such a call
// it has to be called again later to restore the mask bit.
void Player::ReleaseLadderWhenOff() {
    if (!m_pPhysics || m_ladderRegrabTimer > 0.0f || IsOnLadder()) return;
    m_onLadder = 0;
    m_pPhysics->AddMaskBits(kCategoryLadder);
}

void Player::OnStateExit() {
    // The switch has already happened: m_prevState is the state left and GetState the one entered.
    const int32_t left = m_stateMachine.m_prevState;
    const int32_t entered = GetState();
    switch (left) {
    case kStateIdle:
        if (m_idleDownActive) EndIdleDown();
        m_idleDownActive = 0;
        m_idleTime = 0.0f;
        break;
    // The hero turns round only when the skid is over, so it faces the old way throughout.
    case kStateSkid: FlipFacing(); break;
    case kStateLadder: ExitLadder(entered); break;
    case kStateAttackDenied:
        if (!m_pPhysics) break;
        SetGravityY(m_gravity);
        ResetSpriteOffset();
        break;
    default:
        if (!ExitDamageState(left, entered)) ExitSceneState(left, entered);
        break;
    }
}
