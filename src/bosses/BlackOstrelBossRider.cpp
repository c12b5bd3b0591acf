// The rival on its turtle (the rider variants): mounting and landing on it, the plains' rider intro, the ride,
// the mounted taunt and leap, the remount, the mounted dirt slash, the mounted jump thrust and the angled volley.
#include <cmath>

#include "bosses/BlackOstrelBoss.h"
#include "bosses/BlackOstrelTurtle.h"
#include "combat/AfterImage.h"
#include "objects/BreakBlock.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"

namespace black_ostrel_rider {
// The reaches here are horizontal only, compared with the absolute x gap between boss and turtle
// or stand point; height plays no part in them.
constexpr float kRemountReach = 6.4f, kMountedSlashReach = 4.2f, kMountedSlashCooldown = 24.0f;
constexpr float kLandReach = 3.2f, kLandNearReach = 1.6f;
// Up is positive y, so gravities and dive speeds are negative. Each gravity is paired with the
// extra lift that LaunchOntoTurtle receives with it.
constexpr float kIntroLaunchGravity = -72.0f, kIntroLaunchExtra = 30.0f;
constexpr float kRemountGravity = -96.0f, kRemountExtra = 28.0f;
constexpr float kRiderIntroUp = 32.0f, kRiderIntroAntic = 0.216667f, kRiderIntroTween = 0.2f, kRiderIntroLift = 2.4f;
constexpr float kRiderIntroSmashHeight = 6.4f, kRiderIntroSkipLand = 1.1f, kRiderIntroLineAt = 0.4f;
constexpr float kRiderIntroDive = 0.233333f, kDive = -20.0f;
constexpr float kTurtleArrives = 2.75f, kSettledOnTurtle = 0.7f, kRemountSettle = 0.2f, kTowerRemountSettle = 0.1f;
constexpr float kMiddleMargin = 1.6f, kShotWait = 0.7f, kShotMinRange = 1.6f, kTurtleRunReady = 0.133333f;
constexpr float kVolleyRange = 13.6f, kTauntTime = 0.75f, kTauntCooldown = 12.0f;
constexpr float kLeapUp = 42.0f, kLeapHold = 1.0f / 15.0f, kLeapKeepRising = 5.0f, kLeapRun = 14.0f;
constexpr float kSteer = 4.0f, kSteerDeadZone = 0.8f, kLeapLandReach = 4.8f;
constexpr float kThrustJumpUp = 30.0f, kThrustAnticAt = 0.216667f, kThrustSettle = 4.0f;
constexpr float kVolleyLift = 5.2f, kVolleyRise = 0.216667f, kVolleyFallUp = 2.5f;
constexpr int32_t kSoundLand = 193, kSoundLandNear = 246, kSoundSmash = 417, kSoundDive = 109;
constexpr int32_t kSoundTurtleArrives = 655;
constexpr uint32_t kThrustShapeFlag = 0x2, kOwnHitFlag = 0x1000;
constexpr const char* kBreakLayer = "collision_hard_break_VOROZER";
}  // namespace black_ostrel_rider
using namespace black_ostrel_rider;

// The hit points straight down. Its flags already hold bit 0x2, the bit kThrustShapeFlag sets and
// clears on the live hit info while a thrust starts and ends.
const HitDesc BlackOstrelBoss::kRiderThrustHit{2.0f, 32.0f, qzVec3(0.0f, -1.0f, 0.0f), 4, 4, 0.0f, 0.25f, 0x2 | 0x1000,
                                               nullptr, 0.0f};

// ---- Decisions ----

bool BlackOstrelBoss::TryRemount() {
    // Returns true only when the remount was requested, so a refusal changes nothing. The limit is
    // exclusive: a gap of 6.4 is already too far, while the mounted slash still accepts its own
    // limit of 4.2.
    const BlackOstrelTurtle* turtle = GetTurtle();
    if (!m_riderMode || !turtle || m_mountTimer > 0.0f || turtle->GetState() == 12) return false;
    if (std::fabs(turtle->GetEnemyPosition().x - GetEnemyPosition().x) >= kRemountReach) return false;
    RequestState(kStateRemount);
    return true;
}

