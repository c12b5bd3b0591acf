/*
 * Flies a missile on a physics body until it touches the level, then holds it shaking on a fuse
 * and ends it in two explosions. Landing its own attack skips the fuse, while a hit of kind 5
 * knocks it back and lets it fly on. An optional delay swaps the first velocity for the launch
 * velocity in Update. The state machine links these steps: the event methods request states, and
 * OnStateEnter and OnStateUpdate carry them out.
 */
#include "bosses/TinkerOstrelPlatformMissile.h"

#include "bosses/TinkerOstrelBoss.h"
#include "combat/Explosion.h"
#include "combat/HitSpark.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include <cmath>
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace tinker_platform_missile {
constexpr float kDepth = 0.7f;
constexpr float kArenaAttackScale = 0.8f;
constexpr float kJitter = 30.0f, kJitterScale = 0.1f;
constexpr float kBlastDamage = 2.0f;
constexpr float kKnockedBackFactor = -0.5f;
const qzVec3 kFallbackHalf(1.2f, 0.4f, 0.5f);
}  // namespace tinker_platform_missile

TinkerOstrelPlatformMissile::TinkerOstrelPlatformMissile(qzEnv* env, const qzVec3& position, const qzVec3& velocity,
                                                         float delay)
    : qzEntity(env, nullptr),
      m_launchVelocity(-kLaunchSpeed, 0.0f, 0.0f),
      m_delay(delay),
      m_stateMachine(this),
      m_core(this) {
    m_objectType = kObjectType;
    m_stateMachine.RequestState(kStateFlying);
    m_cullMode = 0;
    if (velocity.x < 0.0f) m_transform.m_scale = qzVec3(-1.0f, 1.0f, 1.0f);
    m_pAnim = TinkerOstrelBoss::PropAnim(this, nullptr, "platformMissile", 1.0f, tinker_platform_missile::kDepth);
    // The body is made from the sprite, so m_pAnim has to exist already.
    m_pBody = TinkerOstrelBoss::PropBody(this, m_pAnim, position, tinker_platform_missile::kFallbackHalf);
    m_pBody->SetFilter(4, 1);
    m_pBody->SetVelocity(velocity.x, velocity.y, velocity.z);
    m_pBody->SetAcceleration(qzVec3());
    TinkerOstrelBoss::InitPropCore(m_core, env, m_pAnim);
    m_arenaVariant = TinkerOstrelBoss::IsArenaVariant();
    // The arena variant replaces the mask of 1 with 0 and sets a body flag, which Update clears
    // once the vertical speed falls below 0.1.
    if (m_arenaVariant) {
        if (m_core.m_pAttackShape) m_core.m_pAttackShape->m_sizeScale = tinker_platform_missile::kArenaAttackScale;
        m_pBody->SetFilter(4, 0);
        m_pBody->m_behaviourFlags |= kArenaBodyFlag;
    }
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    AddComponent(&m_core, false);
    SetPosition(position);
    // Kept as the base for the shake on the fuse.
    m_restOffset = m_pAnim->m_localOffset;
}

