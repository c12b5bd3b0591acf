// The tinker boss's walking machine: the sway, the deck's conveyor, the cannon and launchers, and the charge
// after each third of its health.
#include <cmath>
#include <initializer_list>

#include "bosses/TinkerOstrelBoss.h"
#include "bosses/TinkerOstrelGearBall.h"
#include "bosses/TinkerOstrelGearMissile.h"
#include "bosses/TinkerOstrelPlatformMissile.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace tinker_ostrel_machine {
// The sway reaches this far to each side, so one crossing covers twice the amplitude.
constexpr float kSwayAmplitude = 5.0f, kArenaSwayAmplitude = 1.0f;
constexpr float kSwaySearchStep = 0.1666666f;
const qzVec3 kWalkConveyor(-4.6875f, -0.8f, 0.0f);
const qzVec3 kWindUpConveyor(-23.75f, -3.2f, 0.0f);
const qzVec3 kReturnConveyor(-4.6875f, -0.4f, 0.0f);
constexpr float kPhaseTwoDelay = 0.5f, kPhaseThreeDelay = 0.8f;
constexpr float kFirstShot = 1.2f, kChargeShot = 1.0f;
constexpr float kChargeSpeed = 30.0f, kChargeInset = 1.6f;
constexpr float kBackSpeed = 18.0f, kBackInset = 14.4f;
constexpr float kReturnSpeed = 5.0f;
constexpr float kWindUpTime = 0.2f, kMissilesUpTime = 1.2f, kLandingStill = 1.0f;
constexpr float kBallGap = 1.8333333f, kBallRest = 3.6666665f, kArenaBallRest = 7.333333f;
// The platform missile tables are indexed by the shot's place in its group of three; the last gap
// is the pause before the next group.
constexpr float kPlatformDelays[3] = {0.6f, 0.3f, 0.01f};
constexpr float kPlatformGaps[3] = {0.75f, 0.75f, 2.1f};
constexpr float kArenaPlatformGaps[3] = {0.85f, 0.85f, 6.1f};
constexpr float kPlatformLaunch = 11.5f;
constexpr float kRainSpacing = 1.2f, kRainInset = 2.4f, kRainLift = 3.2f, kRainSpeed = 15.0f;
constexpr uint32_t kRainCount = 11;
}  // namespace tinker_ostrel_machine

// ---- The sway ----

void TinkerOstrelBoss::StartSway() {
    // Starts a linear run from 0 to 1 that takes 10 to 20 s for one crossing. UpdateSway turns
    // that value into an offset between minus and plus the amplitude.
    m_swayAmplitude = m_arenaVariant ? tinker_ostrel_machine::kArenaSwayAmplitude : tinker_ostrel_machine::kSwayAmplitude;
    m_swayBack = false;
    m_swayOffset = 0.0f;
    m_swayPeriod = qzRandomFloat(1.0f) * 10.0f + 10.0f;
    m_swayTween.m_start = 0.0f;
    m_swayTween.m_change = 1.0f;
    m_swayTween.Init(qzTween::kLinear, m_swayPeriod);
    // Continue from where the machine stands.
    const float x = m_arenaVariant ? m_transformCopy.m_position.x : GetPosition().x;
    // This inverts the offset formula of UpdateSway, so the sway picks up at the present distance
    // from the trigger point. With amplitude 5 and the machine 2.5 to the right, u is 7.5 / 10 =
    // 0.75, and 5 * (2 * 0.75 - 1) gives 2.5 again.
    const float u = ((x - m_triggerPoint.x) + m_swayAmplitude) / (2.0f * m_swayAmplitude);
    m_swayTween.m_t = m_swayTween.FindTimeForValue(u, tinker_ostrel_machine::kSwaySearchStep);
    m_swayTween.m_value = m_swayTween.m_previous = u;
}

