/*
 * Carries the part of a blown-out object's life that its kinds share: the outward flight, the
 * hand-over to state 1 and the arming of its attack. The derived class requests the first state,
 * calls BeginOutward on entering it and StepOutward on each update, and must treat state 1 as
 * showing up. Arm can be called at any later point, and again to change the attack or its mask.
 */
#include "bosses/TrumpetBlown.h"

#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
namespace trumpet_blown {
constexpr int32_t kAttackKindBlowback = 27;
constexpr uint32_t kBlownBackResponse = 0x40001;
constexpr float kSpriteDepth = -4.5f;
}  // namespace trumpet_blown
}  // namespace

namespace tb = trumpet_blown;

TrumpetBlown::TrumpetBlown(qzEnv* env, const qzVec3& spawn, const qzVec3& target, bool fromLeft, float delay,
                           bool loose)
    : qzEntity(env, nullptr),
      m_stateMachine(this),
      m_combat(this),
      m_target(target),
      m_fromLeft(fromLeft ? 1 : 0),
      m_delay(delay),
      m_loose(loose ? 1 : 0) {
    m_cullMode = 0;
    SetPosition(spawn);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, tb::kSpriteDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    AddComponent(m_pAnim, true);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_combat.m_pHitSource = this;
}

TrumpetBlown::~TrumpetBlown() {
    // The core joins the component list in Arm, so one that is removed during its outward flight
    // was never listed.
    if (m_armed) RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

uint32_t TrumpetBlown::GetHitResponse(const HitInfo& hit) {
    return hit.desc.attackKind == tb::kAttackKindBlowback ? tb::kBlownBackResponse : uint32_t(kHitDamage);
}

void TrumpetBlown::BeginOutward() {
    const float dx = g_random.Range(-kOutwardSpread, kOutwardSpread);
    const float dy = g_random.Range(-kOutwardSpread, kOutwardSpread);
    // The spread is smaller than the speed, so the direction holds: from the left x lies between
    // 10 and 30, from the right between -30 and -10, and y between 10 and 30.
    m_velocity = qzVec3((m_fromLeft ? kOutwardSpeed : -kOutwardSpeed) + dx, kOutwardSpeed + dy, 0.0f);
}

void TrumpetBlown::StepOutward(float dt) {
    SetPosition(GetPosition() + m_velocity * dt);
    // A delay of 0.5 gives 1.1 s of flight.
    if (m_stateMachine.GetStateTime() <= m_delay + kOutwardTime) return;
    if (m_loose) Kill();
    else m_stateMachine.RequestState(1);
}

void TrumpetBlown::Arm(const HitDesc& desc, uint32_t attackMask) {
    // Listing the core a second time would link it into the component list twice.
    if (!m_armed) {
        m_combat.Init(m_env, m_pAnim, 1.0f, 0, 0);
        AddComponent(&m_combat, false);
        m_armed = 1;
    }
    // The row passed in is const and may be shared, so the source is set on a copy.
    HitDesc armed = desc;
    armed.source = this;
    m_combat.SetAttack(armed);
    m_combat.SetAttackMask(attackMask);
    m_combat.SetDefenseMask(kDefenseTeams);
}