bool BlackOstrelBoss::TryMountedDirtSlash() {
    const BlackOstrelTurtle* turtle = GetTurtle();
    if (!m_riderMode || !turtle || !turtle->IsAvailable() || !IsCooldownReady(9)) return false;
    if (std::fabs(turtle->GetEnemyPosition().x - GetEnemyPosition().x) > kMountedSlashReach) return false;
    // The cooldown is charged only after every test has passed, so a refused slash stays ready.
    m_cooldowns[9] = kMountedSlashCooldown;
    RequestState(kStateMountedDirtSlash);
    return true;
}

// Coming down onto the point: a jump that never reached its height stays below it and lands on the ground.
bool BlackOstrelBoss::IsOverPoint(const qzVec3& point, float reach) const {
    // There is no lower limit on how far below the point the body may be, so a fast fall that
    // steps past it between two frames still counts. Riding rules it out, which lets callers test
    // every frame without landing twice.
    const qzVec3 at = GetEnemyPosition();
    return !IsRiding() && VerticalSpeed() <= 0.0f && m_jumpPeak >= point.y && at.y <= point.y &&
           std::fabs(at.x - point.x) < reach;
}

// Shared end of the launch and intro landings; the leap off the turtle lands by its own code.
// Gravity and velocity are both zeroed so physics does not pull the body off the stand point. The
// "idle" started here doubles as a clock: the jump-on and remount states wait on its sequence time
// before moving on.
void BlackOstrelBoss::SettleOnTurtle(int32_t sound) {
    if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->m_mounted = true;
    SetGravity(0.0f);
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
    m_pAnim->Play("idle", -1, 1.0f);
    m_sound.Play(0, sound);
    SnapToTurtle();
}

bool BlackOstrelBoss::TryLandOnTurtle() {
    BlackOstrelTurtle* turtle = GetTurtle();
    if (!turtle || !IsOverPoint(GetTurtleStandPoint(), kLandReach)) return false;
    // Landing starts the ride pattern afresh, except in state 92, which keeps the pattern it had.
    if (GetState() != 92) m_ridePattern = 0;
    turtle->Command(4);
    m_laughedOnTurtle = false;
    SettleOnTurtle(kSoundLand);
    return true;
}

// The stricter landing, with half the reach of TryLandOnTurtle. It leaves the ride pattern and the
// laugh flag alone, and outside the rider intro it sends command 9 ahead of 4.
bool BlackOstrelBoss::TryLandOnTurtleNear() {
    BlackOstrelTurtle* turtle = GetTurtle();
    if (!turtle || !IsOverPoint(GetTurtleStandPoint(), kLandNearReach)) return false;
    if (GetState() != kStateRiderIntro) turtle->Command(9);
    turtle->Command(4);
    SettleOnTurtle(kSoundLandNear);
    return true;
}

// ---- Entry ----

void BlackOstrelBoss::LaunchOntoTurtle(float gravity, float extra) {
    const qzVec3 at = GetEnemyPosition();
    // m_anchor2 remembers the aim for LandFromLaunch. Without a turtle it stays the boss's own
    // position and the launch is a plain upward jump at the extra speed.
    m_anchor2 = at;
    qzVec3 velocity(0.0f, extra, 0.0f);
    if (BlackOstrelTurtle* turtle = GetTurtle()) {
        if (turtle->IsFacingLeft()) FaceLeft();
        else FaceRight();
        m_anchor2 = GetTurtleStandPoint();
        velocity = qzPhysicsUtils::ComputeLaunchVelocity(at, m_anchor2, gravity, extra, true);
    }
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(velocity.x, velocity.y, 0.0f);
    // Must be the same gravity the launch velocity was computed with, or the arc would miss the
    // point aimed at.
    SetGravity(gravity);
    m_pAnim->Play("jumpRise", 1, 1.0f, true);
    m_sound.Play(0, kSoundJump);
}

// Up off the turtle for a thrust: the turtle stands and is left behind.
void BlackOstrelBoss::JumpOffTurtle(float up) {
    m_pAnim->Play("jumpRise", -1, 1.0f);
    m_jumpHold = 0.0f;
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, up, 0.0f);
    SetGravity(kGravity);
    if (BlackOstrelTurtle* turtle = GetTurtle()) {
        turtle->Command(8);
        turtle->m_mounted = false;
    }
    m_runSpeed = 0.0f;
    // Slot 4 gates the shots in UpdateMountedRun, so after this jump the next one is held off by
    // at least 3 and at most 6.
    m_cooldowns[4] = 3.0f + float(qzRandomRangeInt(0, 3));
    m_sound.Play(0, kSoundJump);
}