void TinkerOstrelBoss::UpdateSway() {
    // Rolled on every call though used only when a crossing ends. Moving it inside the condition
    // would change how many random numbers are drawn per frame, and with that the later rolls.
    const float next = qzRandomFloat(1.0f) * 10.0f + 10.0f;
    m_swayTween.Advance(m_frameDt);
    if (m_swayTween.m_t >= 1.0f) {
        m_swayAmplitude = m_arenaVariant ? tinker_ostrel_machine::kArenaSwayAmplitude : tinker_ostrel_machine::kSwayAmplitude;
        m_swayPeriod = next;
        m_swayTween.m_start = 0.0f;
        m_swayTween.m_change = 1.0f;
        m_swayTween.Init(qzTween::kLinear, next);
        m_swayBack = !m_swayBack;
    }
    const float v = m_swayTween.m_value;
    // The way out at 1 and the way back at 0 both give the full positive amplitude, so the
    // direction can flip between crossings without a jump.
    m_swayOffset = m_swayAmplitude * (m_swayBack ? 1.0f - 2.0f * v : 2.0f * v - 1.0f);
}

// Adds only the change since the last call, so the frames keep any other offset and the shake does
// not pile up: going from 0.02 to 0.05 moves them by 0.03. The frames take the first shake alone,
// while the boss's own animation takes both, except in the arena variant, where it is left still.
void TinkerOstrelBoss::ShakeFrames(float a, float b) {
    m_shakeB.Update(m_frameDt);
    m_shakeA.Update(m_frameDt);
    const float j1 = m_shakeB.GetOffset().x * a;
    const float j2 = m_shakeA.GetOffset().x * b;
    const float d1 = j1 - m_shakeJ1, d12 = (j1 + j2) - m_shakeJ12;
    for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame, m_pShootAnim}) frame->m_localOffset.x += d1;
    if (!m_arenaVariant) m_pAnim->m_localOffset.x += d12;
    m_shakeJ1 = j1;
    m_shakeJ12 = j1 + j2;
}

// Turns a named point of the top frame into a world position, including the frame's current shake.
// Without an animation bank the point is zero, so shots leave from the frame's origin.
qzVec3 TinkerOstrelBoss::TopFramePoint(const char* name) const {
    const qzVec3 point = m_pTopFrame->GetBank() ? m_pTopFrame->GetPropertyPoint(name) : qzVec3();
    const qzVec3 base = m_arenaVariant ? m_transformCopy.m_position : GetPosition();
    return point + base + qzVec3(m_pTopFrame->m_localOffset.x, m_pTopFrame->m_localOffset.y, 0.0f);
}

// ---- The cannon and the launchers ----

void TinkerOstrelBoss::FirePlatformMissile() {
    // Counting down and firing never share a call, so the shot comes on the call after the
    // cooldown has run out.
    if (m_shotCooldown > 0.0f) {
        m_shotCooldown -= m_frameDt;
        return;
    }
    const qzVec3 spawn = TopFramePoint("cannon") + qzVec3(m_arenaVariant ? 3.0f : -3.0f, 0.0f, 0.0f);
    const qzVec3 launch(m_arenaVariant ? (tinker_ostrel_machine::kPlatformLaunch - m_arenaSpeed) * 0.75f : -tinker_ostrel_machine::kPlatformLaunch, -tinker_ostrel_machine::kPlatformLaunch, 0.0f);
    Sound(425);
    // The place in the group is read before the count goes up, so the first shot uses entry 0.
    // Shots outside the arena variant follow each other after 0.75, 0.75 and 2.1 s.
    const uint32_t k = m_shotCount % 3;
    m_shotCooldown = m_arenaVariant ? tinker_ostrel_machine::kArenaPlatformGaps[k] : tinker_ostrel_machine::kPlatformGaps[k];
    m_pShootAnim->SetVisible(m_pShootAnim->GetBank() != nullptr);
    if (m_pShootAnim->GetBank()) m_pShootAnim->Play("shoot", 1, 1.0f, true);
    auto* missile = new TinkerOstrelPlatformMissile(m_env, spawn, launch, tinker_ostrel_machine::kPlatformDelays[k]);
    if (m_arenaVariant) missile->m_launchVelocity = qzVec3(TinkerOstrelPlatformMissile::kLaunchSpeed - m_arenaSpeed, 0.0f, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), missile);
    ++m_shotCount;
}

