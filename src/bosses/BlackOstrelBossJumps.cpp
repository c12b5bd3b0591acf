// The rival's airborne ground fight: jumps and jump series, the fall, the down and hover thrusts, the dodges,
// the dark-wave charge, wave and air wave, and the dash volley.
#include <cmath>

#include "bosses/BlackOstrelBoss.h"
#include "bosses/BlackOstrelTurtle.h"
#include "combat/AfterImage.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"

namespace black_ostrel_jumps {
// EnterJump picks one of the upward speeds, and UpdateJump then holds kJumpUp for the chosen hold
// time. The run speeds are magnitudes, and the facing gives them their sign.
constexpr float kJumpUp = 36.0f, kLowJumpUp = 24.0f, kSingleJumpUp = 29.0f;
constexpr float kJumpRun = 11.0f, kRetreatRun = 8.0f, kTowerEntryRun = 10.0f;
// Seconds during which UpdateJump keeps resetting the rise to kJumpUp, so a longer hold makes a
// higher jump. At 36 units a second, 1/15 s carries about 2.4 units before gravity starts to slow
// the rise, and 0.133333 s about 4.8.
constexpr float kSeriesHold = 1.0f / 15.0f, kAimedHold = 0.1f, kShortHold = 1.0f / 60.0f, kLongHold = 0.133333f;
constexpr float kLaunchGravity = -32.0f;
constexpr float kAimedThrustReach = 4.0f, kAimedThrustWait = 0.25f, kRetreatSlashReach = 4.25f;
constexpr float kFallFast = -10.0f;
constexpr float kRiderStandReach = 4.8f, kFallReach = 4.0f, kTurnOutward = 3.2f;
constexpr float kThrustUp = 25.0f, kThrustDown = -20.0f, kThrustClamp = 22.0f, kThrustHitRun = 11.0f;
// The hover's times count from state entry. The sink starts at 0.2 s and its 0.5 s tween is over
// by about 0.7 s, so the rest of the time up to 1.2 s is a still hang.
constexpr float kHoverStart = 0.2f, kHoverEnd = 1.2f, kHoverLeave = 1.4f, kHoverDrop = 0.8f, kHoverTween = 0.5f;
constexpr float kHoverUp = 37.0f;
constexpr float kDodgeUp = 22.0f, kDodgeBack = 14.0f, kRiderDodgeBack = 16.0f, kDodgeShotFall = 8.0f;
constexpr float kDodgeCentreRange = 14.4f, kRiderDodgeCentreRange = 12.8f;
constexpr float kTeleportReach = 12.8f, kTeleportTween = 0.75f;
constexpr float kWaveCooldown = 8.0f, kWaveRaise = 2.5f, kWaveNextShot = 0.466667f;
constexpr float kAirWaveSink = -5.5f, kAirWaveRestart = 0.133333f, kTowerRiderWaveLift = 0.8f;
constexpr float kVolleyReach = 18.4f, kVolleyLeg = 0.433333f, kVolleyWait = 0.6f, kVolleyTime = 4.0f;
// Volley heights are measured from the arena centre as -kVolleyLow + kVolleyBase + kVolleyStep *
// n. For n of 0, 1 and 2 that gives -5.7, -2.5 and +0.7.
constexpr float kVolleyLow = 6.4f, kVolleyStep = 3.2f, kVolleyBase = 1.4f * 0.5f;
constexpr float kFlickerOn = 0.01f;
constexpr int32_t kSoundThrust = 109, kSoundDodge = 198, kSoundTeleport = 108;
constexpr int32_t kFromTowerIntro = 48;
constexpr uint32_t kThrustHitFlag = 0x1000, kRiderThrustShape = 0x2;

const HitDesc kDownThrustHit{2.0f, 32.0f, qzVec3(0.0f, -1.0f, 0.0f), 4, 4, 0.0f, 0.25f, 0x2, nullptr, 0.0f};
// Copies the plain thrust and adds one bit, so damage or knock values changed in kDownThrustHit
// reach both versions.
HitDesc FlaggedThrust() {
    HitDesc desc = kDownThrustHit;
    desc.flags |= kThrustHitFlag;
    return desc;
}
// Built at start-up from kDownThrustHit, so it must stay below that definition in the same source
// file.
const HitDesc kFlaggedThrustHit = FlaggedThrust();
}  // namespace black_ostrel_jumps
using namespace black_ostrel_jumps;

