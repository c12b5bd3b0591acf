// The tower rider's fight on its flying shell: arms crossed between moves, a fixed five-step pattern (jump
// thrusts, the clod rain and its slam, the dark-wave glide, the shell ride), and the strike at a hero close below.
#include <cmath>

#include "bosses/BlackOstrelBoss.h"
#include "bosses/BlackOstrelTurtle.h"
#include "combat/DirtProjectile.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace black_ostrel_tower {
constexpr float kRainPi = 3.14159265f;
constexpr float kArmsCrossedDepth = 2.9f;
// Order numbers for the turtle's Command: stand after the slam, fly when the ride begins outside a
// shell state, and the end of the summoning.
constexpr int32_t kOrderStand = 8, kOrderFly = 17, kOrderSummonDone = 18;
// The pattern's steps: the turtle's run time each waits for, and where it leads.
constexpr float kThrustRun = 1.2f, kThrustLongRun = 3.0f, kThrustReachX = 2.4f, kThrustBelow = -11.2f;
constexpr float kSummonRun = 3.0f, kGlideRun = 1.5f, kShellRun = 1.5f;
constexpr float kStrikeRun = 1.0f, kStrikeReachX = 4.8f, kStrikeAbove = 4.8f;
constexpr float kJumpThrustRightOf = 3.2f, kJumpThrustAbove = 9.6f, kJumpThrustCooldown = 15.0f;
constexpr float kShellAfterIdle = 0.25f;
constexpr float kShellRunIdle = 1.1f;
constexpr float kShellThrustUp = 24.0f, kShellThrustAnticAt = 1.0f / 12.0f;
constexpr uint32_t kRowShapeFlag = 0x2, kRowOwnHitFlag = 0x1000;
// One clod every 1/12 s from 0.4 s on puts the last of the 28 at about 2.65 s, before the turtle's
// order at 3 s. More clods or a longer interval would run past that order.
constexpr int32_t kRainClods = 28;
constexpr float kRainFirst = 0.4f, kRainEvery = 1.0f / 12.0f, kRainSweep = 3.8f, kRainSpread = 2.5f;
constexpr float kRainAcross = 27.2f, kRainHigh = 16.0f, kSummonOrderAt = 3.0f, kRainSummonEnd = 4.0f;
constexpr float kRainWobbleTime = 0.5f, kSlamWobbleScale = 0.04f, kSlamWobbleEnd = 0.25f;
constexpr float kSlamAt = 0.5f, kSlamShake = 5.0f, kSlamShakeTime = 2.75f, kSlamInjuredAt = 0.8f;
constexpr float kRowsFrom = 1.4f, kRowEvery = 0.2f, kSlamEnd = 3.5f;
constexpr int32_t kSlamRows = 4;
constexpr float kRowInset = 2.4f, kRowStep = 1.28f, kRowSpacing = 4.0f, kRowLeftHigh = 2.4f, kRowRightHigh = 3.2f;
constexpr float kRowStagger = 1.4f, kRowFall = -4.0f;
constexpr int32_t kGlideShots = 5;
// The glide out ends 15.6 to one side of the arena's centre, and the way back covers 12.8 of that,
// stopping about 2.8 short of the centre.
constexpr float kGlideOut = 15.6f, kGlideBack = 12.8f, kGlideSpeed = 16.0f, kGlideRest = 1.0f / 3.0f;
constexpr int32_t kSoundShellRide = 355, kSoundRainSummon = 106, kSoundSlamWindUp = 446, kSoundSlam = 105;
}  // namespace black_ostrel_tower
using namespace black_ostrel_tower;

