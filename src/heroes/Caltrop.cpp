/*
 * A small state machine drives the hazard, with physics supplying the motion. The constructor
 * wires the state machine, sound, sprite, attack core and silhouette around one physics character,
 * and from then on OnStateUpdate ages it and, while it tumbles, lets Bounce turn contact flags
 * into new velocities. Combat callbacks cut in on the same velocity, m_bouncesLeft and
 * m_keepDirection, so a kick or a guarded hit changes what the next landing does. Every ending
 * goes through Break.
 */
#include "heroes/Caltrop.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "bosses/ShieldOstrelBoss.h"
#include "heroes/VorozerOstrelShared.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {

constexpr float kCaltropDepth = 0.7f;
constexpr int32_t kCullKeepInView = 4;

}  // namespace

const HitDesc Caltrop::kCaltropHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.0f, 0.5f, 0);

Caltrop::Caltrop(qzEnv* env, const qzVec3& position, const qzVec3& fallbackPosition, const qzVec3& velocity,
                 int32_t level)
    : qzEntity(env, nullptr), m_level(level) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    if (vorozer::NameCode(kNameCodeTripleBounce)) m_bouncesLeft = 3;

    // Never start inside a wall or a solid object: fall back to the thrower's x.
    qzVec3 spawn = position;
    qzBox startBox;
    startBox.Set(position, kHalfSize, kHalfSize, 1.0f);
    if (env->m_physicsWorld && env->m_physicsWorld->TestAABB(startBox, kSpawnTestMask)) spawn.x = fallbackPosition.x;

    // The tumbling entry handler uses m_pAnim and m_pCharacter, both still null here, so this
    // relies on the request being carried out later.
    m_stateMachine.RequestState(kStateTumbling);

    m_pCharacter = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, spawn, qzVec3(kHalfSize, kHalfSize, 1.0f),
                                                   this, kGravityScale, 0, false);
    m_pCharacter->SetFilter(0, kCollisionMask);
    AttachPhysics(m_pCharacter);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("tumble", -1, 1.0f);
    m_pAnim->SetFrame(qzRandomInt() % 4u);
    // About one in three gets a faster whole-number rate; the sign is then flipped for about half
    // of them all.
    float rate = qzRandomInt() % 3u == 0 ? float(qzRandomRangeInt(2, 4)) : 1.0f;
    if (qzRandomInt() % 2u == 0) rate = -rate;
    m_pAnim->m_speed = rate;
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kCaltropDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    m_core.Init(env, m_pAnim, 1.0f, 0, 0);
    m_core.SetAttack(kCaltropHit);
    m_core.SyncAttackToOwner();
    m_core.m_bAttackLanded = 0;
    m_core.SetAttackActive(true);
    m_core.m_pHitSource = this;
    m_core.m_bSyncFacing = false;
    AddComponent(&m_core, false);

    SetPosition(spawn);
    m_cullMode = 3;
    m_pCharacter->SetVelocity(velocity.x, velocity.y, velocity.z);
    // Must follow SetVelocity, because the hit direction is read back from the character; zero
    // horizontal speed counts as rightward.
    FaceAttackAlongVelocity();

    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
}

// These components are members, so they are unlinked here, before they are destroyed and the base
// destructor runs.
Caltrop::~Caltrop() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_core);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void Caltrop::FaceAttackAlongVelocity() {
    m_core.GetAttackHitInfo().desc.direction = qzVec3(m_pCharacter->GetVelocity().x >= 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
}

void Caltrop::NegateRate() { m_pAnim->m_speed = -m_pAnim->m_speed; }

void Caltrop::Break() {
    // Several callbacks can end it in one update; this check keeps that to one puff.
    if (IsDead()) return;
    AnimEffect* puff = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0);
    AttachLightningSilhouette(puff);
    qzEntity::AddChild(m_env->GetRootEntity(), puff);
    m_flags |= kEntityFlag_Dead;
}

// A kick is answered as blocked whatever its damage, which leads to a relaunch instead of a break.
// A strike must exceed 1.0 damage; exactly 1.0 gets no response.
uint32_t Caltrop::GetHitResponse(const HitInfo& hit) {
    if (hit.desc.attackKind == kKindKick) return kHitBlocked;
    if (hit.desc.attackKind == kKindStrike && hit.desc.damage > 1.0f) return kHitDamage;
    return 0;
}

void Caltrop::OnBlocked(HitInfo& hit) {
    PlayCombatSound(&m_sound, kSoundKick);
    if (GetState() == kStateLying) m_stateMachine.RequestState(kStateTumbling);
    const float vx = hit.desc.direction.x >= 0.0f ? kKickSpeedX : -kKickSpeedX;
    // The upward speed is one of 12, 14, 16, 18, 20 or 22.
    m_pCharacter->SetVelocity(vx, 12.0f + 2.0f * float(qzRandomInt() % 6u), 0.0f);
    // One hop is granted even in a triple-bounce run, and it carries on the way the kick sent it.
    m_bouncesLeft = 1;
    m_keepDirection = 1;
}