bool BlackOstrelBoss::IsDefeated() const { return m_combat.GetStateFlag() != 0; }

// Being grounded is not enough, because on take-off the body can still touch the floor while it
// already moves up. The speed test rejects that case; without a character body the ground contact
// alone decides.
bool BlackOstrelBoss::IsLanding() const {
    const qzPhysicsCharacter* body = Body();
    return m_pBody && m_pBody->IsGrounded() && (!body || body->GetVelocity().y <= 0.0f);
}

// Changes only the vertical part, so a sideways motion set by MoveAt survives a jump, bounce or
// thrust.
void BlackOstrelBoss::SetVerticalSpeed(float vy) {
    if (qzPhysicsCharacter* body = Body()) body->m_velocity.y = vy;
}

// Returns 0 without a body, which passes the "<= 0" tests for the top of a jump, so those states
// can still move on.
float BlackOstrelBoss::VerticalSpeed() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->GetVelocity().y : 0.0f;
}

// Replaces the body's whole acceleration and stays in force until the next call. A state that sets
// it to 0 to hang in the air relies on a later step to put kGravity back.
void BlackOstrelBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = Body()) body->SetAcceleration(qzVec3(0.0f, g, 0.0f));
}

// With no player the distance is 1e9, so each reach test in the jump code fails and no attack is
// started at an absent target.
float BlackOstrelBoss::NearestPlayerDistanceX() {
    if (!GetNearestPlayer()) return 1e9f;
    qzVec3 d;
    VectorToNearestPlayer(d);
    return std::fabs(d.x);
}

// Also clears the burst timer, so a caller that wants a burst has to set m_burstTimer after this
// call.
void BlackOstrelBoss::StartFlicker() {
    m_flickerTimer = kFlickerOn;
    m_burstTimer = 0.0f;
}

// Moves the physics body together with the entity. Moving only one would leave the drawn figure
// and its collision in different places.
void BlackOstrelBoss::PlaceAt(const qzVec3& at) {
    if (m_pBody) m_pBody->SetPosition(at);
    SetPosition(at);
}

// A shot on the frame about to carry "proj_fire", one per anim cycle.
bool BlackOstrelBoss::IsShotFrame(float dt) const {
    // PredictFrame looks ahead by dt, so the test passes on the update before the marked frame
    // shows. FireWaveOnFrame sets m_shotFired, which blocks a second shot while the same frame is
    // still being predicted.
    return !m_shotFired && m_pAnim->GetPropertyBool("proj_fire", int32_t(m_pAnim->PredictFrame(dt)));
}

// ---- Entry ----