// Entry work for the states on and around the shell. The turtle may be gone, so each use of it is
// guarded and the rider's own part still runs without it.
void BlackOstrelBoss::EnterTowerRiderState(int32_t state) {
    qzPhysicsCharacter* body = Body();
    BlackOstrelTurtle* turtle = GetTurtle();
    switch (state) {
        case kStateShellRide:
        case kStateShellRun:
            if (state == kStateShellRide) {
                m_pAnim->Play("idleCrossed", -1, 1.0f);
            } else {
                FaceTowardX(CameraCentreX());
                m_pAnim->Play("run", -1, 1.0f);
            }
            // Set for the run as well as the crossed arms, since both are drawn at the shell's
            // depth.
            m_pAnim->m_localOffset.z = kArmsCrossedDepth;
            SetGravity(0.0f);
            if (body) body->SetVelocity(0.0f, 0.0f, 0.0f);
            RefreshAttackShape(true);
            if (state == kStateShellRun) {
                if (turtle) turtle->RequestState(BlackOstrelTurtle::kStateShellDash);
                m_sound.Play(0, kSoundShellRide);
            } else if (turtle && turtle->IsAvailable()) {
                // A turtle already in a shell state is put straight into the flying one; any other
                // gets the fly order instead.
                if (turtle->IsShellState(turtle->GetState())) turtle->RequestState(BlackOstrelTurtle::kStateFlyingShell);
                else turtle->Command(kOrderFly);
            }
            break;
        case kStateTowerJumpThrust: JumpOffTurtle(kShellThrustUp); break;
        case kStateMountedSummon:
        case kStateMountedSlam:
            if (state == kStateMountedSummon) {
                m_pAnim->Play("summon", -1, 1.0f, true);
                m_sound.Play(0, kSoundRainSummon);
                // Counts down the clods still to come. The slam uses the same field the other way
                // round, counting its rows up from 0.
                m_shotsLeft = kRainClods;
                m_spawnTimer = kRainFirst;
            } else {
                m_pAnim->Play("downThrustAntic", 1, 1.0f, true);
                m_sound.Play(0, kSoundSlamWindUp);
                m_shotsLeft = 0;  // rows dropped
                m_spawnTimer = 0.25f;
            }
            if (body) body->SetVelocity(0.0f, 0.0f, 0.0f);
            m_anchor = GetEnemyPosition();
            StartWobble(kRainWobbleTime);
            break;
        case kStateDarkWaveGlide: {
            m_pAnim->Play("darkWaveCharge", -1, 1.0f, true);
            m_shotsLeft = kGlideShots;
            m_sound.Play(0, kSoundCharge);
            if (!turtle) break;
            // The glide goes the way the turtle was already hovering, and the rider turns to face
            // back across the arena.
            const bool outRight = turtle->m_hoverDirection > 0.0f;
            turtle->GlideTo(m_arenaCentre + qzVec3(outRight ? kGlideOut : -kGlideOut, 0.0f, 0.0f), kGlideSpeed);
            if (outRight) FaceLeft();
            else FaceRight();
            break;
        }
        default: break;
    }
}

void BlackOstrelBoss::UpdateTowerRiderState(int32_t state, float dt) {
    const float t = m_stateMachine.GetStateTime();
    switch (state) {
        case kStateShellRide: UpdateCrossedArms(); break;
        case kStateShellRun:
            if (m_stateMachine.HasStateTimeCrossed(kShellRunIdle)) m_pAnim->Play("idle", -1, 1.0f);
            // Checked right after the call above, so the jump thrust can be requested in the same
            // update that switches to idle.
            if (m_pAnim->IsSequence("idle")) RequestState(kStateMountedJumpThrust);
            break;
        case kStateTowerJumpThrust: UpdateTowerJumpThrust(); break;
        case kStateMountedSummon: UpdateSummon(t, dt); break;
        case kStateMountedSlam: UpdateSlam(t, dt); break;
        case kStateDarkWaveGlide: UpdateDarkWaveGlide(dt); break;
        default: break;
    }
    // Cleared after the state's own work, so a landing noted earlier can be seen by one update
    // only and does not carry over into the next thrust.
    m_thrustLanded = false;
}

