/*
 * After the delay, gravity works against the upward speed of 12, so the fish peaks about 0.86
 * seconds into the leap.
 */
#include "towns/NPCBehaviorFishJump.h"

#include "towns/NPC.h"

uint32_t NPCBehaviorFishJump::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorFishJump::NPCBehaviorFishJump(NPC* npc, qzAnimComponent* anim) : m_npc(npc), m_anim(anim) {}

void NPCBehaviorFishJump::Update(float dt) {
    m_timer += dt;
    if (m_timer <= kDelay || !m_npc) return;
    m_velocity.y -= kGravity * dt;
    m_npc->SetPosition(m_npc->GetPosition() + m_velocity * dt);
}
