#pragma once
// A weak reference to a playing sound event: cleared by the event's slot when the event ends.
#include "qzList.h"

class qzSoundEvent;

class qzSoundEventHandle {
public:
    qzSoundEventHandle() : m_node(this) {}
    explicit qzSoundEventHandle(qzSoundEvent* event);
    qzSoundEventHandle(const qzSoundEventHandle& other);
    qzSoundEventHandle& operator=(const qzSoundEventHandle& other);
    ~qzSoundEventHandle() { m_node.Unlink(); }

    // Points at event (null: at nothing), leaving the list of the event it followed before.
    void Set(qzSoundEvent* event);
    void Reset() { Set(nullptr); }
    qzSoundEvent* Get() const { return m_event; }
    qzSoundEvent* operator->() const { return m_event; }
    explicit operator bool() const { return m_event != nullptr; }

private:
    friend class qzSoundEvent;
    qzListNode<qzSoundEventHandle> m_node;
    qzSoundEvent* m_event = nullptr;
};
