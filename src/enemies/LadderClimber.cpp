/*
 * Turns the spawn node's keys into one of two routines: a patrol driven by its own clock, or a
 * hidden wait that ends in a climb at constant speed. OnStateUpdate moves m_position by the
 * velocity, lets the current state overwrite it, then hands the result to SetPosition, so
 * m_position is the copy to change. Timed throws and patrol series both pass through kStateThrow,
 * whose entry creates a LadderHammer. m_throwsLeft and the previous state then decide whether the
 * climber pauses for another throw or goes back to moving.
 */
#include "enemies/LadderClimber.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "enemies/LadderHammer.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kClimberDepth = 2.0f;
const qzVec3 kClimberSpriteOffset(0.0f, 0.4f, kClimberDepth);
constexpr float kClimberHealth = 1.0f;
constexpr uint32_t kClimberFlags = 6;
constexpr float kClimberPi = 3.14159265358979f;
constexpr float kAnimSpeedMin = 0.1f, kAnimSpeedMax = 0.7f;

float ClimberKey(const qzSpawnPoint* node, const char* key, float fallback) {
    if (!node || !node->GetProperty(key)) return fallback;
    const float value = node->GetPropertyFloat(key);
    // Text that parses to infinity or NaN counts as a missing key, so it can't reach the position
    // or timer sums.
    return std::isfinite(value) ? value : fallback;
}

// The phase of a clock on a period; a period of 0 or less has no phase.
float ClimberPhase(float t, float period) {
    if (!(period > 0.0f)) return 0.0f;
    // fmod keeps the sign of its first argument, so a negative time needs the shift: -1 on a
    // period of 4 gives -1, then 3.
    const float phase = std::fmod(t, period);
    return phase < 0.0f ? phase + period : phase;
}
}  // namespace