void BlackOstrelBoss::EnterJump(int32_t from) {
    // Sets up facing, run speed, launch speed and hold from the first case that fits. The tower
    // entry and defeat come before m_nextAction, so a leftover plan cannot change those two
    // scenes. m_runSpeed is stored without a sign here, because UpdateJump multiplies it by the
    // facing.
    m_pAnim->Play("jumpRise", 1, 1.0f, true);
    m_strikeCount = 0;
    m_jumpHit = false;
    m_sound.Play(0, kSoundJump);
    float up = kJumpUp;
    m_jumpHold = 0.0f;
    if (from == kFromTowerIntro) {
        FaceLeft();
        m_runSpeed = kTowerEntryRun;
        up = kLowJumpUp;
    } else if (IsDefeated()) {
        m_runSpeed = 0.0f;
        up = kLowJumpUp;
    } else if (m_nextAction == 4) {
        // Two shots for the air wave that UpdateJump starts at the top of this upright jump.
        m_shotsLeft = 2;
        m_runSpeed = 0.0f;
        up = kLowJumpUp;
    } else if (m_nextAction == 7 || m_nextAction == 6) {
        const qzVec3 at = GetEnemyPosition();
        qzVec3 target = GetTurtleStandPoint();
        if (m_nextAction == 6) {
            FaceNearestPlayer(0.0f);
            // Without a player the turtle's stand point remains the target.
            if (Player* player = GetNearestPlayer()) target = player->GetPosition();
        } else {
            FaceTowardX(target.x);
        }
        // Only the size of the solved horizontal speed is kept, since the facing was already
        // turned to the target above and supplies the direction.
        m_runSpeed = std::fabs(qzPhysicsUtils::ComputeLaunchToTarget(at, target, kLaunchGravity).x);
        // The launch speed of 0 does not make a flat jump: for the first 0.1 s UpdateJump sets the
        // rise to kJumpUp.
        up = 0.0f;
        m_jumpHold = kAimedHold;
    } else if (m_nextAction == 0) {
        FaceNearestPlayer(0.0f);
        // Turned to the player and then flipped, so the ordinary forward motion of the jump
        // carries the boss away.
        FlipFacing();
        m_runSpeed = kRetreatRun;
    } else if (m_jumpsLeft == 0) {
        up = kSingleJumpUp;
        m_runSpeed = kJumpRun;
    } else if (m_bossType == 3) {
        // Aims only with four jumps left; the following jumps of the series are not aimed again
        // here.
        if (m_jumpsLeft == 4) FaceNearestPlayer(0.0f);
        m_runSpeed = kJumpRun;
        m_jumpHold = kSeriesHold;
    } else if (m_bossType == 0 || (m_bossType == 2 && m_jumpsLeft == 1)) {
        FaceNearestPlayer(0.0f);
        m_runSpeed = kJumpRun;
        m_jumpHold = kSeriesHold;
    } else {
        FaceNearestPlayer(0.0f);
        // Two separate rolls, so length and height vary independently. A speed roll of 6 gives
        // 2.75 and one of 7 or more gives kJumpRun; a hold roll of 2 gives the short hold, 11 the
        // long one.
        const int32_t speed = qzRandomRangeInt(0, 11), hold = qzRandomRangeInt(0, 11);
        m_runSpeed = speed < 5 ? 5.5f : speed < 7 ? 2.75f : kJumpRun;
        m_jumpHold = hold < 3 ? kShortHold : hold == 11 ? kLongHold : kSeriesHold;
    }
    SetVerticalSpeed(up);
}

// Two ways in: after the wings retract the boss is already set to drop, so the fall animation
// starts at once. Otherwise a short hop with a wind-up comes first, and UpdateDownThrust turns it
// into the drop when that animation ends.
void BlackOstrelBoss::EnterDownThrust(int32_t from) {
    qzPhysicsCharacter* body = Body();
    if (from == kStateWingsRetract) {
        m_pAnim->Play("downThrust", -1, 1.0f, true);
    } else {
        m_pAnim->Play(m_airPhase ? "downThrustAnticWings" : "downThrustAntic", 1, 1.0f, true);
        SetVerticalSpeed(kThrustUp);
        if (m_riderMode) m_combat.GetAttackHitInfo().desc.flags |= kRiderThrustShape;
    }
    m_attackTemplate = nullptr;
    SetAttackTemplate(m_airPhase ? kFlaggedThrustHit : kDownThrustHit);
    m_sound.Play(0, kSoundThrust);
    if (m_airPhase) {
        // In the air phase the thrust goes straight down, so both the stored run speed and the
        // body's present sideways speed are cleared. Clearing only the first would let the body
        // drift on.
        m_runSpeed = 0.0f;
        if (body) body->m_velocity.x = 0.0f;
    } else {
        // Keeps the sign but caps the size at 22, so a backward speed such as the -11 from
        // UpdateHoverThrust passes unchanged.
        m_runSpeed = std::fmax(-kThrustClamp, std::fmin(kThrustClamp, m_runSpeed));
    }
    m_thrustLanded = false;
}

void BlackOstrelBoss::EnterDodge() {
    m_pAnim->Play("dodge", 1, 1.0f, true);
    SetVerticalSpeed(kDodgeUp);
    // No body attack during the hop; UpdateDodge switches it on again at the landing.
    m_combat.SetAttackActive(false);
    m_sound.Play(0, kSoundDodge);
    if (m_bossType != 0 && m_afterImage) {
        m_afterImage->SetSequence("dodge");
        m_afterImage->Enable(true);
    }
    const float centre = CameraCentreX();
    const float range = m_riderMode ? kRiderDodgeCentreRange : kDodgeCentreRange;
    if (m_nextAction != 4 && std::fabs(GetEnemyPosition().x - centre) > range) FaceTowardX(centre);
    else FaceNearestPlayer(0.0f);
}

