#pragma once
// A group of playing events that share a volume and a pause; it lists the events played in it.
#include <cstdint>

#include "qzList.h"
#include "qzSoundEventHandle.h"

class qzSoundEvent;
class qzSoundManager;

class qzSoundScene {
public:
    qzSoundScene() = default;
    qzSoundScene(const qzSoundScene&) = delete;
    qzSoundScene& operator=(const qzSoundScene&) = delete;

    // A handle following the new event; empty when nothing plays.
    qzSoundEventHandle Play(int32_t eventId);
    bool IsPlaying(int32_t eventId) const;
    // Takes every event off the list and stops it.
    void StopAll(bool allowFadeOut);
    // Stops the first event with that id, fade-out allowed; it stays listed until it has finished.
    void Stop(int32_t eventId);
    void SetPaused(bool paused);
    void SetEventPaused(int32_t eventId, bool paused);
    // Effective volume = own volume x factor, clamped to 0..1; every listed event re-applies its own volume.
    void SetVolume(float factor);

    float GetEffectiveVolume() const { return m_effectiveVolume; }
    float GetOwnVolume() const { return m_ownVolume; }
    bool IsPaused() const { return m_paused != 0; }
    qzSoundManager* GetManager() const { return m_manager; }
    const qzList<qzSoundEvent>& GetEvents() const { return m_events; }

private:
    friend class qzSoundManager;
    qzSoundEvent* FindEvent(int32_t eventId) const;

    qzList<qzSoundEvent> m_events;
    qzSoundManager* m_manager = nullptr;
    float m_effectiveVolume = 1.0f;
    float m_ownVolume = 1.0f;
    uint8_t m_paused = 0;
};
