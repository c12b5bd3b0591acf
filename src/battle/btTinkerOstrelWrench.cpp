/*
 * Flies one projectile from launch to removal. Update stores the frame time, then OnStateUpdate
 * steps the motion, refreshes the aim and, depending on m_mode, steers home or checks the view.
 * Each way out is a state request: both end states hide the sprite and clear the hit masks in
 * OnStateEnter, and a later OnStateUpdate sets the dead flag. AimPoint and OnStateUpdate share
 * m_lastAim, which must still hold the previous update's aim when AimPoint runs.
 */
#include "battle/btTinkerOstrelWrench.h"

#include <cmath>

#include "battle/btTinkerOstrel.h"
#include "combat/AnimEffect.h"
#include "combat/HitSpark.h"
#include "enemies/HalfStepMotion.h"
#include "media/PaletteManager.h"
#include "objects/EntityTreeActive.h"
#include "objects/ScreenWrapArea.h"
#include "player/Player.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzRenderPass.h"

btTinkerOstrelWrench::btTinkerOstrelWrench(qzEnv* env, qzEntity* owner, const qzVec3& position,
                                           const qzVec3& velocity, int32_t mode)
    : qzEntity(env, nullptr), m_mode(mode), m_velocity(velocity), m_stateMachine(this), m_core(this) {
    qzEntityRef::Set(&m_owner, owner);
    m_stateMachine.RequestState(kStateFlying);
    m_cullMode = 0;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(kRenderLayer));
    // Without the bank the component stays in place with no animation, so later uses of m_pAnim
    // need no null test.
    if (qzFileReader::IsInData(kBank)) {
        const auto* player = dynamic_cast<const Player*>(owner);
        const PaletteManager* palettes = PaletteManager::GetIfExists();
        // The owner's colours apply only when the owner is a Player and a palette manager exists;
        // otherwise the bank gets a null palette.
        m_pAnim->SetAnb(kBank, player && palettes ? palettes->GetPalette(player->m_paletteId, true) : nullptr);
        m_pAnim->Play("wrench", -1, kSpinRate);
    }
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_core.Init(env, m_pAnim, 1.0f, 0, 0);
    m_core.m_pHitSource = this;
    AddComponent(&m_core, false);
    SetPosition(position);
    // Only the magnitude is kept: the return leg picks a new direction on each update and
    // multiplies it by this speed.
    m_launchSpeed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // A straight throw matches neither branch, so its acceleration keeps its default.
    if (mode == kModeLobbed) m_acceleration = qzVec3(0.0f, kLobGravity, 0.0f);
    else if (mode == kModeFired) m_acceleration = qzVec3(0.0f, kFiredGravity, 0.0f);
}

btTinkerOstrelWrench::~btTinkerOstrelWrench() {
    // These three are members, destroyed after this body but before the qzEntity base. They are
    // taken off first so that the base holds no pointers to destroyed components.
    RemoveComponent(&m_core);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void btTinkerOstrelWrench::Update(float dt) {
    // Stored before the base update because OnStateUpdate takes no argument and reads the step
    // from here.
    m_dt = dt;
    m_age += dt;
    qzEntity::Update(dt);
}

uint32_t btTinkerOstrelWrench::GetHitResponse(const HitInfo& hit) {
    return hit.desc.attackKind == kKindGear ? 0u : kTakesHit;
}

void btTinkerOstrelWrench::OnKilled(HitInfo& hit) {
    // Other attack kinds leave the flight as it is, and a wrench already gone makes no second
    // spark.
    if (hit.desc.attackKind != kKindBreaks || GetState() == kStateGone) return;
    // For the first 0.1 seconds in its state the wrench cannot be broken.
    if (m_stateMachine.GetStateTime() <= kKilledAfter) return;
    auto* spark = new HitSpark(m_env, GetPosition(), 1.0f, 0, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), spark);
    SetEntityTreeActive(spark, false);
    m_stateMachine.RequestState(kStateGone);
}

