/*
 * Forwards play requests to the manager and applies stop, pause and volume calls to the events on
 * the scene's own list. Calls that take an id act on the first match in list order, while StopAll,
 * SetPaused and SetVolume work through the whole list.
 */
#include "qzSoundScene.h"

#include "qzAssert.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"

qzSoundEventHandle qzSoundScene::Play(int32_t eventId) {
    QZ_ASSERT(GetManager());
    if (!m_manager) return qzSoundEventHandle();
    return qzSoundEventHandle(m_manager->Play(this, eventId));
}

qzSoundEvent* qzSoundScene::FindEvent(int32_t eventId) const {
    for (qzListNode<qzSoundEvent>* node = m_events.GetHead(); node; node = node->next) {
        if (node->owner->m_eventId == eventId) return node->owner;
    }
    return nullptr;
}

bool qzSoundScene::IsPlaying(int32_t eventId) const { return FindEvent(eventId) != nullptr; }

void qzSoundScene::StopAll(bool allowFadeOut) {
    while (qzSoundEvent* event = m_events.GetFirst()) {
        // Unlinking comes first so that the loop ends: GetFirst moves on even if a fade-out keeps
        // this event alive.
        event->m_sceneNode.Unlink();
        event->Stop(allowFadeOut);
    }
}

void qzSoundScene::Stop(int32_t eventId) {
    if (qzSoundEvent* event = FindEvent(eventId)) event->Stop(true);
}

void qzSoundScene::SetPaused(bool paused) {
    m_paused = paused ? 1 : 0;
    m_events.ForEach([paused](qzSoundEvent* event) { event->SetPaused(paused); });
}

void qzSoundScene::SetEventPaused(int32_t eventId, bool paused) {
    if (qzSoundEvent* event = FindEvent(eventId)) event->SetPaused(paused);
}

void qzSoundScene::SetVolume(float factor) {
    // An own volume of 0.5 with a factor of 3 gives 1.5, stored as 1.
    float volume = m_ownVolume * factor;
    if (volume < 0.0f) volume = 0.0f;
    if (volume > 1.0f) volume = 1.0f;
    m_effectiveVolume = volume;
    m_events.ForEach([](qzSoundEvent* event) { event->SetVolume(event->m_ownVolume); });
}
