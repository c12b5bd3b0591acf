#pragma once
// Our sound event system: event projects ("sound.fev"), groups whose event data loads over updates, and
// events with parameters, volume, pitch, pause and callbacks. Each playing event is one OpenAL source; the
// mixing and resampling are OpenAL Soft's. Without a device the events still keep their timing, silently.
// Calls answer a result code (kSoundResult_*); all of them come from one thread.
#include <cstdint>
#include <vector>

#include "sound/qzSoundProject.h"

enum qzSoundResult : int32_t {
    kSoundResult_Ok = 0,
    kSoundResult_InvalidParam = 1,
    kSoundResult_NotInitialised = 2,
    kSoundResult_AlreadyInitialised = 3,
    kSoundResult_BadProject = 4,
    kSoundResult_NotLoaded = 5,
    kSoundResult_Memory = 6,
    kSoundResult_DiskEjected = 21,
    kSoundResult_OutputCreateBuffer = 56,
    kSoundResult_EventFailed = 83,
};

// The text of a result code; "Unknown error." for a value that is not one.
const char* qzSoundResultText(int32_t result);

enum qzSoundOutput : int32_t {
    kSoundOutput_Autodetect = 0,  // the platform's default OpenAL device
    kSoundOutput_Unknown = 1,
    kSoundOutput_NoSound = 2,     // no device: events keep their timing silently
    kSoundOutput_OpenAL = 3,
    kSoundOutput_Loopback = 4,    // OpenAL Soft renders the mix into memory on request (RenderLoopback)
    kSoundOutput_Count
};

// The name of an output type ("AUTODETECT", "NOSOUND" ...), "UNKNOWN" out of range.
const char* qzSoundOutputName(int32_t output);

// Callback types.
enum : int32_t {
    kEventCallback_Stolen = 3,         // the system needed the instance for a newer event
    kEventCallback_Finished = 4,       // the event ended or was stopped
    kEventCallback_SoundDefInfo = 8,   // parameter 2 is the qzEventSound the event plays
};

// Group state bits.
enum : uint32_t {
    kEventGroupState_Loaded = 1,
    kEventGroupState_Loading = 2,
};

class qzEventInstance;
class qzEventSystem;

using qzEventCallback = int32_t (*)(qzEventInstance* event, int32_t type, void* parameter1, void* parameter2,
                                    void* userData);
// Milliseconds of a steady clock; tests install one they drive.
using qzEventClock = uint32_t (*)();

class qzEventParameter {
public:
    int32_t SetValue(float value);
    int32_t GetValue(float* value) const;

private:
    friend class qzEventInstance;
    friend class qzEventSystem;
    float m_value = 0.0f;
};

// The sound definition as one event plays it: its loop count is that event's own.
class qzEventSound {
public:
    // 0: play to the end of the current pass and stop; -1: loop until stopped.
    int32_t SetLoopCount(int32_t count);
    // Milliseconds of the whole sound at pitch 1.
    int32_t GetLengthMs(uint32_t* lengthMs) const;
    // The loop section in milliseconds: the whole sound when the project gives none.
    int32_t GetLoopPointsMs(uint32_t* startMs, uint32_t* endMs) const;

private:
    friend class qzEventInstance;
    friend class qzEventSystem;
    qzEventInstance* m_instance = nullptr;
};

class qzEventGroup {
public:
    int32_t GetName(const char** name) const;
    int32_t GetNumGroups(int32_t* count) const;
    int32_t GetGroupByIndex(int32_t index, qzEventGroup** group);
    // Starts loading the group's event data; a later update finishes it. Loaded or loading: nothing to do.
    int32_t LoadEventData();
    int32_t GetState(uint32_t* state) const;

private:
    friend class qzEventSystem;
    qzEventSystem* m_system = nullptr;
    uint32_t m_index = 0;
    std::vector<qzEventGroup*> m_children;
    std::vector<uint32_t> m_sounds;  // distinct sounds of the group's own events
    uint32_t m_nextSound = 0;        // sounds made so far while loading
    uint32_t m_state = 0;
};

class qzEventInstance {
public:
    int32_t SetCallback(qzEventCallback callback, void* userData);
    int32_t Start();
    // Silences at once when immediate; the finished callback comes with the next update either way.
    int32_t Stop(bool immediate);
    int32_t SetPaused(bool paused);
    int32_t GetPaused(bool* paused) const;
    // Gain 0..1.
    int32_t SetVolume(float volume);
    // Raw pitch units: 0 is the sound's own pitch and each unit an octave, so 1 plays an octave up and twice as
    // fast, -1 an octave down at half speed. Kept within +-8 octaves; a value that is not a number is refused.
    int32_t SetPitch(float pitch);
    int32_t GetParameterByIndex(int32_t index, qzEventParameter** parameter);
    int32_t GetPositionMs(uint32_t* positionMs) const;
    int32_t GetNumChannels(int32_t* count) const;
    int32_t SetChannelPosition(int32_t channel, uint32_t positionMs);

