// The crowned hero's state machine: the swings (72, 73, 87), the shoulder bash with its start, skid and impact
// (74 to 80), the spin, spring and landing (81, 82, 88), the bottle throw (86), the propeller-rat rescue (89, 90)
// and what the hero adds to the base states.
#include <algorithm>
#include <cmath>

#include "bosses/CardBottle.h"
#include "bosses/ShineSparkle.h"
#include "combat/AfterImage.h"
#include "combat/Debris.h"
#include "combat/HitSpark.h"
#include "heroes/KingOstrel.h"
#include "heroes/LeechOrb.h"
#include "player/PlayerConstants.h"
#include "player/PlayerSave.h"
#include "player/PlayerStateTable.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzBox.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"

namespace {
// Runs the hero's own states on top of Player: enter, update and exit each offer the state to an
// own-state handler first and fall back to the base when it declines. Two horizontal motions
// outlive single states, the bash momentum and the spin glide, and EnterPrologue drops either one
// when the new state is not on its list. A bash goes from its start to the bash, then to an impact
// or a skid, and an impact usually leads into the spin. OnAttackLanded can redirect the bash and
// the spin from outside the update. Exits clear m_attackShapeFlags, so an attacking state has to
// set it on entry.
constexpr float kPi = 3.14159265f;
constexpr float kMomentumLimit = 25.0f;
constexpr float kBashDeceleration = 45.0f;
// Four frames at 60 per second. It serves several states: how long a swing stays eligible for a
// charge without a held button, when a bash may be turned back, and when a spin starts to hurt.
constexpr float kEligibleWindow = 1.0f / 15.0f;
constexpr float kCancelAfter = 1.0f / 12.0f;
constexpr float kWallAfter = 1.0f / 30.0f;
constexpr float kBashUpSpeed = 28.0f, kBashUpTime = 0.1f;
constexpr float kImpactHold = 0.05f, kImpactMissedUpHold = 0.15f;
constexpr float kSpinBounceCooldown = 1.0f / 15.0f;
constexpr float kSpinRunSpeed = 15.0f;
constexpr float kSkidHurtTime = 0.11666667f, kSkidMinTime = 0.25f;
constexpr float kAfterImageStop = 0.23333333f;
constexpr float kGlideRiseTime = 0.13333334f, kGlideControlTime = 0.28333333f, kGlideSettleTime = 0.26666668f;
constexpr float kGlideSteerRate = 7.0f, kGlideSpeed = 15.0f;
constexpr float kSpinFloatFall = -5.5f, kSparkleInterval = 0.05f;
constexpr float kSpringSinkTime = 0.53333336f, kSpringLaunchTime = 0.8f, kSpringEndTime = 0.8666667f;
constexpr float kRatHoverTime = 2.0f, kRatReleaseTime = 2.5f;
constexpr float kCeilingClampSpeed = 4.0f;
constexpr uint32_t kFlagsSwingGround = 0x2C00080, kFlagsSwingAirHeld = 0x1CB0080, kFlagsSwingAir = 0x1C90080;
constexpr uint32_t kFlagsLadderSwing = 0x500080, kFlagsBashStart = 0xC00080, kFlagsBash = 0xC004E0;
constexpr uint32_t kFlagsSkid = 0xC00490, kFlagsImpact = 0xC00000, kFlagsSpin = 0x4804C0, kFlagsSpring = 0x80080;
constexpr uint32_t kFlagsSpinLand = 0x2C00CDD, kFlagsBottle = 0xC01080, kFlagsRatLift = 0x401000;
constexpr uint32_t kFlagsRatHover = 0xC00020, kFlagsIntroCape = 0x3000;
constexpr float kGroundProbeDrop = 0.1f, kPlatformTopTolerance = 0.05f;
constexpr uint32_t kGroundProbeMask = 7, kCategoryPlatform = 0x2;
constexpr int32_t kStateIntro = 31, kStateIntroJumpIn = 32;
constexpr float kCapeThrow = 0.5f, kCapeThrowChallenge = 1.2f;
constexpr float kCrownPopSpeed = 15.0f, kCrownPopRise = 25.0f, kCrownRiseAfter = 0.25f, kCrownRiseSpeed = 52.0f;
constexpr uint32_t kFlagAirControl = kStateFlagAirControl, kFlagJumpHold = kStateFlagJumpHold;
constexpr uint32_t kShapeHurts = 0x10, kShapeBash = 0xE;
constexpr uint32_t kResultIgnored = 0x40400, kResultBounce = 0x72, kResultKilled = 0x200;
constexpr int32_t kSoundSwing = 312, kSoundBash = 248, kSoundJump = 304, kSoundSpinBounce = 310;
constexpr int32_t kSoundThrow = 247, kSoundRatLift = 385, kSoundRatRelease = 204;
constexpr float kBottleSpeedCarried = 14.0f, kBottleUpSpeed = 30.0f;
constexpr uint32_t kDefenceSpringy = 0x10;
constexpr uint32_t kHitFlagScepter1 = 0x800, kHitFlagFalling = 0x80;

// States where m_bashSpeed survives the change. The impact (80) and the spin (81) are absent, so
// their entry code already finds it at zero. A new state that should carry a bash onward has to be
// added here, or EnterPrologue stops it first.
bool KeepsMomentum(int32_t state) {
    switch (state) {
        case 4: case 6: case 7: case 28: case 72: case 74: case 75: case 76: case 77: case 78: case 86: case 87:
            return true;
        default: return false;
    }
}
// The spin and the states it can drift on into. Swings are listed so that an attack out of a spin
// keeps gliding; a change to an unlisted state ends the glide.
bool KeepsGlide(int32_t state) { return state == 4 || state == 7 || state == 72 || state == 81 || state == 87; }

const char* const kRapidSequences[4] = {"rapidAttack1", "rapidAttack2", "rapidAttack3", "rapidAttack4"};
}  // namespace

// ---- Shared motion ----

bool KingOstrel::TouchingWall(float sign) const {
    // A sign of zero tests the right side, which matters to callers that pass a speed that may
    // have run out.
    return m_pPhysics && (m_pPhysics->m_touchingFlags & (sign < 0.0f ? kTouching_Left : kTouching_Right)) != 0;
}

bool KingOstrel::JustLanded() const {
    // Reads the body without a null check, so it may be called only where a body is known to
    // exist.
    return IsGrounded() && !(m_pPhysics->m_prevTouchingFlags & kTouching_Down);
}

void KingOstrel::MarkWaterJump() {
    if (m_surfaceFlags & 0x1) m_surfaceFlags |= 0x2;
}

void KingOstrel::CarryMomentum(float decay) {
    // On ice the momentum neither runs down nor carries him: the ice slide does.
    if (m_surfaceFlags & 0x8) return;
    // The speed is run down first and the remainder moves him. m_pendingMove takes a speed, not a
    // distance, hence no dt here. Callers must have checked m_pPhysics.
    DecayConveyorSpeed(decay);
    m_pPhysics->m_pendingMove.x += m_runSpeed;
}

void KingOstrel::FaceHeldLeftOrRight() {
    if (IsLeftHeld() && IsFacingRight()) FaceLeft();
    else if (IsRightHeld() && IsFacingLeft()) FaceRight();
}

void KingOstrel::StopBashMomentum() {
    m_glideControl = 0;
    m_bashSpeed = m_bashBaseSpeed = 0.0f;
    m_bashTime = 0.0f;
    // The tween has to be ended too: IsBashMomentumActive tests both it and the speed, so a speed
    // of zero with an unfinished tween would still count as momentum.
    m_bashTween.m_t = 1.0f;
}

void KingOstrel::StopGlide() {
    // Any negative time means no glide. m_glideSpeed is left as it was, but callers that want to
    // hand it on read it before this call.
    m_glideTime = -1.0f;
    m_spinTween.m_t = 1.0f;
}

void KingOstrel::ClearBashMomentumGravity() {
    if (IsBashMomentumActive()) RestoreGravity();
    else m_stateFlags &= ~(kFlagAirControl | kFlagJumpHold);
}

