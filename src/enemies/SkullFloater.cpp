/*
 * Flies a skull to and fro by writing its body's velocity each frame: a tweened horizontal speed
 * and a sine for the bob, with a timer that drops shots. One tween serves both speeding up and
 * braking, and m_isBraking says which way to read it, so the two must change together. Entering
 * the float state resets both, and the vanish state ends the skull with a puff.
 */
#include "enemies/SkullFloater.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/Projectile.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsUtils.h"

namespace {
constexpr uint32_t kFloaterCubicIn = 4;
constexpr float kFloaterDepth = -4.5f;
constexpr float kFloaterBodyMass = 10000.0f;
constexpr float kFloaterBobRate = 6.0f;
constexpr float kFloaterBobHeight = 3.1415927f * 1.6f;
constexpr uint32_t kFloaterDownThrust = 4;
constexpr uint32_t kFloaterDownThrustResponse = 0x41;
constexpr uint32_t kFloaterShotFrontFlag = 8;

ProjectileDesc FloaterShot() {
    ProjectileDesc desc;
    desc.anbPath = SkullFloater::kBank;
    desc.sequenceName = "skullShot";
    desc.attackMask = 1;
    desc.size = qzVec3(0.2f, 0.2f, 0.0f);
    desc.flags = kFloaterShotFrontFlag;
    desc.hit = HitDesc{1.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.0f, 0.5f, 0, nullptr, 0.0f};
    return desc;
}
}  // namespace

SkullFloater::SkullFloater(tqEnv* env, const qzVec3& position, const qzVec3& direction)
    : Enemy("SkullFloater", env, nullptr, position), m_spawnPosition(position) {
    // Finished until state 15 restarts it.
    m_speedTween.Init(qzTween::kLinear, 1.0f);
    m_speedTween.m_change = 1.0f;
    m_speedTween.m_t = 1.0f;

    AddWorldAnim(kBank, kFloaterDepth);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kFloaterDepth);
    m_pAnim->Play("skullFloater", -1, 1.0f);
    qzVec3 half = m_pAnim->GetPropertyRectSize("world_collision");
    // An animation without a usable collision rectangle would give an empty box, so a default size
    // steps in.
    if (half.x <= 0.0f || half.y <= 0.0f) half = qzVec3(0.5f, 0.5f, 1.0f);
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, half, position, this, 0.0f, 0, false);
    m_pBody->SetMass(kFloaterBodyMass);
    // With an empty filter the body collides with nothing; the skull hurts through its combat
    // component instead.
    m_pBody->SetFilter(0, 0);
    AttachPhysics(m_pBody);

    m_combat.Init(env, m_pAnim, 1.0f, 2, kEnemyAttackTeam);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    if (direction.x < 0.0f) FaceLeft();
    m_stateMachine.RequestState(kStateFloat);
    CreateCharacter();
}

// A hit the base class refuses stays refused; of the others, attack kind 4 gets a response of its
// own.
uint32_t SkullFloater::GetHitResponse(const HitInfo& hit) {
    if (Enemy::GetHitResponse(hit) == 0) return 0;
    return uint32_t(hit.desc.attackKind) == kFloaterDownThrust ? kFloaterDownThrustResponse : kHitDamage;
}

void SkullFloater::OnStateEnter() {
    switch (GetState()) {
        // The shot timer is not reset here, so a skull returning from Hidden continues with the
        // time it had left.
        case kStateFloat:
            m_pAnim->Play("skullFloater", -1, 1.0f);
            m_isBraking = false;
            m_speedTween.Init(kFloaterCubicIn, kAccelerateTime);
            m_pAnim->SetVisible(true);
            m_combat.SetAttackActive(true);
            break;
        case kStateHidden:
            m_combat.SetAttackActive(false);
            m_pAnim->SetVisible(false);
            break;
        case kStateVanish:
            if (AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0)) {
                qzEntity::AddChild(m_env->GetRootEntity(), poof);
            }
            m_flags |= kEntityFlag_Dead;
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void SkullFloater::OnStateUpdate() {
    switch (GetState()) {
        case kStateFloat: Float(); break;
        case kStateVanish: break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void SkullFloater::Shoot() {
    auto* shot = new Projectile(m_env, GetPosition(), qzVec3(0.0f, kShotSpeed, 0.0f), FloaterShot());
    qzEntity::AddChild(m_env->GetRootEntity(), shot);
}

void SkullFloater::Float() {
    m_shotTimer -= m_frameDt;
    if (m_shotTimer <= 0.0f) {
        m_shotTimer = kShotInterval;
        Shoot();
    }
    // While braking the tween is read backwards: a value of 0.25 gives 14 * 0.75 = 10.5.
    const float f = m_isBraking ? 1.0f - m_speedTween.m_value : m_speedTween.m_value;
    float speed = kSpeed * f * (IsFacingLeft() ? -1.0f : 1.0f);
    m_speedTween.Advance(m_frameDt);
    // This is a speed, not a height. Peaking at about 5.03 with a rate of 6, it lifts the skull up
    // to 1.68 above its starting height and back about every 1.05 s.
    const float bob = std::sin(kFloaterBobRate * m_stateMachine.GetStateTime()) * kFloaterBobHeight;
    const float forward = IsFacingLeft() ? -1.0f : 1.0f;
    if (!m_isBraking) {
        if (IsPastScreenEdgeX(forward, kEdgeMargin)) {
            m_isBraking = true;
            m_speedTween.Init(kFloaterCubicIn, kBrakeTime);
        }
    } else if (m_speedTween.IsDone()) {
        const float x = GetPosition().x;
        // After stopping, it turns only if it is beyond its starting x on the side it faces;
        // otherwise it hovers on the spot.
        if ((x > m_spawnPosition.x && !IsFacingLeft()) || (x < m_spawnPosition.x && IsFacingLeft())) {
            m_speedTween.Init(kFloaterCubicIn, kAccelerateTime);
            FlipFacing();
            m_isBraking = false;
            // The speed above was worked out for the old direction, so it is cleared to start the
            // way back from rest.
            speed = 0.0f;
        }
    }
    m_pBody->SetVelocity(qzVec3(speed, bob, 0.0f));
}
