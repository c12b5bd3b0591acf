// The tinker's war-machine act (the arena variant's first act): the tinker throws out its small war machine,
// jumps into its seat and drives it in a fixed six-step pattern of backing, charging and braking, hopping in
// the seat, throwing its boomerang wrench and lobbing volleys of three; at 70 % and 30 % health it rises on the
// machine's ratchet column, drives off, charges and crashes into a wall.
#include <algorithm>
#include <cmath>

#include "bosses/TinkerOstrelBoss.h"
#include "bosses/TinkerOstrelMobileGear.h"
#include "bosses/TinkerOstrelWrench.h"
#include "player/PlayerSave.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"

namespace tinker_ostrel_gear {
// These run the timed parts of the act: the run while the machine is thrown out, and the waits
// before the leap and in the seat.
constexpr float kThrowRun = 8.0f;
constexpr float kOutTime = 0.5f, kSeatedTime = 0.5f;
constexpr float kMountLift = 1.6f, kMountExtra = 20.0f;
constexpr uint32_t kMountMask = 0x82c7;
// kHopWait sets only the first hop; later ones are rolled in UpdateDrive. A hop at speed 32
// against -64 peaks after 0.5 s at height 8 and is back in the seat after 1 s.
constexpr float kHopWait = 10.0f, kHopSpeed = 32.0f, kHopGravity = -64.0f;
constexpr float kBoomerangSpeed = 24.0f, kBoomerangCooldown = 1.0f, kThrowPose = 0.1f;
constexpr float kJumpClamp = 18.0f, kJumpSpeed = 32.5f;
constexpr float kRaiseHeight = 9.6f, kRaiseTime = 0.7f, kCrownedRaiseHeight = 6.4f, kCrownedRaiseTime = 1.1f;
constexpr float kLowerTime = 1.1f;
constexpr float kRatchetUpTime = 1.5f;
constexpr float kViewMargin = 4.8f;
constexpr float kCrashTime = 2.0f, kCrashLower = 1.5f;
// Both values are far longer than a volley lasts. They park the volley and boomerang timers until
// the last wrench of the volley writes real waits.
constexpr float kVolleyBlock = 100.0f, kVolleyHold = 1000.0f;
constexpr float kVolleyGap = 0.4f, kVolleyPose = 0.2f;
constexpr float kFastDrive = 5.0f;
constexpr int32_t kDriveSteps = 6;
// The riding strike: damage 2.
const HitDesc kRideHit = HitRow(2.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
// The lobbed volley: forward speeds by the wrench's place in its group of three.
constexpr float kVolleySpeeds[3] = {7.25f, 1.25f, 9.0f};
}  // namespace tinker_ostrel_gear

// The cast is unchecked, so m_mobileGear may only ever hold a TinkerOstrelMobileGear. The result
// can be null, before the machine is thrown out for one, and the callers here test for that.
TinkerOstrelMobileGear* TinkerOstrelBoss::MobileGear() const {
    return static_cast<TinkerOstrelMobileGear*>(m_mobileGear.Get());
}

// Only the boomerang is stored in m_wrench. A non-null result therefore means it is still out,
// which blocks another throw, holds back a volley and selects the poses without a wrench in hand.
TinkerOstrelWrench* TinkerOstrelBoss::Wrench() const { return static_cast<TinkerOstrelWrench*>(m_wrench.Get()); }

// Undoes the riding set-up of kStateMount: with m_riding false RideMobileGear stops moving the
// boss, and the body gets back the filter that mounting had zeroed.
void TinkerOstrelBoss::Dismount() {
    m_riding = false;
    if (m_pBody) m_pBody->SetFilter(kCategory, kMask);
}

// Pins the boss to the machine's rider position plus m_rideOffset, keeping its own z. The position
// is written before the offset is advanced, so a hop shows one call later. Half the acceleration
// is applied on each side of the move, which keeps the arc exact under constant acceleration at
// any frame rate.
void TinkerOstrelBoss::RideMobileGear() {
    TinkerOstrelMobileGear* gear = MobileGear();
    if (!m_riding || !gear) return;
    const qzVec3 seat = gear->GetRiderPosition();
    SetPosition(qzVec3(seat.x + m_rideOffset.x, seat.y + m_rideOffset.y, GetPosition().z));
    const float dt = m_frameDt;
    m_rideVelocity += m_rideAcceleration * (dt * 0.5f);
    m_rideOffset += m_rideVelocity * dt;
    m_rideVelocity += m_rideAcceleration * (dt * 0.5f);
    // Dropping below the seat ends the hop. Velocity and acceleration must be cleared with the
    // offset, or the fall would go on building up while seated.
    if (m_rideOffset.y < 0.0f) m_rideOffset.y = m_rideVelocity.y = m_rideAcceleration.y = 0.0f;
}

// Computes a ballistic leap to a point 1.6 above the machine. The gravity set on the body must be
// the same kGravity given to ComputeLaunchVelocity, or the arc would miss. Without a machine the
// target is a point above the boss itself.
void TinkerOstrelBoss::LeapOntoGear() {
    using namespace tinker_ostrel_gear;
    const TinkerOstrelMobileGear* gear = MobileGear();
    if (m_pBody) m_pBody->SetFilter(kCategory, kMountMask);
    SetGravity(kGravity);
    const qzVec3 to = (gear ? gear->GetPosition() : GetPosition()) + qzVec3(0.0f, kMountLift, 0.0f);
    const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(GetPosition(), to, kGravity, kMountExtra, true);
    SetVelocity(v.x, v.y);
    Play("run", -1, 0.0f, true);
    SetSequence(Wrench() ? "run" : "runWrench");
    Sound(413);
}

// Does the one-time set-up on entering a state, while UpdateGearState does the per-frame work and
// picks the next state. The act runs from kStateVariantAct through mount and seat to kStateDrive,
// which alternates with kStateSeated or kStateMachineJump. A ratchet raise goes through drive-off,
// charge and crash and then returns to kStateDrive.
void TinkerOstrelBoss::EnterGearState(int32_t state) {
    using namespace tinker_ostrel_gear;
    TinkerOstrelMobileGear* gear = MobileGear();
    switch (state) {
        case kStateVariantAct: {
            Play("run");
            SetVelocity(ApplyFacing(kThrowRun), Velocity().y);
            auto* machine = new TinkerOstrelMobileGear(m_env, GetPosition() + qzVec3(ApplyFacing(1.0f), 0.0f, 0.0f),
                                                       ApplyFacing(1.0f));
            // The machine becomes a child of the root entity, and the boss keeps only the
            // m_mobileGear reference, through which the later states reach it.
            qzEntity::AddChild(m_env->GetRootEntity(), machine);
            qzEntityRef::Set(&m_mobileGear, machine);
            break;
        }
        case kStateMount:
            LeapOntoGear();
            // This timer is counted down only in UpdateDrive, so the first hop needs ten seconds
            // of driving, not ten seconds since the mount.
            m_hopTimer = kHopWait;
            break;
        case kStateSeated:
            Play(Wrench() ? "idleNoWrench" : "idle");
            if (gear) {
                gear->SetVelocityX(0.0f);
                gear->SetGravity(kGravity);
            }
            m_combat.SetAttack(kRideHit);
            // kRideHit is a shared constant, so the boss is entered as the source on its own
            // combat core, after SetAttack has put the row there.
            m_combat.GetAttackHitInfo().desc.source = this;
            ++m_idleCount;
            m_riding = true;
            break;
        case kStateDrive:
            Play(Wrench() ? "run" : "runWrench");
            if (gear) gear->SetGravity(kGravity);
            // m_driveStep is not reset here, so the drive pattern resumes at the step where a
            // jump, a rest in the seat or a crash left it.
            m_runTime = qzRandomRange(3.0f, 5.0f);
            m_turnTimer = qzRandomInt() % 2 == 0 ? qzRandomRange(2.0f, 3.0f) : 0.0f;
            m_throwPoseTimer = 0.0f;
            break;
        case kStateMachineJump:
            Play(Wrench() ? "wobbleNoWrench" : "wobble");
            if (gear) {
                // The jump keeps the machine's sideways speed up to 18 either way. Zeroing the
                // acceleration stops the last drive step from pushing it past that in the air.
                gear->SetVelocityX(std::clamp(gear->VelocityX(), -kJumpClamp, kJumpClamp));
                gear->SetVelocityY(kJumpSpeed);
                gear->SetAccelerationX(0.0f);
                gear->SetGravity(kGravity);
            }
            Sound(413);
            break;
        case kStateRatchetUp: {
            FaceNearestPlayer(0.0f);
            const bool crowned = PlayerSave::ActiveSlot().uPlayerType == 3;
            if (gear) {
                // Player type 3 gets a lower and slower raise: 6.4 in 1.1 s instead of 9.6 in 0.7
                // s.
                gear->RaiseRatchet(crowned ? kCrownedRaiseHeight : kRaiseHeight, crowned ? kCrownedRaiseTime : kRaiseTime);
                gear->SetAccelerationX(0.0f);
            }
            m_poseHold = 0.0f;
            // The boss turns to the view's centre just long enough to record the side:
            // m_steerToCentre becomes true when that centre lies to the left. It has to be stored
            // now, because the update turns the boss back to the nearest player every frame.
            if (m_env->m_camera) FaceTowardX(m_env->m_camera->GetViewRect().m_centre.x);
            m_steerToCentre = IsFacingLeft();
            break;
        }
        case kStateDriveOff:
            FaceNearestPlayer(0.0f);
            if (gear) {
                gear->SetAccelerationX(ApplyFacing(2.0f));
                gear->SetVelocityX(ApplyFacing(5.0f));
            }
            Sound(168);
            break;
        case kStateRatchetCharge:
            if (gear) gear->SetVelocityX(0.0f);
            // The charge borrows the drive pattern's step counter, with 0 for backing up and 1 for
            // the run. kStateDrive later continues from the value left here.
            m_driveStep = 0;
            break;
        case kStateCrash:
            Shake(9.0f, 0.8f);
            Play("run");
            if (gear) gear->SetVelocityX(ApplyFacing(4.0f));
            // Zero makes the first update of the crash turn the boss at once. The burst timer
            // needs a small positive value instead, because zero means off there.
            m_turnTimer = 0.0f;
            m_burstTimer = 0.01f;
            Sound(416);
            Sound(421);
            break;
        default: break;
    }
}

// Runs the current state for one frame, with t as the time spent in it. Changes of state are only
// asked for through RequestState.
void TinkerOstrelBoss::UpdateGearState(int32_t state, float t) {
    using namespace tinker_ostrel_gear;
    TinkerOstrelMobileGear* gear = MobileGear();
    const float dt = m_frameDt;
    switch (state) {
        case kStateVariantAct:
            if (t > kOutTime) RequestState(kStateMount);
            break;
        case kStateMount:
            // The boss leaves from the ground, so touching ground alone would count as landing at
            // once. Requiring t above zero and no upward speed waits for the end of the leap.
            if (t > 0.0f && OnGround() && Velocity().y <= 0.0f) {
                // From here RideMobileGear places the boss, so its body must neither collide nor
                // fall; hence the empty filter, zero speed and zero gravity.
                if (m_pBody) m_pBody->SetFilter(0, 0);
                m_riding = true;
                if (gear) gear->RequestState(TinkerOstrelMobileGear::kStateDriven);
                SetVelocity(0.0f, 0.0f);
                SetGravity(0.0f);
                RequestState(kStateSeated);
            }
            break;
        case kStateSeated:
            FaceNearestPlayer(0.0f);
            if (t > kSeatedTime) RequestState(kStateDrive);
            break;
        case kStateDrive: UpdateDrive(); break;
        case kStateMachineJump:
            UpdateWrenchVolley();
            // The same test as for the mount, applied to the machine: on the ground and no longer
            // rising.
            if (t > 0.0f && gear && gear->OnGround() && gear->m_pCharacter->m_velocity.y <= 0.0f) RequestState(kStateDrive);
            break;
        case kStateRatchetUp:
            if (m_poseHold <= 0.0f && m_rideOffset.y <= 0.0f) Play("ratchetUp");
            FaceNearestPlayer(0.0f);
            if (gear) {
                // Without steering the machine loses speed at a rate of 4.8 per second: 10 becomes
                // 9.04 after a 0.02 s frame. With steering it chases a speed of 1.5 times its
                // distance from the room's centre, so 4 units to the left gives a target of 6, and
                // a standing machine reaches 0.72 in that frame.
                const float vx = gear->VelocityX();
                if (dt == 0.0f || !m_steerToCentre) {
                    gear->SetVelocityX(vx - 4.8f * vx * dt);
                } else {
                    // Pulled toward the room's centre.
                    gear->SetVelocityX(vx - 6.0f * dt * (vx - 1.5f * (m_roomCentre.x - gear->GetPosition().x)));
                }
            }
            UpdateStandingVolley();
            if (t > kRatchetUpTime) RequestState(kStateDriveOff);
            break;
        case kStateDriveOff: {
            if (m_poseHold <= 0.0f) Play("ratchetUp");
            UpdateStandingVolley();
            const bool inView = m_env->m_camera && m_env->m_camera->IsPointInView(GetPosition(), kViewMargin);
            // There is no time limit here. The slow drive ends as soon as the boss no longer faces
            // the nearest player, leaves the view or is hit; without a camera it ends on the first
            // update.
            if (!(IsFacingNearestPlayer() && inView && !m_hitThisFrame)) RequestState(kStateRatchetCharge);
            break;
        }
        case kStateRatchetCharge:
            if (m_poseHold <= 0.0f) Play("ratchetUp");
            if (gear) {
                // Backs away until the speed passes 12, then accelerates forward, capped at 40.
                // Touching a wall in either step leads to the crash.
                if (m_driveStep == 0) {
                    gear->SetAccelerationX(ApplyFacing(-40.0f));
                    if (std::fabs(gear->VelocityX()) > 12.0f) m_driveStep = 1;
                } else {
                    gear->SetAccelerationX(ApplyFacing(50.0f));
                    gear->SetVelocityX(std::clamp(gear->VelocityX(), -40.0f, 40.0f));
                }
                if (gear->TouchingWall()) RequestState(kStateCrash);
            }
            break;
        case kStateCrash: UpdateCrash(t); break;
        default: break;
    }
}

// Runs the hop, the boomerang, the machine's pattern, the volley, the animation speed and the wall
// bounce, in that order. Without a machine it stops after the boomerang and the pose, so the state
// cannot end by itself.
void TinkerOstrelBoss::UpdateDrive() {
    using namespace tinker_ostrel_gear;
    TinkerOstrelMobileGear* gear = MobileGear();
    const float dt = m_frameDt;
    // The hop in the seat.
    if (m_hopTimer > 0.0f) m_hopTimer -= dt;
    // A new hop starts only from the seat, so hops never stack. RideMobileGear carries out the arc
    // and stops it on landing.
    if (m_hopTimer <= 0.0f && m_rideOffset.y <= 0.0f) {
        m_hopTimer = qzRandomRange(6.0f, 10.0f);
        m_rideVelocity.y = kHopSpeed;
        m_rideAcceleration.y = kHopGravity;
        Sound(413);
    }
    // The boomerang, between volleys.
    if (m_volleyTimer <= 0.0f && m_wrenchCooldown <= 0.0f && !Wrench()) {
        Sound(411);
        auto* wrench = new TinkerOstrelWrench(m_env, GetPosition() + qzVec3(0.0f, 0.2f, 0.0f),
                                           qzVec3(ApplyFacing(kBoomerangSpeed), 0.0f, 0.0f), TinkerOstrelWrench::kModeBoomerang);
        qzEntity::AddChild(m_env->GetRootEntity(), wrench);
        qzEntityRef::Set(&m_wrench, wrench);
        // The cooldown runs down only while no boomerang is out, so the one second counts from
        // when the last one is gone, not from the throw.
        m_wrenchCooldown = kBoomerangCooldown;
        m_throwPoseTimer = kThrowPose;
    } else if (!Wrench() && m_wrenchCooldown > 0.0f && m_volleyTimer <= 0.0f) {
        m_wrenchCooldown -= dt;
    }
    // The boomerang's throw pose comes first. After it, a positive m_poseHold leaves the volley's
    // throw sequence in place instead of putting the run back over it.
    if (m_throwPoseTimer != 0.0f) {
        SetSequence("runThrow");
        m_throwPoseTimer = std::fmax(0.0f, m_throwPoseTimer - dt);
    } else if (m_poseHold <= 0.0f) {
        SetSequence(Wrench() ? "run" : "runWrench");
    }
    if (!gear) return;

    // The drive pattern: back up, charge, brake, face the heroes, speed up, back off, brake.
    const float vx = gear->VelocityX(), speed = std::fabs(vx);
    const bool forward = IsFacingDirection(vx);
    const auto brake = [&] { gear->SetAccelerationX(vx > 0.0f ? -24.0f : 24.0f); };
    // Accelerations are relative to the facing, and each step ends on a speed, not a time. From
    // rest, step 0 reaches 12 backward in 0.5 s, step 1 turns that into 26 forward in about 1.06
    // s, and step 2 brakes to 2 in 1 s. Halved acceleration during a volley stretches these times.
    switch (m_driveStep % kDriveSteps) {
        case 0:
            gear->SetAccelerationX(ApplyFacing(-24.0f));
            if (speed > 12.0f) ++m_driveStep;
            break;
        case 1:
            gear->SetAccelerationX(ApplyFacing(36.0f));
            if (forward && speed > 26.0f) ++m_driveStep;
            break;
        case 2:
            brake();
            if (speed < 2.0f) {
                ++m_driveStep;
                FaceNearestPlayer(0.0f);
            }
            break;
        case 3:
            gear->SetAccelerationX(ApplyFacing(24.0f));
            if (speed > 30.0f) ++m_driveStep;
            break;
        case 4:
            gear->SetAccelerationX(ApplyFacing(-20.0f));
            // The step begins at more than 30 forward, so the speed test alone would pass at once.
            // It must also be rolling backward.
            if (!forward && vx != 0.0f && speed > 10.0f) ++m_driveStep;
            break;
        default:
            brake();
            if (speed < 2.0f) ++m_driveStep;
            break;
    }

    // A volley starts below 90 %: between 60 % and 90 % only while the machine drives slowly.
    const float ratio = m_combat.GetHealthRatio();
    if (ratio <= 0.9f) {
        if (m_volleyCharge > 0.0f) {
            // A negative count means no volley is running, and only then does the wait count down.
            if (m_volleyCount < 0) m_volleyCharge -= dt;
        } else if ((ratio <= 0.6f || std::fabs(gear->VelocityX()) < kFastDrive) && IsFacingNearestPlayer()) {
            m_volleyCount = 0;
            m_wrenchCooldown = kVolleyBlock;
            m_volleyCharge = kVolleyBlock;
            // A small positive timer starts the volley, since zero means none is active.
            m_volleyTimer = 0.01f;
        }
    }
    // This must follow the drive pattern: the volley halves the acceleration, and the pattern
    // would otherwise overwrite that in the same frame.
    UpdateWrenchVolley();

    const float now = gear->VelocityX();
    // The animation runs at 0.5 up to speed 8 and rises to 1.9 at speed 16; speed 12 gives 0.5 *
    // 1.4 + 0.5 = 1.2. It plays backward when the machine rolls against the facing.
    float rate = std::clamp((std::fabs(now) - 8.0f) * 0.125f, 0.0f, 1.0f) * 1.4f + 0.5f;
    if (now != 0.0f && !IsFacingDirection(now)) rate = -rate;
    m_pAnim->m_speed = rate;

    if (gear->TouchingWall()) {
        // A waiting volley keeps the boss facing the heroes.
        if (!(m_volleyTimer > 0.0f && !Wrench())) FlipFacing();
        // When the facing flips as well, the motion keeps its direction relative to the boss, so a
        // forward charge goes on as a forward charge away from the wall.
        gear->SetVelocityX(-gear->VelocityX());
    }

    // The drive may overrun m_runTime, because it waits for the boss to be back in the seat before
    // changing state.
    if (m_stateMachine.GetStateTime() > m_runTime && m_rideOffset.y <= 0.0f) {
        m_rideVelocity.y = m_rideAcceleration.y = m_rideOffset.y = 0.0f;
        RequestState(m_idleCount % 3 == 0 ? kStateSeated : kStateMachineJump);
    }
}

// For two seconds the boss rocks to and fro and throws out wrenches, then it returns to driving.
// Lowering the column starts at 1.5 s and is given 1.1 s, so it is still under way when
// kStateDrive begins.
void TinkerOstrelBoss::UpdateCrash(float t) {
    using namespace tinker_ostrel_gear;
    TinkerOstrelMobileGear* gear = MobileGear();
    const float dt = m_frameDt;
    if (m_stateMachine.HasStateTimeCrossed(kCrashLower)) {
        if (gear) gear->RaiseRatchet(0.0f, kLowerTime);
        Play("ratchetDown");
        Sound(416);
    }
    // The boss's own body collides with nothing while it rides, so this turn never comes; kept as the act has it.
    if (TouchingWall()) {
        FlipFacing();
        if (gear) gear->SetVelocityX(-gear->VelocityX());
        m_turnTimer = 0.3f;
    }
    if (t < kCrashTime) {
        SetSweat(true);
        if (m_turnTimer >= 0.0f) {
            m_turnTimer -= dt;
            if (m_turnTimer <= 0.0f) {
                FlipFacing();
                if (gear) gear->SetVelocityX(-gear->VelocityX());
                // Facing and speed reverse together after each short random wait, which gives the
                // rocking.
                m_turnTimer = qzRandomRange(0.1f, 0.2f);
            }
        }
        // Each burst throws one wrench upward from a random side and sets the timer again. These
        // wrenches are not stored in m_wrench, so they do not hold back the boomerang.
        if (m_burstTimer > 0.0f) {
            m_burstTimer -= dt;
            if (m_burstTimer <= 0.0f) {
                const float side = qzRandomInt() % 2 == 0 ? -0.6f : 0.6f;
                const qzVec3 velocity(qzRandomRange(-15.0f, 15.0f), qzRandomRange(30.0f, 40.0f), 0.0f);
                qzEntity::AddChild(m_env->GetRootEntity(),
                                   new TinkerOstrelWrench(m_env, GetPosition() + qzVec3(side, 0.0f, 0.0f), velocity,
                                                          TinkerOstrelWrench::kModeLobbed));
                m_burstTimer = qzRandomRange(0.2f, 0.3f);
            }
        }
    } else {
        m_burstTimer = 0.0f;
        SetSweat(false);
        RequestState(kStateDrive);
    }
}

// Velocity and offset are in world directions, so callers apply the facing first. The wrench is
// not stored in m_wrench, which lets several fly at once.
void TinkerOstrelBoss::ThrowVolleyWrench(float vx, float vy, const qzVec3& offset, int32_t mode) {
    qzEntity::AddChild(m_env->GetRootEntity(),
                       new TinkerOstrelWrench(m_env, GetPosition() + offset, qzVec3(vx, vy, 0.0f), mode));
}

// Advances a volley of six while driving or jumping; a zero m_volleyTimer means none is active.
// Gaps are 0.4 s, with 1.5 s between the two groups, so the last wrench leaves about 3.1 s after
// the first if nothing holds it up.
void TinkerOstrelBoss::UpdateWrenchVolley() {
    using namespace tinker_ostrel_gear;
    if (m_volleyTimer <= 0.0f) return;
    TinkerOstrelMobileGear* gear = MobileGear();
    const float dt = m_frameDt;
    m_volleyCharge = m_wrenchCooldown = kVolleyHold;
    FaceNearestPlayer(0.0f);
    const float ratio = m_combat.GetHealthRatio();
    const bool fast = gear && std::fabs(gear->VelocityX()) >= kFastDrive;
    // At the start of each group of three a volley waits while the machine drives fast, unless the boss is low.
    const bool waiting = GetState() == kStateDrive && ratio > 0.3f && fast && (m_volleyCount == 0 || m_volleyCount == 3);
    // Waiting freezes the timer, as does a boomerang still out. In kStateDrive the pattern sets
    // the acceleration anew each frame, so halving it turns 36 into 18 and does not add up over
    // frames.
    if (!waiting && !Wrench()) {
        if (gear) gear->SetAccelerationX(gear->AccelerationX() * 0.5f);
        m_volleyTimer -= dt;
    }
    if (m_volleyTimer > 0.0f) return;
    Sound(411);
    SetSequence("runThrow");
    m_poseHold = kVolleyPose;
    const int32_t c = m_volleyCount;
    // Each group goes from middle to steep to flat: forward and upward speeds are 7.25 and 28,
    // then 1.25 and 33, then 9 and 23.
    ThrowVolleyWrench(ApplyFacing(kVolleySpeeds[c % 3]), 23.0f + 5.0f * float((c + 1) % 3),
                      qzVec3(ApplyFacing(0.6f), 0.6f, 0.0f), TinkerOstrelWrench::kModeLobbedLight);
    ++m_volleyCount;
    m_volleyTimer = kVolleyGap;
    if (m_volleyCount == 3) m_volleyTimer = 1.5f;
    // The sixth wrench ends the volley and replaces the parked timers with real waits. The count
    // of -1 lets UpdateDrive run down the wait for the next volley, 1 s at 35 % health or less and
    // 3 s above.
    if (m_volleyCount >= 6) {
        m_volleyTimer = 0.0f;
        m_wrenchCooldown = 2.5f;
        m_volleyCharge = ratio <= 0.35f ? 1.0f : 3.0f;
        m_volleyCount = -1;
    }
}

// The volley thrown from the raised column. It needs a running m_volleyTimer, which the 30 % raise
// sets and the 70 % raise clears, so the boss throws nothing here after the 70 % raise alone.
void TinkerOstrelBoss::UpdateStandingVolley() {
    using namespace tinker_ostrel_gear;
    if (m_volleyTimer <= 0.0f) return;
    TinkerOstrelMobileGear* gear = MobileGear();
    m_volleyCharge = m_wrenchCooldown = kVolleyHold;
    // While driving off, the boss sets the acceleration only on entry, so this repeated halving
    // fades it toward zero.
    if (gear) gear->SetAccelerationX(gear->AccelerationX() * 0.5f);
    m_volleyTimer -= m_frameDt;
    if (m_volleyTimer > 0.0f) return;
    Sound(411);
    Play("throwStanding", -1, 1.0f);
    m_poseHold = kVolleyPose;
    // The count is -1 between volleys, and a negative remainder would index before the start of
    // the speed table.
    const int32_t c = std::max(m_volleyCount, 0);
    ThrowVolleyWrench(ApplyFacing(kVolleySpeeds[c % 3]), 23.0f + 5.0f * float((c + 1) % 3),
                      qzVec3(ApplyFacing(-0.6f), 0.6f, 0.0f), TinkerOstrelWrench::kModeLobbedLight);
    m_volleyCount = c + 1;
    const float pause = PlayerSave::ActiveSlot().uPlayerType == 3 ? 2.0f : 1.5f;
    m_volleyTimer = kVolleyGap;
    if (m_volleyCount == 3) m_volleyTimer = pause;
    if (m_volleyCount >= 6) {
        // From the raised column the volleys repeat for as long as the boss stands there.
        m_volleyTimer = pause;
        m_wrenchCooldown = 2.5f;
        m_volleyCount = 0;
    }
}

// Starts each raise once, guarded by its flag. One hit from 75 % to 25 % passes both tests in the
// same call; the second block runs last, so its armed volley stands. A maximum health of zero
// counts as a ratio of 0.
void TinkerOstrelBoss::CheckRatchetRaises() {
    if (!m_arenaVariant || m_machineAct || !IsGearState(GetState())) return;
    const float ratio = m_combat.m_maxHealth != 0.0f ? m_combat.m_health / m_combat.m_maxHealth : 0.0f;
    if (!m_ratchetAt70 && ratio < 0.7f) {
        m_ratchetAt70 = true;
        RequestState(kStateRatchetUp);
        m_volleyCount = -1;
        m_volleyTimer = 0.0f;
        // A volley in progress is dropped, and the zero charge lets a new one start in kStateDrive
        // as soon as its other conditions hold.
        m_volleyCharge = 0.0f;
    }
    if (!m_ratchetAt30 && ratio <= 0.3f) {
        m_ratchetAt30 = true;
        m_volleyTimer = 0.5f;
        m_volleyCount = 0;
        RequestState(kStateRatchetUp);
    }
}