// Moves him by the bash speed in three phases: full speed for 0.3 s, an ease of 0.1 s down to 15,
// then the settled speed until something slows it. stopAtWall ends it at a wall on the side of
// travel. manageRunFlag lets this method give and take air control; UpdateBash passes false for
// both because it deals with walls and the end of the bash itself.
void KingOstrel::UpdateBashMomentum(float dt, bool stopAtWall, bool manageRunFlag) {
    if (!m_pPhysics) return;
    m_bashTime += dt;
    // Taken before the tween advances, so the frame on which the ease ends still moves him along
    // the plain path below.
    const bool tweenRunning = !m_bashTween.IsDone();
    if (tweenRunning && m_bashTime > kBashFullSpeedTime) {
        m_bashTween.Advance(dt);
        if (m_bashBaseSpeed != 0.0f) {
            // Eases from 25 to 15: a tween value of 0 gives 25, 0.5 gives 20 and 1 gives 15. Once
            // the base speed is zero the tween no longer writes the speed, so braking is not
            // undone.
            m_bashSpeed = m_bashBaseSpeed = ((1.0f - m_bashTween.m_value) * 10.0f + kBashSettledSpeed) * Facing();
        }
        // The bash flies level with gravity off; the end of the ease is where he starts to fall.
        if (m_bashTween.IsDone()) RestoreGravity();
    }
    if (m_bashSpeed != 0.0f && m_bashTime > kBashFullSpeedTime) {
        const bool against = IsFacingRight() ? IsLeftHeld() : IsRightHeld();
        if (against) {
            // Holding against the bash brakes it for good: with the base at zero the speed keeps
            // falling even after the button is released. From 15 it takes about 0.31 s to reach
            // the cut-off at 1.
            m_bashBaseSpeed = 0.0f;
            m_bashSpeed -= kBashDeceleration * dt * Facing();
            if (std::fabs(m_bashSpeed) <= 1.0f) m_bashSpeed = 0.0f;
        } else if (m_bashSpeed != m_bashBaseSpeed) {
            m_bashSpeed += m_bashSpeed < m_bashBaseSpeed ? kBashDeceleration * dt : -kBashDeceleration * dt;
            // Without a held opposite direction the cut-off is 4, so a leftover of 6.25 ends after
            // about 0.05 s.
            if (std::fabs(m_bashSpeed) <= 4.0f) m_bashSpeed = 0.0f;
        }
    }
    if (stopAtWall && TouchingWall(m_bashSpeed)) {
        m_bashSpeed = m_bashBaseSpeed = 0.0f;
        if (manageRunFlag) m_stateFlags |= kFlagAirControl;
    }
    if (tweenRunning) {
        m_pPhysics->m_pendingMove.x += m_bashSpeed;
        return;
    }
    if (m_bashSpeed == 0.0f) return;
    if (manageRunFlag && (IsLeftHeld() || IsRightHeld())) {
        // Hands him back to normal steering once the momentum is slower than a run. With
        // m_tuning[0] at 9.5, a speed of 9 is applied one last time and then dropped, while 12
        // keeps carrying him without air control.
        if (std::fabs(m_bashSpeed) < m_tuning[0]) {
            m_pPhysics->m_pendingMove.x += m_bashSpeed;
            m_stateFlags |= kFlagAirControl;
            m_bashSpeed = 0.0f;
            return;
        }
        m_stateFlags &= ~kFlagAirControl;
    } else if (manageRunFlag) {
        m_stateFlags &= ~kFlagAirControl;
    }
    m_pPhysics->m_pendingMove.x += m_bashSpeed;
}

// Turns m_glideSteer, kept between -1 and 1, into a sideways speed of up to 15. m_glideTime is
// both the clock and the on switch. m_glideControl says whether an idle steer may run back to
// zero; before 0.283 s it does so only if the player has steered or met a wall.
void KingOstrel::UpdateGlide(float dt) {
    if (m_glideTime < 0.0f || !m_pPhysics) return;
    m_glideTime += dt;
    if (m_glideTime <= kGlideRiseTime && m_spinMode == 0) {
        // Only a spin out of a wall bash rises this way: the upward speed goes from 32 to 16 over
        // 0.133 s, with 24 at the halfway point.
        SetVelocityY((1.0f - m_glideTime / kGlideRiseTime) * 16.0f + 16.0f);
    }
    if (m_glideTime >= kGlideControlTime) m_glideControl = 1;
    if (m_glideSteer != 0.0f && TouchingWall(m_glideSteer)) {
        m_glideSteer = 0.0f;
        m_glideControl = 1;
    } else if (IsLeftHeld()) {
        m_glideDir = -1.0f;
        if (m_glideSteer > -1.0f) {
            m_glideControl = 1;
            // At 7 per second, full steer from rest takes about 0.14 s and a complete reversal
            // about 0.29 s.
            m_glideSteer -= kGlideSteerRate * dt;
        }
    } else if (IsRightHeld()) {
        m_glideDir = 1.0f;
        if (m_glideSteer < 1.0f) {
            m_glideControl = 1;
            m_glideSteer += kGlideSteerRate * dt;
        }
    } else if (m_glideControl) {
        const float step = kGlideSteerRate * dt;
        // Snaps to zero within one step instead of swinging around it. At 60 frames per second a
        // step is 0.117, so 0.5 becomes 0.383 and 0.1 becomes 0.
        m_glideSteer = std::fabs(m_glideSteer) <= step ? 0.0f : m_glideSteer - std::copysign(step, m_glideSteer);
    }
    m_glideSteer = std::clamp(m_glideSteer, -1.0f, 1.0f);
    m_glideSpeed = std::clamp(m_glideSteer * kGlideSpeed, -kGlideSpeed, kGlideSpeed);
    m_pPhysics->m_pendingMove.x += m_glideSpeed;
    if (m_glideTime >= kGlideSettleTime && std::fabs(m_glideSpeed) < 1.0f) m_glideSpeed = 0.0f;
}

// ---- Dispatch ----

void KingOstrel::EnterPrologue(int32_t state) {
    m_attackState = 0;
    m_beamCharges = 0;
    if (!KeepsMomentum(state)) {
        StopBashMomentum();
    } else if (std::fabs(m_bashSpeed) > kMomentumLimit) {
        m_bashSpeed = kMomentumLimit * Facing();
    }
    if (!KeepsGlide(state)) StopGlide();
}

void KingOstrel::OnStateEnter() {
    // The machine already holds the new state here, and m_prevState the one being left. Where the
    // base entry is also called, the hero's changes to animation, flags or position follow it so
    // that they have the last word.
    const int32_t state = GetState();
    const int32_t previous = m_stateMachine.m_prevState;
    EnterPrologue(state);
    if (EnterOwnState(state, previous)) return;
    switch (state) {
        case kStateIdle:
            Player::OnStateEnter();
            UpdateIdlePose(true);
            return;
        case kStateFall:
            Player::OnStateEnter();
            // While momentum or a glide moves him, normal air steering would add a second sideways
            // motion. UpdateBashMomentum gives the flag back when it hands over.
            if (IsBashMomentumActive() || IsGlideActive()) m_stateFlags &= ~kFlagAirControl;
            m_attackShapeFlags = 2;
            return;
        case 8:
            StopBashMomentum();
            StopGlide();
            Player::OnStateEnter();
            if (HasLevel(kSafety, 3)) PlayAnim("getHitSaver", 1, 1.0f, true);
            return;
        case kStateSpikeHurt: {
            // The sparkles mark where the spikes struck: above a hero knocked down, behind one knocked aside.
            const qzVec3 knock = m_knockVelocity;
            qzVec3 at = GetPosition() + m_spriteOffset;
            if (knock.y < 0.0f) at.y += 1.8f;
            if (knock.x != 0.0f) at += qzVec3(-0.8f * knock.x, 0.4f, 0.0f);
            if (tqEnv* env = GetGameEnv()) Debris::SpawnSparkleRing(env, at, nullptr, 0.0f, 0.0f, false);
            Player::OnStateEnter();
            return;
        }
        case 18: {
            m_chargeEligible = 0;
            Player::OnStateEnter();
            // The crown pops off toward the middle of the view.
            const tqEnv* env = GetGameEnv();
            // Without a camera the middle is his own x, which counts as not left of him, so the
            // crown flies right. With him at 10 and the view centred on 14 it also goes right, at
            // 15 across and 25 up.
            const float middle = env && env->m_camera ? env->m_camera->GetViewRect().m_centre.x : GetPosition().x;
            const float toward = middle < GetPosition().x ? -1.0f : 1.0f;
            SpawnCrown(-1.0f, qzVec3(kCrownPopSpeed * toward, kCrownPopRise, 0.0f));
            return;
        }
        case kStateIntro:
            Player::OnStateEnter();
            SetPosition(m_lastSafePos.x, m_lastSafePos.y, m_lastSafePos.z, true);
            SetVisible(true);
            PlayAnim("introCapeHold", -1, 1.0f, true);
            return;
        case kStateIntroJumpIn:
            // The hero does not jump in: he stands in his cape where he last stood safely, then throws it off.
            m_stateFlags = kFlagsIntroCape;
            PlayAnim("introCapeHold", -1, 1.0f, true);
            SetVisible(true);
            SetPosition(m_lastSafePos.x, m_lastSafePos.y, m_lastSafePos.z, true);
            return;
        case 35:
            Player::OnStateEnter();
            PlayAnim("celebrateIntro", 1, 1.0f, true);
            return;
        case kStateRoomTransit:
            // Stopped by hand, whatever the two keep lists say about this state, and before the
            // base entry runs.
            StopBashMomentum();
            StopGlide();
            Player::OnStateEnter();
            return;
        default: Player::OnStateEnter(); return;
    }
}

