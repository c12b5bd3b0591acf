/*
 * Sets the body's velocity afresh on each update from the remaining life, so the sway needs no
 * state of its own. The contact callbacks count the water fixtures around the bubble and mark it
 * dead on a solid one or when the count falls back to zero; old age ends it the same way.
 */
#include "objects/OxyBubble.h"

#include <cmath>

#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFixtureFilter.h"
#include "qzMath.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr float kSlowSwayRate = 1.75f;
constexpr uint32_t kSwayPhases = 12;
const qzVec3 kBodyHalf(0.25f, 0.05f, 1.0f);
const qzVec3 kSpriteOffset(0.0f, -0.2f, 0.75f);
constexpr float kSpriteDrawBias = -1.5f;

uint32_t CategoryOf(const qzContactInfo& info) {
    // Filters belong to fixtures, so the touched one is asked, not its body. No fixture gives 0,
    // which matches neither category.
    return info.m_pOtherFixture ? qzFixtureGetFilter(info.m_pOtherFixture).m_categoryBits : 0;
}
}  // namespace

OxyBubble::OxyBubble(qzEnv* env, const qzVec3& position, uint8_t kind) : qzEntity(env, nullptr), m_kind(kind) {
    SetPosition(position);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("Default", -1, 1.0f, true);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->m_localOffset = kSpriteOffset;
    m_pAnim->m_position = position;
    m_pAnim->GetSprite().m_sortValue = kSpriteDrawBias;
    AddComponent(m_pAnim, true);
    // Without a physics world the bubble has no body: it stays in place and just ages.
    if (env && env->m_physicsWorld) {
        m_pPhysics = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, position, kBodyHalf, this);
        m_pPhysics->SetGravityScale(0.0f);
        m_pPhysics->SetMass(kMass);
        m_pPhysics->SetFilter(0, kMask);
        m_pPhysics->m_pContactListener = this;
        AttachPhysics(m_pPhysics);
    }
    m_lifeTime = kLifeTime;
    m_swayPhase = kind == 0 ? 0 : uint8_t(qzRandomInt() % kSwayPhases);
}

void OxyBubble::SetAnim(const char* anbPath, const char* sequence) {
    m_pAnim->SetAnb(anbPath);
    m_pAnim->Play(sequence, -1, 0.0f, true);
}

void OxyBubble::SetDrawBias(float bias) { m_pAnim->GetSprite().m_sortValue = bias; }

void OxyBubble::SetDepth(float depth) { m_pAnim->m_localOffset.z = depth; }

void OxyBubble::Update(float dt) {
    if (m_pPhysics) {
        qzVec3 velocity;
        if (m_kind == 0) {
            velocity = qzVec3(std::sin(kSlowSwayRate * kPi * m_lifeTime), kSlowRiseSpeed, 0.0f);
        } else {
            // The phase is a whole number times pi, so odd phases mirror the sway of even ones.
            // One sway takes 2 s here, against 2 / 1.75 = 1.14 s for the slow kind.
            velocity = qzVec3(std::sin((float(m_swayPhase) + m_lifeTime) * kPi), kQuickRiseSpeed, 0.0f);
        }
        m_pPhysics->SetVelocity(velocity);
    }
    m_lifeTime -= dt;
    if (m_lifeTime <= 0.0f) m_flags |= kEntityFlag_Dead;
    qzEntity::Update(dt);
}

void OxyBubble::OnContactBegin(const qzContactInfo& info) {
    const uint32_t category = CategoryOf(info);
    if (category & kSolidCategory) m_flags |= kEntityFlag_Dead;
    // Counted, because water fixtures may overlap: leaving one of two must not pop the bubble.
    if (category & kWaterCategory) ++m_waterContacts;
}

void OxyBubble::OnContactEnd(const qzContactInfo& info) {
    // The zero test keeps the unsigned count from wrapping to 255.
    if (!(CategoryOf(info) & kWaterCategory) || m_waterContacts == 0) return;
    if (--m_waterContacts == 0) m_flags |= kEntityFlag_Dead;
}
