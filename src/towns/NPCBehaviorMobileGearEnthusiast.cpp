/*
 * Looks for a live gear among the root's children on each update and lets its state choose the
 * animation, with a timer that carries the cheering on for a moment after the gear has gone.
 */
#include "towns/NPCBehaviorMobileGearEnthusiast.h"

#include "heroes/MobileGear.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"

uint32_t NPCBehaviorMobileGearEnthusiast::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

qzEntity* NPCBehaviorMobileGearEnthusiast::FindGear() const {
    qzEnv* env = m_npc ? m_npc->GetEnv() : nullptr;
    if (!env) return nullptr;
    qzEntity* gear = nullptr;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // The first live match wins; dead gears still in the list are passed over.
        if (!gear && child->m_objectType == MobileGear::kObjectType && !child->IsDead()) gear = child;
    });
    return gear;
}

void NPCBehaviorMobileGearEnthusiast::Update(float dt) {
    if (!m_npc) return;
    const bool talking = m_talk && m_talk->m_talking;
    qzAnimComponent* sprite = m_npc->m_sprite;
    if (auto* gear = static_cast<MobileGear*>(FindGear())) {
        if (m_talk) m_talk->SetOverrideKey(kGearLine, 1);
        const int32_t state = gear->GetState();
        const bool driving = state >= 3 && state <= 6, waiting = state == 1 || state == 2;
        // In other states the gear's line stays set, but pose and timer are left as they were.
        if (!driving && !waiting) return;
        if (!talking) m_npc->FaceDirection(gear->GetPosition().x - m_npc->GetPosition().x);
        if (sprite) sprite->Play(driving ? "clap" : "hey", -1, 1.0f);
        m_cheerTimer = driving ? kClapHold : kWaveHold;
        return;
    }
    // A talk holds the countdown, so the gear's line is not withdrawn in the middle of it.
    if (talking || m_cheerTimer <= 0.0f) return;
    if (sprite) sprite->Play("hey", -1, 1.0f);
    m_cheerTimer -= dt;
    if (m_cheerTimer <= 0.0f) {
        if (m_talk) m_talk->SetOverrideKey(nullptr, 1);
        if (sprite) sprite->Play("idle", -1, 1.0f);
    }
}