void Caltrop::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    if (flags & kHitDamage) {
        Break();
        return;
    }
    if (!(flags & kHitBlocked)) return;
    const auto* owner = victim ? dynamic_cast<const qzEntity*>(victim->GetOwner()) : nullptr;
    if (owner && owner->m_objectType == OBJECTTYPE_SHIELD_OSTREL_BOSS) {
        const int32_t state = static_cast<const ShieldOstrelBoss*>(owner)->GetState();
        if (state == kGuardBreakStates[0] || state == kGuardBreakStates[1]) Break();
    }
    if (GetState() == kStateTumbling) {
        m_keepDirection = 1;
        const qzVec3 v = m_pCharacter->GetVelocity();
        // A guard returns it faster than it came: 10 becomes -12.
        m_pCharacter->SetVelocity(v.x * kGuardRebound, v.y, v.z);
        NegateRate();
    }
}

void Caltrop::OnStateEnter() {
    HitDesc& attack = m_core.GetAttackHitInfo().desc;
    if (GetState() == kStateTumbling) {
        // The extra hit flags belong to the lying state alone, so a relaunch has to clear them.
        attack.flags &= ~kLyingHitFlags;
        m_pAnim->Play("tumble", -1, 1.0f);
        FaceAttackAlongVelocity();
        return;
    }
    if (GetState() != kStateLying) return;
    attack.flags |= kLyingHitFlags;
    m_pCharacter->SetVelocity(0.0f, 0.0f, 0.0f);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_speed = 1.0f;
}

void Caltrop::OnStateUpdate() {
    if (m_localTime >= kLifetime) {
        Break();
    } else if (m_localTime >= kBlinkAge) {
        m_pAnim->SetVisible(m_pAnim->m_visible == 0);
    }
    // A one-way switch: a throw that rises past the top of the view keeps its starting cull mode
    // until it is falling and back below that edge.
    if (m_cullMode != kCullKeepInView && m_env->m_camera && m_pCharacter->GetVelocity().y <= 0.0f) {
        const qzBox view = m_env->m_camera->GetViewRect();
        if (GetPosition().y <= view.m_centre.y + view.m_halfExtents.y) m_cullMode = kCullKeepInView;
    }
    if (GetState() == kStateTumbling) Bounce();
}

void Caltrop::Bounce() {
    qzVec3 v = m_pCharacter->GetVelocity();
    const uint8_t touching = m_pCharacter->m_touchingFlags;
    // Requiring motion into the wall stops a contact that persists after the rebound from flipping
    // it again. A speed of 8 comes back as -6.
    if ((v.x > 0.0f && (touching & kTouching_Right)) || (v.x < 0.0f && (touching & kTouching_Left))) {
        PlayCombatSound(&m_sound, kSoundBounce);
        v.x *= kWallRebound;
        m_pCharacter->SetVelocity(v.x, v.y, v.z);
        NegateRate();
    }
    if ((touching & kTouching_Down) && v.y <= 0.0f) {
        if (m_bouncesLeft <= 0) {
            m_pCharacter->SetVelocity(0.0f, 0.0f, 0.0f);
            m_stateMachine.RequestState(kStateLying);
            return;
        }
        --m_bouncesLeft;
        const float oldVx = v.x;
        // Draws 0 to 9 give -7.5 to 6.0 in steps of 1.5. With m_keepDirection set, only the size
        // is used: a draw of 0 while moving right gives 7.5.
        float vx = 1.5f * float(qzRandomInt() % 10u) - 7.5f;
        if (m_keepDirection) vx = oldVx >= 0.0f ? std::fabs(vx) : -std::fabs(vx);
        float vy = kHopSpeed;
        if (vorozer::NameCode(kNameCodeTripleBounce)) {
            vx *= qzRandomRange(1.0f, 3.0f);
            // The hop rises at 24 to 60 here instead of 12.
            vy = kHopSpeed * qzRandomRange(2.0f, 5.0f);
        }
        m_pCharacter->SetVelocity(vx, vy, v.z);
        m_pAnim->m_speed = oldVx >= 0.0f ? 2.5f : -2.5f;
        PlayCombatSound(&m_sound, kSoundBounce);
        return;
    }
    // A ceiling removes only the rise, so it drops while keeping its horizontal speed.
    if ((touching & kTouching_Up) && v.y > 0.0f) m_pCharacter->SetVelocity(v.x, 0.0f, v.z);
}