LadderClimber::LadderClimber(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("LadderClimber", env, spawnPoint, position, scale) {
    const qzSpawnPoint* node = spawnPoint;
    // A time, kept as the level gives it: read as a whole number.
    if (node && node->GetProperty("THROW_PAUSE")) m_throwPause = float(std::atoi(node->GetProperty("THROW_PAUSE")));
    // The cast drops the fraction, so 2.9 means two throws. Both counts matter to the uneased
    // patrol alone.
    m_throwsAtTop = int32_t(ClimberKey(node, "THROW_TOP", 0.0f));
    m_throwsAtBottom = int32_t(ClimberKey(node, "THROW_BOTTOM", 0.0f));
    m_throwSpeedX = ClimberKey(node, "THROW_X", m_throwSpeedX);
    m_throwSpeedY = ClimberKey(node, "THROW_Y", m_throwSpeedY);
    // Having the key is enough to force a side; its value is not read.
    m_forceLeft = node && node->GetProperty("LEFT");
    m_forceRight = node && node->GetProperty("RIGHT");
    // With this key the chase starts as if a hero had already triggered it, and the wait below
    // runs down at once.
    m_chaseTriggered = node && node->GetProperty("CHASE_ONLYWAIT");
    m_chaseWait = ClimberKey(node, "CHASE_WAIT", 0.0f);
    // The sign gives the direction: a positive speed climbs from the bottom of the view, a
    // negative one descends from the top.
    m_chaseSpeed = ClimberKey(node, "CHASE_SPEED", 0.0f);
    m_triggerY = position.y;
    m_patrolCentre = position;
    m_patrolTime = ClimberKey(node, "PATROL_TIME", m_patrolTime);
    m_patrolTimeOffset = ClimberKey(node, "PATROL_TIME_OFFSET", 0.0f);
    // The key counts in tiles, so 3 becomes 4.8. The default is divided by the tile first, so that
    // a missing key comes back as 6.4.
    m_patrolHeight = ClimberKey(node, "PATROL_Y", m_patrolHeight / kTile) * kTile;
    // A chaser gets no patrol height, which keeps it out of the patrol request at the end of the
    // constructor.
    if (m_chaseSpeed != 0.0f) m_patrolHeight = 0.0f;
    m_patrolEased = !(node && node->GetProperty("PATROL_NOEASE"));
    m_throwTime = ClimberKey(node, "THROW_TIME", 0.0f);
    m_throwTimeOffset = ClimberKey(node, "THROW_TIME_OFFSET", 0.0f);
    if (scale.x < 0.0f) FaceLeft();
    m_position = position;
    m_startPoint = position;

    if (qzFileReader::IsInData(kBank)) AddWorldAnim(kBank, kClimberDepth);
    else AddWorldAnimIfBanked(kBank, kClimberDepth);
    m_pAnim->m_localOffset = kClimberSpriteOffset;
    m_pAnim->Play("climb", -1, 1.0f);
    m_combat.Init(env, m_pAnim, kClimberHealth, 2, kEnemyAttackTeam);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    AddComponent(&m_combat, false);
    m_enemyFlags = kClimberFlags;

    m_stateMachine.RequestState(kStateNormal);
    if (m_chaseSpeed != 0.0f) {
        m_stateMachine.RequestState(kStateWaiting);
        // The screen points take x and z from m_position, which must be set by now. The camera is
        // read once here, so the start point stays put while the view moves on.
        m_startPoint = m_chaseSpeed > 0.0f ? ScreenBottomPoint() : ScreenTopPoint();
        if (scale.y < 0.0f) m_chaseUp = false;
        m_position = m_startPoint;
    }
    // With neither a chase speed nor a patrol height the climber stays in kStateNormal, which the
    // base class handles.
    if (m_patrolHeight != 0.0f) m_stateMachine.RequestState(kStatePatrol);
    SetPosition(m_position);
    CreateCharacter();
}

qzVec3 LadderClimber::ScreenTopPoint() const {
    const qzGameCamera* camera = m_env->m_camera;
    // With the camera's target at 10 and a view 18 high, the point lies at 10 + 9 + 1.6 = 20.6,
    // just out of sight. Without a camera the climber's own height is used.
    const float y = camera ? camera->GetTarget().y + 0.5f * camera->GetViewHeight() + kScreenMargin : m_position.y;
    return qzVec3(m_position.x, y, m_position.z);
}

qzVec3 LadderClimber::ScreenBottomPoint() const {
    const qzGameCamera* camera = m_env->m_camera;
    const float y = camera ? camera->GetTarget().y - 0.5f * camera->GetViewHeight() - kScreenMargin : m_position.y;
    return qzVec3(m_position.x, y, m_position.z);
}

uint32_t LadderClimber::GetHitResponse(const HitInfo& hit) {
    const uint32_t response = Enemy::GetHitResponse(hit);
    // The lowest bit of the base answer is cleared and the bounce bits are added, so an answer of
    // 1 becomes 6.
    if (hit.desc.attackKind != kKindDownThrust) return response;
    // A down-thrust bounces off without hurting it.
    return (response & ~1u) | kResponseBounce;
}

void LadderClimber::FlipSide() {
    m_throwLeftSide = !m_throwLeftSide;
    if (m_forceRight) m_throwLeftSide = false;
    // Left is applied last, so it wins when both sides are forced.
    if (m_forceLeft) m_throwLeftSide = true;
}

void LadderClimber::StartSeries(int32_t count) {
    // Count and side are set before the request, because entering the state throws at once with
    // whatever side is stored.
    m_throwsLeft = count;
    FlipSide();
    RequestState(kStateThrow);
}

void LadderClimber::Throw() {
    // Stops a climb for the length of the throw; entering kStateClimbing restores the speed.
    m_velocity.y = 0.0f;
    m_pAnim->Play(m_throwLeftSide ? "throwLeft" : "throwRight", -1, 1.0f, true);
    // The throw sequence is started first, so the launch point is taken from the pose of the
    // chosen side.
    const qzVec3 at = m_position + m_pAnim->GetPropertyPoint("projectile");
    const qzVec3 velocity(m_throwLeftSide ? -m_throwSpeedX : m_throwSpeedX, m_throwSpeedY, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), new LadderHammer(m_env, at, velocity));
}

void LadderClimber::CheckTimedThrow() {
    if (!(m_throwTime > 0.0f)) return;
    const float t = m_env->m_totalTime, dt = m_frameDt;
    // The phases of the last frame and of this one are compared to catch a crossing. With a period
    // of 2, going from 0.95 to 1.05 passes the half and throws left; going from 1.95 to 0.05 wraps
    // round and throws right. A forced side replaces both.
    const float p = ClimberPhase(t - dt + m_throwTimeOffset, m_throwTime);
    const float c = ClimberPhase(t + m_throwTimeOffset, m_throwTime);
    const float half = m_throwTime / 2.0f;
    if (p <= half && half <= c) {
        m_throwLeftSide = !m_forceRight;
    } else if (c < p) {
        m_throwLeftSide = m_forceLeft;
    } else {
        return;
    }
    // Zero marks a single throw, after which the climber returns to the state it came from.
    m_throwsLeft = 0;
    RequestState(kStateThrow);
}