void BlackOstrelBoss::EnterAirState(int32_t state) {
    // Several entries depend on where the boss came from: the jump, the thrust and the air wave
    // each pick their animation, speed or gravity by it.
    const int32_t from = m_stateMachine.GetPreviousState();
    qzPhysicsCharacter* body = Body();
    switch (state) {
        case kStateJumpRise: EnterJump(from); break;
        case kStateJumpFall: m_pAnim->Play("jumpFall", 1, 1.0f, true); break;
        case kStateDownThrust: EnterDownThrust(from); break;
        case kStateHoverThrust:
            m_pAnim->Play(m_airPhase ? "downThrustWingsFall" : "downThrust", 1, 1.0f, true);
            m_moveTween.Init(qzTween::kLinear, kHoverTween);
            // The tween runs from the present spot to one 0.8 lower. Gravity and velocity are both
            // zeroed below so that only UpdateHoverThrust moves the body; a leftover speed would
            // pull against it.
            m_anchor = GetEnemyPosition();
            m_anchor2 = m_anchor - qzVec3(0.0f, kHoverDrop, 0.0f);
            SetGravity(0.0f);
            if (body) body->SetVelocity(0.0f, 0.0f, 0.0f);
            break;
        case kStateDodge: EnterDodge(); break;
        case kStateTeleportDodge: {
            m_pAnim->Play("laughCrazy", 1, 1.0f, true);
            SetVerticalSpeed(kDodgeUp);
            m_combat.SetAttackActive(false);
            m_anchor = GetEnemyPosition();
            m_anchor2 = m_anchor;
            // Crosses toward the other half while facing back the way it came. With the centre at
            // 0, a start at x = 5 ends at -7.8 facing right; a start exactly on the centre goes
            // right.
            if (m_anchor.x > m_arenaCentre.x) {
                m_anchor2.x -= kTeleportReach;
                FaceRight();
            } else {
                m_anchor2.x += kTeleportReach;
                FaceLeft();
            }
            if (m_afterImage) {
                m_afterImage->SetSequence("laughCrazy");
                m_afterImage->Enable(true);
            }
            m_runSpeed = 0.0f;
            m_moveTween.Init(qzTween::kLinear, kTeleportTween);
            StartFlicker();
            m_sound.Play(0, kSoundTeleport);
            break;
        }
        case kStateDarkWaveCharge:
            FaceNearestPlayer(0.0f);
            m_pAnim->Play("darkWaveCharge", 1, 1.0f, true);
            m_shotsLeft = 1;
            // Set on the charge and again on the wave itself, so the wait counts from the latest
            // of them and not from the start of the charge.
            m_cooldowns[4] = kWaveCooldown;
            m_sound.Play(0, kSoundCharge);
            break;
        case kStateDarkWave:
            m_pAnim->Play("darkWave", 1, 1.0f, true);
            m_cooldowns[4] = kWaveCooldown;
            RaiseCooldowns(kWaveRaise);
            break;
        case kStateAirDarkWave:
            // Out of the volley the charge pose shows first. UpdateAirDarkWave holds it briefly
            // and then requests this state again for the wave animation.
            m_pAnim->Play(from == kStateDashVolley ? "darkWaveCharge" : "darkWave", 1, 1.0f, true);
            m_cooldowns[4] = kWaveCooldown;
            RaiseCooldowns(kWaveRaise);
            // After a dodge gravity stays on so the hop can finish its arc. Otherwise it is
            // switched off, and UpdateAirDarkWave sets a steady sink instead.
            if (from != kStateDodge) SetGravity(0.0f);
            break;
        case kStateDashVolley:
            m_combat.SetAttackActive(false);
            m_cooldowns[4] = kWaveCooldown;
            RaiseCooldowns(kWaveRaise);
            m_pAnim->Play("darkWaveCharge", 1, 2.0f, true);
            m_anchor = GetEnemyPosition();
            // The first leg goes out to the side the boss is already on, at its present height.
            // With the centre at 0, x = 5 leads to 18.4 and x = -5 to -18.4.
            m_anchor2 = qzVec3(m_arenaCentre.x + (m_anchor.x >= m_arenaCentre.x ? kVolleyReach : -kVolleyReach), m_anchor.y,
                               m_anchor.z);
            m_volleyLegs = 0;
            if (m_afterImage) {
                m_afterImage->SetSequence("darkWaveCharge");
                m_afterImage->Enable(true);
            }
            m_moveTween.Init(qzTween::kLinear, kVolleyLeg);
            StartFlicker();
            break;
        default: break;
    }
}

