/*
 * Starts sounds through the manager's scenes and links each resulting slot into the emitter's own
 * list by the slot's m_emitterNode. Stopping and querying work from that list alone, so they reach
 * just the sounds still on it. A slot leaves when it is stopped here, when it is released or when
 * the emitter is destroyed.
 */
#include "qzSoundEmitter.h"

#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"

qzSoundEmitter::~qzSoundEmitter() {
    while (qzSoundEvent* event = m_events.GetFirst()) event->m_emitterNode.Unlink();
}

qzSoundEventHandle qzSoundEmitter::Play(int32_t scene, int32_t eventId) {
    if (!m_soundsAllowed) return qzSoundEventHandle();
    qzSoundScene* target = qzSoundManager::Get().GetScene(scene);
    if (!target) return qzSoundEventHandle();
    qzSoundEventHandle handle = target->Play(eventId);
    if (qzSoundEvent* event = handle.Get()) {
        event->m_emitterNode.Unlink();
        m_events.PushBack(&event->m_emitterNode);
    }
    return handle;
}

void qzSoundEmitter::StopByKey(int32_t eventId, bool allowFadeOut) {
    m_events.ForEach([&](qzSoundEvent* event) {
        if (event->m_eventId != eventId) return;
        event->m_emitterNode.Unlink();
        event->Stop(allowFadeOut);
    });
}

void qzSoundEmitter::StopAll() {
    while (qzSoundEvent* event = m_events.GetFirst()) {
        // The unlink moves the loop on: GetFirst then gives the next event even while this one
        // fades out.
        event->m_emitterNode.Unlink();
        event->Stop(true);
    }
}

bool qzSoundEmitter::IsPlaying(int32_t eventId) const {
    for (qzListNode<qzSoundEvent>* node = m_events.GetHead(); node; node = node->next) {
        if (node->owner->m_eventId == eventId) return true;
    }
    return false;
}