// Fires one ball when the cooldown is over. In the arena variant it flies the other way, with
// m_arenaSpeed taken off before scaling: at an arena speed of 5 it is (15 - 5) * 0.6 = 6.
void TinkerOstrelBoss::FireGearBall() {
    if (m_shotCooldown > 0.0f) {
        m_shotCooldown -= m_frameDt;
        return;
    }
    const qzVec3 spawn = TopFramePoint("cannon") + qzVec3(-0.1f, 0.0f, 0.0f);
    m_pShootAnim->SetVisible(m_pShootAnim->GetBank() != nullptr);
    if (m_pShootAnim->GetBank()) m_pShootAnim->Play("shoot", 1, 1.0f, true);
    Sound(418);
    const float vx = m_arenaVariant ? (15.0f - m_arenaSpeed) * 0.6f : -15.0f;
    auto* ball = new TinkerOstrelGearBall(m_env, spawn, qzVec3(vx, 0.0f, 0.0f));
    if (m_arenaVariant) ball->m_fuse *= 1.75f;
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
    ++m_shotCount;
    // The count has already gone up here, so the longer rest follows the third ball, not the
    // first.
    m_shotCooldown = m_shotCount % 3 == 0 ? (m_arenaVariant ? tinker_ostrel_machine::kArenaBallRest : tinker_ostrel_machine::kBallRest) : tinker_ostrel_machine::kBallGap;
}

// Fires from the three launchers in turn, each with its own direction and wait. A round's waits
// add up to 1.8 s, or 3.3 s in the arena variant, where the last one is 2.5 s.
void TinkerOstrelBoss::FireMissileVolley() {
    if (m_missileTimer > 0.0f) {
        m_missileTimer -= m_frameDt;
        return;
    }
    static const struct {
        const char* launcher;
        qzVec3 velocity;
        float next;
    } kVolley[3] = {{"missile2", qzVec3(-12.0f, 0.0f, 0.0f), 0.4f},
                    {"missile3", qzVec3(-6.0f, 6.0f, 0.0f), 0.4f},
                    {"missile1", qzVec3(6.0f, 6.0f, 0.0f), 1.0f}};
    Sound(424);
    const uint32_t k = m_missileCount % 3;
    qzVec3 spawn = TopFramePoint(kVolley[k].launcher);
    qzVec3 velocity = kVolley[k].velocity;
    m_missileTimer = k == 2 && m_arenaVariant ? 2.5f : kVolley[k].next;
    if (m_arenaVariant) {
        // The arena variant mirrors the sideways speed and then takes off the arena's own: -12
        // becomes 12 less m_arenaSpeed and a hundredth.
        velocity.x = -velocity.x - m_arenaSpeed - 0.01f;
        spawn.x -= 0.5f;
        if (k == 0) spawn.y += 0.2f;
    }
    auto* missile = new TinkerOstrelGearMissile(m_env, spawn, velocity);
    if (m_arenaVariant && k == 2) missile->m_flipped = true;
    qzEntity::AddChild(m_env->GetRootEntity(), missile);
    ++m_missileCount;
}

void TinkerOstrelBoss::FireMissilesUp() {
    if (m_missileTimer > 0.0f) {
        m_missileTimer -= m_frameDt;
        return;
    }
    Sound(424);
    // Four shots make one round, and the "missile3" launcher takes the second and fourth.
    const uint32_t k = m_missileCount % 4;
    const char* launcher = k == 0 ? "missile2" : k == 2 ? "missile1" : "missile3";
    qzEntity::AddChild(m_env->GetRootEntity(), new TinkerOstrelGearMissile(m_env, TopFramePoint(launcher), qzVec3(0.0f, 12.0f, 0.0f)));
    m_missileTimer = 0.1f;
    ++m_missileCount;
}

void TinkerOstrelBoss::DropMissileRain() {
    if (m_missileTimer > 0.0f) {
        m_missileTimer -= m_frameDt;
        return;
    }
    // The rain stops after eleven missiles. It starts again only once the count is reset, which
    // entering kStateRain does.
    if (m_missileCount >= tinker_ostrel_machine::kRainCount) return;
    Sound(424);
    const float left = m_arenaBox.m_centre.x - m_arenaBox.m_halfExtents.x;
    const float top = m_arenaBox.m_centre.y + m_arenaBox.m_halfExtents.y;
    // The missiles drop from left to right above the arena box: the first at 2.4 from its left
    // edge, the eleventh at 2.4 + 1.2 * 10 = 14.4.
    const qzVec3 at(left + tinker_ostrel_machine::kRainInset + tinker_ostrel_machine::kRainSpacing * float(m_missileCount), top + tinker_ostrel_machine::kRainLift, 0.0f);
    auto* missile = new TinkerOstrelGearMissile(m_env, at, qzVec3(0.0f, -tinker_ostrel_machine::kRainSpeed, 0.0f));
    missile->m_keepOffscreen = 2.0f;
    qzEntity::AddChild(m_env->GetRootEntity(), missile);
    ++m_missileCount;
    m_missileTimer = 0.1f;
}