// ---- Per frame ----

void BlackOstrelBoss::LandFromJump() {
    // Defeat is settled on the ground, so a beaten boss finishes its jump before the outro. Of the
    // variants only type 2 goes to the injured scene; the others run off.
    if (IsDefeated()) {
        // A name code sends every variant off the same way, the tower's too.
        RequestState(m_bossType == 2 && !IsNameCodeRunOff() ? kStateInjuredTower : kStateRunOff);
        return;
    }
    RequestState(kStateRun);
}

// Moves the boss, keeps the rise going during the hold, then tests the planned action, the
// hand-over to the fall and last the landing. Each request returns at once so that a later test
// cannot replace it in the same update.
void BlackOstrelBoss::UpdateJump(float dt) {
    (void)dt;
    const float t = m_stateMachine.GetStateTime();
    const int32_t from = m_stateMachine.GetPreviousState();
    MoveAt(m_runSpeed * Facing());
    // Resetting the speed each update cancels gravity's pull for the length of the hold, which is
    // how one launch gives jumps of different heights.
    if (t <= m_jumpHold) SetVerticalSpeed(kJumpUp);
    const float vy = VerticalSpeed();
    // The tower entry and a defeated boss skip the attack plans and the switch to the fall state;
    // for them only the landing matters.
    if (from != kFromTowerIntro && !IsDefeated()) {
        if (m_nextAction == 3 && m_jumpsLeft > 0) {
            if (vy <= 0.0f) {
                if (m_jumpsLeft == 1) {
                    // The last jump of the series uses up the count before the thrust, or for type
                    // 2 before the wings come out.
                    m_jumpsLeft = 0;
                    RequestState(m_bossType == 2 ? kStateWings : kStateDownThrust);
                } else {
                    RequestState(kStateDownThrust);
                }
                return;
            }
        } else if (m_nextAction == 6 && t > kAimedThrustWait && NearestPlayerDistanceX() <= kAimedThrustReach) {
            // The 0.25 s wait in the test keeps a jump begun right beside the player from turning
            // into a thrust on take-off.
            RequestState(kStateDownThrust);
            return;
        } else if (m_nextAction == 4 && vy <= 0.0f) {
            // 12 matches none of the plans tested in the jump, fall and dodge code, so the planned
            // action runs once and is then spent.
            m_nextAction = 12;
            RequestState(kStateAirDarkWave);
            return;
        } else if (m_nextAction == 0 && NearestPlayerDistanceX() <= kRetreatSlashReach) {
            m_nextAction = 12;
            RequestState(kStateDigSlash);
            return;
        } else if (vy <= kFallFast) {
            RequestState(kStateJumpFall);
            return;
        }
    }
    // The time test skips the entry update, when the ground contact may still be the one from
    // before the jump.
    if (t > 0.0f && IsLanding()) {
        if (from == kFromTowerIntro) {
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
            // The test lets the looped idle run on while the boss waits for the dialogue, instead
            // of restarting it on each update.
            if (!m_pAnim->IsSequence("idle")) m_pAnim->Play("idle", -1, 1.0f);
            if (IsDialogueDone()) RequestState(kStateLaugh);
            return;
        }
        LandFromJump();
    }
}

