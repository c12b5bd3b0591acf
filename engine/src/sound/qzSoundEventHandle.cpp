/*
 * Ties each handle to an event slot through a node in the slot's m_handles list, where the slot
 * finds the handles it must clear on release.
 */
#include "qzSoundEventHandle.h"

#include "qzSoundEvent.h"

qzSoundEventHandle::qzSoundEventHandle(qzSoundEvent* event) : m_node(this) { Set(event); }

qzSoundEventHandle::qzSoundEventHandle(const qzSoundEventHandle& other) : m_node(this) { Set(other.m_event); }

qzSoundEventHandle& qzSoundEventHandle::operator=(const qzSoundEventHandle& other) {
    if (this != &other) Set(other.m_event);
    return *this;
}

void qzSoundEventHandle::Set(qzSoundEvent* event) {
    m_node.Unlink();
    m_event = event;
    if (event) event->m_handles.PushBack(&m_node);
}