// ---- States 26 to 31 ----

void TinkerOstrelBoss::EnterMachineState(int32_t state) {
    switch (state) {
        case kStateWalkFire:
            StartSway();
            // The sway is measured from this spot, and kStateRain brings the machine back to it
            // before the next walk begins.
            m_walkAnchor = GetPosition();
            if (m_pTopFrame->GetBank()) m_pTopFrame->Play("top", -1, -1.25f, true);
            if (m_pBottomFrame->GetBank()) m_pBottomFrame->Play("bottom", -1, 1.0f, true);
            ShowFrames(true);
            m_conveyorVelocity = tinker_ostrel_machine::kWalkConveyor;
            // Each entry moves the fight on by one phase, so entering this state more than once
            // per round would skip an attack pattern.
            ++m_machinePhase;
            m_phaseDelay = m_machinePhase == 2 ? tinker_ostrel_machine::kPhaseTwoDelay : m_machinePhase == 3 ? tinker_ostrel_machine::kPhaseThreeDelay : 0.0f;
            m_ballMode = true;
            m_shotCooldown = tinker_ostrel_machine::kFirstShot;
            m_missileCount = 0;
            m_missileTimer = 0.1f;
            m_shotCount = 0;
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            break;
        case kStateWindUp:
            m_conveyorVelocity = tinker_ostrel_machine::kWindUpConveyor;
            m_pTopFrame->m_speed = -4.0f;
            break;
        case kStateCharge: Sound(420); break;
        // A zero timer lets the first missile go on the first update.
        case kStateMissilesUp: m_missileTimer = 0.0f; break;
        case kStateWalkBack:
            // Both attack shapes keep this flag just for the walk back; entering kStateRain clears
            // it, so the two loops must cover the same cores.
            for (CombatCore* core : {&m_bottomCore, &m_topCore}) {
                if (core->m_pAttackShape) core->m_pAttackShape->m_shapeFlags = 1;
            }
            break;
        case kStateRain:
            Shake(12.0f, 1.0f);
            for (CombatCore* core : {&m_bottomCore, &m_topCore}) {
                if (core->m_pAttackShape) core->m_pAttackShape->m_shapeFlags = 0;
            }
            m_missileCount = 0;
            m_missileTimer = 0.01f;
            Sound(421);
            break;
        default: break;
    }
}