// The second half of a jump, entered at a fall speed of 10 or more. The plans for 6 and 0 get
// another chance here with a fixed reach, and the one for 7 is tested only here. Landing on the
// turtle is tried before plain ground.
void BlackOstrelBoss::UpdateJumpFall() {
    MoveAt(m_runSpeed * Facing());
    if (m_riderMode && m_nextAction == 7 && std::fabs(GetEnemyPosition().x - GetTurtleStandPoint().x) <= kRiderStandReach) {
        RequestState(kStateDownThrust);
        return;
    }
    if (m_nextAction == 6 && NearestPlayerDistanceX() <= kFallReach) {
        RequestState(kStateDownThrust);
        return;
    }
    if (m_nextAction == 0 && NearestPlayerDistanceX() <= kFallReach) {
        m_nextAction = 12;
        RequestState(kStateDigSlash);
        return;
    }
    // A defeated rider is kept off the turtle, so that it comes down to the ground and
    // LandFromJump can start the outro.
    if (m_riderMode && !IsDefeated() && TryLandOnTurtleNear()) {
        // Riding the way it faces far from the middle, the turtle turns its run around.
        const float x = GetEnemyPosition().x, centre = CameraCentreX();
        // With the centre at 0, facing left at x = -3.2 counts as outward, while x = -3 does not.
        const bool outward = (IsFacingLeft() && x <= centre - kTurnOutward) || (IsFacingRight() && x >= centre + kTurnOutward);
        if (BlackOstrelTurtle* turtle = GetTurtle(); turtle && outward) turtle->Command(13);
        RequestState(kStateMountedRun);
        return;
    }
    if (!IsLanding()) return;
    if (IsDefeated()) {
        LandFromJump();
        return;
    }
    m_runSpeed = kJumpRun * Facing();  // signed again for the run
    RequestState(kStateRun);
}

// Runs wind-up, drop and landing, using the current animation as the step marker. A thrust in the
// air phase that is thrown up again switches to the rising animation and returns to the air idle
// at its top.
void BlackOstrelBoss::UpdateDownThrust() {
    // Read before any Play call below, so the wind-up tests further down still refer to the
    // animation this update began with.
    const bool antic = m_pAnim->IsSequence("downThrustAntic") || m_pAnim->IsSequence("downThrustAnticWings");
    if (m_pAnim->IsSequence("downThrust")) {
        // m_thrustLanded is used here and cleared a few lines on, so the forward push lasts only
        // for an update that finds it set.
        if (m_thrustLanded) MoveAt(kThrustHitRun * Facing());
    } else if (m_pAnim->IsSequence("downThrustWingsFall")) {
        if (VerticalSpeed() > 0.0f) m_pAnim->Play("downThrustWingsRise", -1, 1.0f);
    } else if (m_pAnim->IsSequence("downThrustWingsRise")) {
        if (VerticalSpeed() <= 0.0f) {
            RequestState(kStateIdleAir);
            return;
        }
    } else if (antic) {
        MoveAt(m_runSpeed * Facing());
    }
    m_thrustLanded = false;
    if (antic && !m_pAnim->IsPlaying()) {
        // Gravity is put back before the drop, in case an earlier state left it at 0. From here
        // both phases use the flagged hit, and the return leaves the landing test to a later
        // update.
        SetGravity(kGravity);
        m_pAnim->Play(m_airPhase ? "downThrustWingsFall" : "downThrust", -1, 1.0f);
        m_attackTemplate = nullptr;
        SetAttackTemplate(kFlaggedThrustHit);
        SetVerticalSpeed(kThrustDown);
        return;
    }
    if (m_stateMachine.GetStateTime() > 0.0f && IsLanding()) {
        if (m_airPhase) {
            m_bobDirection = 1.0f;
            m_bobFactor = 0.5f;
            RequestState(kStateIdleAir);
            return;
        }
        // Turned away from a wall before the run speed is computed, since the facing gives that
        // speed its sign. In the other order the boss would run into the wall.
        if (m_pBody->IsTouchingSide(IsFacingLeft())) FlipFacing();
        m_runSpeed = kJumpRun * Facing();
        RequestState(kStateRun);
    }
}

// Sinks slowly, hangs, is thrown upward at 1.2 s and at 1.4 s goes on to the air idle or a normal
// down thrust.
void BlackOstrelBoss::UpdateHoverThrust() {
    const float t = m_stateMachine.GetStateTime();
    const float dt = m_stateMachine.m_lastDt;
    if (t >= kHoverStart && t <= kHoverEnd) {
        m_moveTween.Advance(dt);
        qzVec3 at = GetEnemyPosition();
        // Only the height follows the tween; x and z stay as they are. From a start height of 3 it
        // sinks to 2.2, and later updates up to 1.2 s keep it there.
        at.y = m_anchor.y + (m_anchor2.y - m_anchor.y) * m_moveTween.m_value;
        PlaceAt(at);
    }
    if (m_stateMachine.HasStateTimeCrossed(kHoverEnd)) {
        // Happens once, when the time mark is passed. Gravity has to return along with the upward
        // speed, or the boss would rise without slowing.
        SetGravity(kGravity);
        if (m_airPhase) m_pAnim->Play("downThrustWingsRise", -1, 1.0f);
        SetVerticalSpeed(kHoverUp);
    }
    if (t <= kHoverLeave) return;
    if (m_airPhase) {
        RequestState(kStateIdleAir);
        return;
    }
    m_nextAction = 12;
    m_runSpeed = -kJumpRun;  // backwards along the facing
    RequestState(kStateDownThrust);
}