// Work common to all states comes first: shimmer, ceiling clamp, bounce timer and the spin effect.
// Only then does the state get its turn, since many branches return early.
void KingOstrel::OnStateUpdate() {
    UpdateShimmer();
    if (m_ceilingClamp && m_pPhysics && (m_pPhysics->m_touchingFlags & kTouching_Up) && GetVelocity().y > 0.0f) {
        // Limits only upward speed: a rise at 28 against a ceiling drops to 4, and a fall is left
        // alone.
        SetVelocityY(std::min(GetVelocity().y, kCeilingClampSpeed));
    }
    const float dt = m_stateMachine.m_lastDt;
    if (m_spinBounceTimer > 0.0f) m_spinBounceTimer -= dt;
    if (qzEntity* effect = m_spinEffect.Get()) effect->SetPosition(GetPosition());
    const int32_t state = GetState();
    if (UpdateOwnState(state, dt)) return;
    switch (state) {
        case kStateIdle:
            Player::OnStateUpdate();
            // The base update may have moved on to another state, whose animation the idle pose
            // would then overwrite.
            if (GetState() == kStateIdle) UpdateIdlePose(false);
            return;
        case kStateFall:
            Player::OnStateUpdate();
            // These two bits are held back for the first 1/15 s of a fall.
            if (GetTimeInState() > kEligibleWindow && !(m_stateFlags & kStateFlagAttack)) m_stateFlags |= 0x30;
            UpdateBashMomentum(dt, true, true);
            UpdateGlide(dt);
            // The sequence is checked every frame because the fall may begin with another one, and
            // it is started only if it is not already playing, which would otherwise restart it
            // each frame.
            if (m_pAnim && !m_pAnim->IsSequence("jumpFall") && m_pAnim->HasSequence("jumpFall")) {
                PlayAnim("jumpFall", -1, 1.0f, false);
            }
            if (SpinJumpPressed()) return;
            return;
        case kStateJump:
            Player::OnStateUpdate();
            SpinJumpPressed();
            return;
        case kStateJumpResume:
            Player::OnStateUpdate();
            UpdateBashMomentum(dt, true, true);
            SpinJumpPressed();
            return;
        case kStateBounce:
            UpdateBashMomentum(dt, true, true);
            Player::OnStateUpdate();
            return;
        case kStateDeathPit:
            Player::OnStateUpdate();
            // The crown flies up out of the pit, seen wherever it goes.
            if (m_stateMachine.HasStateTimeCrossed(kCrownRiseAfter)) SpawnCrown(-3.0f, qzVec3(0.0f, kCrownRiseSpeed, 0.0f));
            return;
        case kStateIntro:
            Player::OnStateUpdate();
            SetVisible(true);
            return;
        case kStateIntroJumpIn: {
            const tqEnv* env = GetGameEnv();
            const float throwAt = env && env->m_mode == kGameStateMode_Challenge ? kCapeThrowChallenge : kCapeThrow;
            if (m_stateMachine.HasStateTimeCrossed(throwAt)) {
                PlayAnim("introCape", 1, 1.0f, true);
                SetVisible(true);
            } else if (m_pAnim && m_pAnim->IsSequence("introCape") && !m_pAnim->IsPlaying()) {
                RequestState(kStateIdle);
            }
            return;
        }
        case 35:
            Player::OnStateUpdate();
            if (m_pAnim && m_pAnim->IsSequence("celebrateIntro") && !m_pAnim->IsPlaying()) {
                PlayAnim("celebrate", -1, 1.0f, true);
            }
            return;
        default: Player::OnStateUpdate(); return;
    }
}

void KingOstrel::OnStateExit() {
    // The change has already happened when this runs: m_prevState is the state being left and
    // GetState() the one entered. Exit code uses the second to decide what to undo.
    const int32_t left = m_stateMachine.m_prevState;
    const int32_t entered = GetState();
    m_attackShapeFlags = 0;
    if (!ExitOwnState(left, entered)) Player::OnStateExit();
}

void KingOstrel::SpawnCrown(float below, const qzVec3& velocity) {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    qzVec3 point = m_pAnim ? m_pAnim->GetPropertyPoint("crown") : qzVec3();
    point.x *= Facing();
    auto* crown = new ShineSparkle(env, GetPosition() + point + qzVec3(0.0f, below, 0.0f), velocity);
    crown->m_cullMode = 0;
    qzEntity::AddChild(env->GetRootEntity(), crown);
}

// Starts the spin jump from the fall, jump and resumed-jump updates at spin level 4. The frame
// check stops the press that began the jump from also starting a spin. A press stored in the jump
// buffer counts only while falling and is used up here, so that it cannot trigger another jump.
bool KingOstrel::SpinJumpPressed() {
    if (!HasLevel(kSpin, 4) || m_stateMachine.m_framesInState <= 1) return false;
    const bool buffered = GetState() == kStateFall && m_jumpBuffer > 0;
    if (!IsButtonAPressed() && !buffered) return false;
    if (buffered) m_jumpBuffer = 0;
    m_spinMode = 3;
    RequestState(kStateSpin);
    return true;
}

// Picks between idle, ready and up-ready by charge, bash level and the up button. It compares
// sequences first, so a pose that is already right keeps playing instead of starting over.
void KingOstrel::UpdateIdlePose(bool entering) {
    if (!m_pAnim) return;
    const bool idle = m_pAnim->IsSequenceHash(s_idleSequenceHash);
    const bool ready = m_pAnim->IsSequenceHash(s_idleReadySequenceHash);
    const bool upReady = m_pAnim->IsSequenceHash(kUpReadyHash);
    if (IsChargeReady()) {
        // On entry the base may have chosen an animation other than plain idle; that one is left
        // to play.
        if (entering && !idle) return;
        const bool up = HasLevel(kBash, 4) && IsUpHeld();
        if (up && (idle || ready)) m_pAnim->PlayHash(kUpReadyHash, -1, 1.0f);
        else if (!up && (idle || upReady)) m_pAnim->Play("idleReady", -1, 1.0f, false);
    } else if (ready || upReady) {
        m_pAnim->Play("idle", -1, 1.0f, false);
    }
}