void BlackOstrelBoss::SmashBreakBlocks() {
    m_sound.Play(0, kSoundSmash);
    // The cast is unchecked, so this relies on m_env being a tqEnv.
    BreakBlock::SmashAll(static_cast<tqEnv*>(m_env), kBreakLayer);
}

void BlackOstrelBoss::SwitchOffCollisionLayer(const char* name) {
    const qzLevel* level = m_env->GetLevel();
    if (!level) return;
    const int32_t slot = level->FindCollisionLayer(name);
    // The slot is tested before it is used as an index, so a negative result for an unknown layer
    // name skips the loop. Empty entries in the layer are passed over.
    for (int32_t i = 0; slot >= 0 && i < level->m_collisionBodyCount[slot]; ++i) {
        if (qzPhysicsComponent* body = level->m_pCollisionBodies[slot][i]) body->SetFilter(0, 0);
    }
}

// Sets up a rider state; UpdateRiderState then runs it frame by frame on the timers, anchors and
// flags prepared here. The body and turtle pointers are read once at the top, so after
// CreateTurtle the local turtle pointer is still null and must be fetched again before use.
void BlackOstrelBoss::EnterRiderState(int32_t state) {
    qzPhysicsCharacter* body = Body();
    BlackOstrelTurtle* turtle = GetTurtle();
    switch (state) {
        case kStateRiderIntro:
            m_pAnim->Play("jumpRise", -1, 1.0f);
            if (body) body->SetVelocity(0.0f, kRiderIntroUp, 0.0f);
            SetGravity(kGravity);
            PlayerUtil::SetAllPlayersFlagF52(1);
            m_sound.Play(0, kSoundJump);
            m_moveTween.Init(qzTween::kLinear, kRiderIntroTween);
            // The skipped intro never passes through the turtle's arrival state, so the turtle it
            // lands on has to exist now. Marking the dialogue as started keeps the spoken line
            // from being triggered.
            if (m_skipIntro) {
                if (!turtle) CreateTurtle(1);
                m_dialogueStarted = true;
            }
            // The smash is armed only once the antic begins, so the upward jump cannot set it off.
            m_smashArmed = false;
            break;
        case kStateTurtleArrives:
            if (!turtle) CreateTurtle(2);
            m_sound.Play(0, kSoundTurtleArrives);
            break;
        case kStateJumpOnTurtle: LaunchOntoTurtle(kIntroLaunchGravity, kIntroLaunchExtra); break;
        case kStateMountedRun:
            m_pAnim->Play("idle", -1, 1.0f);
            SetGravity(0.0f);
            if (body) body->SetVelocity(0.0f, 0.0f, 0.0f);
            RefreshAttackShape(true);
            break;
        case kStateMountedTaunt:
            m_pAnim->Play("laugh", -1, 0.0f);
            if (turtle) turtle->Command(6);
            break;
        case kStateLeapOff:
            m_pAnim->Play("jumpRise", 1, 1.0f, true);
            // While the state time is within this hold, UpdateLeapOff rewrites the speed to 42, so
            // gravity starts to slow the leap only after 1/15.
            m_jumpHold = kLeapHold;
            m_leapSpeed = kLeapUp;
            SetGravity(kGravity);
            if (body) body->SetVelocity(0.0f, kLeapUp, 0.0f);
            if (turtle) turtle->m_mounted = false;
            break;
        case kStateRemount:
            ++m_remountCount;
            // The launch below aims once, at the stand point as it is now, and is not corrected in
            // flight, so the turtle is told to stand first.
            if (turtle) turtle->Command(8);
            m_combat.SetAttackActive(false);
            if (m_afterImage) {
                m_afterImage->SetSequence("jumpRise");
                m_afterImage->Enable(true);
            }
            LaunchOntoTurtle(kRemountGravity, kRemountExtra);
            break;
        case kStateMountedDirtSlash:
            m_pAnim->Play("dirtDigSlash", 1, 1.0f, true);
            m_runSpeed = 0.0f;
            m_attackTemplate = nullptr;
            SetAttackTemplate(kDigSlashHit);
            if (turtle) {
                turtle->Command(11);
                // The boss picks the facing towards the player and the turtle copies it; in the
                // mounted run it is the other way round.
                FaceNearestPlayer(kLandNearReach);
                if (IsFacingLeft()) turtle->FaceLeft();
                else turtle->FaceRight();
            }
            break;
        case kStateMountedJumpThrust:
            JumpOffTurtle(kThrustJumpUp);
            m_shotsLeft = 2;
            m_shotFired = false;
            break;
        case kStateAngledVolley:
            m_pAnim->Play("jumpRise", -1, 1.0f);
            if (body) body->SetVelocity(0.0f, 0.0f, 0.0f);
            SetGravity(0.0f);
            // The rise is placed by hand between these two anchors, hence no gravity or velocity.
            // From y 3 the boss climbs to 8.2 over the tween's 0.216667.
            m_anchor = GetEnemyPosition();
            m_anchor2 = m_anchor + qzVec3(0.0f, kVolleyLift, 0.0f);
            m_riseTween.Init(qzTween::kLinear, kVolleyRise);
            if (turtle) {
                turtle->Command(8);
                turtle->m_mounted = false;
            }
            m_shotsLeft = 2;
            m_shotFired = false;
            FaceNearestPlayer(0.0f);
            m_cooldowns[4] = 3.0f + float(qzRandomRangeInt(0, 3));
            m_sound.Play(0, kSoundJump);
            break;
        default: break;
    }
}