// Here m_runSpeed already holds its sign, unlike in the jumps, because UpdateAirDarkWave passes it
// to MoveAt unchanged when it takes over from a dodge.
void BlackOstrelBoss::UpdateDodge() {
    m_runSpeed = -(m_riderMode ? kRiderDodgeBack : kDodgeBack) * Facing();
    MoveAt(m_runSpeed);
    // The hop starts at 22 and the wave begins once that has dropped to 8, so it is thrown while
    // still rising.
    if (m_nextAction == 4 && VerticalSpeed() <= kDodgeShotFall) {
        m_nextAction = 12;
        RequestState(kStateAirDarkWave);
        return;
    }
    if (m_stateMachine.GetStateTime() <= 0.0f || !IsLanding()) return;
    m_runSpeed = 0.0f;
    m_combat.SetAttackActive(true);
    // A jump series still under way goes straight back to the run, without a roll for a ranged
    // attack or a taunt.
    if (m_jumpsLeft != 0) {
        RequestState(kStateRun);
        return;
    }
    if (TryRangedAttack()) return;
    RequestState(IsCooldownReady(2) && Chance(2, 10) ? kStateTaunt : kStateRun);
}

// The position is set from the two anchors on each update, and the end is tested only after the
// move, so the last step is placed before the run begins.
void BlackOstrelBoss::UpdateTeleportDodge(float dt) {
    m_moveTween.Advance(dt);
    PlaceAt(m_anchor + (m_anchor2 - m_anchor) * m_moveTween.m_value);
    if (m_moveTween.IsDone()) RequestState(kStateRun);
}

void BlackOstrelBoss::UpdateDarkWaveCharge(float dt) {
    DecaySpeed(dt);
    MoveAt(m_runSpeed);
    if (m_pAnim->IsPlaying()) return;
    m_sound.StopByKey(kSoundCharge, false);
    // Types 0 and 3 throw one wave from the ground and type 2 begins the volley. The rest roll
    // between a jump, where EnterJump sets two shots, and a ground wave whose second shot is
    // thrown after a dodge.
    switch (m_bossType) {
        case 0:
        case 3: RequestState(kStateDarkWave); break;
        case 2: RequestState(kStateDashVolley); break;
        default:
            if (qzRandomRangeInt(0, 9) <= 4) {
                m_nextAction = 4;
                RequestState(kStateJumpRise);
            } else {
                m_shotsLeft = 2;
                RequestState(kStateDarkWave);
            }
            break;
    }
}

// Fires at most one wave a call and reports whether it did. Spending the shot and setting
// m_shotFired belong together: without the flag, a second shot in stock could leave on the same
// frame.
bool BlackOstrelBoss::FireWaveOnFrame(float dt, float yOffset) {
    if (m_shotsLeft == 0 || !IsShotFrame(dt)) return false;
    FireDarkWave(false, false, yOffset);
    --m_shotsLeft;
    m_shotFired = true;
    return true;
}

void BlackOstrelBoss::UpdateDarkWave(float dt) {
    FireWaveOnFrame(dt, 0.0f);
    // A shot still left moves the boss on instead of repeating the wave on the spot. With
    // m_nextAction at 4, a stock of 2 fires one here, and UpdateDodge then leads to the air wave
    // for the other.
    if (m_bossType != 0 && m_bossType != 3 && m_shotsLeft > 0 && m_pAnim->GetSequenceTime() >= kWaveNextShot) {
        m_nextAction = 4;
        RequestState(m_bossType == 2 ? kStateTeleportDodge : kStateDodge);
        return;
    }
    if (!m_pAnim->IsPlaying()) RequestState(kStateRun);
}