bool KingOstrel::EnterOwnState(int32_t state, int32_t previous) {
    switch (state) {
        case kStateSwing:
        case kStateRapid: EnterSwing(state); return true;
        case kStateLadderSwing:
            m_stateFlags = kFlagsLadderSwing;
            PlaySound(kSoundSwing);
            SetVelocity(qzVec3());
            // Gravity is off so he stays in place on the ladder; ExitOwnState turns it back on.
            SetGravityY(0.0f);
            SetupAttackShape(kKingSwingHit, false);
            UpdateHitMask();
            m_runSpeed = 0.0f;
            m_chargeTimer = 0.0f;
            PlayAnim("attackLadder", 1, 1.0f, true);
            m_chargeEligible = 1;
            // Unlike the swings in EnterSwing, the ladder swing earns its beam without full
            // health.
            if (HasLevel(kScepter, 2)) m_beamCharges = 1;
            return true;
        case kStateBashStart:
        case kStateBashUpStart:
            StopGlide();
            StopBashMomentum();
            m_attackState = 1;
            FaceHeldLeftOrRight();
            if (!IsGrounded()) {
                // In the air he hangs still during the start. Gravity stays off into the sideways
                // bash, while EnterBash restores it for the upward one.
                SetVelocityY(0.0f);
                SetGravityY(0.0f);
                // Counted here for a bash begun in the air; the bash updates count one only if
                // this is still zero, so leaving the ground later is not counted twice.
                ++m_airBashCount;
            }
            if (m_pPhysics) m_pPhysics->m_velocity.x = 0.0f;
            m_chargeTimer = 0.0f;
            m_stateFlags = kFlagsBashStart;
            PlayAnim("shoulderBashStart", 1, 1.0f, true);
            ResetExternalVelocity();
            return true;
        case kStateBash:
        case kStateBashUp: EnterBash(state); return true;
        case kStateBashSkid:
        case kStateAirBashStop: EnterSkid(state, previous); return true;
        case kStateBashImpact: EnterImpact(previous); return true;
        case kStateSpin: EnterSpin(); return true;
        case kStateSpinSpring: EnterSpring(); return true;
        case kStateSpinLand:
            m_attackShapeFlags = kShapeBash;
            m_stateFlags = kFlagsSpinLand;
            PlayAnim("spinAttackLand", 1, 1.0f, false);
            PlaySound(kSoundThrow);
            m_runSpeed = m_bashSpeed * 1.5f;
            m_bashSpeed = 0.0f;
            return true;
        case kStateBottle: {
            m_attackShapeFlags = kShapeBash;
            m_stateFlags = kFlagsBottle;
            PlayAnim("throw", 1, 1.0f, false);
            PlaySound(kSoundThrow);
            m_bottleThrown = 0;
            // Trades bash momentum for run speed, which UpdateBottle runs down at 75 per second:
            // 15 becomes 22.5 and lasts about 0.3 s. The bash speed is cleared so that the same
            // motion is not carried twice.
            m_runSpeed = m_bashSpeed * 1.5f;
            m_bashSpeed = 0.0f;
            if (SaveManager::Exists()) {
                SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
                // The bottle is paid for on entry, so a throw that is interrupted still costs one.
                // The check keeps the count from going below zero.
                if (slot.uPlayerPotion > 0) --slot.uPlayerPotion;
            }
            return true;
        }
        case kStateRatLift:
        case kStateRatHover:
            // Lift and hover share the setup below, but the count and the sound belong to the
            // rescue as a whole and so happen only once.
            if (state == kStateRatLift) {
                m_attackBuffer = 0;
                ++m_ratRescueCount;
                PlaySound(kSoundRatLift);
            }
            m_stateFlags = state == kStateRatLift ? kFlagsRatLift : kFlagsRatHover;
            PlayAnim("jumpLift", -1, 1.0f, state == kStateRatLift);
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            m_liftTween.Init(qzTween::kCirc * 4 + qzTween::kIn, 0.4f);
            m_liftTween.m_start = 0.0f;
            m_liftTween.m_change = 1.0f;
            ResetExternalVelocity();
            // Gives back the air jump, so he can act again after the rescue.
            m_airJumps = 0;
            return true;
        default: return false;
    }
}

bool KingOstrel::UpdateOwnState(int32_t state, float dt) {
    switch (state) {
        case kStateSwing:
        case kStateRapid: UpdateSwing(state, dt); return true;
        case kStateLadderSwing:
            // The timer was zeroed on entry, so a zero after 1/15 s means no charge is being held,
            // and this swing can no longer turn into one.
            if (GetTimeInState() > kEligibleWindow && m_chargeTimer == 0.0f) m_chargeEligible = 0;
            // A stored press is topped up during the marked frames, so it lasts to the end of the
            // swing and starts the next one.
            if (m_attackBuffer > 0 && m_pAnim && m_pAnim->GetPropertyBool("bufferAttack")) m_attackBuffer = kBufferFrames;
            if (m_beamCharges > 0 && m_pAnim && m_pAnim->FindPropertyByName("projectile")) {
                // The charge is spent even when a beam is still in flight, so the swing does not
                // fire late once the slot is free.
                --m_beamCharges;
                if (HasLevel(kScepter, 2) && !m_spawnSlots.IsAnySlotBUsed()) FireBeam(this);
            }
            if (!m_pLadder) RequestState(kStateFall);
            else if (m_pAnim && !m_pAnim->IsPlaying()) RequestState(kStateLadder);
            return true;
        case kStateBashStart:
        case kStateBashUpStart:
            // Keeps a jump pressed during the start alive until UpdateBash can use it. The upward
            // bash has no such jump.
            if (state == kStateBashStart && m_jumpBuffer > 0) m_jumpBuffer = kBufferFrames;
            if (!m_pAnim || !m_pAnim->IsPlaying()) RequestState(state == kStateBashStart ? kStateBash : kStateBashUp);
            return true;
        case kStateBash: UpdateBash(dt); return true;
        case kStateBashUp: UpdateBashUp(dt); return true;
        case kStateBashSkid:
        case kStateAirBashStop: UpdateSkid(state, dt); return true;
        case kStateBashImpact: UpdateImpact(); return true;
        case kStateSpin: UpdateSpin(dt); return true;
        case kStateSpinSpring: UpdateSpring(); return true;
        case kStateSpinLand:
            if (!m_pAnim || !m_pAnim->IsPlaying()) RequestState(kStateIdle);
            return true;
        case kStateBottle: UpdateBottle(dt); return true;
        case kStateRatLift: UpdateRatLift(dt); return true;
        case kStateRatHover: UpdateRatHover(); return true;
        default: return false;
    }
}

bool KingOstrel::ExitOwnState(int32_t left, int32_t entered) {
    switch (left) {
        case kStateSwing:
        case kStateRapid:
            // The step index and the taps survive only into another rapid attack, which lets the
            // four steps follow one another; any other state starts the series afresh.
            if (entered != kStateRapid) m_rapidIndex = m_tapCount = 0;
            return true;
        case kStateLadderSwing:
            if (m_pPhysics) m_pPhysics->AddMaskBits(kMaskBit2);
            RestoreGravity();
            ReleaseLadderWhenOff();
            return true;
        case kStateBash:
        case kStateBashUp:
        case kStateBashStart:
        case kStateBashUpStart:
            if (m_pAfterImage && m_pAfterImage->m_enabled) m_pAfterImage->StopAfter(kAfterImageStop);
            // Covers the base states and the plain swing. Higher states settle gravity themselves:
            // the ground skid and upward bash restore it, while the impact and air stop need it
            // off.
            if (entered <= kStateSwing) RestoreGravity();
            return true;
        case kStateBashSkid:
        case kStateAirBashStop:
            if (left == kStateAirBashStop) RestoreGravity();
            // The skid starts when he holds against the bash, so he comes out of it turned round.
            // An impact needs the old facing for its spark and shockwaves.
            if (entered != kStateBashImpact) {
                if (IsFacingRight()) FaceLeft();
                else FaceRight();
                m_bashSpeed = 0.0f;
            }
            return true;
        case kStateBashImpact:
            ResetSpriteOffset();
            RestoreGravity();
            return true;
        case kStateSpin:
            // Undoes the 15 that EnterSpin writes. Without this he would keep running at spin
            // speed after the spin.
            m_tuning[0] = kRunSpeed;
            if (entered != 8) {
                if (m_glideDir < 0.0f) FaceLeft();
                else if (m_glideDir > 0.0f) FaceRight();
            }
            return true;
        case kStateSpinSpring:
            // EnterSpring raised the sprite's depth to 4; this puts it back even when the spring
            // is cut short before its launch.
            if (m_pAnim) m_pAnim->m_localOffset.z = 1.0f;
            ResetSpriteOffset();
            return true;
        case kStateSpinLand:
        case kStateBottle: return true;
        case kStateRatLift:
        case kStateRatHover:
            ResetSpriteOffset();
            // From lift to hover the rat stays with him and gravity stays off. Any other exit lets
            // the rat go and makes him fall again, including an exit forced from outside the
            // rescue.
            if (entered != kStateRatHover) {
                ReleaseRat();
                RestoreGravity();
            }
            return true;
        default: return false;
    }
}

// ---- Swings ----

void KingOstrel::EnterSwing(int32_t state) {
    const int32_t previous = m_stateMachine.m_prevState;
    m_attackState = 1;
    m_chargeEligible = 1;
    m_swingConverted = 0;
    m_rapidEffectCount = 0;
    FaceHeldLeftOrRight();
    if (IsBashMomentumActive()) {
        // The speed has to be saved before StopBashMomentum clears it. From here the swing carries
        // it as run speed.
        m_runSpeed = m_bashSpeed;
        StopBashMomentum();
    }
    if (previous != kStateSwing && previous != kStateRapid) m_tapCount = 0;
    UpdateHitMask();
    SetupAttackShape(state == kStateRapid ? kKingRapidHit : kKingSwingHit, false);
    if (HasLevel(kScepter, 1)) m_combat.GetAttackHitInfo().desc.flags |= kHitFlagScepter1;
    // On foot the beam needs full health as well as scepter level 2. One charge means at most one
    // beam per swing.
    if (HasLevel(kScepter, 2) && m_combat.GetHealthRatio() >= 1.0f) m_beamCharges = 1;
    const char* sequence = "attackStanding";
    if (IsGrounded()) {
        m_stateFlags = kFlagsSwingGround;
        if (state == kStateRapid) {
            // Played by the step, then advanced: a first rapid attack plays "rapidAttack1".
            if (m_rapidIndex >= 4) m_rapidIndex = 0;
            sequence = kRapidSequences[m_rapidIndex++];
        }
    } else {
        m_stateFlags = m_airJumpHoldTime > 0.0f ? kFlagsSwingAirHeld : kFlagsSwingAir;
        if (IsBashMomentumActive() || IsGlideActive()) m_stateFlags &= ~kFlagAirControl;
        ClearBashMomentumGravity();
        sequence = HasLevel(kScepter, 4) ? "spinSlash" : "attackJump";
    }
    PlayAnim(sequence, 1, 1.0f, true);
    PlaySound(kSoundSwing);
    m_attackShapeFlags |= kShapeHurts;
    m_chargeTimer = 0.0f;
    // Uses up the press that led here, so that it does not queue another swing by itself.
    m_attackBuffer = 0;
}

