/*
 * Bobs a sprite along a sine wave by overwriting its local y offset on each update.
 */
#include "towns/NPCBehaviorHover.h"

#include <cmath>

#include "qzAnimComponent.h"

uint32_t NPCBehaviorHover::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorHover::NPCBehaviorHover(qzAnimComponent* anim, float phase) : m_anim(anim), m_time(phase) {}

// One full bob takes about 3.29 seconds, reaching 0.7 either way.
float NPCBehaviorHover::Offset(float time) { return kHeight * std::sin(6.0f * time / 3.14159265f); }

void NPCBehaviorHover::Update(float dt) {
    m_time += dt;
    if (m_anim) m_anim->m_localOffset.y = Offset(m_time);
}