// ---- Per frame ----

// The launches' landing: on the turtle, or failing that on the point the launch aimed at.
void BlackOstrelBoss::LandFromLaunch() {
    if (TryLandOnTurtle()) return;
    // The fallback tests the fixed aim instead of the turtle's present stand point. With the aim
    // at x 10 and the turtle gone on to 15, a boss falling at 10.5 fails the first test (4.5
    // against 3.2) but passes this one (0.5). The steps after it repeat those of TryLandOnTurtle
    // and should be changed together with them.
    if (!IsOverPoint(m_anchor2, kLandReach) || !GetTurtle()) return;
    PlaceAt(m_anchor2);
    if (GetState() != 92) m_ridePattern = 0;
    GetTurtle()->Command(4);
    m_laughedOnTurtle = false;
    SettleOnTurtle(kSoundLand);
}

// Runs the intro by sequence name: rise, then an antic that lifts the boss, then the dive,
// smashing blocks on the way down. After that the skipped intro lands on the turtle and laughs,
// while the full one lands on the ground, speaks and calls for the turtle.
void BlackOstrelBoss::UpdateRiderIntro(float t, float dt) {
    qzPhysicsCharacter* body = Body();
    if (m_stateMachine.HasStateTimeCrossed(kRiderIntroAntic)) {
        m_pAnim->Play("downThrustAntic", 1, 1.0f, true);
        m_smashArmed = true;
        m_sound.Play(0, kSoundDive);
        // Anchors are taken at the start of the antic, not on entry, because the jump has moved
        // the boss in between.
        m_anchor = GetEnemyPosition();
        m_anchor2 = m_anchor + qzVec3(0.0f, kRiderIntroLift, 0.0f);
    }
    if (m_smashArmed && m_env->m_camera) {
        // The smash height is measured from the bottom of the camera bounds: with the bottom at y
        // 10 it triggers at 16.4 or lower. Disarming first makes it happen once, and the fall is
        // stopped for that moment.
        const float floor = m_env->m_camera->GetBoundsAt(GetEnemyPosition(), false).GetMin().y + kRiderIntroSmashHeight;
        if (GetEnemyPosition().y <= floor) {
            m_smashArmed = false;
            if (body) body->m_velocity.y = 0.0f;
            SmashBreakBlocks();
        }
    }
    if (m_pAnim->IsSequence("downThrustAntic")) {
        m_moveTween.Advance(dt);
        qzVec3 at = GetEnemyPosition();
        // Linear blend between the anchors: from 20 to 22.4, a tween value of 0.5 gives 21.2.
        // Placing the boss each frame overrides the momentum of the jump.
        at.y = m_anchor.y + (m_anchor2.y - m_anchor.y) * m_moveTween.m_value;
        PlaceAt(at);
        // Both must be over: the tween takes 0.2, but the antic has to reach 0.233333, so the boss
        // hangs briefly at the top before the dive.
        if (m_moveTween.IsDone() && m_pAnim->GetSequenceTime() >= kRiderIntroDive) {
            m_pAnim->Play("downThrust", -1, 1.0f);
            if (body) body->m_velocity.y = kDive;
        }
    }
    if (m_skipIntro) {
        if (t > kRiderIntroSkipLand) {
            // The riding test keeps "fall" from replacing the "idle" that the landing starts.
            if (!m_pAnim->IsSequence("fall") && !IsRiding()) m_pAnim->Play("fall", -1, 1.0f);
            TryLandOnTurtleNear();
            if (IsRiding()) RequestState(kStateLaugh);
        }
        return;
    }
    // The time test stops ground contact at take-off from being read as the landing.
    if (!(m_pBody && m_pBody->IsGrounded()) || m_pAnim->IsSequence("downThrustAntic") || t <= kRiderIntroAntic) return;
    if (!m_pAnim->IsSequence("idle")) m_pAnim->Play("idle", -1, 1.0f);
    // The time is that of the "idle" begun on landing, so the line comes 0.4 after touching down.
    if (!m_dialogueStarted && m_pAnim->GetSequenceTime() >= kRiderIntroLineAt) StartDialogue("BQ_Plains_BossIntro_04");
    if (m_dialogueStarted && IsDialogueDone()) RequestState(kStateTurtleArrives);
}