// Plays one swing that may change between ground and air halfway. Each change swaps the standing
// and jumping sequences at the same frame, so the attack goes on instead of starting over. The
// grounded branch handles jumping out, landing and the finish and returns there; what follows it
// is for the air.
void KingOstrel::UpdateSwing(int32_t state, float dt) {
    qzAnimComponent* anim = m_pAnim;
    if (!anim || !m_pPhysics) return;
    if (GetTimeInState() > kEligibleWindow && m_chargeTimer == 0.0f) m_chargeEligible = 0;
    // Taps are counted during plain swings only. Three of them, at scepter level 3, open the
    // cancel frames that lead to the rapid attack; a rapid attack already under way needs no
    // count.
    if (state == kStateSwing && IsButtonBPressed()) ++m_tapCount;
    if (m_beamCharges > 0 && anim->FindPropertyByName("projectile")) {
        --m_beamCharges;
        // The charge goes either way, but a swing that has already hit something fires no beam.
        if (!m_combat.m_bAttackLanded && HasLevel(kScepter, 2) && !m_spawnSlots.IsAnySlotBUsed()) FireBeam(this);
    }
    // The property can hold for several frames; the count limits each step to one slash.
    if (state == kStateRapid && m_rapidEffectCount == 0 && anim->GetPropertyBool("effect")) {
        m_rapidEffectCount = 1;
        SpawnRapidSlash();
    }
    if (anim->GetPropertyBool("rapidCancel") && HasLevel(kScepter, 3) && (m_tapCount >= 3 || state == kStateRapid)) {
        m_stateFlags |= kStateFlagAttack;
    }
    const bool finished = !anim->IsPlaying();
    if (IsGrounded()) {
        if (m_jumpBuffer > 0 && anim->GetPropertyBool("buffer")) m_jumpBuffer = kBufferFrames;
        if (m_attackBuffer > 0 && anim->GetPropertyBool("bufferAttack")) m_attackBuffer = kBufferFrames;
        if (anim->GetPropertyBool("cancel")) m_stateFlags |= state == kStateRapid ? 0x18u : 0x8u;
        else m_stateFlags &= ~0x8u;
        if (m_airJumps == 0 && m_jumpBuffer > 0) {
            m_airJumpHoldTime = 0.0f;
            m_jumpBuffer = 0;
            if (m_swingConverted || anim->IsSequence("attackJump")) {
                // A swing that already jumped or landed, or is playing its air version, jumps
                // straight up without the speed it carried.
                StopBashMomentum();
                m_runSpeed = 0.0f;
            }
            m_jumpedOutOfAttack = 1;
            m_stateFlags = (m_stateFlags | 0xB0000u) & ~0x4u;
            PlaySound(kSoundJump);
            SetVelocityY(m_airJumps ? m_tuning[11] : m_tuning[6]);
            MarkWaterJump();
            // Read before PlayAnim, which starts the new sequence from its beginning. A jump
            // pressed on frame 4 continues "attackJump" from frame 4.
            const uint32_t frame = anim->GetFrameIndex();
            PlayAnim("attackJump", 1, 1.0f, true);
            anim->SetFrame(frame);
            ++m_airJumps;
            m_swingConverted = 1;
        } else if ((!m_swingConverted || JustLanded()) && (anim->IsSequence("spinSlash") || anim->IsSequence("attackJump"))) {
            // A swing that jumped out lands too; a carried spin slash lands once, not on every frame it stays down.
            const bool spinSlash = anim->IsSequence("spinSlash");
            // Without carried speed the spin slash ends in its landing pose. With speed left it
            // keeps spinning along the ground.
            if (spinSlash && m_runSpeed == 0.0f) {
                PlayAnim("spinSlashLand", 1, 1.0f, false);
            } else if (!spinSlash) {
                const uint32_t frame = anim->GetFrameIndex();
                PlayAnim("attackStanding", 1, 1.0f, true);
                anim->SetFrame(frame);
            }
            // Must come before StopBashMomentum, which would wipe the speed being taken over. A
            // swing that had already converted lands without speed.
            if (m_swingConverted) m_runSpeed = 0.0f;
            else if (m_bashSpeed != 0.0f) m_runSpeed = m_bashSpeed;
            StopBashMomentum();
            ResetRunFlag();
            m_airJumpHoldTime = 0.0f;
            PlaySound(m_landSound);
            m_stateFlags = (m_stateFlags | (spinSlash ? 0x2000010u : 0x2000000u)) & ~(kFlagAirControl | kFlagJumpHold);
            m_swingConverted = 1;
        }
        // At 75 per second a carried speed of 25 is gone after a third of a second.
        CarryMomentum(75.0f * dt);
        if (!finished) return;
        // A jump taken during the swing goes on as a jump once the animation ends, even if he
        // still counts as grounded on that frame.
        if (m_jumpedOutOfAttack && (m_stateFlags & kFlagJumpHold)) {
            RequestState(kStateJumpResume);
            return;
        }
        ResetRunFlag();
        m_stateFlags |= kStateFlagRun;
        if (m_swingConverted) m_runSpeed = 0.0f;
        RequestState(kStateIdle);
        return;
    }
    // He has left the ground without a jump, for example over a ledge.
    if (anim->IsSequence("attackStanding")) {
        const uint32_t frame = anim->GetFrameIndex();
        PlayAnim("attackJump", 1, 1.0f, true);
        anim->SetFrame(frame);
    }
    if (m_attackBuffer > 0 && anim->GetPropertyBool("bufferAttack")) m_attackBuffer = kBufferFrames;
    // Only one source moves him at a time: the glide first, then bash momentum, then leftover run
    // speed. Air control comes back when the last of them is gone.
    if (IsGlideActive()) {
        UpdateGlide(dt);
    } else if (IsBashMomentumActive()) {
        UpdateBashMomentum(dt, true, true);
    } else if (m_runSpeed == 0.0f) {
        m_stateFlags |= kFlagAirControl;
    } else if (TouchingWall(Facing())) {
        m_runSpeed = 0.0f;
        m_stateFlags |= kFlagAirControl;
    } else if (std::fabs(m_runSpeed) > m_tuning[0] || !(IsLeftHeld() || IsRightHeld())) {
        ApplyConveyorSpeed(75.0f * dt);
    } else {
        m_pPhysics->m_pendingMove.x += m_runSpeed;
        m_runSpeed = 0.0f;
        m_stateFlags |= kFlagAirControl;
    }
    m_stateFlags &= ~0x2000008u;
    if (!finished) return;
    if (m_jumpedOutOfAttack && (m_stateFlags & kFlagJumpHold)) {
        RequestState(kStateJumpResume);
        return;
    }
    if (IsGlideActive()) {
        // Hands the drift to the fall as bash speed. The base speed and the bash time are still
        // zero from the spin's entry, so it holds for 0.3 s and then slows at 45 per second,
        // unless a held direction takes over sooner.
        m_bashSpeed = m_glideSpeed;
        StopGlide();
    }
    RequestState(kStateFall);
}

// ---- The shoulder bash ----