    int32_t GetEventId() const { return m_eventId; }
    bool IsPlaying() const { return m_state == kState_Playing; }
    float GetVolume() const { return m_volume; }
    float GetPitch() const { return m_pitch; }

private:
    friend class qzEventSystem;
    friend class qzEventSound;
    enum State : uint8_t { kState_Free, kState_Ready, kState_Playing, kState_Ending };

    void Advance(uint32_t now);
    void ApplyLooping();
    void Silence();

    qzEventSystem* m_system = nullptr;
    State m_state = kState_Free;
    int32_t m_eventId = -1;
    uint32_t m_soundIndex = 0;
    uint64_t m_order = 0;          // start order, for stealing the oldest
    double m_positionMs = 0.0;
    uint32_t m_lastTime = 0;
    float m_volume = 1.0f;
    float m_pitch = 0.0f;          // raw units
    float m_rate = 1.0f;           // the playback rate the pitch gives
    bool m_paused = false;
    bool m_looping = false;
    bool m_reportPending = false;  // the sound definition is reported at the next update
    uint32_t m_source = 0;         // OpenAL source name, 0 without one
    qzEventCallback m_callback = nullptr;
    void* m_userData = nullptr;
    qzEventSound m_sound;
    uint32_t m_parameterCount = 0;
    qzEventParameter m_parameters[qzSoundProject::kMaxParameters];
};

class qzEventSystem {
public:
    static constexpr uint32_t kSoundsPerUpdate = 32;  // sounds a loading group makes ready per update
    static constexpr uint32_t kLoopbackRate = 44100;

    static int32_t Create(qzEventSystem** system);
    // The output a new system starts with (normally the default device); a test picks the loopback here.
    static void SetDefaultOutput(int32_t output);
    // The clock of every event system; null restores the steady clock.
    static void SetClock(qzEventClock clock);
    // That clock's time, in milliseconds.
    static uint32_t Now();
    // While held, a started event's sound definition is reported at the first update after the release, not
    // at its start (the middleware reports it late on a loaded machine); tests hold it.
    static void HoldSoundReports(bool hold);
    // While set, the default device's output is opened once and kept to the process's end (or until cleared),
    // each system's Release handing it back for the next; the test program sets it.
    static void KeepOutputOpen(bool keep);

    int32_t GetOutput(int32_t* output) const;
    // Before Init only.
    int32_t SetOutput(int32_t output);
    // The OpenAL devices the platform lists (one for the loopback output, none without sound).
    int32_t GetNumDrivers(int32_t* count) const;
    int32_t GetDriverInfo(int32_t index, char* name, int32_t capacity) const;
    int32_t GetDriver(int32_t* driver) const;
    // Opens the output; a device that cannot be opened answers kSoundResult_OutputCreateBuffer.
    int32_t Init(int32_t maxEvents);
    // Copies what it needs; the bytes can go afterwards.
    int32_t Load(const uint8_t* bytes, size_t size);
    const char* GetLoadError() const { return m_project.GetError(); }
    int32_t GetNumGroups(int32_t* count) const;
    int32_t GetGroupByIndex(int32_t index, qzEventGroup** group);
    // Non-blocking: an event whose group is not loaded starts its group loading and answers
    // kSoundResult_EventFailed. When every instance is busy, the oldest is stolen.
    int32_t GetEventBySystemId(int32_t eventId, qzEventInstance** event);
    // Advances loading groups and the playing events' time; reports events that ended.
    int32_t Update();
    // Stops everything, closes the output and deletes the system.
    int32_t Release();

    // Loopback output only: renders frames of 16-bit stereo at kLoopbackRate into out (2 x frames values).
    int32_t RenderLoopback(int16_t* out, uint32_t frames);

    const qzSoundProject& GetProject() const { return m_project; }
    uint32_t GetPlayingCount() const;

private:
    friend class qzEventGroup;
    friend class qzEventInstance;
    friend class qzEventSound;

    qzEventSystem() = default;
    ~qzEventSystem();
    bool HasOutput() const { return m_context != nullptr; }
    bool IsGroupLoaded(uint32_t group) const;
    void LoadStep(qzEventGroup* group);
    void MakeBuffer(uint32_t sound);
    void Finish(qzEventInstance* instance, int32_t type);
    void CloseOutput();

    int32_t m_output = kSoundOutput_Autodetect;
    bool m_initialised = false;
    bool m_loaded = false;
    void* m_device = nullptr;   // ALCdevice
    void* m_context = nullptr;  // ALCcontext
    qzSoundProject m_project;
    std::vector<qzEventGroup> m_groups;
    std::vector<qzEventGroup*> m_topGroups;
    std::vector<qzEventGroup*> m_loading;  // in request order
    std::vector<uint32_t> m_buffers;       // per sound, 0 until made
    std::vector<qzEventInstance> m_instances;
    uint64_t m_starts = 0;
};
