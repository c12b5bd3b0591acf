/*
 * A drop hangs while its drip animation plays, falls at constant speed until grounded, then
 * splashes and is killed when that animation ends. State entry sets up the animation, velocity and
 * attack, and state update only watches for the condition that ends the state. A lethal hit cuts
 * in from any of these through OnKilled and ends the drop without the splash animation.
 */
#include "objects/LavaDrop.h"

#include "bosses/MoleOstrelBoss.h"

#include "combat/Debris.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr float kLavaDropSpriteDepth = 0.7f;
constexpr uint32_t kLavaDropStruckByHeroesMask = 4;
}  // namespace

LavaDrop::LavaDrop(tqEnv* env, const qzVec3& position, bool goo)
    : LevelObject("LavaDrop", env, nullptr, position), m_goo(goo), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_LAVA_DROP;
    m_stateMachine.RequestState(kState_Forming);
    // Ahead of the body, which clears its contact sides when it updates: the fall reads the last step's.
    AddComponent(&m_stateMachine, false);

    m_body = qzPhysicsUtils::CreateDynamicBox(env->m_physicsWorld, qzVec3(kHalf, kHalf, 1.0f), position, this);
    // No gravity, so the drop stays put while forming and keeps the speed given once on entering
    // the fall.
    m_body->SetGravityScale(0.0f);
    m_body->SetFilter(0, kBodyMask);
    AttachPhysics(m_body);

    qzTexture* palette = goo && PaletteManager::Get() ? PaletteManager::Get()->GetPalette(kGooPalette, true) : nullptr;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank, palette);
    m_anim->m_localOffset = qzVec3(0.0f, -kHalf, kLavaDropSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    // The attack mask starts at 0, so a forming drop hurts nobody; entering the fall sets it. The
    // defence mask is set just below, so heroes can strike the drop before it falls.
    m_combat.Init(env, m_anim, 1.0f, 0, 0);
    m_combat.SetAttack(FallingHazardHit());
    m_combat.SyncAttackToOwner();
    m_combat.m_pHitSource = this;
    m_combat.SetDefenseMask(kLavaDropStruckByHeroesMask);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);

    // The given position is the drop's lower edge: for y = 10 the centre goes to 10.75, and the
    // sprite offset of -0.75 brings the artwork back to 10.
    SetPosition(position + qzVec3(0.0f, kHalf, 0.0f));
}

LavaDrop::~LavaDrop() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
}

// Only kinds 5 and 32 are answered with 1; other kinds get 0.
uint32_t LavaDrop::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    return kind == 5 || kind == 32 ? 1u : 0u;
}

void LavaDrop::OnKilled(HitInfo&) {
    // A further lethal hit in the same state must not request it again, or a second magma splash
    // could be spawned.
    if (GetState() != kState_Struck) m_stateMachine.RequestState(kState_Struck);
}

void LavaDrop::OnStateEnter() {
    switch (GetState()) {
        case kState_Forming: m_anim->Play("drip", 1, 1.0f); break;
        case kState_Falling:
            m_combat.SetAttackMask(kHeroAttackMask);
            m_anim->Play("fall", -1, 1.0f);
            m_body->SetVelocity(qzVec3(m_body->GetLinearVelocity().x, -kFallSpeed, 0.0f));
            break;
        case kState_Splashing:
            m_anim->Play("splash", 1, 1.0f);
            m_body->SetVelocity(qzVec3());
            // A digging boss's goo drips raise its slime floors where they land.
            if (MoleOstrelBoss::s_pInstance) MoleOstrelBoss::OnDripSplash(GetPosition().x);
            break;
        case kState_Struck:
            Debris::SpawnMagmaSplash(m_env, GetPosition());
            Kill();
            break;
        default: break;
    }
}

void LavaDrop::OnStateUpdate() {
    switch (GetState()) {
        case kState_Forming:
            if (!m_anim->IsPlaying()) m_stateMachine.RequestState(kState_Falling);
            break;
        case kState_Falling:
            if (m_body->IsGrounded()) m_stateMachine.RequestState(kState_Splashing);
            break;
        case kState_Splashing:
            if (!m_anim->IsPlaying()) Kill();
            break;
        default: break;
    }
}