void KingOstrel::EnterBash(int32_t state) {
    const bool up = state == kStateBashUp;
    m_attackState = 1;
    m_attackShapeFlags = kShapeBash;
    m_stateFlags = kFlagsBash;
    PlayAnim(up ? "shoulderBashUp" : "shoulderBash", -1, 1.0f, true);
    const bool strong = HasLevel(kBash, 2);
    SetupAttackShape(strong ? kKingBashHit2 : kKingBashHit, false);
    if (strong && m_pAfterImage) {
        m_pAfterImage->m_copyCount = 2;
        m_pAfterImage->m_spread = true;
        m_pAfterImage->SetSequence(up ? "shoulderBashUp" : "shoulderBash");
        m_pAfterImage->Enable(true);
    }
    m_runSpeed = 0.0f;
    if (m_pPhysics) m_pPhysics->m_velocity.x = 0.0f;
    m_chargeTimer = 0.0f;
    // Restarts the clock of UpdateBashMomentum: the speed holds while it is at or below 0.3 s.
    m_bashTime = 0.0f;
    m_bashLanded = 0;
    // EnterImpact reads this flag to tell a hit from a miss, so a hit from an earlier attack must
    // not linger in it.
    m_combat.m_bAttackLanded = 0;
    PlaySound(kSoundBash);
    ResetExternalVelocity();
    if (up) {
        // The upward bash has no sideways part and flies under normal gravity; UpdateBashUp
        // supplies the rise.
        m_bashSpeed = m_bashBaseSpeed = 0.0f;
        RestoreGravity();
        return;
    }
    m_bashSpeed = m_bashBaseSpeed = kBashSpeed * Facing();
    // Prepared now but not advanced until 0.3 s have passed, which makes the whole sideways bash
    // last about 0.4 s.
    m_bashTween.Init(qzTween::kSine * 4 + qzTween::kIn, kBashEaseTime);
    m_bashTween.m_start = 0.0f;
    m_bashTween.m_change = 1.0f;
    SetGravityY(0.0f);
}

void KingOstrel::UpdateBash(float dt) {
    if (!m_pPhysics) return;
    if (m_attackBuffer > 0) m_attackBuffer = kBufferFrames;
    // Zero gravity marks the level part of the flight. Jumping out of the bash or finishing the
    // ease restores it, and the height is no longer held.
    if (m_pPhysics->m_gravity.y == 0.0f) {
        SetVelocityY(0.0f);
        ProbeBashGround();
    }
    UpdateBashMomentum(dt, false, false);
    const bool grounded = IsGrounded();
    const float t = GetTimeInState();
    // The jump does not leave the state: he keeps bashing sideways while rising, now with gravity.
    if (m_airJumps == 0 && m_jumpBuffer > 0 && grounded) {
        m_jumpedOutOfAttack = 1;
        m_airJumpHoldTime = 0.0f;
        m_jumpBuffer = 0;
        m_stateFlags |= kFlagJumpHold;
        PlaySound(kSoundJump);
        RestoreGravity();
        SetVelocityY(m_tuning[6]);
        MarkWaterJump();
        ++m_airBashCount;
    } else if (t > kEligibleWindow && (IsFacingRight() ? IsLeftHeld() : IsRightHeld())) {
        RequestState(grounded ? kStateBashSkid : kStateAirBashStop);
        return;
    }
    if (t > kCancelAfter) m_stateFlags |= kStateFlagAttack;
    if (!grounded && m_airBashCount == 0) m_airBashCount = 1;
    // Contact in the first 1/30 s does not count, so a bash that begins beside a wall still gets
    // going.
    if (t > kWallAfter && TouchingWall(Facing())) {
        RequestState(kStateBashImpact);
        return;
    }
    if (!m_bashTween.IsDone()) return;
    if (grounded) {
        m_stateFlags |= kStateFlagRun;
        // A bash that ends on the ground flows into a run at full run speed instead of stopping.
        m_runSpeed = m_tuning[0] * Facing();
        RequestState(kStateRun);
        ResetRunFlag();
        return;
    }
    const float limit = m_jumpedOutOfAttack ? m_tuning[9] : m_tuning[8];
    // Resumes the jump only while its hold time is within the limit for the kind of jump he made;
    // past it he simply falls.
    RequestState((m_stateFlags & kFlagJumpHold) && m_airJumpHoldTime <= limit ? kStateJumpResume : kStateFall);
}

void KingOstrel::ProbeBashGround() {
    tqEnv* env = GetGameEnv();
    if (!env || !env->m_physicsWorld) return;
    // Gravity is off while the bash runs at full speed: he keeps his height over ground a little below him, and
    // a platform counts only when he is not already below its top.
    const qzVec3 centre = m_pPhysics->GetPosition() - qzVec3(0.0f, kGroundProbeDrop, 0.0f);
    // Lowering the centre and the half height by the same 0.1 keeps the lower edge level with his
    // feet and brings the upper edge down by 0.2. With centre 5 and half height 1 the box spans 4
    // to 5.8.
    const qzVec3 half = m_pPhysics->GetHalfExtents() - qzVec3(0.0f, kGroundProbeDrop, 0.0f);
    qzBox probe;
    probe.Set(centre, half.x, half.y, half.z);
    qzAabbQueryResult found;
    env->m_physicsWorld->QueryAABB(probe, kGroundProbeMask, found, true);
    const float feet = m_pPhysics->GetPosition().y - m_pPhysics->GetHalfExtents().y;
    bool ground = false, cancelled = false;
    // The first body found other than his own decides and ends the loop. With his feet at 4, a
    // platform top at 4.04 counts as ground, and one at 4.2 makes him count as airborne. With no
    // such body the flags stay as the physics step left them.
    for (uint32_t i = 0; i < std::min(found.m_count, qzAabbQueryResult::kMaxFound) && !ground && !cancelled; ++i) {
        qzPhysicsComponent* body = found.m_found[i];
        if (!body || body == m_pPhysics) continue;
        if (!(body->GetCategoryBits() & kCategoryPlatform)) ground = true;
        else if (body->GetPosition().y + body->GetHalfExtents().y > feet + kPlatformTopTolerance) cancelled = true;
        else ground = true;
    }
    if (ground) m_pPhysics->m_touchingFlags |= kTouching_Down;
    else if (cancelled) m_pPhysics->m_touchingFlags &= uint8_t(~kTouching_Down);
}

void KingOstrel::UpdateBashUp(float) {
    if (m_attackBuffer > 0) m_attackBuffer = kBufferFrames;
    const float t = GetTimeInState();
    // The speed is written anew for 0.1 s, so gravity begins to slow him only after that.
    if (t <= kBashUpTime) SetVelocityY(kBashUpSpeed);
    if (t > kCancelAfter) m_stateFlags |= kStateFlagAttack;
    if (!IsGrounded() && m_airBashCount == 0) m_airBashCount = 1;
    if (t > kWallAfter && m_pPhysics && (m_pPhysics->m_touchingFlags & kTouching_Up)) {
        RequestState(kStateBashImpact);
        return;
    }
    // Tested after the ceiling, so a blocked rise becomes an impact and not a fall.
    if (GetVelocity().y <= 0.0f) RequestState(kStateFall);
}

void KingOstrel::EnterSkid(int32_t state, int32_t previous) {
    // The stop in the air leaves gravity off, and UpdateSkid then holds his height until the state
    // ends.
    if (state == kStateBashSkid) RestoreGravity();
    m_stateFlags = kFlagsSkid | (state == kStateBashSkid ? 0xCu : 0u);
    PlayAnim("shoulderBashSkid", -1, 1.0f, true);
    // Moves the speed over before the momentum is cleared; CarryMomentum works on m_runSpeed.
    m_runSpeed = m_bashSpeed;
    StopBashMomentum();
    if (previous == kStateBash) {
        m_attackState = 1;
        SetupAttackShape(kKingBashHit, false);
        m_attackShapeFlags = kShapeBash;
    }
}

void KingOstrel::UpdateSkid(int32_t, float dt) {
    if (!m_pPhysics) return;
    if (m_pPhysics->m_gravity.y == 0.0f) SetVelocityY(0.0f);
    // The divisor is the number of frames, at 60 per second, to stop from 25: 25 / 15 x 60 = 100
    // per second takes 0.25 s, and with safety level 1 the rate is about 214 and takes 0.117 s.
    const float d = HasLevel(kSafety, 1) ? 7.0f : 15.0f;
    CarryMomentum(25.0f / d * 60.0f * dt);
    const float t = GetTimeInState();
    const bool wall = TouchingWall(Facing());
    // The skid can still hurt and still crash into a wall for the first 0.117 s. Later a wall only
    // ends it before the 0.25 s minimum.
    if (t >= kSkidHurtTime) {
        m_attackShapeFlags = 0;
    } else if (wall) {
        RequestState(kStateBashImpact);
        return;
    }
    if (t < kSkidMinTime && !wall) return;
    if (!IsGrounded()) {
        RequestState(kStateFall);
        return;
    }
    m_stateFlags |= kStateFlagRun;
    m_runSpeed = 0.0f;
    RequestState(kStateIdle);
    ResetRunFlag();
}

