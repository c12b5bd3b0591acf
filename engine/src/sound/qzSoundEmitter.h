#pragma once
// A component that remembers the sound events its owner started, so the owner can stop them together.
#include <cstdint>

#include "qzList.h"
#include "qzObject.h"
#include "qzSoundEventHandle.h"

class qzSoundEvent;

class qzSoundEmitter : public qzComponent {
public:
    qzSoundEmitter() = default;
    // The listed events keep playing; they only leave the list.
    ~qzSoundEmitter() override;
    void Update(float) override {}

    // An empty handle when sounds are not allowed.
    qzSoundEventHandle Play(int32_t scene, int32_t eventId);
    void StopByKey(int32_t eventId, bool allowFadeOut);
    void StopAll();
    bool IsPlaying(int32_t eventId) const;

    const qzList<qzSoundEvent>& GetEvents() const { return m_events; }

    qzList<qzSoundEvent> m_events;
    uint8_t m_soundsAllowed = 1;
};
