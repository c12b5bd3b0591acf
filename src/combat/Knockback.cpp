/*
 * Three timed pushes that act on a body through its physics component. Knockback adds its velocity
 * to the body's extra velocity and then decays it until it reaches or crosses zero.
 * ExternalVelocity counts down each axis and scales the start velocity by the share of time left.
 * BattleDelayedImpulse suppresses other pushes while its timer runs, then sets the launch
 * velocities once. Each does its work in Update and keeps its progress in its own fields.
 */
#include "combat/Knockback.h"

#include "save/SessionManager.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"

namespace {
constexpr uint32_t kPhysicsFlag_InWater = 0x800;  // the body reports water

// A duration of 0 gives 0 instead of a division by zero.
float Ratio(float timeLeft, float duration) { return duration != 0.0f ? timeLeft / duration : 0.0f; }
}  // namespace

uint32_t Knockback::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void Knockback::ApplyNameCodes() {
    if (SessionManager::IsNameCodeOn(kNameCodeStrong)) m_velocity *= kStrongFactor;
    // Comes second, so with both codes on the push is zero.
    if (SessionManager::IsNameCodeOn(kNameCodeNone)) m_velocity = 0.0f;
}

void Knockback::Start(float velocity, float active, float decay) {
    m_velocity = velocity;
    // Only has to be positive: Update uses it as a gate and does not count it down, so the decay
    // decides when the push ends.
    m_active = active;
    m_decay = decay;
    ApplyNameCodes();
}

void Knockback::SetVelocity(float velocity) {
    m_velocity = velocity;
    ApplyNameCodes();
}

void Knockback::Update(float dt) {
    if (m_delay > 0.0f) {
        m_delay -= dt;
        return;
    }
    if (!(m_active > 0.0f)) return;
    const float oldVelocity = m_velocity;
    float decay = m_decay;
    if (m_pPhysics) {
        if (m_pEnv && m_pEnv->m_camera && m_bStopAtScreenEdge) {
            const qzVec3 position = m_pPhysics->GetPosition();
            const qzVec3 point(position.x, position.y, 0.0f);
            if (m_velocity > 0.0f) {
                if (m_pEnv->m_camera->IsRightOfView(point, kScreenEdgeMargin, 1.0f)) m_velocity = 0.0f;
            } else if (m_velocity < 0.0f) {
                if (m_pEnv->m_camera->IsLeftOfView(point, kScreenEdgeMargin, 1.0f)) m_velocity = 0.0f;
            }
        }
        // Added before the decay, so the first frame pushes with the full starting velocity.
        m_pPhysics->m_extraVelocity.x += m_velocity;
        if (m_waterFactor != 0.0f && (m_pPhysics->HasFlag(kPhysicsFlag_InWater) || m_bInWater)) decay *= m_waterFactor;
    }
    m_velocity -= decay * dt;
    // Reaching or crossing zero ends the push, so it cannot reverse. Velocity 10 with decay 20 and
    // dt 0.25 pushes with 10, then 5, and stops. A push that starts at 0 ends on its first active
    // update.
    if ((oldVelocity >= 0.0f && m_velocity <= 0.0f) || (oldVelocity <= 0.0f && m_velocity >= 0.0f)) {
        m_active = 0.0f;
        m_velocity = 0.0f;
        m_decay = 0.0f;
    }
}

void ExternalVelocity::Reset() {
    m_startVelocity = qzVec3();
    m_timeLeft = qzVec3();
    m_duration = qzVec3();
}

qzVec3 ExternalVelocity::GetRemainingRatio() const {
    return qzVec3(Ratio(m_timeLeft.x, m_duration.x), Ratio(m_timeLeft.y, m_duration.y), 0.0f);
}

void ExternalVelocity::Update(float dt) {
    float* timeLeft[2] = {&m_timeLeft.x, &m_timeLeft.y};
    const float start[2] = {m_startVelocity.x, m_startVelocity.y};
    const float duration[2] = {m_duration.x, m_duration.y};
    for (int axis = 0; axis < 2; ++axis) {
        float& left = *timeLeft[axis];
        if (!(left > 0.0f) || start[axis] == 0.0f) continue;
        left -= dt;
        if (left < 0.0f) left = 0.0f;
        // Time is taken off first: start 8, duration and time left 1 and dt 0.25 give 6, 4, 2 and
        // 0.
        const float v = Ratio(left, duration[axis]) * start[axis];
        if (!m_pPhysics) continue;
        // The last frame writes 0, which stops a character controller on that axis.
        if (qzPhysicsCharacter* character = m_pPhysics->AsCharacter()) {
            (axis == 0 ? character->m_velocity.x : character->m_velocity.y) = v;
        } else {
            (axis == 0 ? m_pPhysics->m_extraVelocity.x : m_pPhysics->m_extraVelocity.y) += v;
        }
    }
}

void BattleDelayedImpulse::Update(float dt) {
    // Lowered at the start of each update, so a launch made by the timer is visible until the next
    // one.
    m_bFired = 0;
    if (!(m_timer > 0.0f)) return;
    // Pushes gathered during the wait are dropped, so they do not move the target before the
    // launch.
    if (m_pTarget) m_pTarget->ClearExtraVelocity();
    m_timer -= dt;
    if (m_timer <= 0.0f) Fire();
}

void BattleDelayedImpulse::Fire() {
    m_bFired = 1;
    if (!m_pTarget) return;
    m_pTarget->SetVelocity(qzVec3(m_launchVelocity.x, m_launchVelocity.y, 0.0f));
    m_pTarget->ClearExtraVelocity();
    if (qzPhysicsCharacter* character = m_pTarget->AsCharacter()) {
        character->m_velocity = m_controllerVelocity;
        // The controller's only acceleration is its gravity vector.
        character->m_gravity = m_controllerAcceleration;
    }
}