void KingOstrel::EnterImpact(int32_t previous) {
    // Kept because UpdateImpact needs the bash's direction for its hold, its shake and the spin
    // that follows.
    m_impactFrom = previous;
    m_bashLanded = m_combat.m_bAttackLanded;
    m_stateFlags = kFlagsImpact;
    SetGravityY(0.0f);
    SetVelocity(qzVec3());
    if (tqEnv* env = GetGameEnv()) {
        const bool up = previous == kStateBashUp;
        const qzVec3 at = GetPosition() + (up ? qzVec3(0.0f, 1.4f, 0.0f) : qzVec3(0.8f * Facing(), 0.3f, 0.0f));
        auto* spark = new HitSpark(env, at, up ? 1.0f : Facing(), 7, 0.0f);
        if (up) spark->m_transform.m_rotation = kPi;
        qzEntity::AddChild(env->GetRootEntity(), spark);
    }
    StopBashMomentum();
    if (HasLevel(kBash, 1)) {
        // A miss asks for the short, slower waves, a hit for the long ones.
        if (previous == kStateBashUp) SpawnCeilingShockwaves(this, !m_bashLanded);
        else SpawnWallShockwaves(this, !m_bashLanded);
    }
}

// Holds him still and shakes the sprite for 0.05 s, or 0.15 s after an upward bash that hit only
// the ceiling. That miss ends in a fall; the other impacts throw him into a spin. Leaving the
// state resets the shaken offset.
void KingOstrel::UpdateImpact() {
    const bool up = m_impactFrom == kStateBashUp;
    const float hold = up && !m_bashLanded ? kImpactMissedUpHold : kImpactHold;
    if (GetTimeInState() < hold) {
        if (!m_pAnim) return;
        if (up) {
            if (m_stateMachine.m_framesInState % 2 == 0) {
                m_pAnim->m_localOffset.x = m_pAnim->m_localOffset.x <= 0.0f ? 0.1f : -0.1f;
            }
        } else {
            const float rest = m_spriteOffset.y;
            // Set from the resting height each frame, alternating 0.1 above and below it, so the
            // shake cannot drift.
            m_pAnim->m_localOffset.y = m_stateMachine.m_framesInState % 2 ? rest + 0.1f : rest - 0.1f;
        }
        return;
    }
    if (up && !m_bashLanded) {
        RequestState(kStateFall);
        return;
    }
    m_spinMode = up ? 1 : 0;
    RequestState(kStateSpin);
}

// ---- Spin ----

void KingOstrel::EnterSpin() {
    m_attackState = 1;
    m_stateFlags = kFlagsSpin;
    PlayAnim("spinAttack", -1, 1.0f, true);
    m_attackShapeFlags = 0;
    SetupAttackShape(kKingSpinHit, true);
    m_spinBounceTimer = 0.0f;
    // The spin counts as the air bash already used; landing a spin hit sets the count back to
    // zero.
    m_airBashCount = 1;
    m_spinBounceCount = 0;
    RestoreGravity();
    StopBashMomentum();
    // Switches the glide on. It comes after EnterPrologue, which lets a glide live on into this
    // state, so the clock restarts here for each spin.
    m_glideTime = 0.0f;
    // The mode tells how the spin began: 0 after a wall impact, 1 after an upward bash that hit, 3
    // from the spin jump and 4 from the spring. Mode 0 gets its rise from UpdateGlide, modes 1 and
    // 2 get theirs here, and mode 4 keeps the speed of the spring's launch.
    switch (m_spinMode) {
        case 0:
            m_glideSteer = 0.0f;
            m_glideDir = Facing();
            m_spinTween.Init(qzTween::kLinear, 0.23333333f);
            m_spinTween.m_start = 0.0f;
            m_spinTween.m_change = 1.0f;
            break;
        case 1:
            m_glideSteer = 0.0f;
            if (IsRightHeld()) FaceRight();
            else if (IsLeftHeld()) FaceLeft();
            m_glideDir = Facing();
            SetVelocityY(34.0f);
            break;
        case 2: {
            FaceHeldLeftOrRight();
            const bool held = IsLeftHeld() || IsRightHeld();
            m_glideSteer = held ? 0.5f * Facing() : 0.0f;
            m_glideDir = Facing();
            // With the default rise speed of 35 this gives 43.5.
            SetVelocityY(m_spinRiseSpeed + 8.5f);
            break;
        }
        case 3:
            SpawnSpinEffect();
            m_glideSteer = IsRightHeld() ? 0.5f : IsLeftHeld() ? -0.5f : 0.0f;
            m_glideDir = Facing();
            m_spinTween.m_t = 1.0f;
            break;
        default: break;
    }
    // Mode 0 has to wait: UpdateSpin sets this flag for it after 1/6 s and keeps a stored attack
    // press alive until then.
    if (m_spinMode >= 1) m_stateFlags |= kStateFlagAttack;
    m_tuning[0] = kSpinRunSpeed;
    m_glideSpeed = kSpinRunSpeed;
    m_runSpeed = 0.0f;
}

void KingOstrel::UpdateSpin(float dt) {
    const float t = GetTimeInState();
    HitInfo& attack = m_combat.GetAttackHitInfo();
    if (m_stateMachine.HasStateTimeCrossed(kEligibleWindow)) UpdateHitMask();
    if (t > kEligibleWindow) {
        // After the first 1/15 s the spin hurts only while he is not rising. Both flags are
        // rewritten every frame, so each bounce upward switches them off until he comes down
        // again.
        if (GetVelocity().y <= 0.0f) {
            attack.desc.flags |= kHitFlagFalling;
            m_attackShapeFlags |= kShapeHurts;
        } else {
            attack.desc.flags &= ~kHitFlagFalling;
            m_attackShapeFlags &= ~kShapeHurts;
        }
    }
    if (m_spinMode == 0) {
        if (t < 1.0f / 6.0f) {
            if (m_attackBuffer > 0) m_attackBuffer = kBufferFrames;
        } else if (m_stateMachine.HasStateTimeCrossed(1.0f / 6.0f)) {
            m_stateFlags |= kStateFlagAttack;
        }
    }
    if (HasLevel(kSpin, 1) && IsButtonAHeld()) {
        // Holding the button limits the fall, so a speed of -20 becomes -5.5; slower falls and
        // rises are untouched.
        if (GetVelocity().y < kSpinFloatFall) SetVelocityY(kSpinFloatFall);
        m_sparkleTimer -= dt;
        if (m_sparkleTimer <= 0.0f) {
            m_sparkleTimer = kSparkleInterval;
            if (tqEnv* env = GetGameEnv()) {
                const float depth = m_pAnim ? m_pAnim->m_localOffset.z - 1.0f : 0.0f;
                Debris::SpawnSparkles(env, GetPosition(), -Facing(), depth, 0.0f);
            }
        }
    }
    UpdateGlide(dt);
    // Landing needs ground, no upward speed and at least one update, so that a spin begun on the
    // ground is not ended at once.
    if (!IsGrounded() || GetVelocity().y > 0.0f || t <= 0.0f) return;
    UpdateRunInput();
    if (HasLevel(kSpin, 3)) SpawnLandingShockwaves(this);
    // UpdateRunInput may just have asked for idle, and that request is replaced by the landing
    // pose. Any other request it made stands.
    if (m_stateMachine.m_requestPending && m_stateMachine.m_requestedState == kStateIdle) {
        m_stateMachine.RequestState(kStateSpinLand);
    }
}

void KingOstrel::EnterSpring() {
    PlayAnim("spinAttack", -1, 1.0f, true);
    m_stateFlags = kFlagsSpring;
    m_attackShapeFlags = 0;
    SetupAttackShape(kKingSpinHit, true);
    HitInfo& attack = m_combat.GetAttackHitInfo();
    // A fresh id sets this attack apart from the spin that led into the spring.
    attack.attackId = HitInfo::NextAttackId();
    attack.desc.flags |= kHitFlagFalling;
    m_attackShapeFlags |= kShapeHurts;
    if (m_pAnim) m_pAnim->m_localOffset.z = 4.0f;
}

void KingOstrel::UpdateSpring() {
    const float t = GetTimeInState();
    // Runs from 0 to 1 over 0.533 s. At 0.267 s it is 0.5: the animation plays at 1.75 times its
    // speed and the sprite has sunk by 0.4 of its 0.8.
    const float p = std::clamp(t / kSpringSinkTime, 0.0f, 1.0f);
    if (m_pAnim) m_pAnim->m_speed = 1.0f + 1.5f * p;
    if (t < kSpringLaunchTime && m_pAnim) m_pAnim->m_localOffset.y = m_spriteOffset.y - 0.8f * p;
    // The launch happens once, at 0.8 s. The spin follows at 0.867 s and takes over the upward
    // speed.
    if (m_stateMachine.HasStateTimeCrossed(kSpringLaunchTime)) {
        SetVelocity(qzVec3(0.0f, 28.0f, 0.0f));
        if (m_pAnim) m_pAnim->m_localOffset.z = 1.0f;
        ResetSpriteOffset();
    }
    if (t >= kSpringEndTime) {
        m_glideSteer = 0.0f;
        m_spinMode = 4;
        if (m_pPhysics) m_pPhysics->m_velocity.x = 0.0f;
        RequestState(kStateSpin);
    }
}