// The hub of the ride. The boss copies the turtle's facing, then boss type 4 leaves for its own
// ride before anything else; for the others a taunt is considered first and a shot only if no
// taunt was chosen.
void BlackOstrelBoss::UpdateMountedRun() {
    BlackOstrelTurtle* turtle = GetTurtle();
    if (!turtle) return;
    if (turtle->IsFacingLeft()) FaceLeft();
    else FaceRight();
    if (m_bossType == 4) {
        RequestState(kStateShellRide);
        return;
    }
    if (!turtle->IsAvailable()) return;
    const float x = GetEnemyPosition().x, centre = CameraCentreX();
    // True only when heading inward from outside a band of 1.6 around the camera centre. With the
    // centre at 0, x 2 facing left counts, x 1 does not whichever way the boss faces.
    const bool towardMiddle = (IsFacingLeft() && x >= centre + kMiddleMargin) || (IsFacingRight() && x <= centre - kMiddleMargin);
    if (IsCooldownReady(10) && towardMiddle) {
        // At health 0.4 the first taunt only sets the flag and leaves slot 10 ready; the next one
        // finds the flag set and charges the cooldown of 12. At half health or more every taunt
        // charges it.
        if (m_combat.GetHealthRatio() >= 0.5f || m_laughedOnTurtle) m_cooldowns[10] = kTauntCooldown;
        else m_laughedOnTurtle = true;  // the first low-health taunt leaves the leap ready
        RequestState(kStateMountedTaunt);
        return;
    }
    if (m_stateMachine.GetStateTime() <= kShotWait || !IsCooldownReady(4) || !GetNearestPlayer()) return;
    const float dx = NearestPlayerDistanceX();
    if (dx < kShotMinRange || !IsFacingNearestPlayer() || turtle->GetRunTime() < kTurtleRunReady) return;
    m_laughedOnTurtle = false;
    // Distance picks the attack: 10 gives the volley, 13.6 or more the jump thrust, and anything
    // under 1.6 was turned away above.
    RequestState(dx < kVolleyRange ? kStateAngledVolley : kStateMountedJumpThrust);
}

