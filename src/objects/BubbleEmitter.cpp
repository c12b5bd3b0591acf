/*
 * Counts time while enabled and releases a bubble at the owner's mouth when the period is full, if
 * the water test passes. Update and EmitBubbles share that test and the timer, so a burst puts off
 * the next regular bubble. New bubbles become children of the root entity, not of the owner.
 */
#include "objects/BubbleEmitter.h"

#include "objects/OxyBubble.h"
#include "qzBox.h"
#include "qzEntity.h"
#include "qzEntityBody.h"
#include "qzEnv.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"

namespace {
constexpr float kBurstMouthX = 0.1f, kBurstMouthY = 0.5f;
constexpr float kMouthProbeX = 0.2f, kMouthProbeY = 0.1f, kMouthProbeZ = 0.2f;
constexpr float kRandomScale = 2147483647.0f;
constexpr uint8_t kSlowBubble = 0, kQuickBubble = 1;
}  // namespace

uint32_t BubbleEmitter::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

BubbleEmitter::BubbleEmitter(qzEntity* owner) : m_pOwner(owner), m_timer(qzRandomFloat(kPeriod)) {}

qzVec3 BubbleEmitter::OwnerPosition() const {
    return m_pOwner->m_physics ? m_pOwner->m_physics->GetPosition() : m_pOwner->GetPosition();
}

// A disabled emitter fails here, so bursts need it enabled as well. Without m_needsWater no
// physics world is asked.
bool BubbleEmitter::IsMouthInWater(const qzVec3& point) const {
    if (!m_enabled) return false;
    if (!m_needsWater) return true;
    qzPhysicsWorld* world = m_pOwner->GetEnv() ? m_pOwner->GetEnv()->m_physicsWorld : nullptr;
    if (!world) return false;
    qzBox box;
    box.Set(point, kMouthProbeX, kMouthProbeY, kMouthProbeZ);
    return world->TestAABB(box, kWaterCategory);
}

void BubbleEmitter::SetEnabled(bool enabled) {
    // Only a real change touches the timer, so repeating the same value each frame does not delay
    // bubbles. After enabling, the first one is due in 0.5 to 2 s.
    if (enabled != m_enabled) m_timer = qzRandomFloat(kEnableDelayMax);
    m_enabled = enabled;
}

void BubbleEmitter::Update(float dt) {
    if (!m_enabled) return;
    m_timer += dt;
    if (m_timer < kPeriod) return;
    // Cleared before the water test: a mouth out of water waits another full period.
    m_timer = 0.0f;
    const float mouthX = m_pOwner->m_transform.m_scale.x < 0.0f ? -m_mouthOffset.x : m_mouthOffset.x;
    const qzVec3 point = OwnerPosition() + qzVec3(mouthX, m_mouthOffset.y, 0.0f);
    if (!IsMouthInWater(point)) return;
    auto* bubble = new OxyBubble(m_pOwner->GetEnv(), point, kSlowBubble);
    qzEntity::AddChild(m_pOwner->GetEnv()->GetRootEntity(), bubble);
    if (m_customAnb) bubble->SetAnim(m_customAnb, m_customSequence);
}

void BubbleEmitter::EmitBubbles(uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) {
        const float mouthX = m_pOwner->m_transform.m_scale.x < 0.0f ? -kBurstMouthX : kBurstMouthX;
        const qzVec3 point = m_pOwner->GetPosition() + qzVec3(mouthX, kBurstMouthY, 0.0f);
        if (!IsMouthInWater(point)) continue;
        const float f1 = float(qzRandomInt()) / kRandomScale;
        const float f2 = float(qzRandomInt()) / kRandomScale;
        // A fraction of 0 gives +0.6 across, 0.5 the mouth itself and 1 gives -0.6.
        const qzVec3 at(point.x + kBurstSpreadX - 2.0f * kBurstSpreadX * f1, point.y + kBurstSpreadY - 2.0f * kBurstSpreadY * f2,
                        point.z);
        qzEntity::AddChild(m_pOwner->GetEnv()->GetRootEntity(), new OxyBubble(m_pOwner->GetEnv(), at, kQuickBubble));
    }
    m_timer = 0.0f;
}
