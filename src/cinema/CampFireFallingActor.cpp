/*
 * Each state sets a speed or acceleration once on entry and leaves the physics character to carry
 * the figure; the update handles only the sprite's offset, the fly-away timeout and the delayed
 * hiding. FlyAway is the one state that ends by itself, in Rest. The other changes come through
 * state requests from outside, and some states rely on what an earlier one set.
 */
#include "cinema/CampFireFallingActor.h"

#include "combat/CombatSound.h"
#include "save/BodySwap.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
// Never used: both combat masks are empty.
const HitDesc kActorHit{1.0f, 0.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 0, 0.0f, 0.0f, 0, nullptr, 0.0f};
}  // namespace

CampFireFallingActor::CampFireFallingActor(qzEnv* env, const qzVec3& position)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this) {
    AddComponent(&m_stateMachine, false);
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(BodySwap::GetAnimBankPath(0, kBankRow));
    m_anim->Play("fall", -1, 1.0f, true);
    // Set before the body is built, because that step changes this offset and the result is read
    // back as the jitter's base.
    m_anim->m_localOffset = m_baseOffset;
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    SetPosition(position);
    m_physics = qzPhysicsUtils::CreateFromAnimRect(m_anim, this, "world_collision", position, env->m_physicsWorld,
                                                   nullptr, kGravityScale, 0);
    // The rectangle's offset is taken out of the animation's; the jitter works around what is left.
    m_baseOffset = m_anim->m_localOffset;
    m_physics->SetFilter(kBodyCategory, kBodyMask);
    AttachPhysics(m_physics);
    m_physics->SetPosition(position);
    AddComponent(m_anim, true);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_anim, 1.0f, 0, 0);
    m_combat.SetAttack(kActorHit);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    // It flies far out of view and back: the scene decides when it goes.
    m_cullMode = 0;
    // Entering Rest uses both the sprite and the body, so the request waits until both exist.
    m_stateMachine.RequestState(kState_Rest);
}

CampFireFallingActor::~CampFireFallingActor() {
    // The components added with false are members of this object and are destroyed before the base
    // class, so they leave the entity's list first.
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

bool CampFireFallingActor::IsShown() const { return m_anim->m_visible != 0; }

bool CampFireFallingActor::IsGrounded() const { return m_physics->IsGrounded(); }

void CampFireFallingActor::SetShown(bool shown) { m_anim->SetVisible(shown); }

// Moves only the sprite, never the body. The offset is rebuilt from the base each time, so it
// cannot drift: a shake of 10 shifts the sprite by 10 * 0.02 = 0.2.
void CampFireFallingActor::Jitter(float dt) {
    m_shake.Update(dt);
    const qzVec3& offset = m_shake.GetOffset();
    m_anim->m_localOffset = qzVec3(m_baseOffset.x + kJitterScale * offset.x, m_baseOffset.y + kJitterScale * offset.y,
                                   m_baseOffset.z);
}

void CampFireFallingActor::OnStateEnter() {
    switch (GetState()) {
        case kState_Rest:
            SetShown(false);
            m_physics->SetVelocity(0.0f, 0.0f, 0.0f);
            m_physics->SetAcceleration(qzVec3());
            break;
        case kState_Fall:
            SetShown(true);
            m_physics->SetVelocity(0.0f, kFallSpeed, 0.0f);
            // Landed and FlyAway keep stepping this same shake without setting an intensity of
            // their own.
            m_shake.SetIntensity(kJitterIntensity);
            break;
        case kState_Landed: m_physics->SetVelocity(0.0f, 0.0f, 0.0f); break;
        // The upward push stays in force until Rest or Return zeroes it.
        case kState_FlyAway: m_physics->SetAcceleration(qzVec3(0.0f, kFlyAwayAcceleration, 0.0f)); break;
        case kState_Return:
            SetShown(true);
            m_physics->SetAcceleration(qzVec3());
            m_physics->SetVelocity(0.0f, kReturnSpeed, 0.0f);
            break;
        // Changes the velocity alone, so it needs Return before it to have shown the sprite and
        // cleared the push.
        case kState_Descend: m_physics->SetVelocity(0.0f, kDescentSpeed, 0.0f); break;
        case kState_Caught: PlayCombatSound(&m_sound, kCatchSound); break;
        default: break;
    }
}

void CampFireFallingActor::OnStateUpdate() {
    // Drops the last jitter offset, so the sprite sits still again once a state no longer calls
    // Jitter.
    m_anim->m_localOffset = m_baseOffset;
    const float dt = m_stateMachine.m_lastDt;
    switch (GetState()) {
        case kState_Fall: case kState_Landed: Jitter(dt); break;
        case kState_FlyAway:
            Jitter(dt);
            if (m_stateMachine.GetStateTime() > kFlyAwayTime) m_stateMachine.RequestState(kState_Rest);
            break;
        case kState_Caught: case kState_Missed:
            // The sprite stays visible at the start of the state and is hidden from the update
            // that counts two frames.
            if (m_stateMachine.m_framesInState >= 2) SetShown(false);
            break;
        default: break;
    }
}
