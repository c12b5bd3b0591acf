/*
 * Sets up a one-shot animation on its own entity and ends that entity when the loop is spent. The
 * constructor fixes the look from the kind table; Update first waits out the delay, then lets the
 * animation run.
 */
#include "combat/HitSpark.h"

#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzRenderPass.h"

namespace {
constexpr float kQuarterTurn = 1.57079633f;  // radians
}  // namespace

HitSpark::HitSpark(qzEnv* env, const qzVec3& position, float facing, int32_t kind, float delay)
    : qzEntity(env, nullptr), m_delay(delay), m_kind(kind) {
    QZ_ASSERT(kind >= 0 && kind < kKindCount, "spark kind %d", kind);
    SetPosition(position);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kKinds[kind].bank);
    m_pAnim->Play(kKinds[kind].sequence, 1, 1.0f, true);
    AddComponent(m_pAnim, true);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kDepth));
    if (kind == kKindTurned) {
        m_pAnim->m_rotation = facing < 0.0f ? -kQuarterTurn : kQuarterTurn;
    } else if (facing < 0.0f) {
        FaceLeft();
    }
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    if (delay > 0.0f) {
        m_pAnim->SetVisible(false);
        // Speed 0 keeps the single loop unspent while the spark is hidden.
        m_pAnim->m_speed = 0.0f;
    }
}

void HitSpark::Update(float dt) {
    // Tested before the countdown, so a delayed spark appears on the update after the one that
    // uses up its delay.
    if (m_delay <= 0.0f) {
        m_pAnim->SetVisible(true);
        m_pAnim->m_speed = m_kind == kKindFast ? 1.5f : 1.0f;
    } else {
        m_delay -= dt;
    }
    if (m_pAnim->GetLoopsLeft() == 0) Kill();
    qzEntity::Update(dt);
}
