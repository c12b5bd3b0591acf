/*
 * Moves a fireball along the path chosen by m_mode, lets it hit and be hit, and ends it with a
 * burst. The ball is made with both combat masks at zero; Launch requests the armed state, and
 * entering that loads the attack. An update first moves the ball and then acts on the state: an
 * armed ball is tested against the camera, a bursting one is removed when its animation stops.
 * Held balls circle their owner until m_holdTime and look for a target only then.
 */
#include <algorithm>
#include <cmath>

#include "bosses/GigaEnchantressBoss.h"
#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/HitSpark.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr float kFireballDepth = -4.0f;
// Big ball, small ball (it hits harder) and the lethal spray's ball.
const HitDesc kBigFireballHit{2.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.5f, 0, nullptr, 0.0f};
const HitDesc kSmallFireballHit{3.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.5f, 0, nullptr, 0.0f};
const HitDesc kLethalFireballHit{10000.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.5f, 0, nullptr, 0.0f};
constexpr float kSwayFrequency = 2.75f;
constexpr float kSwayNear = 10.0f, kSwayFar = 16.0f;
constexpr float kHoldRadius = 2.25f;
constexpr float kHoldShakeTime = 0.5f, kHoldShake = 0.4f;
constexpr float kThrowSpeed = 20.0f;
constexpr float kBelowViewMargin = 2.0f;
constexpr float kViewHalf = 3.0f;
constexpr int32_t kSoundThrow = NamedSoundEvents::Id("EFFECT_GIGA_SHOT_HAND");
static_assert(kSoundThrow > 0, "named sound");
}  // namespace

GigaFireball::GigaFireball(qzEnv* env, const qzVec3& position, const qzVec3& velocity, qzEntity* owner, bool big,
                           int32_t mode, const qzVec3& acceleration)
    : qzEntity(env, nullptr), m_owner(owner), m_mode(mode), m_big(big ? 1 : 0), m_stateMachine(this), m_combat(this),
      m_velocity(velocity), m_acceleration(acceleration), m_anchor(position) {
    m_transform.m_position = position;
    // A held ball drops the velocity passed in, since zero is how UpdateHeld knows that a spiral
    // has not been thrown yet. The anchor becomes an offset from the owner, so the ball follows
    // when the owner moves.
    if (mode == kModeHeldThrown || mode == kModeHeldSpiral) {
        m_velocity = qzVec3();
        m_ownerSeen = owner ? owner->GetPosition() : position;
        m_anchor = position - m_ownerSeen;
    }
    m_objectType = OBJECTTYPE_ENCHANTRESS_BOSS_PROJ;
    m_cullMode = 0;
    AddComponent(&m_stateMachine, false);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play(big ? "fireball" : "smallProjectile", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kFireballDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    m_combat.m_bSyncFacing = false;
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
}

GigaFireball::~GigaFireball() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

void GigaFireball::Launch() { m_stateMachine.RequestState(kStateArmed); }

void GigaFireball::SetPartner(GigaFireball* partner) { qzEntityRef::Set(&m_partner, partner); }

GigaFireball* GigaFireball::GetPartner() const { return static_cast<GigaFireball*>(m_partner.Get()); }

void GigaFireball::Burst() {
    if (!IsBursting()) m_stateMachine.RequestState(kStateBurst);
}

uint32_t GigaFireball::GetHitResponse(const HitInfo& hit) {
    if (IsBursting() || hit.desc.attackKind == kDownStrikeKind) return 0;
    return kHitDamage;
}

void GigaFireball::OnKilled(HitInfo& hit) {
    // A strike bursts the ball only after its current state has lasted longer than kStrikeGrace.
    // The test of the hit's source below has no such delay.
    if (hit.desc.attackKind == kStrikeAttackKind && !IsBursting() && m_stateMachine.GetStateTime() > kStrikeGrace) {
        auto* spark = new HitSpark(m_env, GetPosition(), m_transform.m_scale.x, 0, 0.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), spark);
        Burst();
    }
    const qzEntity* attacker = hit.desc.source;
    if (attacker && attacker->m_objectType == OBJECTTYPE_SHIELD_OSTREL_GIGA) Burst();
}

void GigaFireball::OnAttackLanded(CombatCore*, uint32_t) { Burst(); }

void GigaFireball::OnStateEnter() {
    switch (GetState()) {
        case kStateArmed:
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(4);
            m_combat.SetAttack(m_lethal ? kLethalFireballHit : m_big ? kBigFireballHit : kSmallFireballHit);
            m_combat.SyncAttackToOwner();
            m_combat.m_bAttackLanded = 0;
            m_combat.m_pHitSource = this;
            break;
        case kStateBurst:
            m_pAnim->Play(m_big ? "fireballExplode" : "smallProjectileContact", 1, 1.0f, true);
            m_velocity = qzVec3();
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            // Ballistic mode with zero velocity keeps the sway and held paths from moving the
            // explosion; m_acceleration still acts on it.
            m_mode = kModeBallistic;
            // The link is undone on both sides, so a surviving partner makes no more crossing
            // flashes.
            if (GigaFireball* partner = GetPartner()) qzEntityRef::Set(&partner->m_partner, nullptr);
            qzEntityRef::Set(&m_partner, nullptr);
            break;
        case kStateRemoved: Kill(); break;
        default: break;
    }
}

