#pragma once
// All sound: the middleware's event system, scenes and the pool of playing events.
#include <cstdint>

class qzSoundManager {
public:
    // Zero until Init; never destroyed (Release frees its contents at shutdown).
    static qzSoundManager& Get();

    void Init();
    bool IsInitialised() const { return m_initialised != 0; }
    void Release();
    // Pauses every playing event, or resumes those that the pause-all paused.
    void SetPausedAll(bool paused);
    bool IsPausedAll() const { return m_pausedAll != 0; }
    // One update of the middleware's event system.
    void UpdateEventSystem();

    uint32_t GetEventSystemUpdateCount() const { return m_eventSystemUpdateCount; }
    uint32_t GetReleaseCount() const { return m_releaseCount; }

private:
    uint8_t m_initialised;
    uint8_t m_pausedAll;
    uint32_t m_eventSystemUpdateCount;
    uint32_t m_releaseCount;
};