// Chooses the next move from the shell, in falling priority: the pattern's step, the strike at a
// hero close below, a return to the mounted run, then the jump thrust or another flight. Each
// choice returns at once, so two requests never compete in one update.
void BlackOstrelBoss::UpdateCrossedArms() {
    FaceNearestPlayer(0.0f);
    BlackOstrelTurtle* turtle = GetTurtle();
    if (!turtle || !turtle->IsAvailable()) return;
    const float run = turtle->GetRunTime();
    const bool player = GetNearestPlayer() != nullptr;
    // With no player the distance is made huge, so every reach test fails and only the timed steps
    // of the pattern can fire.
    const float dx = player ? NearestPlayerDistanceX() : 1e9f;
    int32_t next = -1;
    switch (m_ridePattern) {
        case 0:
        case 2:
            // From 1.2 s the thrust needs a hero within 2.4 sideways and the height test; from 3 s
            // it goes regardless, so the pattern cannot stall.
            if ((run >= kThrustRun && dx <= kThrustReachX && IsAboveNearestPlayer(kThrustBelow)) || run >= kThrustLongRun) {
                next = kStateTowerJumpThrust;
            }
            break;
        case 1:
            if (run >= kSummonRun) next = kStateMountedSummon;
            break;
        case 3:
            if (run >= kGlideRun) next = kStateDarkWaveGlide;
            break;
        default:
            if (run >= kShellRun) next = kStateShellRun;
            break;
    }
    if (next >= 0) {
        // Moves on before the state changes, so the next ride waits for the following step. The
        // order is thrust, summon, thrust, glide, shell run, and the run sets it back to 0.
        m_ridePattern = next == kStateShellRun ? 0 : uint8_t(m_ridePattern + 1);
        RequestState(next);
        return;
    }
    // An extra move outside the pattern: m_ridePattern stays put, and the step that was due is
    // still due afterwards.
    if (run >= kStrikeRun && dx <= kStrikeReachX && IsBelowNearestPlayer(kStrikeAbove)) {
        RequestState(kStateDigSlash);
        return;
    }
    if (turtle->m_mounted && !turtle->IsShellState(turtle->GetState())) {
        RequestState(kStateMountedRun);
        return;
    }
    // The moves below start only while the turtle itself is idling.
    if (!turtle->m_pAnim || !turtle->m_pAnim->IsSequence("idle")) return;
    qzVec3 d;  // from the player to the boss
    if (player) VectorToNearestPlayer(d);
    // d is filled only when there is a player, so that test has to come first. The x test means
    // the boss is at least 3.2 to the hero's right.
    if (player && IsCooldownReady(11) && d.x >= kJumpThrustRightOf && d.y <= kJumpThrustAbove) {
        m_cooldowns[11] = kJumpThrustCooldown;
        RequestState(kStateMountedJumpThrust);
    } else if (turtle->m_pAnim->GetSequenceTime() >= kShellAfterIdle) {
        turtle->RequestState(BlackOstrelTurtle::kStateFlyingShell);
    }
}

void BlackOstrelBoss::UpdateTowerJumpThrust() {
    if (StepThrustOffTurtle(kShellThrustAnticAt)) m_pAnim->Play("jumpFall", -1, 1.0f);
    // Landing back on the turtle is tried first and returns to the ride; only if that fails is the
    // end on the ground considered.
    if (TryLandOnTurtle()) {
        RequestState(kStateShellRide);
        return;
    }
    EndThrustOnGround();
}

// The clods rise in a sweep over the arena, every other one on the mirrored side, each drifting down by itself.
void BlackOstrelBoss::UpdateSummon(float t, float dt) {
    m_spawnTimer -= dt;
    // A loop rather than a single test, so a long update drops all the clods that fell due in it.
    // Adding the interval instead of resetting the timer keeps the remainder and the rhythm.
    while (m_shotsLeft > 0 && m_spawnTimer <= 0.0f) {
        m_spawnTimer += kRainEvery;
        // The angle grows from 0 at the top and would reach half a turn at 3.8 s. At 1.9 s it is a
        // quarter turn, which puts the clod 27.2 to the side at the centre's height.
        float a = kRainPi * (t / kRainSweep);
        // The count starts at 28, so the first clod is a mirrored one, and the sides then
        // alternate.
        if (m_shotsLeft % 2 == 0) a = -a;
        const qzVec3 at = m_arenaCentre + qzVec3(std::sin(a) * kRainAcross, std::cos(a) * kRainHigh, 0.0f);
        auto* clod = new DirtProjectile(m_env, at, false, DirtProjectile::kKindBoss, -1.0f);
        clod->SetSummoned(this, t / kRainSpread);
        qzEntity::AddChild(m_env->GetRootEntity(), clod);
        --m_shotsLeft;
    }
    if (m_stateMachine.HasStateTimeCrossed(kSummonOrderAt)) {
        if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->Command(kOrderSummonDone);
    }
    if (t > kRainSummonEnd) RequestState(kStateMountedSlam);
}

void BlackOstrelBoss::UpdateSlam(float t, float dt) {
    // The shaking stops being updated after 0.25 s and leaves the sprite at its last offset; the
    // strike at 0.5 s puts it back to rest.
    if (t <= kSlamWobbleEnd) m_pAnim->m_localOffset = m_animBase + m_wobble.GetOffset() * kSlamWobbleScale;
    if (m_stateMachine.HasStateTimeCrossed(kSlamAt)) {
        m_pAnim->Play("downThrust", -1, 1.0f);
        m_pAnim->m_localOffset = m_animBase;
        if (m_env->m_camera) m_env->m_camera->AddShake(kSlamShake, kSlamShakeTime);
        BlastDirtClods();
        m_sound.Play(0, kSoundSlam);
        if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->RequestState(BlackOstrelTurtle::kStateSlam);
        // The timer is not counted again until 1.4 s, so with 0 here the first row drops as soon
        // as that time is passed.
        m_spawnTimer = 0.0f;
    }
    if (m_stateMachine.HasStateTimeCrossed(kSlamInjuredAt)) m_pAnim->Play("injuredIdle", -1, 1.0f);
    if (t > kRowsFrom && m_shotsLeft < kSlamRows) {
        m_spawnTimer -= dt;
        if (m_spawnTimer <= 0.0f) {
            // Passes the old count, so the rows are numbered 0 to 3, falling at about 1.4, 1.6,
            // 1.8 and 2.0 s.
            DropSlamRow(m_shotsLeft++);
            m_spawnTimer = kRowEvery;
        }
    }
    if (t >= kSlamEnd) {
        if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->Command(kOrderStand);
        RequestState(kStateShellRide);
    }
}