TinkerOstrelPlatformMissile::~TinkerOstrelPlatformMissile() {
    RemoveComponent(&m_core);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

qzVec3 TinkerOstrelPlatformMissile::Velocity() const { return m_pBody->GetVelocity(); }

// Tests category bit 1, the same bit the normal variant's mask lets through.
bool TinkerOstrelPlatformMissile::TouchedLevel() const { return (m_pBody->m_touchedCategories & 1) != 0; }

void TinkerOstrelPlatformMissile::Update(float dt) {
    m_dt = dt;
    // A delay of zero at the start means the launch velocity is never applied and the missile
    // keeps the one it was given. Setting m_delay to 0 afterwards makes the switch happen once.
    if (m_delay > 0.0f) {
        m_delay -= dt;
        if (m_delay <= 0.0f) {
            m_pBody->SetVelocity(m_launchVelocity.x, m_launchVelocity.y, m_launchVelocity.z);
            m_delay = 0.0f;
        }
    }
    if (m_arenaVariant && std::fabs(Velocity().y) < 0.1f) m_pBody->m_behaviourFlags &= ~kArenaBodyFlag;
    qzEntity::Update(dt);
}

uint32_t TinkerOstrelPlatformMissile::GetHitResponse(const HitInfo& hit) {
    // The condition covers both comparisons: 0 while exploding or for kind 4, otherwise 1.
    return GetState() == kStateExplode || hit.desc.attackKind == 4 ? 0 : 1;
}

void TinkerOstrelPlatformMissile::OnKilled(HitInfo& hit) {
    // Restored before any test, so hits that do not knock the missile back leave no mark either.
    m_core.m_health = 1.0f;
    if (hit.desc.attackKind != 5 || !(m_stateMachine.GetStateTime() > kKnockGuard)) return;
    qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, GetPosition(), m_transform.m_scale.x, 0, 0.0f));
    qzVec3 v = Velocity();
    const float dx = hit.desc.direction.x;
    // A sideways turn needs a hit against the flight, but the vertical speed is reversed in either
    // case. A velocity of (12, -3) hit towards the left becomes (-6, 3).
    if ((dx < 0.0f && v.x > 0.0f) || (dx > 0.0f && v.x < 0.0f)) v.x *= tinker_platform_missile::kKnockedBackFactor;
    v.y = -v.y;
    m_pBody->SetVelocity(v.x, v.y, v.z);
    m_stateMachine.RequestState(kStateKnocked);
}

void TinkerOstrelPlatformMissile::OnAttackLanded(CombatCore* /*victim*/, uint32_t /*flags*/) {
    if (GetState() != kStateExplode) m_stateMachine.RequestState(kStateExplode);
}

void TinkerOstrelPlatformMissile::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying:
            m_core.SetAttackMask(1);
            m_core.SetDefenseMask(4);
            break;
        case kStateKnocked: m_knocked = true; break;
        case kStateFuse:
            m_jitter.SetIntensity(tinker_platform_missile::kJitter);
            m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            m_pBody->SetAcceleration(qzVec3());
            // Cancels a launch still waiting, which would otherwise set the stopped missile moving
            // again in Update.
            m_delay = 0.0f;
            break;
        case kStateExplode: {
            // One blast on each side of the centre: at x = 10 they stand at 11 and 9. The damage
            // is set before each is linked into the scene.
            for (float side : {1.0f, -1.0f}) {
                const qzVec3 at = GetPosition() + qzVec3(side * m_transform.m_scale.x, 0.0f, 0.0f);
                auto* blast = new Explosion(m_env, at, 1, true, 0.0f, false, -1);
                blast->m_combat.GetAttackHitInfo().desc.damage = tinker_platform_missile::kBlastDamage;
                qzEntity::AddChild(m_env->GetRootEntity(), blast);
            }
            m_flags |= kEntityFlag_Dead;
            m_sound.Play(0, kSoundExplode);
            break;
        }
        default: break;
    }
}

void TinkerOstrelPlatformMissile::OnStateUpdate() {
    const int32_t state = GetState();
    if (state == kStateFlying && m_env->m_camera) {
        const qzBox view = m_env->m_camera->GetViewRect();
        // Only the right edge of the view is tested. A missile past it is removed without the
        // blasts, since the explode state is never entered.
        if (GetPosition().x > view.m_centre.x + view.m_halfExtents.x + kOffViewRight) {
            m_flags |= kEntityFlag_Dead;
            return;
        }
    }
    if (state == kStateFlying || state == kStateKnocked) {
        // A knocked missile ends the same way as a flying one, with a fresh fuse on touching the
        // level.
        if (TouchedLevel()) m_stateMachine.RequestState(kStateFuse);
        return;
    }
    if (state == kStateFuse) {
        m_jitter.Update(m_dt);
        const qzVec3 jitter = m_jitter.GetOffset() * tinker_platform_missile::kJitterScale;
        m_pAnim->m_localOffset = m_restOffset + qzVec3(jitter.x, jitter.y, 0.0f);
        // State time starts at the touch, and the arena variant has a fuse time of its own. The
        // sprite returns to its rest offset before the blasts are requested.
        if (m_stateMachine.GetStateTime() > (m_arenaVariant ? kArenaFuseTime : kFuseTime)) {
            m_pAnim->m_localOffset = m_restOffset;
            m_stateMachine.RequestState(kStateExplode);
        }
    }
}
