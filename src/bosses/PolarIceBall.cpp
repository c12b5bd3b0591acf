/*
 * Flies one piece of arena ice from throw to break. Update steps the velocity and acceleration
 * itself, while a small state machine decides what the ice does: it may tremble first, then it
 * flies, and it ends broken. Leaving the view, landing a hit or taking certain blows leads to a
 * request for the broken state, whose entry hides the sprite and clears the combat masks and whose
 * update flags the entity dead a moment later.
 */
#include "bosses/PolarIceBall.h"

#include "bosses/PolarOstrelBoss.h"
#include "combat/Debris.h"
#include "combat/HitSpark.h"
#include "enemies/HalfStepMotion.h"
#include "player/PlayerSave.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"

namespace polar_ice_ball {
constexpr float kDepth = -0.75f;
constexpr float kBallGravity = -80.0f, kIcicleGravity = -20.0f;
constexpr float kHardScale = 0.8f;
constexpr float kTrembleTime = 0.2f, kBrokenTime = 0.1f, kIcicleGrace = 0.5f, kHitGrace = 0.1f;
constexpr float kShakeIntensity = 40.0f, kShakeScale = 0.1f;
constexpr float kViewHalf = 3.0f;
}  // namespace polar_ice_ball

const HitDesc PolarIceBall::kHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.0f, 0);

PolarIceBall::PolarIceBall(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind, bool armed)
    : qzEntity(env, nullptr), m_armed(armed), m_kind(kind), m_stateMachine(this), m_core(this), m_velocity(velocity) {
    m_stateMachine.RequestState(kStateFlying);
    const bool icicle = kind == kKindIcicle;
    m_acceleration = qzVec3(0.0f, icicle ? polar_ice_ball::kIcicleGravity : polar_ice_ball::kBallGravity, 0.0f);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    const char* bank = icicle ? kIcicleBank : kBallBank;
    if (qzFileReader::IsInData(bank)) {
        m_pAnim->SetAnb(bank);
        m_pAnim->Play(icicle ? "idle" : "magicActive", -1, 1.0f);
    }
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, polar_ice_ball::kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    // Entering the flying state writes this offset back, so it must be valid even for ice that
    // never trembles.
    m_savedOffset = m_pAnim->m_localOffset;
    SetPosition(position);
    m_cullMode = 0;
    m_core.Init(env, m_pAnim, 1.0f, 0, 0);
    // Both masks stay zero until OnStateEnter arms the ice, so unarmed ice keeps them at zero for
    // its whole life.
    m_core.SetAttackMask(0);
    m_core.SetDefenseMask(0);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_core, false);
    if (PolarOstrelBoss::IsHardVariant()) {
        if (m_core.m_pAttackShape) m_core.m_pAttackShape->m_sizeScale = polar_ice_ball::kHardScale;
        // The hard variant's dug snow shakes a moment before it flies.
        if (!icicle) m_stateMachine.RequestState(kStateTrembling);
    }
}

PolarIceBall::~PolarIceBall() {
    // Members are destroyed before the base class destructor runs, so the two are taken off the
    // entity while they still exist.
    RemoveComponent(&m_core);
    RemoveComponent(&m_stateMachine);
}

void PolarIceBall::Request(int32_t state) {
    if (GetState() != state) m_stateMachine.RequestState(state);
}

void PolarIceBall::Update(float dt) {
    // The full step is kept for the shake. Only the movement is slowed, so a 0.016 s tick moves
    // trembling ice as a 0.004 s tick would.
    m_dt = dt;
    // The trembling ball creeps at a quarter of its pace.
    const float step = GetState() == kStateTrembling ? dt * 0.25f : dt;
    StepHalfSteps(this, m_velocity, m_acceleration, step);
    qzEntity::Update(dt);
}

uint32_t PolarIceBall::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == 28 || GetState() == kStateBroken) return 0;
    if (kind == 4 && PlayerSave::ActiveSlot().uPlayerType != 3) return 0;
    return 1;
}

// Used when a blow breaks the ice. Leaving the view or landing a hit requests the broken state
// directly and so shows no spark.
void PolarIceBall::Break() {
    auto* spark = new HitSpark(m_env, GetPosition(), m_transform.m_scale.x, 0, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), spark);
    Request(kStateBroken);
}

void PolarIceBall::OnKilled(HitInfo& hit) {
    // Health is refilled before the early return, so damage does not add up over several hits; the
    // tests below decide whether the ice breaks.
    m_core.m_health = 1.0f;
    if (GetState() == kStateBroken || m_stateMachine.GetStateTime() <= polar_ice_ball::kHitGrace) return;
    const int32_t kind = hit.desc.attackKind;
    const bool downward = kind == 4 && PlayerSave::ActiveSlot().uPlayerType == 3;
    if (kind == 26 || kind == 27 || kind == 34 || downward) {
        // These kinds break only the ball and leave an icicle whole, while kinds 5 and 33 break
        // both.
        if (m_kind == kKindBall) Break();
    } else if (kind == 5 || kind == 33) {
        Break();
    }
}

void PolarIceBall::OnAttackLanded(CombatCore*, uint32_t) { Request(kStateBroken); }

void PolarIceBall::OnStateEnter() {
    switch (GetState()) {
        case kStateTrembling:
            m_savedOffset = m_pAnim->m_localOffset;
            m_shake.SetIntensity(polar_ice_ball::kShakeIntensity);
            m_shake.SetDuration(polar_ice_ball::kTrembleTime);
            [[fallthrough]];
        case kStateFlying:
            if (GetState() == kStateFlying) m_pAnim->m_localOffset = m_savedOffset;
            if (m_armed) {
                m_core.SetAttackMask(1);
                m_core.SetDefenseMask(4);
                m_core.SetAttack(kHit);
                m_core.m_bAttackLanded = 0;
            }
            break;
        case kStateBroken:
            // The break can come in mid-tremble, so the shaken offset is put back here too.
            m_pAnim->m_localOffset = m_savedOffset;
            m_pAnim->SetVisible(false);
            m_core.SetAttackMask(0);
            m_core.SetDefenseMask(0);
            Debris::SpawnSnowPuff(m_env, GetPosition());
            break;
        default: break;
    }
}

void PolarIceBall::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateFlying: {
            const qzGameCamera* camera = m_env->m_camera;
            const bool outside = camera && !camera->IsRectInView(GetPosition(), polar_ice_ball::kViewHalf, polar_ice_ball::kViewHalf);
            // An icicle starts above the view: it gets a moment to fall into it.
            if (outside && (m_kind != kKindIcicle || t > polar_ice_ball::kIcicleGrace)) Request(kStateBroken);
            break;
        }
        case kStateTrembling:
            m_shake.Update(m_dt);
            // The shake is added to the saved offset rather than to the last frame's result, so it
            // cannot drift, and z keeps its depth.
            m_pAnim->m_localOffset = m_savedOffset + qzVec3(m_shake.GetOffset().x, m_shake.GetOffset().y, 0.0f) * polar_ice_ball::kShakeScale;
            if (t > polar_ice_ball::kTrembleTime) Request(kStateFlying);
            break;
        case kStateBroken:
            if (t > polar_ice_ball::kBrokenTime) m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
}