// ---- Bottle and rat ----

void KingOstrel::UpdateBottle(float dt) {
    if (!m_pPhysics) return;
    CarryMomentum(75.0f * dt);
    if (!m_bottleThrown && m_pAnim) {
        // Looks the point up for the frame one step back in time. A point of zero in both x and y
        // means that frame throws nothing.
        const qzVec3 point = m_pAnim->GetPropertyPoint("throw", int32_t(m_pAnim->PredictFrame(-dt)));
        if (point.x != 0.0f || point.y != 0.0f) {
            // The levels add up: juice level 2 gives 1 + 2 = 3, and level 3 and above give 7.
            uint32_t mask = 0;
            if (HasLevel(kJuice, 1)) mask |= 1;
            if (HasLevel(kJuice, 2)) mask |= 2;
            if (HasLevel(kJuice, 3)) mask |= 4;
            const qzVec3 from = GetPosition();
            const qzVec3 at = from + m_spriteOffset + qzVec3(point.x * Facing(), point.y, 0.0f);
            // The bottle flies faster, at 14 instead of 9.5, while he still has carried speed of
            // his own.
            const float speed = m_runSpeed != 0.0f ? kBottleSpeedCarried : kRunSpeed;
            if (tqEnv* env = GetGameEnv()) {
                auto* bottle = new CardBottle(env, at, from, mask);
                bottle->m_launchVelocity = qzVec3(speed * Facing(), kBottleUpSpeed, 0.0f);
                qzEntity::AddChild(env->GetRootEntity(), bottle);
            }
            m_bottleThrown = 1;
        }
    }
    if (m_pAnim && !m_pAnim->IsPlaying()) RequestState(kStateIdle);
}

void KingOstrel::UpdateRatLift(float dt) {
    const float before = m_liftTween.m_value;
    m_liftTween.Advance(dt);
    SetVelocityY((1.0f - before) * 20.0f - 1.0f);
    if (m_liftTween.IsDone()) {
        if (IsButtonAPressed()) RequestState(kStateJump);
        return;
    }
    const bool ceiling = m_pPhysics && (m_pPhysics->m_touchingFlags & kTouching_Up);
    const qzVec3 at = GetPosition();
    if (!ceiling && at.y < m_lastSafePos.y + 0.8f) {
        SetVelocityY(8.0f);
        return;
    }
    SetVelocityY(0.0f);
    const float dx = m_lastSafePos.x - at.x;
    // Being within 0.8 of the last safe x is close enough. With that spot at 10 and him at 7, he
    // is pushed right at 8.
    if (std::fabs(dx) > 0.8f) {
        if (m_pPhysics) m_pPhysics->m_pendingMove.x += dx < 0.0f ? -8.0f : 8.0f;
        return;
    }
    RequestState(kStateRatHover);
}

void KingOstrel::UpdateRatHover() {
    const float t = GetTimeInState();
    if (m_pAnim) {
        if (t < kRatHoverTime) {
            // Bobs once a second by up to 0.25: at 0.25 s he is at the top, at 0.75 s at the
            // bottom. After 2 s this gives way to a small tremble of 0.025, a warning that the rat
            // is about to go.
            m_pAnim->m_localOffset.y = m_spriteOffset.y + 0.25f * std::sin(2.0f * kPi * t);
        } else if (m_stateMachine.m_framesInState % 2 == 0) {
            m_pAnim->m_localOffset.y = m_spriteOffset.y + (m_pAnim->m_localOffset.y > m_spriteOffset.y ? -0.025f : 0.025f);
        }
    }
    // The exit code releases the rat, so waiting it out and jumping early both end the rescue in
    // the same way.
    if (t > kRatReleaseTime || IsButtonAPressed()) RequestState(kStateJump);
}

// ---- Landed attacks ----

void KingOstrel::DropLeechOrb(const qzVec3& at) {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    // The height is spread around a point 0.5 above the given position, from 0.5 below it to 1.5
    // above.
    const qzVec3 offset(qzRandomRange(-0.5f, 0.5f), qzRandomRange(-1.0f, 1.0f) + 0.5f, 0.0f);
    qzEntity::AddChild(env->GetRootEntity(), new LeechOrb(env, at + offset, LeechOrb::kModeHealth));
}

void KingOstrel::OnAttackLanded(CombatCore* victim, uint32_t responseFlags) {
    // Kept in a local because the requests and the base call below may change the state, while
    // every branch must judge the state in which the hit landed.
    const int32_t state = GetState();
    bool bounced = false;
    if (state == kStateSpin && !(responseFlags & kResultIgnored)) {
        // The cooldown keeps a single contact from counting as several bounces. Every second
        // counted bounce drops a health orb at spin level 2; below that level the count just grows
        // and has no effect here.
        if (m_spinBounceTimer <= 0.0f && victim && (victim->GetDefenseMask() & 0x2) && (responseFlags & 0x1)) {
            m_spinBounceTimer = kSpinBounceCooldown;
            ++m_spinBounceCount;
            if (m_spinBounceCount >= 2 && HasLevel(kSpin, 2)) {
                m_spinBounceCount = 0;
                // An owner that is not an entity has no position to drop at, so no orb appears.
                if (auto* owner = dynamic_cast<qzEntity*>(victim->GetOwner())) DropLeechOrb(owner->GetPosition());
            }
        }
        if (victim) m_combat.AddDamageTimeout({kSpinBounceCooldown, victim->GetAttackHitInfoConst().attackId});
        m_stateFlags &= ~kFlagJumpHold;
        // A spin that connects gives him his air bash back.
        m_airBashCount = 0;
        if (responseFlags & kResultBounce) {
            // Clears sideways velocity too, but the glide goes on, since it moves him through
            // m_pendingMove.
            SetVelocity(qzVec3(0.0f, m_spinRiseSpeed, 0.0f));
            PlaySound(kSoundSpinBounce);
            bounced = true;
        }
    }
    if (state == kStateSpin && victim && victim->m_pDefenseShape && (victim->m_pDefenseShape->m_shapeFlags & kDefenceSpringy)) {
        RequestState(kStateSpinSpring);
    }
    Player::OnAttackLanded(victim, responseFlags);
    // The range covers the bash, the upward bash, the skid and the stop in the air.
    if (state >= kStateBash && state <= kStateAirBashStop && !(responseFlags & kResultIgnored) && !bounced) {
        // A response with 0x80 and none of the 0x70 bits does not stop the bash: 0x80 lets him go
        // on, 0x90 ends in an impact.
        if ((responseFlags & 0x80) && !(responseFlags & 0x70)) return;
        if (victim) m_combat.AddDamageTimeout({0.13333334f, victim->GetAttackHitInfoConst().attackId});
        m_knockback.SetVelocity(0.0f);
        m_stateFlags &= kKeptStateFlags;
        m_bashLanded = 1;
        RequestState(kStateBashImpact);
        return;
    }
    if (state == kStateSwing) {
        if (m_pAnim && m_pAnim->IsSequence("spinSlash")) {
            // The spin slash passes through without recoil, so he keeps his course.
            m_knockback.SetVelocity(0.0f);
            return;
        }
        // A target that survives takes most of his momentum: 15 drops to 3.75, and with a base of
        // zero it then dies away. A killed target leaves his speed alone.
        if (!(responseFlags & kResultKilled)) {
            if (IsGlideActive()) {
                m_bashTween.m_t = 1.0f;
                m_bashBaseSpeed = 0.0f;
                m_bashSpeed = 0.25f * m_glideSpeed;
            } else if (IsBashMomentumActive()) {
                m_bashTween.m_t = 1.0f;
                m_bashBaseSpeed = 0.0f;
                m_bashSpeed *= 0.25f;
            }
        }
        const float recoil = m_knockback.m_velocity;
        if (recoil != 0.0f) {
            // Softens the recoil that is set at this point: 10 becomes 9 with response bit 0x2 and
            // 7 without it.
            m_knockback.SetVelocity(recoil * ((responseFlags & 0x2) ? 0.9f : 0.7f));
            if ((responseFlags & 0x2) && !(m_surfaceFlags & 0x8)) m_runSpeed = 0.0f;
        }
        return;
    }
    // No recoil, so the steps of the rapid attack do not push him out of reach.
    if (state == kStateRapid) m_knockback.SetVelocity(0.0f);
}
