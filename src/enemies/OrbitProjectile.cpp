#include "enemies/OrbitProjectile.h"

#include <cmath>

#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace {
constexpr float kDepth = -0.6f;
// Damage 2.0, knockback 10 along +x, attack kind 2, stun 0.5 s.
const HitDesc kOrbHit{2.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.0f, 0, nullptr, 0.0f};
}  // namespace

OrbitProjectile::OrbitProjectile(tqEnv* env, const qzVec3& centre, int32_t kind)
    : qzEntity(env, nullptr), m_combat(this), m_orbitCentre(centre), m_kind(kind) {
    m_objectType = kObjectType;
    m_transform.m_position = centre;
    if (kind != kKindEnergyBall) return;
    m_cullMode = 2;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kEnergyBallBank);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kEnergyBallPalette, true);
    }
    m_pAnim->Play("energyBallIdle", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 4, 1);
    m_combat.SetAttack(kOrbHit);
    AddComponent(&m_combat, false);
    m_transform.m_position = centre + qzVec3(0.0f, kEnergyBallRadius, 0.0f);
}

OrbitProjectile::~OrbitProjectile() {
    if (m_kind == kKindEnergyBall) RemoveComponent(&m_combat);
}

void OrbitProjectile::Launch(const qzVec3& velocity) {
    if (velocity.x < 0.0f) FaceLeft();
    else FaceRight();
    if (velocity.x == 0.0f && velocity.y != 0.0f) {
        if (m_pAnim) m_pAnim->m_rotation = velocity.y > 0.0f ? kPi / 2.0f : -kPi / 2.0f;
    }
    m_velocity = velocity;
    if (m_launched) return;
    m_launched = true;
    m_flightTime = 0.0f;
    if (m_pAnim) m_pAnim->Play("energyBallShot", -1, 1.0f);
}

void OrbitProjectile::UpdateEnergyBall(float dt) {
    m_orbitCentre += m_velocity * dt;
    // A launched ball keeps its angle, so it flies straight beside its moving centre.
    if (!m_launched) m_orbitAngle += m_angularSpeed * dt;
    const float r = kEnergyBallRadius;
    SetPosition(m_orbitCentre + qzVec3(-r * std::sin(m_orbitAngle), r * std::cos(m_orbitAngle), 0.0f));
    if (!m_launched) return;
    m_flightTime += dt;
    const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
    const bool gone = camera && !camera->IsRectInView(GetPosition(), kViewMargin, kViewMargin);
    if (gone || m_flightTime > kFlightTime) m_flags |= kEntityFlag_Dead;
}

void OrbitProjectile::Update(float dt) {
    m_age += dt;
    if (m_kind == kKindEnergyBall) UpdateEnergyBall(dt);
    qzEntity::Update(dt);
}

void OrbitProjectile::OnAttackLanded(CombatCore*, uint32_t) {
    if (m_kind == kKindEnergyBall) m_flags |= kEntityFlag_Dead;
}
