#pragma once
// All sound: the middleware's event system, scenes and the pool of playing events.
#include <cstdint>

class qzSoundScene;

class qzSoundManager {
public:
    // Zero until Init; never destroyed (Release frees its contents at shutdown).
    static qzSoundManager& Get();

    void Init();
    // The project file, the scenes and the event slots. Without the sound middleware no sound is set:
    // the scenes exist, and every group counts as loaded.
    void Init(const char* project, int32_t sceneCount, int32_t eventSlots);
    qzSoundScene* GetScene(int32_t scene);
    int32_t GetSceneCount() const { return m_sceneCount; }
    void LoadGroup(const char* name);
    bool IsGroupLoaded(const char* name) const;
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
    int32_t m_sceneCount;
    qzSoundScene* m_scenes;
};
