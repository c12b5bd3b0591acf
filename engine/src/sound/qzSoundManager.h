#pragma once
// All sound: the event system, the scenes, the pool of event slots and the game's tables of event names
// and named groups.
#include <cstdint>

class qzEventGroup;
class qzEventSystem;
class qzSoundEvent;
class qzSoundScene;

// A record's index is the event's id in the project.
struct qzSoundEventName {
    const char* name;
    uint32_t hash;  // qzHashString of the name
};

struct qzSoundGroup {
    enum : int32_t { kNotRequested = 0, kLoading = 1, kLoaded = 2 };
    const char* name;
    uint32_t hash;                        // qzHashString of the upper-case name
    int32_t loadState;
    qzEventGroup* eventGroup;             // bound by Init; null when the project has no such group
};

// Kept for the game; the manager does not consult it.
struct qzSoundNamedRecord {
    const char* name;
    uint32_t hash;
};

struct qzSoundInitParams {
    const char* project;
    int32_t sceneCount;
    const qzSoundEventName* eventNames;
    int32_t eventNameCount;
    qzSoundGroup* groups;  // bound in place
    int32_t groupCount;
    const qzSoundNamedRecord* namedRecords;
    int32_t namedRecordCount;
    int32_t maxEvents;     // the pool holds one slot more
};

class qzSoundManager {
public:
    static constexpr int32_t kEventSystemChannels = 256;
    static constexpr int32_t kGroupNameCapacity = 512;

    // Zero until Init; never destroyed (Release frees its contents at shutdown).
    static qzSoundManager& Get();

    // Opens the sound output on a worker thread, so that it starts while the window and its context are made.
    // Init, given the same event count, waits for it and logs what it found as an inline start would.
    void StartOutputEarly(int32_t maxEvents);
    // Started without the event system: no scenes, no sound set.
    void Init();
    void Init(const qzSoundInitParams* params);
    // Stops everything at once, frees the scenes, the event system and the slots.
    void Release();
    // One update of the event system: loading groups advance, ended events free their slots.
    void UpdateEventSystem();

    // Null when the pool is full or the event system cannot supply the event.
    qzSoundEvent* Play(qzSoundScene* scene, int32_t eventId);
    // Told of every Play request before it is served (scene index, -1 for none); one observer at a time.
    using PlayNotice = void (*)(void* user, int32_t scene, int32_t eventId);
    void SetPlayNotice(PlayNotice notice, void* user) {
        m_playNotice = notice;
        m_playNoticeUser = user;
    }
    PlayNotice GetPlayNotice() const { return m_playNotice; }
    void* GetPlayNoticeUser() const { return m_playNoticeUser; }
    qzSoundScene* GetScene(int32_t scene);
    int32_t GetSceneCount() const { return m_sceneCount; }
    int32_t FindEventIndex(const char* name) const;
    // The name is hashed as passed: callers pass upper-case names.
    qzSoundGroup* FindGroup(const char* name) const;
    void LoadGroup(const char* name);
    bool IsGroupLoaded(const char* name) const;
    bool AreGroupsLoaded() const;
    // Pauses every playing event, or resumes those that the pause-all paused.
    void SetPausedAll(bool paused);
    bool IsPausedAll() const { return m_pausedAll != 0; }
    void StopInScene(int32_t scene, int32_t eventId);
    bool IsPlayingInScene0(int32_t eventId);
    static const char* GetErrorString(int32_t result);
    // The clock (milliseconds) that playing events advance by; null for the steady clock. A run that steps a
    // counted clock hands it here, so that a sound ends on the same frame every run.
    using Clock = uint32_t (*)();
    static void SetClock(Clock clock);

    bool IsInitialised() const { return m_initialised != 0; }
    bool IsNoSound() const { return m_noSound != 0; }
    qzEventSystem* GetEventSystem() const { return m_eventSystem; }
    int32_t GetEventSlotCount() const { return m_eventSlotCount; }
    qzSoundEvent* GetEventSlot(int32_t index) const;
    const qzSoundNamedRecord* GetNamedRecords() const { return m_namedRecords; }
    int32_t GetNamedRecordCount() const { return m_namedRecordCount; }
    uint32_t GetEventSystemUpdateCount() const { return m_eventSystemUpdateCount; }
    uint32_t GetReleaseCount() const { return m_releaseCount; }

private:
    bool StartEventSystem(int32_t instances);
    bool LoadProject(const char* path);
    void BindGroups();
    bool RefreshGroup(qzSoundGroup* group) const;

    qzEventSystem* m_eventSystem;
    int32_t m_sceneCount;
    qzSoundScene* m_scenes;
    const qzSoundEventName* m_eventNames;
    int32_t m_eventNameCount;
    qzSoundGroup* m_groups;
    int32_t m_groupCount;
    const qzSoundNamedRecord* m_namedRecords;
    int32_t m_namedRecordCount;
    int32_t m_eventSlotCount;
    qzSoundEvent* m_eventSlots;
    int32_t m_maxEvents;
    uint8_t m_pausedAll;
    uint8_t m_noSound;
    uint8_t m_initialised;
    uint32_t m_eventSystemUpdateCount;
    uint32_t m_releaseCount;
    PlayNotice m_playNotice;
    void* m_playNoticeUser;
};
