/*
 * Shows a looping bubble sprite at its owner's position and bursts it once, when the owner is out
 * of water or a hit kills it. The component updates its sprite and combat core itself, and hides
 * the sprite after the burst sequence ends.
 */
#include "objects/DigPileBubbles.h"

#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kWaterCategory = 0x100;
constexpr float kProbeHalf = 0.1f, kProbeDepth = 0.5f;
constexpr uint32_t kTakeHit = 0x1;
}  // namespace

uint32_t DigPileBubbles::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

DigPileBubbles::DigPileBubbles(qzEnv* env, qzTransformComponent* owner, bool big)
    : m_env(env), m_owner(owner), m_big(big) {
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("smallBubble", -1, 1.0f);
    m_anim->StoreOffset(qzVec3(0.0f, 0.0f, kDepth));
    if (owner) m_anim->SetParent(owner, qzRenderComponent::kSync_Position);
    m_combat.Init(env, m_anim, 1.0f, 0, 0);
}

DigPileBubbles::~DigPileBubbles() { delete m_anim; }

bool DigPileBubbles::IsInWater() const {
    qzPhysicsWorld* world = m_env ? m_env->m_physicsWorld : nullptr;
    // Without a world or an owner the answer is no, so the bubbles burst in their first update.
    if (!world || !m_owner) return false;
    qzBox box;
    box.Set(m_owner->m_position, kProbeHalf, kProbeHalf, kProbeDepth);
    return world->TestAABB(box, kWaterCategory);
}

void DigPileBubbles::Update(float dt) {
    // Age stops growing after one second; only the 0.25 second threshold for hits reads it here.
    if (m_age < kMaxAge) m_age += dt;
    if (!IsInWater()) Burst();
    if (m_burst && !m_anim->IsPlaying()) m_anim->SetVisible(false);
    m_anim->Update(dt);
    m_combat.Update(dt);
}

uint32_t DigPileBubbles::GetHitResponse(const HitInfo&) {
    return !m_combat.GetStateFlag() && m_age >= kHittableAge ? kTakeHit : 0;
}

void DigPileBubbles::OnKilled(HitInfo&) { Burst(); }

void DigPileBubbles::Burst() {
    // Update calls this each frame out of water; without the guard the burst sequence would
    // restart and never finish.
    if (m_burst) return;
    m_burst = true;
    m_combat.m_bIgnoreHits = 1;
    m_anim->Play(m_big ? "bigBubbleBurst" : "smallBubbleBurst", 1, 1.0f, true);
}
