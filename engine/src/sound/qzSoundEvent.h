#pragma once
// One slot of the sound manager's pool: the event system's event it plays, its scene, the emitter that
// started it and the handles that follow it. Free until played; active until the event system reports the
// event finished or stolen.
#include <cstdint>

#include "qzList.h"

class qzEventInstance;
class qzEventSound;
class qzSoundEmitter;
class qzSoundEventHandle;
class qzSoundScene;

class qzSoundEvent {
public:
    qzSoundEvent() : m_emitterNode(this), m_sceneNode(this) {}
    ~qzSoundEvent() { Release(); }
    qzSoundEvent(const qzSoundEvent&) = delete;
    qzSoundEvent& operator=(const qzSoundEvent&) = delete;

    void SetPaused(bool paused);
    void Stop(bool allowFadeOut);
    // Own volume; the event plays at v x its scene's effective volume, clamped to 0..1.
    void SetVolume(float v);
    void SetPitch(float pitch);
    void SetParameter(int32_t index, float value);
    bool SetPositionMs(uint32_t ms);
    // Plays to the end of the current pass; false until the event system has reported the sound.
    bool DisableLoop();
    float GetPositionSeconds() const;
    // The sound's length and its loop section in milliseconds; 0 until the event system has reported the sound.
    uint32_t GetLengthMs() const;
    void GetLoopPointsMs(uint32_t* startMs, uint32_t* endMs) const;
    bool IsSoundReported() const { return m_sound != nullptr; }
    // Frees the slot: clears and unlinks every handle, unlinks the slot from its emitter and its scene.
    void Release();

    bool IsActive() const { return m_active != 0; }
    bool IsPaused() const { return m_paused != 0; }
    int32_t GetEventId() const { return m_eventId; }
    qzSoundScene* GetScene() const { return m_scene; }
    float GetOwnVolume() const { return m_ownVolume; }
    qzEventInstance* GetInstance() const { return m_event; }
    uint32_t GetHandleCount() const { return m_handles.GetSize(); }

    // The event system's callback; userData is the slot.
    static int32_t OnEventCallback(qzEventInstance* event, int32_t type, void* parameter1, void* parameter2,
                                   void* userData);

    qzList<qzSoundEventHandle> m_handles;
    qzListNode<qzSoundEvent> m_emitterNode;
    qzListNode<qzSoundEvent> m_sceneNode;
    qzEventInstance* m_event = nullptr;
    qzEventSound* m_sound = nullptr;
    uint8_t m_pausedByPauseAll = 0;
    uint8_t m_paused = 0;
    uint8_t m_active = 0;
    qzSoundScene* m_scene = nullptr;
    int32_t m_eventId = -1;
    int32_t m_slotIndex = 0;
    float m_ownVolume = 1.0f;
};
