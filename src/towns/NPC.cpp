#include "towns/NPC.h"

#include <cstring>

#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"

bool NPC::IsNamed(const char* name) const {
    const char* own = m_spawnPoint ? m_spawnPoint->GetProperty(kNameProperty) : nullptr;
    return own && name && strcmp(own, name) == 0;
}

void NPC::Signal(int32_t kind) {
    if (kind != kSignal_Celebrate || !m_sprite || !m_sprite->HasSequence("celebrate")) return;
    m_sprite->Play("celebrate", -1, 1.0f);
}

void NPC::WalkOff(float dirX, float, float, float speed) {
    const float direction = dirX < 0.0f ? -1.0f : 1.0f;
    m_walkOffSpeed = direction * kWalkOffFactor * speed;
    m_cullMode = 0;
    if (direction < 0.0f) FaceLeft();
    else FaceRight();
    if (m_sprite && m_walkSequence) m_sprite->Play(m_walkSequence, -1, 1.0f);
}

void NPC::Update(float dt) {
    if (m_walkOffSpeed != 0.0f) SetPosition(GetPosition() + qzVec3(m_walkOffSpeed * dt, 0.0f, 0.0f));
    LevelObject::Update(dt);
}
