/*
 * Moves a rock by its own velocity and acceleration, with no physics body, and lets the state
 * decide whom it can hurt. Entering a state sets the combat masks, and the update turns the
 * sprite, steps the motion and checks the view. A send-back blow changes the velocity and moves
 * the rock from flying to batted; a landed attack or leaving the view requests the gone state,
 * whose entry marks the entity dead.
 */
#include "enemies/FlamingRock.h"

#include <cmath>

#include "combat/HitSpark.h"
#include "enemies/EnemyAttackKinds.h"
#include "enemies/HalfStepMotion.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace {
constexpr float kFlamingRockDepth = -0.75f;
const HitDesc kRockHit{3.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.0f, 0, nullptr, 0.0f};
}  // namespace

FlamingRock::FlamingRock(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    // The entry code has to run after this constructor, because the masks it sets are zeroed
    // further down.
    m_stateMachine.RequestState(kStateFlying);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kFlamingRockDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    m_combat.SetRotateWithAnim(true);
    AddComponent(&m_combat, false);
    const float length = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    // The extra 45 degrees agrees with the quadrant rule in OnStateUpdate: a velocity of (5, -5)
    // gives -45 + 45 = 0. Without any speed there is no direction, so the rotation is left alone.
    if (length > 0.0f) m_pAnim->m_rotation = std::atan2(velocity.y / length, velocity.x / length) + kPi / 4.0f;
    SetPosition(position);
    m_cullMode = 0;
    m_velocity = velocity;
}

FlamingRock::~FlamingRock() {
    // These components are members of the rock, so they must leave the entity before they are
    // destroyed.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void FlamingRock::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying:
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(4);
            m_combat.SetAttack(kRockHit);
            m_combat.m_bAttackLanded = 0;
            break;
        case kStateGone: m_flags |= kEntityFlag_Dead; break;
        // No attack is set here, so the batted rock strikes with the same kRockHit as in flight.
        case kStateBatted:
            m_combat.SetAttackMask(2);
            m_combat.SetDefenseMask(0);
            break;
        default: break;
    }
}

void FlamingRock::OnStateUpdate() {
    // The sprite turns by the quadrant of its flight.
    if (m_velocity.x > 0.0f) m_pAnim->m_rotation = m_velocity.y < 0.0f ? 0.0f : kPi / 2.0f;
    else m_pAnim->m_rotation = m_velocity.y > 0.0f ? -kPi : -kPi / 2.0f;
    StepHalfSteps(this, m_velocity, m_accel, m_frameDt);
    const int32_t state = GetState();
    const qzGameCamera* camera = m_env->m_camera;
    if ((state == kStateFlying || state == kStateBatted) && camera &&
        !camera->IsRectInView(GetPosition(), kViewMargin, kViewMargin)) {
        m_stateMachine.RequestState(kStateGone);
    }
}

uint32_t FlamingRock::GetHitResponse(const HitInfo& hit) {
    return GetState() == kStateGone || hit.desc.attackKind == kAttackKindFire ? 0u : 1u;
}

// Also reached through OnDamaged, so a blow need not be lethal to bat the rock. A hit without a
// sideways push sends it on the way it was already flying.
void FlamingRock::OnKilled(HitInfo& hit) {
    if (hit.desc.attackKind != kAttackKindReturn || GetState() == kStateGone ||
        !(m_stateMachine.GetStateTime() > kBatDelay)) {
        return;
    }
    qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, GetPosition(), m_pAnim->m_scale.x, 0, 0.0f));
    float sign = m_velocity.x < 0.0f ? -1.0f : 1.0f;
    if (hit.desc.direction.x != 0.0f) sign = hit.desc.direction.x < 0.0f ? -1.0f : 1.0f;
    // Rising at 20 against a gravity of -40, the rock peaks after 0.5 s, about 5 units up.
    m_velocity = qzVec3(kBatSpeed * sign, kBatSpeed, 0.0f);
    m_accel.y = kBatGravity;
    if (GetState() != kStateBatted) m_stateMachine.RequestState(kStateBatted);
}

void FlamingRock::OnAttackLanded(CombatCore*, uint32_t) {
    if (GetState() != kStateGone) m_stateMachine.RequestState(kStateGone);
}
