#include "towns/NPC.h"

#include <cstring>

#include "objects/OnScreenSfxComponent.h"
#include "save/BodySwap.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

NPC::NPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex,
         int32_t value0)
    : LevelObject("NPC", env, spawnPoint, position, scale, 0.0f, layerIndex), m_value0(value0) {
    const char* bank = spawnPoint ? spawnPoint->GetProperty(kAnimProperty) : nullptr;
    if (!bank || !*bank) return;
    AddSprite(BodySwap::RemapAnimBankPathByName(bank));
    if (const char* sequence = spawnPoint->GetProperty(kSequenceProperty)) m_sprite->Play(sequence, -1, 1.0f);
}

NPC::NPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t value0,
         const char* bankPath)
    : LevelObject("NPC", env, spawnPoint, position, scale, 0.0f, 0), m_value0(value0) {
    if (bankPath) AddSprite(bankPath);
}

void NPC::AddSprite(const char* bankPath) {
    m_sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_sprite->SetAnb(bankPath);
    m_sprite->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_sprite, true);
    AddComponent(new OnScreenSfxComponent(this, m_sprite), true);
}

void NPC::SetVisible(bool visible) {
    m_visible = visible;
    if (m_sprite) m_sprite->SetVisible(visible);
}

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