// The leap follows what the turtle is doing. While the turtle is in state 6 or charging, the boss
// rises, winds up and thrusts down, moving forward; otherwise it drops into "jumpFall" and steers
// back to the stand point.
void BlackOstrelBoss::UpdateLeapOff(float t) {
    BlackOstrelTurtle* turtle = GetTurtle();
    if (t <= m_jumpHold) SetVerticalSpeed(m_leapSpeed);
    const bool strikeTurtle = turtle && (turtle->GetState() == 6 || turtle->GetState() == BlackOstrelTurtle::kStateCharge);
    if (strikeTurtle) {
        // The wind-up waits until the upward speed has dropped to 5 or less, so the leap gets its
        // height first.
        const bool rising = m_pAnim->IsSequence("jumpRise") && VerticalSpeed() > kLeapKeepRising;
        if (!rising) {
            if (m_pAnim->IsSequence("jumpRise") || m_pAnim->IsSequence("jumpFall")) {
                m_pAnim->Play("downThrustAntic", 1, 1.0f, true);
            } else if (m_pAnim->IsSequence("downThrustAntic") && !m_pAnim->IsPlaying()) {
                m_pAnim->Play("downThrust", -1, 1.0f);
                m_combat.GetAttackHitInfo().desc.flags |= kThrustShapeFlag;
                m_attackTemplate = nullptr;
                SetAttackTemplate(kRiderThrustHit);
            }
            MoveAt(kLeapRun * Facing());
        }
    } else {
        // Clears the thrust bit on every frame without a strike, so it does not linger if the
        // turtle's state changes in mid-dive.
        m_combat.GetAttackHitInfo().desc.flags &= ~kThrustShapeFlag;
        if (!m_pAnim->IsSequence("jumpFall")) m_pAnim->Play("jumpFall", 1, 1.0f, true);
    }
    const qzVec3 stand = GetTurtleStandPoint(), at = GetEnemyPosition();
    if (m_pAnim->IsSequence("jumpFall")) {
        // The dead zone stops the boss jittering over the target: with the stand point at x 10 it
        // steers right below 9.2, left above 10.8, and not at all in between.
        if (at.x < stand.x - kSteerDeadZone) MoveAt(kSteer);
        else if (at.x > stand.x + kSteerDeadZone) MoveAt(-kSteer);
        if (turtle && std::fabs(at.x - stand.x) <= kLeapLandReach && at.y <= stand.y && VerticalSpeed() <= 0.0f) {
            turtle->m_mounted = true;
            SetGravity(0.0f);
            // Does not go through SettleOnTurtle; entering the mounted run zeroes the velocity and
            // plays "idle".
            RequestState(kStateMountedRun);
            return;
        }
    }
    // Reaching the ground without the turtle ends in the ordinary run. The time test skips the
    // first frame, when the boss may still count as landing.
    if (t > 0.0f && IsLanding()) RequestState(kStateRun);
}

void BlackOstrelBoss::UpdateRemount() {
    LandFromLaunch();
    if (IsRiding()) {
        const float settle = m_bossType == 4 ? kTowerRemountSettle : kRemountSettle;
        // After touching down the boss waits in "idle", 0.1 for boss type 4 and 0.2 for the rest,
        // before the ride resumes and the turtle gets its matching command.
        if (m_pAnim->IsSequence("idle") && m_pAnim->GetSequenceTime() > settle) {
            RequestState(kStateMountedRun);
            if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->Command(m_bossType == 4 ? 17 : 9);
        }
        return;
    }
    if (m_stateMachine.GetStateTime() > 0.0f && IsLanding()) RequestState(kStateRun);
}

void BlackOstrelBoss::UpdateMountedDirtSlash() {
    if (m_pAnim->IsPlaying()) {
        // The turtle is sent command 12 on each frame the animation marks as active, so the slash
        // and the turtle's part follow the animation's own timing.
        if (m_pAnim->GetPropertyBool("active")) {
            if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->Command(12);
        }
        return;
    }
    // The first finished slash is followed by a taunt; once the flag is set, later ones go
    // straight to the run.
    if (!m_slashTaunted) {
        m_slashTaunted = true;
        RequestState(kStateTaunt);
    } else {
        RequestState(kStateRun);
    }
}

// The thrust off the turtle: its antic at the time given, then the strike until a landed hit has slowed it; true
// on the frame it has (the strike's flag cleared, gravity back).
bool BlackOstrelBoss::StepThrustOffTurtle(float anticAt) {
    if (m_stateMachine.HasStateTimeCrossed(anticAt)) {
        m_pAnim->Play("downThrustAntic", 1, 1.0f, true);
        m_combat.GetAttackHitInfo().desc.flags |= kThrustShapeFlag;
        m_attackTemplate = nullptr;
        SetAttackTemplate(kRiderThrustHit);
        return false;
    }
    // The landed hit is seen for a single update, since UpdateRiderState clears it at the end, so
    // the speed must be 4 or less on that same update. A falling boss has a negative speed and
    // passes.
    if (!m_thrustLanded || VerticalSpeed() > kThrustSettle) return false;
    m_combat.GetAttackHitInfo().desc.flags &= ~kThrustShapeFlag;
    SetGravity(kGravity);
    return true;
}

// Down on the ground the thrust ends in the run; in the air its antic runs into the looping strike.
void BlackOstrelBoss::EndThrustOnGround() {
    if (m_stateMachine.GetStateTime() > 0.0f && IsLanding()) {
        RequestState(kStateRun);
        return;
    }
    // Switches only once the antic has played out, and the name test keeps the strike from being
    // restarted.
    if (!m_pAnim->IsPlaying() && !m_pAnim->IsSequence("downThrust")) m_pAnim->Play("downThrust", -1, 1.0f);
}