void GigaFireball::OnStateUpdate() {
    const float dt = m_frameDt;
    const float t = m_localTime;
    switch (m_mode) {
        case kModeBallistic: {
            // Half the acceleration goes in before the move and half after, which is exact for a
            // constant acceleration. From rest with -10 and dt 0.1, the ball moves at -0.5, so by
            // -0.05, and ends at -1.
            m_velocity += m_acceleration * (dt * 0.5f);
            SetPosition(GetPosition() + m_velocity * dt);
            m_velocity += m_acceleration * (dt * 0.5f);
            break;
        }
        case kModeSway: UpdateSway(t, dt); break;
        default: UpdateHeld(t); break;
    }
    if (GetState() == kStateArmed) TestLeftView();
    else if (GetState() == kStateBurst && !m_pAnim->IsPlaying()) m_stateMachine.RequestState(kStateRemoved);
}

// Here x is a sine about m_anchor.x and is not integrated; m_velocity.x decides just the side of
// the first swing and the widths.
void GigaFireball::UpdateSway(float t, float dt) {
    m_velocity += m_acceleration * (dt * 0.5f);
    qzVec3 at = GetPosition();
    at.y += m_velocity.y * dt;
    at.z += m_velocity.z * dt;
    float s = std::sin(kSwayFrequency * t);
    if (m_velocity.x < 0.0f) s = -s;
    // Wider on the side away from its drift, so a pair crosses.
    const bool withDrift = m_velocity.x != 0.0f && (s == 0.0f || (s > 0.0f) == (m_velocity.x > 0.0f));
    // With a drift of -1 the sine is negated, so the ball swings up to 10 towards negative x
    // first, then up to 16 the other way. Without drift both sides use 16.
    s *= withDrift ? kSwayNear : kSwayFar;
    at.x = m_anchor.x + s;
    SetPosition(at);
    m_velocity += m_acceleration * (dt * 0.5f);
    const bool crossed = (m_prevSway > 0.0f && s <= 0.0f) || (m_prevSway < 0.0f && s >= 0.0f);
    // A sign change of s means the ball passed its anchor line. The negative drift test lets one
    // ball of an opposed pair make the flash, not both.
    if (crossed && m_velocity.x < 0.0f && GetPartner()) {
        AnimEffect* flash = AnimEffect::AnimEffectOfKind(m_env, at, kContactFlashKind);
        qzEntity::AddChild(m_env->GetRootEntity(), flash);
    }
    m_prevSway = s;
}

qzVec3 GigaFireball::OrbitOffset(float t) const {
    const float c = std::clamp(t, 0.0f, 1.0f);
    const float r = kHoldRadius * c;
    const float angle = t * (2.0f * c + 4.0f);
    return qzVec3(r * std::sin(angle), r * std::cos(angle), 0.0f);
}

qzVec3 GigaFireball::OwnerPosition() {
    if (const qzEntity* owner = m_owner.Get()) m_ownerSeen = owner->GetPosition();
    return m_ownerSeen;
}

void GigaFireball::UpdateHeld(float t) {
    // Without its giant the ball holds no more: it is thrown from where it is.
    if (m_owner.Get() && t <= m_holdTime) {
        qzVec3 at = OwnerPosition() + m_anchor + OrbitOffset(t);
        if (t > m_holdTime - kHoldShakeTime) {
            const float dx = qzRandomRange(-kHoldShake, kHoldShake);
            const float dy = qzRandomRange(-kHoldShake, kHoldShake);
            at += qzVec3(dx, dy, 0.0f);
        }
        SetPosition(at);
        return;
    }
    // A thrown spiral keeps circling while its centre travels, and the centre still follows the
    // owner or its last seen place. As long as the velocity is zero, the throw is tried again on
    // later updates.
    if (m_mode == kModeHeldSpiral && !(m_velocity == qzVec3())) {
        m_anchor += m_velocity * m_frameDt;
        SetPosition(OwnerPosition() + m_anchor + OrbitOffset(t));
        return;
    }
    LaunchHeld();
}

void GigaFireball::LaunchHeld() {
    qzVec3 from = GetPosition();
    // A spiral is aimed from its centre, because that is the point the velocity moves.
    if (m_mode == kModeHeldSpiral) from = OwnerPosition() + m_anchor;
    else m_mode = kModeBallistic;
    Player* target = nullptr;
    if (qzEntity* owner = m_owner.Get(); owner && owner->m_objectType == OBJECTTYPE_GIGA_ENCHANTRESS_BOSS) {
        target = static_cast<GigaEnchantressBoss*>(owner)->GetNearestPlayer();
    } else if (const tqEnv* env = static_cast<const tqEnv*>(m_env); env->m_activePlayerCount > 0) {
        target = env->m_pActivePlayer[0];
    }
    if (!target) return;
    qzVec3 d = target->GetPosition() - from;
    const float length = qzVec3Length(d);
    // A difference of (3, -4, 0) has length 5, so the factor is 4 and the velocity (12, -16, 0).
    if (length > 0.0f) d = d * (kThrowSpeed / length);
    m_velocity = d;
    PlayCombatSound(&m_sound, kSoundThrow);
}

void GigaFireball::TestLeftView() {
    const qzGameCamera* camera = static_cast<const tqEnv*>(m_env)->m_camera;
    if (!camera) return;
    const qzVec3 at = GetPosition();
    // A swaying ball may leave the view sideways and swing back, so it is removed only once it is
    // below. The removed state is requested directly, without the burst animation.
    const bool gone = m_mode == kModeSway ? camera->IsBelowView(at, kBelowViewMargin, 1.0f)
                                          : !camera->IsRectInView(at, kViewHalf, kViewHalf);
    if (gone) m_stateMachine.RequestState(kStateRemoved);
}