// Two clods from each side's top, stepping in toward the middle row by row; they strike through the boss's own
// hits and fall slowly.
void BlackOstrelBoss::DropSlamRow(int32_t row) {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return;
    const qzBox bounds = camera->GetBoundsAt(m_arenaCentre, false);
    const float minX = bounds.m_centre.x - bounds.m_halfExtents.x, maxX = bounds.m_centre.x + bounds.m_halfExtents.x;
    const float maxY = bounds.m_centre.y + bounds.m_halfExtents.y;
    // Moves only the second clod of each pair: 1.4 lower in even rows, 1.4 higher in odd ones.
    const float stagger = row % 2 ? kRowStagger : -kRowStagger;
    for (int32_t k = 0; k < 2; ++k) {
        // Row 2 with k 1 gives 1.28 + 8 = 9.28, so with the inset the left clod appears 11.68 in
        // from the left edge and the right one as far in from the right.
        const float in = float(k) * kRowStep + float(row) * kRowSpacing;
        const float lift = k == 1 ? stagger : 0.0f;
        for (const qzVec3& at : {qzVec3(minX + kRowInset + in, maxY + kRowLeftHigh + lift, 0.0f),
                                 qzVec3(maxX - kRowInset - in, maxY + kRowRightHigh + lift, 0.0f)}) {
            auto* clod = new DirtProjectile(m_env, at, false, DirtProjectile::kKindBoss, -1.0f);
            clod->m_combat.GetAttackHitInfo().desc.flags |= kRowOwnHitFlag | kRowShapeFlag;
            clod->GetBody()->SetVelocity(0.0f, kRowFall, 0.0f);
            // With no gravity the speed set above stays as it is, giving a steady fall instead of
            // a growing one.
            clod->GetBody()->m_gravity = qzVec3();
            qzEntity::AddChild(m_env->GetRootEntity(), clod);
        }
    }
}

void BlackOstrelBoss::UpdateDarkWaveGlide(float dt) {
    BlackOstrelTurtle* turtle = GetTurtle();
    const bool struck = turtle && turtle->m_struck;
    // A missing turtle counts as arrived, so the rider still fires its waves and leaves the state
    // instead of waiting for a glide that cannot end.
    const bool arrived = !turtle || turtle->m_glideArrived;
    if (m_pAnim->IsSequence("darkWaveCharge")) {
        if (struck) FaceNearestPlayer(0.0f);
        if (arrived && (!turtle || turtle->m_glideArrivedTime > kGlideRest)) {
            // A turtle that was struck gets no glide back; the rider turns to the hero and fires
            // from where it is.
            if (turtle && !struck) {
                const float toward = m_arenaCentre.x >= turtle->GetPosition().x ? kGlideBack : -kGlideBack;
                turtle->GlideTo(turtle->GetPosition() + qzVec3(toward, 0.0f, 0.0f), kGlideSpeed);
            }
            m_pAnim->Play("darkWave45", 1, 1.0f, true);
        }
        return;
    }
    if (m_pAnim->IsSequence("darkWave45")) {
        if (m_shotsLeft > 0 && IsShotFrame(dt)) {
            FireDarkWave(true, true, 0.0f);
            --m_shotsLeft;
            m_shotFired = true;
        }
        // The throw may be cut short only after its wave has gone and while more remain, so the
        // last one plays out in full.
        const bool cancel = m_shotsLeft > 0 && m_shotFired && m_pAnim->GetPropertyBool("cancel");
        if (!m_pAnim->IsPlaying() || cancel) {
            if (m_shotsLeft == 0) {
                m_pAnim->Play("idle", -1, 1.0f);
            } else {
                m_pAnim->Play("darkWave45", 1, 1.0f, true);
                m_shotFired = false;
            }
        }
    }
    // Both the waves and the turtle's way back must be finished, whichever takes longer.
    if (turtle && turtle->m_glideArrived && m_shotsLeft == 0) RequestState(kStateShellRide);
    else if (!turtle && m_shotsLeft == 0) RequestState(kStateShellRide);
}
