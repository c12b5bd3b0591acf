/*
 * Counts time up to the interval, adds one sparkle animation to the environment's root entity and
 * repeats until m_remaining is 0. The quadrant starts at random and advances with every sparkle,
 * so successive ones fall on different sides of the centre.
 */
#include "combat/SparkleComponent.h"

#include "combat/AnimEffect.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzRandom.h"

namespace {
uint8_t RandomQuadrant() { return uint8_t(qzRandomInt() & 3u); }
}  // namespace

SparkleComponent::SparkleComponent(uint8_t count, qzEnv* env, float x, float y, float z, float w, float h,
                                   float spare, float depth)
    : m_pEnv(env),
      m_centre(x, y, z),
      m_halfSize{w, h},
      m_spare(spare),
      m_remaining(count),
      m_quadrant(RandomQuadrant()),
      m_depth(depth) {}

uint32_t SparkleComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void SparkleComponent::Restart() {
    // Enough for one sparkle in each quadrant and a last one at the centre.
    m_remaining = kRestartCount;
    m_timer = 0.0f;
    m_quadrant = RandomQuadrant();
}

void SparkleComponent::Update(float dt) {
    if (m_remaining == 0) return;
    m_timer += dt;
    if (m_timer < m_interval) return;
    // Overshoot is dropped, so a long frame still yields a single sparkle.
    m_timer = 0.0f;
    PopSparkle();
    --m_remaining;
    ++m_quadrant;
}

void SparkleComponent::PopSparkle() {
    qzVec3 offset;
    // The count drops only after this call, so 1 means the last sparkle, which gets no offset.
    if (m_remaining > 1) {
        const float w = m_halfSize[0];
        const float h = m_halfSize[1];
        float x = qzRandomRange(w / 4.0f, w);
        float y = qzRandomRange(h / 4.0f, h);
        const uint8_t quadrant = m_quadrant & 3u;
        // Quadrant 1 mirrors x, 2 mirrors y and 3 both; with w = 2, x is 0.5 to 2 before
        // mirroring.
        if (quadrant == 1 || quadrant == 3) x = -x;
        if (quadrant == 2 || quadrant == 3) y = -y;
        offset = qzVec3(x, y, 0.0f);
    }
    AnimEffect* sparkle = new AnimEffect(m_pEnv, m_centre + offset, kBank, kSequence, nullptr);
    sparkle->m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, m_depth));
    const float drawDepth = qzRandomRange(kMinDrawDepth, kMaxDrawDepth);
    sparkle->m_pAnim->m_sprite.m_depthBias = drawDepth;
    if (m_pRenderPass) sparkle->m_pAnim->SetRenderPass(m_pRenderPass);
    qzEntity::AddChild(m_pEnv->GetRootEntity(), sparkle);
}