// Runs one frame of the current state. The walk moves the body by velocity, while the charge, the
// walk back and the return set the position directly.
void TinkerOstrelBoss::UpdateMachineState(int32_t state, float t) {
    const float dt = m_frameDt;
    const float right = m_arenaBox.m_centre.x + m_arenaBox.m_halfExtents.x;
    const float left = m_arenaBox.m_centre.x - m_arenaBox.m_halfExtents.x;
    switch (state) {
        case kStateWalkFire: {
            // The old offset is kept to tell the sway's direction, which decides whether the
            // bottom frame plays forward or backward.
            const float before = m_swayOffset;
            UpdateSway();
            const float rate = TreadRate(m_swayPeriod);
            m_pBottomFrame->m_speed = m_swayOffset > before ? rate : -rate;
            const qzVec3 target(m_walkAnchor.x - m_swayOffset, m_walkAnchor.y, m_walkAnchor.z);
            // The velocity is chosen to close the whole gap in one frame: 0.1 units in 0.02 s
            // gives 5. A zero frame time would divide by zero, so the machine is placed directly.
            if (dt == 0.0f) {
                SetPosition(target);
            } else if (qzPhysicsCharacter* body = Body()) {
                const qzVec3 v = (target - GetPosition()) * (1.0f / dt);
                body->SetVelocity(v.x, v.y, 0.0f);
            }
            ShakeFrames(0.025f, 0.01f);
            FireMissileVolley();
            // Phase 1 fires platform missiles and phase 3 gear balls. Phase 2 switches between the
            // two after every three shots, and the launcher volley runs in all of them.
            if (m_machinePhase == 1) {
                FirePlatformMissile();
            } else if (m_machinePhase == 2) {
                if (m_phaseDelay > 0.0f) {
                    m_phaseDelay -= dt;
                } else if (m_ballMode) {
                    FireGearBall();
                    if (m_shotCount >= 3) {
                        m_ballMode = false;
                        // Replaces the long rest that the third ball has just set, so the first
                        // platform missile follows sooner. The count returns to 0 so the new
                        // weapon starts its own group.
                        m_shotCooldown = tinker_ostrel_machine::kBallGap;
                        m_shotCount = 0;
                    }
                } else {
                    FirePlatformMissile();
                    if (m_shotCount >= 3) {
                        m_ballMode = true;
                        m_shotCooldown = tinker_ostrel_machine::kPlatformGaps[2];
                        m_shotCount = 0;
                    }
                }
            } else if (m_phaseDelay > 0.0f) {
                m_phaseDelay -= dt;
            } else {
                FireGearBall();
            }
            const float ratio = m_combat.GetHealthRatio();
            // Each phase has its own threshold, so no charge is skipped. If health falls from 70 %
            // to 30 % in phase 1, the machine charges, and phase 2 then sends it into the second
            // charge on its first update. Phase 3 has no charge.
            if ((m_machinePhase == 1 && ratio < 0.66f) || (m_machinePhase == 2 && ratio < 0.33f)) {
                m_shotCount = 0;
                m_shotCooldown = tinker_ostrel_machine::kChargeShot;
                // The walk leaves a velocity on the body, which would carry the machine on during
                // the wind-up.
                SetVelocity(0.0f, 0.0f);
                RequestState(kStateWindUp);
            }
            break;
        }
        case kStateWindUp:
            m_pBottomFrame->m_speed = 0.0f;
            ShakeFrames(0.1f, 0.1f);
            if (t > tinker_ostrel_machine::kWindUpTime) RequestState(kStateCharge);
            break;
        case kStateCharge: {
            m_pBottomFrame->m_speed = -5.0f;
            ShakeFrames(0.025f, 0.01f);
            const float limit = right - tinker_ostrel_machine::kChargeInset;
            // Capping the step makes x land exactly on the limit, so the test below cannot be
            // missed at a low frame rate. At 0.02 s a step is 0.6 units.
            const float x = std::fmin(GetPosition().x + tinker_ostrel_machine::kChargeSpeed * dt, limit);
            SetPosition(qzVec3(x, GetPosition().y, GetPosition().z));
            if (x >= limit) RequestState(kStateMissilesUp);
            break;
        }
        case kStateMissilesUp:
            FireMissilesUp();
            m_pBottomFrame->m_speed = 0.0f;
            ShakeFrames(0.1f, 0.1f);
            if (t > tinker_ostrel_machine::kMissilesUpTime) RequestState(kStateWalkBack);
            break;
        case kStateWalkBack: {
            m_pBottomFrame->m_speed = 5.0f;
            ShakeFrames(0.025f, 0.01f);
            const float limit = left + tinker_ostrel_machine::kBackInset;
            // The same capped step to the left, ending 14.4 units from the arena's left edge.
            const float x = std::fmax(GetPosition().x - tinker_ostrel_machine::kBackSpeed * dt, limit);
            SetPosition(qzVec3(x, GetPosition().y, GetPosition().z));
            if (x <= limit) RequestState(kStateRain);
            break;
        }
        case kStateRain: {
            ShakeFrames(0.025f, 0.01f);
            // The machine stands still for the first second and then rolls back to its anchor at
            // speed 5, while the missile rain runs through both parts.
            if (t <= tinker_ostrel_machine::kLandingStill) {
                m_pBottomFrame->m_speed = 0.0f;
            } else {
                m_conveyorVelocity = tinker_ostrel_machine::kReturnConveyor;
                m_pTopFrame->m_speed = -1.0f;
                m_pBottomFrame->m_speed = -3.0f;
                // Stopping exactly at the anchor keeps the next walk, which takes its anchor from
                // the current position, from drifting.
                const float x = std::fmin(GetPosition().x + tinker_ostrel_machine::kReturnSpeed * dt, m_walkAnchor.x);
                SetPosition(qzVec3(x, GetPosition().y, GetPosition().z));
                if (x >= m_walkAnchor.x) RequestState(kStateWalkFire);
            }
            DropMissileRain();
            break;
        }
        default: break;
    }
}
