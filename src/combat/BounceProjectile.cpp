/*
 * Each Update lets the base projectile move, advances the tail, turns the body back at the view's
 * edge and then stores the resulting velocity in m_velocity. OnContactBegin starts from that
 * stored velocity, replaces the parts the contact normal calls for and writes the result to both
 * m_velocity and the body. A landed attack may reverse the flight, end it or count a kill, and
 * both endings go through Vanish.
 */
#include "combat/BounceProjectile.h"

#include "combat/AnimEffect.h"
#include "stage/BounceStreakCounter.h"
#include "hud/RelicUsage.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzFixtureFilter.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"

namespace {
constexpr int32_t kCullAlways = 4;
}  // namespace

BounceProjectile::BounceProjectile(qzEnv* env, const qzVec3& position, const qzVec3& velocity,
                                   const ProjectileDesc& desc)
    : Projectile(env, position, velocity, desc), m_velocity(velocity) {
    m_objectType = kObjectType;
    m_pPhysics->SetGravityScale(kGravityScale);
    m_cullMode = kCullAlways;
    AttachLightningSilhouette();
    // The push follows the velocity, not the facing.
    m_combat.m_bSyncFacing = false;
    m_combat.GetAttackHitInfo().desc.source = this;
    // Starting the whole trail at the spawn point keeps the tail pieces there until real positions
    // reach entries 3, 6 and 9, which takes three, six and nine trail steps.
    for (qzVec3& entry : m_vPosTrail) entry = position;
    for (qzAnimComponent*& tail : m_pTails) {
        tail = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        tail->SetAnb(desc.anbPath);
        tail->Play("tail", -1, 0.0f, true);
        tail->m_position = qzVec3(m_vPosTrail[0].x, m_vPosTrail[0].y, m_vPosTrail[0].z);
        AddComponent(tail, true);
    }
}

void BounceProjectile::UpdateTrail() {
    m_trailTimer = kTrailPeriod;
    // Runs from the old end down, so each entry is read before it is overwritten. Entry 0 is never
    // written here and keeps the spawn position.
    for (int i = kTrailLength - 1; i >= 2; --i) {
        QZ_ASSERT_TEXT(i < kTrailLength, "i < QZ_ARRAY_SIZE(m_vPosTrail)");
        m_vPosTrail[i] = qzVec3(m_vPosTrail[i - 1].x, m_vPosTrail[i - 1].y, kTrailDepth);
    }
    m_vPosTrail[1] = qzVec3(m_pAnim->m_position.x, m_pAnim->m_position.y, kTrailDepth);
    for (int i = 0; i < kTails; ++i) {
        qzAnimComponent* tail = m_pTails[i];
        // The pieces use entries 3, 6 and 9, so they follow the newest position by 2, 5 and 8
        // steps. Flipping the visibility on each step makes them blink.
        tail->m_position = m_vPosTrail[3 * (i + 1)];
        tail->SetVisible(!tail->m_visible);
    }
}

void BounceProjectile::Update(float dt) {
    Projectile::Update(dt);
    m_trailTimer -= dt;
    // At most one trail step is taken per Update, however long dt is. The timer starts at zero, so
    // the first Update already takes one.
    if (m_trailTimer <= 0.0f) UpdateTrail();
    const qzVec3 v = m_pPhysics->GetLinearVelocity();
    const float direction = v.x >= 0.0f ? 1.0f : -1.0f;
    if (IsLeavingView(direction)) m_pPhysics->SetVelocity(qzVec3(-kSpeedX * direction, v.y, 0.0f));
    // Read again because the turn above may just have changed it; the stored velocity and the
    // attack direction must show the new heading.
    const qzVec3 now = m_pPhysics->GetLinearVelocity();
    m_velocity = qzVec3(now.x, now.y, 0.0f);
    m_combat.GetAttackHitInfo().desc.direction = qzVec3(now.x >= 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
}

bool BounceProjectile::IsLeavingView(float direction) const {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return false;
    const float s = direction >= 0.0f ? 1.0f : -1.0f;
    const qzVec3 at = m_pPhysics ? m_pPhysics->GetPosition() : m_transform.m_position;
    const float w = m_pPhysics ? m_pPhysics->GetHalfExtents().x : kDefaultHalfWidth;
    const qzBox view = camera->GetViewRect();
    // Tests only the leading side, at the view's own centre height, so leaving at the top or
    // bottom never counts. With the right edge at 20, a half width of 0.4 and the body at 19.7,
    // the right side at 20.1 is outside and the body turns. Its left side at 19.3 is then inside,
    // so it does not turn straight back.
    return !view.ContainsPoint(qzVec3(at.x + s * w, view.m_centre.y, view.m_centre.z));
}

void BounceProjectile::OnContactBegin(const qzContactInfo& info) {
    if (info.m_pOtherFixture && (qzFixtureGetFilter(info.m_pOtherFixture).m_categoryBits & kDeathAreaCategory)) Vanish();
    qzVec3 v = m_velocity;
    if (info.m_normal.x > kContactThreshold) v.x = kSpeedX;
    else if (info.m_normal.x < -kContactThreshold) v.x = -kSpeedX;
    // The sign test leaves a body already moving away from the surface at its own speed. A floor
    // normal of (0, 1) with velocity (24, -30) gives (24, 21). A slanted normal can set both axes.
    if (info.m_normal.y > kContactThreshold && v.y <= 0.0f) v.y = kBounceY;
    else if (info.m_normal.y < -kContactThreshold && v.y >= 0.0f) v.y = -kBounceY;
    m_velocity = qzVec3(v.x, v.y, 0.0f);
    m_pPhysics->SetVelocity(m_velocity);
}

void BounceProjectile::OnAttackLanded(CombatCore*, uint32_t response) {
    if ((m_flags & kProjectile_EndOnDamage) || (response & kResponseVanish)) Vanish();
    if (response & kHitBlocked) {
        const qzVec3 v = m_pPhysics->GetLinearVelocity();
        m_pPhysics->SetVelocity(qzVec3(-v.x, v.y, 0.0f));
    }
    if (response & kHitLethal) {
        MarkRelicUsed(kRelic);
        if (auto* streak = static_cast<BounceStreakCounter*>(m_env->FindComponent(BounceStreakCounter::StaticTypeId()))) {
            streak->RegisterHit();
        }
    }
}

void BounceProjectile::Vanish() {
    // A death area and a landed hit may both call this; the test keeps the second call from adding
    // another effect.
    if (IsDead()) return;
    if (!(m_flags & kProjectile_NoDeathEffect)) {
        AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0);
        ::AttachLightningSilhouette(poof);
        qzEntity::AddChild(m_env->GetRootEntity(), poof);
    }
    qzEntity::Kill();
}