void LadderClimber::Patrol() {
    const float dt = m_frameDt;
    // The clock runs in the patrol state alone, so after a throw or a pause the path resumes at
    // the height where it stopped.
    m_patrolClock += dt;
    const float t = m_patrolClock + m_patrolTimeOffset;
    const float half = m_patrolHeight / 2.0f;
    if (m_patrolEased) {
        m_position.y = m_patrolCentre.y + half * std::sin(2.0f * kClimberPi * t / m_patrolTime);
    } else {
        const float q = m_patrolTime / 4.0f;
        const float phase = ClimberPhase(t, m_patrolTime), before = ClimberPhase(t - dt, m_patrolTime);
        // The min guards against rounding that would give a quarter of 4 and read past the table
        // below.
        const int32_t quarter = q > 0.0f ? std::min(3, int32_t(phase / q)) : 0;
        const int32_t last = q > 0.0f ? std::min(3, int32_t(before / q)) : 0;
        const float f = q > 0.0f ? (phase - float(quarter) * q) / q : 0.0f;
        // One linear leg for each quarter: up to the top, back to the centre, down to the bottom,
        // back again. With a period of 4 and a height of 6.4, phase 1.25 is quarter 1 with f =
        // 0.25, so the climber is 0.75 * 3.2 = 2.4 above the centre.
        const float rise[4] = {f, 1.0f - f, -f, f - 1.0f};
        m_position.y = m_patrolCentre.y + half * rise[quarter];
        // Passing from quarter 0 to 1 is the top of the path, and from 2 to 3 the bottom.
        if (last == 0 && quarter == 1 && m_throwsAtTop > 0) StartSeries(m_throwsAtTop);
        else if (last == 2 && quarter == 3 && m_throwsAtBottom > 0) StartSeries(m_throwsAtBottom);
    }
    m_position.x = m_patrolCentre.x;
    m_position.z = m_patrolCentre.z;
}

void LadderClimber::OnStateEnter() {
    switch (GetState()) {
        case kStateWaiting:
            m_pAnim->SetVisible(false);
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            break;
        case kStateClimbing:
            m_pAnim->Play("climb", -1, 1.0f);
            // A climb resumed after a throw keeps its height; resetting it here would send the
            // climber back to its start.
            if (m_stateMachine.GetPreviousState() != kStateThrow) m_position = m_startPoint;
            m_pAnim->SetVisible(true);
            m_velocity.y = m_chaseSpeed;
            m_combat.SetAttackMask(kEnemyAttackTeam);
            m_combat.SetDefenseMask(2);
            break;
        case kStatePatrol: m_pAnim->Play("climb", -1, 1.0f); break;
        case kStateThrow: Throw(); break;
        case kStatePause: m_pAnim->Play("climb", -1, 0.0f); break;
        case kStateDying:
            // The base class handles the dying state from here on, so the lifted position must be
            // set before its handler runs.
            m_position.y += kDeathLift;
            SetPosition(m_position);
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void LadderClimber::OnStateUpdate() {
    const float dt = m_frameDt;
    const qzVec3 before = m_position;
    m_velocity += m_acceleration * (dt * 0.5f);
    m_position += m_velocity * dt;
    m_velocity += m_acceleration * (dt * 0.5f);
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateWaiting: {
            // Undoes the movement added above, so the climber stays at its start while hidden.
            m_position = m_startPoint;
            if (!m_chaseTriggered) {
                Player* hero = GetNearestPlayer();
                if (hero && IsAnyPlayerWithinRangeX(kTriggerRadius, false)) {
                    const float heroY = hero->GetPosition().y;
                    if (m_chaseUp ? heroY > m_triggerY : heroY <= m_triggerY) {
                        // A positive wait is counted down from the next frame on, and by then the
                        // hero may have left the range.
                        if (m_chaseWait <= 0.0f) RequestState(kStateClimbing);
                        else m_chaseTriggered = true;
                    }
                }
            } else {
                m_chaseWait -= dt;
                if (m_chaseWait <= 0.0f) RequestState(kStateClimbing);
            }
            break;
        }
        case kStateClimbing: CheckTimedThrow(); break;
        case kStatePatrol:
            Patrol();
            CheckTimedThrow();
            break;
        case kStateThrow:
            if (t > kThrowTime) {
                if (m_throwsLeft == 0) {
                    RequestState(m_stateMachine.GetPreviousState() == kStatePatrol ? kStatePatrol : kStateClimbing);
                } else if (--m_throwsLeft > 0) {
                    if (!m_forceLeft && !m_forceRight) m_throwLeftSide = !m_throwLeftSide;
                    RequestState(kStatePause);
                } else {
                    RequestState(kStatePatrol);
                }
            }
            break;
        case kStatePause:
            if (t > m_throwPause) RequestState(kStateThrow);
            break;
        default: Enemy::OnStateUpdate(); break;
    }
    // A dying climber must not have its position overwritten by m_position.
    if (GetState() == kStateDying) return;
    const float rise = m_position.y - before.y;
    // The rate follows the height gained or lost in this frame and replaces the speed given to
    // Play. A still climber gets 0.1, as does a frame of zero length, which would otherwise divide
    // by zero.
    m_pAnim->m_speed = dt > 0.0f ? std::clamp(std::fabs(rise / dt) * 60.0f / 0.06f, kAnimSpeedMin, kAnimSpeedMax)
                                 : kAnimSpeedMin;
    SetPosition(m_position);
}