void btTinkerOstrelWrench::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying:
            // Added to the owner's stamp, which came first.
            m_core.AddAttackMask(4);
            m_core.AddDefenseMask(4);
            m_core.SetAttack(btTinkerOstrel::kHits[btTinkerOstrel::kHitWrench]);
            m_core.m_bAttackLanded = 0;
            m_core.SetAttackActive(true);
            break;
        case kStateDestroyed:
            if (AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0)) {
                qzEntity::AddChild(m_env->GetRootEntity(), poof);
            }
            // Both endings share the cleanup below; only the destroyed one shows the effect.
            [[fallthrough]];
        case kStateGone:
            m_pAnim->SetVisible(false);
            // The entity outlives this call until OnStateUpdate flags it dead, so empty masks keep
            // the hidden wrench from trading hits in between.
            m_core.SetAttackMask(0);
            m_core.SetDefenseMask(0);
            break;
        default: break;
    }
}

qzVec3 btTinkerOstrelWrench::AimPoint() {
    // Once fixed, the aim stays fixed: nothing here clears it, so the wrench flies to that point
    // even if the owner moves on. All zeros means unset.
    if (m_fixedAim.x != 0.0f || m_fixedAim.y != 0.0f || m_fixedAim.z != 0.0f) return m_fixedAim;
    const qzEntity* owner = m_owner.Get();
    // With the owner gone, the last known point serves as the aim.
    if (!owner) return m_lastAim;
    qzVec3 at = owner->GetPosition();
    if (const auto* player = dynamic_cast<const Player*>(owner); player && player->GetBody()) {
        at = player->GetBody()->GetPosition();
    }
    // An owner through a screen-wrap edge: aim on past the edge it went through, from where it was last seen.
    qzVec3 wrapped, offset;
    ScreenWrapArea::WrapPoint(at, wrapped, &offset);
    if (wrapped.x != at.x || wrapped.y != at.y) {
        const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y);
        if (length > 0.0f) {
            // Steps 4.8 units from the last aim, against the wrap offset. With m_lastAim at (14,
            // 3) and an offset of (-30, 0), the unit offset is (-1, 0) and the aim becomes (18.8,
            // 3).
            m_fixedAim = m_lastAim - qzVec3(offset.x / length, offset.y / length, 0.0f) * kWrapBack;
            return m_fixedAim;
        }
    }
    return at;
}

void btTinkerOstrelWrench::OnStateUpdate() {
    StepHalfSteps(this, m_velocity, m_acceleration, m_dt);
    const qzVec3 aim = AimPoint();
    m_lastAim = aim;
    const int32_t state = GetState();
    if (state != kStateFlying) {
        // The wait of 0.02 seconds is measured in the end state, and the motion step above still
        // runs during it.
        if (m_stateMachine.GetStateTime() > kGoneAfter) m_flags |= kEntityFlag_Dead;
        return;
    }
    // Tested apart from the next block, so the wrench turns round in the same update in which its
    // age reaches half a second.
    if (m_mode == kModeThrown && m_age >= kReturnAfter) m_mode = kModeReturning;
    if (m_mode == kModeReturning) {
        const qzVec3 to = aim - GetPosition();
        const float length = std::sqrt(to.x * to.x + to.y * to.y);
        // Steered anew on each update at launch speed, in the plane only. At zero distance the old
        // velocity stays, which avoids a division by zero.
        if (length > 0.0f) m_velocity = qzVec3(to.x / length, to.y / length, 0.0f) * m_launchSpeed;
        // Compares squares, so the catch radius is 1 unit. The distance is to the aim, which may
        // be the fixed point rather than the owner.
        if (to.x * to.x + to.y * to.y < kCatchDistanceSq) {
            m_sound.Play(0, kSoundCaught);
            m_stateMachine.RequestState(kStateGone);
            return;
        }
    }
    if (m_mode == kModeThrown || m_mode == kModeReturning) {
        const auto* owner = dynamic_cast<const Player*>(m_owner.Get());
        // These two modes need a living Player to come back to; a missing, dead or non-Player
        // owner destroys the wrench. The other modes ignore the owner and end by leaving the view.
        if (!owner || owner->IsDead()) m_stateMachine.RequestState(kStateDestroyed);
    } else if (const qzGameCamera* camera = m_env->m_camera) {
        if (!camera->IsPointInView(GetPosition(), kOutsideView)) m_stateMachine.RequestState(kStateGone);
    }
}
