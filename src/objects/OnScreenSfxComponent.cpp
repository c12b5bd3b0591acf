#include "objects/OnScreenSfxComponent.h"

#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"

OnScreenSfxComponent::OnScreenSfxComponent(qzEntity* owner, qzAnimComponent* anim) : m_anim(anim), m_owner(owner) {}

uint32_t OnScreenSfxComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

bool OnScreenSfxComponent::FrameChanged() {
    const qzAnbSequenceNode* sequence = m_anim->GetSequence();
    const uint32_t frame = m_anim->GetFrameIndex();
    const float time = m_anim->GetSequenceTime();
    // Seen against the last update, not the sprite's own flag: that is cleared by the sprite's update when the
    // sequence started before it, and set again whenever a one-frame loop wraps onto itself. A restart sets the
    // sequence time back.
    const bool restarted = time < m_lastSequenceTime && m_anim->GetSpeed() >= 0.0f;
    const bool changed = sequence != m_lastSequence || frame != m_lastFrame || restarted;
    m_lastSequence = sequence;
    m_lastFrame = frame;
    m_lastSequenceTime = time;
    return changed;
}

bool OnScreenSfxComponent::OwnerShown() const {
    const qzGameCamera* camera = m_owner->m_env ? m_owner->m_env->m_camera : nullptr;
    if (!camera || !camera->IsPointInView(m_owner->GetPosition(), 0.0f)) return false;
    const qzAnimComponent* sprite = m_owner->FindComponent<qzAnimComponent>();
    return !sprite || sprite->m_sprite.IsInPass();
}

void OnScreenSfxComponent::Update(float) {
    if (!m_anim || !m_anim->GetBank() || !m_anim->GetSequence() || !FrameChanged()) return;
    const char* name = m_anim->GetPropertyString(kEventProperty);
    if (!name) return;
    qzSoundManager& sound = qzSoundManager::Get();
    const int32_t eventId = sound.FindEventIndex(name);
    if (eventId < 0) return;
    if (m_owner && m_anim->FindPropertyByName(kOnScreenProperty) && !OwnerShown()) return;
    if (sound.GetSceneCount() == 0) return;
    qzSoundEvent* event = sound.Play(sound.GetScene(0), eventId);
    if (event && m_volume != 1.0f) event->SetVolume(m_volume);
}