void BlackOstrelBoss::UpdateMountedJumpThrust() {
    if (StepThrustOffTurtle(kThrustAnticAt)) {
        m_pAnim->Play("jumpFall", 1, 1.0f, true);
        RequestState(kStateJumpFall);
        return;
    }
    EndThrustOnGround();
}

// Three phases told apart by sequence name: the rise to the second anchor, the "charge45" wind-up,
// then "darkWave45" with the shots. Until the last one begins, the method returns early.
void BlackOstrelBoss::UpdateAngledVolley(float dt) {
    if (!m_pAnim->IsSequence("darkWave45")) {
        if (!m_riseTween.IsDone()) {
            m_riseTween.Advance(dt);
            qzVec3 at = GetEnemyPosition();
            at.y = m_anchor.y + (m_anchor2.y - m_anchor.y) * m_riseTween.m_value;
            PlaceAt(at);
        } else if (!m_pAnim->IsSequence("charge45")) {
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
            SetGravity(0.0f);
            m_pAnim->Play("charge45", 1, 1.0f, true);
            m_sound.Play(0, kSoundCharge);
        } else if (!m_pAnim->IsPlaying()) {
            m_pAnim->Play("darkWave45", 1, 1.0f, true);
            // Faces the player again, who may have crossed sides during the rise and charge.
            FaceNearestPlayer(0.0f);
        }
        return;
    }
    SetVerticalSpeed(0.0f);
    if (m_shotsLeft > 0 && IsShotFrame(dt)) {
        --m_shotsLeft;
        m_shotFired = true;
        FireDarkWave(false, true, 0.0f);
    }
    // Two shots take two runs of the animation. The first leaves one shot and sets the flag; at
    // "cancel" the flag is cleared and the animation restarts; the second leaves none, so it plays
    // to its end. Without the flag, a restart could come before the shot of that run was fired.
    if (m_shotsLeft > 0 && m_shotFired && m_pAnim->GetPropertyBool("cancel")) {
        m_shotFired = false;
        m_pAnim->Restart(1, 1.0f);
    }
    if (m_pAnim->IsPlaying()) return;
    m_runSpeed = 0.0f;
    // A small upward push with gravity back on, so the boss hops before the down thrust takes
    // over.
    SetVerticalSpeed(kVolleyFallUp);
    SetGravity(kGravity);
    RequestState(kStateDownThrust);
}

// The full intro goes from the rider intro to the turtle's arrival, the jump onto it and a laugh.
// During the ride the mounted run branches to taunt and leap, volley or thrust, and the remount
// leads back to it.
void BlackOstrelBoss::UpdateRiderState(int32_t state, float dt) {
    const float t = m_stateMachine.GetStateTime();
    switch (state) {
        case kStateRiderIntro: UpdateRiderIntro(t, dt); break;
        case kStateTurtleArrives:
            if (t > kTurtleArrives) RequestState(kStateJumpOnTurtle);
            break;
        case kStateJumpOnTurtle:
            LandFromLaunch();
            if (IsRiding() && m_pAnim->IsSequence("idle") && m_pAnim->GetSequenceTime() > kSettledOnTurtle) RequestState(kStateLaugh);
            break;
        case kStateMountedRun: UpdateMountedRun(); break;
        case kStateMountedTaunt:
            if (t > kTauntTime) {
                // The turtle gets its command before the boss leaves, as UpdateLeapOff reads the
                // turtle's state to choose between striking and falling.
                if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->Command(7);
                RequestState(kStateLeapOff);
            }
            break;
        case kStateLeapOff: UpdateLeapOff(t); break;
        case kStateRemount: UpdateRemount(); break;
        case kStateMountedDirtSlash: UpdateMountedDirtSlash(); break;
        case kStateMountedJumpThrust: UpdateMountedJumpThrust(); break;
        case kStateAngledVolley: UpdateAngledVolley(dt); break;
        default: break;
    }
    // Cleared after the state has run, so a landed thrust counts for one update and cannot carry
    // over into a later attack.
    m_thrustLanded = false;
}

// A range test, so the rider states must stay contiguous in value, with the intro first and the
// angled volley last; one added outside that span would not be recognised.
bool BlackOstrelBoss::IsRiderState(int32_t state) { return state >= kStateRiderIntro && state <= kStateAngledVolley; }