void BlackOstrelBoss::UpdateAirDarkWave(float dt) {
    if (m_stateMachine.GetPreviousState() == kStateDodge) {
        if (m_pBody->IsGrounded()) DecaySpeed(dt);
        MoveAt(m_runSpeed);
    } else {
        // Set anew on each update, so the fall keeps a steady 5.5 a second.
        SetVerticalSpeed(kAirWaveSink);
    }
    if (m_pAnim->IsSequence("darkWaveCharge")) {
        if (m_stateMachine.GetStateTime() > kAirWaveRestart) m_stateMachine.RequestState(kStateAirDarkWave);
        return;
    }
    FireWaveOnFrame(dt, m_bossType == 4 ? kTowerRiderWaveLift : 0.0f);
    if (m_shotsLeft > 0 && m_pAnim->GetSequenceTime() >= kWaveNextShot) {
        // Entering the state again restarts the wave animation, one pass for each shot left; the
        // three shots from the volley take three passes.
        m_stateMachine.RequestState(kStateAirDarkWave);
        return;
    }
    // Both conditions are needed: a wave finished high up goes on sinking until the ground is
    // reached.
    if (!m_pAnim->IsPlaying() && m_pBody->IsGrounded()) {
        m_runSpeed = 0.0f;
        RequestState(kStateRun);
    }
}

// Flies from side to side while charge and wave animations alternate on their own clock, so one
// leg can hold more than one wave. A new leg is chosen only between waves, once the tween is done.
void BlackOstrelBoss::UpdateDashVolley(float dt) {
    const float t = m_stateMachine.GetStateTime();
    if (t > kVolleyWait && !m_moveTween.IsDone()) {
        m_moveTween.Advance(dt);
        // Faces against the direction of travel, so it flies backwards: a target to the right
        // turns it left.
        if (m_anchor2.x >= m_anchor.x) FaceLeft();
        else FaceRight();
        PlaceAt(m_anchor + (m_anchor2 - m_anchor) * m_moveTween.m_value);
    }
    const bool charging = m_pAnim->IsSequence("darkWaveCharge");
    if (charging && (!m_pAnim->IsPlaying() || m_moveTween.IsDone())) {
        m_pAnim->Play("darkWave", 1, 3.0f, true);
        FireDarkWave(true, false, 0.0f);
        return;
    }
    if (charging || m_pAnim->IsPlaying()) return;
    if (!m_moveTween.IsDone()) {
        m_pAnim->Play("darkWaveCharge", 1, 2.0f, true);
        return;
    }
    // Stops only after 4 s and only when m_volleyLegs is 2, 5, 8 and so on. The leg just flown was
    // then the highest one, so the closing air waves start from up there.
    if (t < kVolleyTime || (m_volleyLegs + 1) % 3 != 0) {
        m_anchor = m_anchor2;
        const float side = m_anchor.x >= m_arenaCentre.x ? -kVolleyReach : kVolleyReach;
        // Uses the leg count before it is raised below: with 0 legs done n is 1 and the height is
        // the centre's -2.5, with 1 it is +0.7, and with 2 it is -5.7.
        m_anchor2 = qzVec3(m_arenaCentre.x + side,
                           m_arenaCentre.y - kVolleyLow + kVolleyBase + kVolleyStep * float((m_volleyLegs + 1) % 3), m_anchor.z);
        ++m_volleyLegs;
        m_moveTween.Init(qzTween::kLinear, kVolleyLeg);
        m_sound.Play(0, kSoundTeleport);
        m_pAnim->Play("darkWaveCharge", 1, 2.0f, true);
        return;
    }
    SetVerticalSpeed(0.0f);
    m_shotsLeft = 3;
    m_cooldowns[4] = kWaveCooldown;
    RequestState(kStateAirDarkWave);
}

void BlackOstrelBoss::UpdateAirState(int32_t state, float dt) {
    switch (state) {
        case kStateJumpRise: UpdateJump(dt); break;
        case kStateJumpFall: UpdateJumpFall(); break;
        case kStateDownThrust: UpdateDownThrust(); break;
        case kStateHoverThrust: UpdateHoverThrust(); break;
        case kStateDodge: UpdateDodge(); break;
        case kStateTeleportDodge: UpdateTeleportDodge(dt); break;
        case kStateDarkWaveCharge: UpdateDarkWaveCharge(dt); break;
        case kStateDarkWave: UpdateDarkWave(dt); break;
        case kStateAirDarkWave: UpdateAirDarkWave(dt); break;
        case kStateDashVolley: UpdateDashVolley(dt); break;
        default: break;
    }
}
