/*
 * Drops one glob at constant speed and ends it in one of two ways. A grounded body, seen in
 * OnStateUpdate, or a strike on a lantern flame, reported to OnAttackLanded, requests Landed;
 * entering that state makes the splash and the following update removes the glob. A glob that
 * falls out of view is removed without a splash.
 */
#include "objects/CauldronMagma.h"

#include "combat/Debris.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"

namespace {
constexpr float kHalf = 0.8f, kCauldronMagmaDepth = 0.7f;
constexpr uint32_t kBodyMask = 0x82c7;
constexpr uint32_t kStrikesPlayers = 1;
void PlayOnce(qzSoundEmitter& sound, int32_t eventId) {
    // Globs falling close together share one sound, since an event already playing is not started
    // again.
    if (!qzSoundManager::Get().IsPlayingInScene0(eventId)) sound.Play(0, eventId);
}
}  // namespace

CauldronMagma::CauldronMagma(tqEnv* env, const qzVec3& position) : qzEntity(env, nullptr), m_stateMachine(this) {
    m_cullMode = 2;
    m_stateMachine.RequestState(kState_Falling);
    m_pPhysics = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(kHalf, kHalf, 1.0f), position, this, 1.0f, 0, false);
    // With gravity off, the speed set once on entering Falling stays the same all the way down.
    m_pPhysics->SetGravityScale(0.0f);
    m_pPhysics->SetFilter(0, kBodyMask);
    AttachPhysics(m_pPhysics);
    m_pPhysics->SetPosition(position);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->m_localOffset = qzVec3(0.0f, -kHalf, kCauldronMagmaDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    AddComponent(m_pAnim, true);

    m_combatCore.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combatCore.SetAttack(FallingHazardHit());
    m_combatCore.SetAttackMask(kStrikesPlayers);
    m_combatCore.m_bAttackLanded = 0;
    AddComponent(&m_combatCore, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);

    // Raised by half the box, so the given position marks the glob's bottom edge.
    SetPosition(position + qzVec3(0.0f, kHalf, 0.0f));
    PlayOnce(m_sound, kSoundPour);
}

CauldronMagma::~CauldronMagma() {
    m_sound.StopAll();
    RemoveComponent(&m_combatCore);
    RemoveComponent(&m_stateMachine);
}

void CauldronMagma::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    // Both bits of 0x4001 are needed; 0x4000 alone is ignored.
    if ((flags & kLanternResponse) != kLanternResponse || !victim) return;
    const auto* owner = static_cast<const qzEntity*>(victim->GetOwner());
    if (owner && owner->m_objectType == OBJECTTYPE_LANTERN_FLAME) m_stateMachine.RequestState(kState_Landed);
}

void CauldronMagma::OnStateEnter() {
    switch (GetState()) {
        case kState_Falling: {
            m_pAnim->Play("magma", -1, 1.0f);
            m_pPhysics->SetVelocityY(-kFallSpeed);
            break;
        }
        case kState_Landed:
            m_pPhysics->SetVelocity(qzVec3());
            Debris::SpawnCauldronSplash(m_env, GetPosition());
            PlayOnce(m_sound, kSoundLand);
            break;
        default: break;
    }
}

void CauldronMagma::OnStateUpdate() {
    if (GetState() == kState_Landed) {
        // The splash was already spawned on entering the state, so the glob can go.
        Kill();
        return;
    }
    if (m_pPhysics->IsGrounded()) m_stateMachine.RequestState(kState_Landed);
    const qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
    if (!camera) return;
    const qzBox view = camera->GetViewRect();
    // With the view centred at 0 and a half height of 10, the limit is -11.5.
    if (GetPosition().y < view.m_centre.y - view.m_halfExtents.y - kBelowView) Kill();
}
