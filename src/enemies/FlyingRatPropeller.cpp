/*
 * Carries a loose propeller sideways at constant speed while a lift builds up its vertical speed,
 * until its lifetime runs out.
 */
#include "enemies/FlyingRatPropeller.h"

#include <algorithm>

#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr const char* kBank = "enemies/flyingRat.anb";
// Lies 0.01 off the rat's own depth of -0.5, so the two sprites do not share one.
constexpr float kFlyingRatPropellerDepth = -0.49f;
}  // namespace

FlyingRatPropeller::FlyingRatPropeller(qzEnv* env, const qzVec3& position, bool flyLeft)
    : qzEntity(env, nullptr), m_velocityX(flyLeft ? -kSpeedX : kSpeedX) {
    SetPosition(position);
    const float u = qzRandomFloat(1.0f);
    // Gives a spin between -2.25 and -1.5, so the rotation always decreases.
    m_spinRate = -2.25f + 0.75f * u;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("deathPropeller", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kFlyingRatPropellerDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->m_rotation = kStartRotation;
    AddComponent(m_pAnim, true);
}

void FlyingRatPropeller::Update(float dt) {
    m_age += dt;
    if (m_age > kLife) m_flags |= kEntityFlag_Dead;
    m_velocityY += kLift * dt * m_timeScale;
    // The spin is negative, so the larger value wins: the turn stops at kMinRotation.
    m_pAnim->m_rotation = std::max(m_pAnim->m_rotation + dt * m_spinRate, kMinRotation);
    Move(qzVec3(m_velocityX, m_velocityY, 0.0f));
    qzEntity::Update(dt);
}
