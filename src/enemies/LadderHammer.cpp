/*
 * Flies a thrown hammer along an arc that it integrates itself, and retires it through a two-state
 * machine. A landed attack, a blow of the right kind or a fall below the view all request
 * kStateGone, which hides the hammer and clears its combat masks. Shortly afterwards the entity is
 * flagged dead.
 */
#include "enemies/LadderHammer.h"

#include "enemies/LadderClimber.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"

namespace {
constexpr float kHammerDepth = -0.75f;
constexpr int32_t kHammerCull = 2;
constexpr int32_t kHammerKindStruck = 2;  // the kind of blow that knocks it out of the air
constexpr int32_t kHammerIgnoredKinds[] = {4, 28};
const HitDesc kHammerHit{1.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.0f, 0, nullptr, 0.0f};
constexpr uint32_t kHammerAttackTeam = 1, kHammerDefenceTeam = 4;
}  // namespace

LadderHammer::LadderHammer(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : qzEntity(env, nullptr),
      m_stateMachine(this),
      m_combat(this),
      m_velocity(velocity),
      m_acceleration(0.0f, kGravity, 0.0f),
      m_launchSpeed(qzVec3Length(velocity)) {
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kStateFlying);
    m_cullMode = kHammerCull;
    SetPosition(position);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // The hammer's sequence lives in the climber's bank, so the two share one file.
    if (qzFileReader::IsInData(LadderClimber::kBank)) m_pAnim->SetAnb(LadderClimber::kBank);
    m_pAnim->Play("hammer", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kHammerDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    AddComponent(&m_combat, false);
}

LadderHammer::~LadderHammer() {
    // Both components are members and are destroyed before the base class destructor runs, so they
    // must leave the entity's list here.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

void LadderHammer::Update(float dt) {
    // The hammer's own time scale applies to its movement, while the base update receives the
    // unscaled time.
    const float step = dt * m_timeScale;
    m_velocity += m_acceleration * (step * 0.5f);
    SetPosition(GetPosition() + m_velocity * step);
    m_velocity += m_acceleration * (step * 0.5f);
    // Limits the fall alone. Thrown upward at 20, the hammer reaches -36 after 56 / 64 = 0.875
    // seconds and then falls at a steady rate.
    if (m_velocity.y < -kMaxFallSpeed) m_velocity.y = -kMaxFallSpeed;
    qzEntity::Update(dt);
}

void LadderHammer::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying:
            m_combat.SetAttackMask(kHammerAttackTeam);
            m_combat.SetDefenseMask(kHammerDefenceTeam);
            m_combat.SetAttack(kHammerHit);
            m_combat.SyncAttackToOwner();
            break;
        case kStateGone:
            m_pAnim->SetRenderPass(nullptr);
            // Cleared masks keep the hammer from striking or being struck while it waits to be
            // removed.
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            break;
        default: break;
    }
}

void LadderHammer::OnStateUpdate() {
    switch (GetState()) {
        case kStateFlying: {
            const qzGameCamera* camera = m_env->m_camera;
            // Without a camera this test is skipped, and the hammer flies on until something else
            // ends it.
            if (camera && camera->IsBelowView(GetPosition(), kBelowView, 1.0f)) m_stateMachine.RequestState(kStateGone);
            break;
        }
        case kStateGone:
            if (m_stateMachine.GetStateTime() > kGoneTime) m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
}

uint32_t LadderHammer::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateGone) return 0;
    // Blows of these kinds get the same answer as a hammer that is already gone.
    for (int32_t kind : kHammerIgnoredKinds) {
        if (hit.desc.attackKind == kind) return 0;
    }
    return 1;
}

void LadderHammer::OnHit(const HitInfo& hit) {
    // Other kinds may get an answer of 1 above and still leave the hammer flying. The state check
    // avoids a second request once it is gone.
    if (hit.desc.attackKind == kHammerKindStruck && GetState() != kStateGone) m_stateMachine.RequestState(kStateGone);
}

void LadderHammer::OnAttackLanded(CombatCore*, uint32_t) {
    // The first landed attack ends the flight, whoever the victim is.
    if (GetState() != kStateGone) m_stateMachine.RequestState(kStateGone);
}
