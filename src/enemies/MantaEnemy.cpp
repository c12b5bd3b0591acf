/*
 * Drives a swimmer that goes to and fro by setting its body's velocity every frame. The
 * constructor builds a weightless box, records where it starts and reads range and speed from the
 * spawn point; entering the swim state starts the speed-up, and Swim then runs each update. One
 * tween shapes the start, the braking and the speed-up after a turn, with m_banking telling which
 * way to read it.
 */
#include "enemies/MantaEnemy.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzMath.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kMantaDepth = 2.0f;
constexpr float kMantaBodyDrop = 0.2f;
constexpr float kMantaTileSize = 1.6f;
constexpr float kMantaProbeAhead = 3.44f, kMantaProbeHalfHeight = 0.2f;
constexpr float kMantaRangeSlack = 3.2f;  // it banks this much before the end of its range
constexpr uint32_t kMantaProbeMask = 0x8005;
constexpr float kMantaStartTime = 0.5666667f;
constexpr float kMantaBobRate = 6.0f, kMantaBobSize = 0.4f;
constexpr int32_t kMantaTurnSound = 457;
constexpr uint32_t kMantaCurveCubicIn = 4, kMantaCurveQuadOut = 1, kMantaCurveQuadIn = 0;
constexpr uint32_t kMantaBounceResponse = 0x41;
}  // namespace

MantaEnemy::MantaEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("MantaEnemy", env, spawnPoint, position, scale) {
    m_stateMachine.RequestState(kStateSwim);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("swim", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kMantaDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_bodyHalf = m_pAnim->GetPropertyRectSize("world_collision");
    m_bodyHalf.z = 1.0f;
    const qzVec3 at(position.x, position.y - (m_bodyHalf.y + kMantaBodyDrop), position.z);
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, m_bodyHalf, at, this, 0.0f, 0, false);
    m_pBody->SetMass(kEnemyBodyMass);
    m_pBody->SetFilter(0, 5);
    m_pBody->SetGravityScale(0.0f);
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_objectType = OBJECTTYPE_MANTA_ENEMY;
    CreateCharacter();
    // Taken from the body, not from position, since the body sits lower by its half height and
    // 0.2.
    m_start = m_pBody->GetPosition();
    if (!spawnPoint) {
        m_swimRange = -1.0f;
    } else {
        if (spawnPoint->GetProperty("tileRange")) m_swimRange = spawnPoint->GetPropertyFloat("tileRange") * kMantaTileSize;
        const float speed = spawnPoint->GetProperty("SPEED") ? spawnPoint->GetPropertyFloat("SPEED") : 0.0f;
        // A missing, zero or negative SPEED leaves the default of 14.
        if (speed > 0.0f) m_swimSpeed = speed;
    }
    if (scale.x < 0.0f) FaceLeft();
    else FaceRight();
}

uint32_t MantaEnemy::GetHitResponse(const HitInfo& hit) {
    if (!Enemy::GetHitResponse(hit)) return 0;
    // Kind 4 adds bit 0x40 to the plain response, but only after the base has accepted the hit.
    return hit.desc.attackKind == 4 ? kMantaBounceResponse : 0x01;
}

// Past means on the side it is facing: with the start at 100 and the manta at 110, this holds
// facing right and fails once it turns left, until x drops below 100.
bool MantaEnemy::IsPastStart() const {
    const float x = m_pBody->GetPosition().x;
    return IsFacingLeft() ? x < m_start.x : x > m_start.x;
}

void MantaEnemy::OnStateEnter() {
    if (GetState() != kStateSwim) {
        Enemy::OnStateEnter();
        return;
    }
    m_pAnim->Play("swim", -1, 1.0f);
    m_banking = false;
    m_speedTween.Init(kMantaCurveCubicIn, kMantaStartTime);
}

void MantaEnemy::Swim() {
    const float t = m_speedTween.m_value;
    // The same tween is read backwards while banking: at 14 units a second and t = 0.25 it gives
    // 3.5 when speeding up and 10.5 when braking.
    float speed = m_swimSpeed * (m_banking ? 1.0f - t : t);
    m_speedTween.Advance(m_stateMachine.m_lastDt);
    speed = ApplyFacing(speed);
    // A speed, not an offset: it peaks near 1.26, which at 6 radians a second lifts the body about
    // 0.42 above where it began and back.
    const float bob = std::sin(kMantaBobRate * m_stateMachine.GetStateTime()) * kPi * kMantaBobSize;
    const qzVec3 at = m_pBody->GetPosition();
    if (!m_banking) {
        qzBox ahead;
        ahead.Set(qzVec3(at.x + ApplyFacing(kMantaProbeAhead), at.y, 0.0f), m_bodyHalf.x, kMantaProbeHalfHeight, 1.0f);
        const bool blocked = m_env && static_cast<tqEnv*>(m_env)->m_physicsWorld &&
                             static_cast<tqEnv*>(m_env)->m_physicsWorld->TestAABB(ahead, kMantaProbeMask);
        // A tileRange of 10 is 16 units, so it banks beyond 12.8 from the start. Without
        // IsPastStart it would bank again right after turning, being still that far out.
        const bool rangeEnd =
            m_swimRange > 0.0f && IsPastStart() && std::fabs(m_start.x - at.x) > m_swimRange - kMantaRangeSlack;
        if (blocked || rangeEnd) {
            m_pAnim->Play("bank", -1, 1.0f);
            m_banking = true;
            m_speedTween.Init(kMantaCurveQuadOut, kTurnTime);
        }
    } else if (m_speedTween.IsDone() && !(m_swimRange > 0.0f && !IsPastStart())) {
        PlayCombatSound(&m_sound, kMantaTurnSound);
        m_pAnim->Play("swim", -1, 1.0f);
        m_speedTween.Init(kMantaCurveQuadIn, kTurnTime);
        FlipFacing();
        speed = 0.0f;
        m_banking = false;
    }
    m_pBody->SetVelocity(qzVec3(speed, bob, 0.0f));
}

void MantaEnemy::OnStateUpdate() {
    if (GetState() == kStateSwim) Swim();
    else Enemy::OnStateUpdate();
}
