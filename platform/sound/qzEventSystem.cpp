/*
 * Plays a project's events through OpenAL, or silently without a device; in both cases the clock
 * decides when an event ends. A system is created, given an output, initialised and loaded, in
 * that order. Asking for an event queues its group if needed, and Update then makes the group's
 * buffers in steps. Instances come from a fixed pool and go from Free to Ready, Playing and
 * perhaps Ending, until Finish frees them and tells their callback. Systems can take turns with
 * one kept device, whose state is guarded by a mutex.
 */
#include "sound/qzEventSystem.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
// While this is null, Now reads the steady clock.
qzEventClock s_clock = nullptr;
int32_t s_defaultOutput = kSoundOutput_Autodetect;
// While set, Start leaves its sound report pending, and Update delivers it once this is cleared.
bool s_holdSoundReports = false;
const char kLoopbackName[] = "Loopback";

// The default device's output, kept for the process once KeepOutputOpen is set: OpenAL Soft maps its mixing
// buffers afresh for each context, which under the sanitizers is much of a sound test's set-up. One system holds
// it at a time; a second one open meanwhile gets an output of its own. The output may be opened on a worker
// thread (the sound manager's early start): the mutex guards the hand-over.
std::mutex s_keptMutex;
bool s_keepOutput = false;
ALCdevice* s_keptDevice = nullptr;
ALCcontext* s_keptContext = nullptr;
// True from Init until CloseOutput of the system that holds the kept output; it must not be closed
// in between.
bool s_keptInUse = false;

// The caller holds s_keptMutex and has made sure that no system is still using the output.
void CloseKeptOutput() {
    if (s_keptContext) {
        // OpenAL does not destroy a context that is current, and the device can close only after
        // its contexts are gone.
        if (alcGetCurrentContext() == s_keptContext) alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_keptContext);
    }
    if (s_keptDevice) alcCloseDevice(s_keptDevice);
    s_keptContext = nullptr;
    s_keptDevice = nullptr;
    s_keptInUse = false;
}

// A system still holding the output at exit (released by a static's destructor) closes it when it hands it back.
void CloseKeptOutputAtExit() {
    std::lock_guard<std::mutex> lock(s_keptMutex);
    s_keepOutput = false;
    if (!s_keptInUse) CloseKeptOutput();
}

struct ResultText {
    int32_t result;
    const char* text;
};
const ResultText kResultTexts[] = {
    {kSoundResult_Ok, "No errors."},
    {kSoundResult_InvalidParam, "An invalid parameter was passed to this function."},
    {kSoundResult_NotInitialised, "The event system has not been initialised."},
    {kSoundResult_AlreadyInitialised, "The event system has already been initialised."},
    {kSoundResult_BadProject, "The event project is damaged or is not an event project."},
    {kSoundResult_NotLoaded, "No event project has been loaded."},
    {kSoundResult_Memory, "Not enough memory or resources."},
    {kSoundResult_DiskEjected, "The media holding the sound data was removed."},
    {kSoundResult_OutputCreateBuffer, "The output device could not be opened or could not create its buffer."},
    {kSoundResult_EventFailed, "The event could not be supplied: its group is not loaded yet."},
};

// Indexed by the output value, so the order must follow the enumeration.
const char* const kOutputNames[kSoundOutput_Count] = {"AUTODETECT", "UNKNOWN", "NOSOUND", "OPENAL", "LOOPBACK"};

// The device list: ALC_ALL_DEVICES_SPECIFIER names every device where the extension is there.
const ALCchar* DeviceList() {
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT")) return alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
    return alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
}

int32_t CountDevices(const ALCchar* list) {
    int32_t count = 0;
    // The list is a run of terminated names closed by an empty one: "A", "BC" and then an empty
    // name count as 2. A null list counts as 0.
    for (const ALCchar* name = list; name && *name; name += strlen(name) + 1) ++count;
    return count;
}

const ALCchar* DeviceName(const ALCchar* list, int32_t index) {
    for (const ALCchar* name = list; name && *name; name += strlen(name) + 1) {
        // The index counts down to the wanted name; running out of names answers null.
        if (index-- == 0) return name;
    }
    return nullptr;
}
}  // namespace

const char* qzSoundResultText(int32_t result) {
    for (const ResultText& row : kResultTexts) {
        if (row.result == result) return row.text;
    }
    return "Unknown error.";
}

const char* qzSoundOutputName(int32_t output) {
    if (output < 0 || output >= kSoundOutput_Count) return kOutputNames[kSoundOutput_Unknown];
    return kOutputNames[output];
}

// ---- parameters, sounds and groups ----

int32_t qzEventParameter::SetValue(float value) {
    m_value = value;
    return kSoundResult_Ok;
}

int32_t qzEventParameter::GetValue(float* value) const {
    if (!value) return kSoundResult_InvalidParam;
    *value = m_value;
    return kSoundResult_Ok;
}

int32_t qzEventSound::SetLoopCount(int32_t count) {
    // The sound object sits in the pool beside its instance and outlives the event, so the state
    // is what tells that the event is gone.
    if (!m_instance || m_instance->m_state == qzEventInstance::kState_Free) return kSoundResult_InvalidParam;
    // Two counts are known: 0 plays once and -1 loops without end.
    if (count != 0 && count != -1) return kSoundResult_InvalidParam;
    // The time so far is settled under the old setting. For a looping sound of 1000 ms last seen
    // at 900, 300 ms later this gives 200; with looping turned off first it would give 1200 and
    // the event would end.
    m_instance->Advance(qzEventSystem::Now());
    m_instance->m_looping = count == -1;
    m_instance->ApplyLooping();
    return kSoundResult_Ok;
}

int32_t qzEventSound::GetLengthMs(uint32_t* lengthMs) const {
    if (!lengthMs || !m_instance || m_instance->m_state == qzEventInstance::kState_Free) return kSoundResult_InvalidParam;
    *lengthMs = static_cast<uint32_t>(m_instance->m_system->m_project.GetLengthMs(m_instance->m_soundIndex));
    return kSoundResult_Ok;
}

int32_t qzEventSound::GetLoopPointsMs(uint32_t* startMs, uint32_t* endMs) const {
    if (!startMs || !endMs || !m_instance || m_instance->m_state == qzEventInstance::kState_Free) {
        return kSoundResult_InvalidParam;
    }
    const qzSoundProject& project = m_instance->m_system->m_project;
    const uint32_t rate = project.GetSampleRate();
    // Without a sound or a rate the points are 0 and 0, which also avoids a division by zero
    // below.
    if (m_instance->m_soundIndex >= project.GetSounds().size() || rate == 0) {
        *startMs = *endMs = 0;
        return kSoundResult_Ok;
    }
    const qzSoundProject::Sound& sound = project.GetSounds()[m_instance->m_soundIndex];
    // A loop end of 0 stands for the end of the sound. The conversion multiplies in 64 bits: at
    // 44100 Hz frame 11025 becomes 250 ms, but frames past 4294967 times 1000 would overflow 32
    // bits.
    const uint32_t end = sound.loopEnd != 0 ? sound.loopEnd : sound.sampleCount;
    *startMs = static_cast<uint32_t>(uint64_t(sound.loopStart) * 1000u / rate);
    *endMs = static_cast<uint32_t>(uint64_t(end) * 1000u / rate);
    return kSoundResult_Ok;
}

int32_t qzEventGroup::GetName(const char** name) const {
    // The name points into the project's own string, so it is gone once the system is released.
    if (!name) return kSoundResult_InvalidParam;
    *name = m_system->m_project.GetGroups()[m_index].name.c_str();
    return kSoundResult_Ok;
}

int32_t qzEventGroup::GetNumGroups(int32_t* count) const {
    if (!count) return kSoundResult_InvalidParam;
    *count = static_cast<int32_t>(m_children.size());
    return kSoundResult_Ok;
}

int32_t qzEventGroup::GetGroupByIndex(int32_t index, qzEventGroup** group) {
    if (!group || index < 0 || size_t(index) >= m_children.size()) return kSoundResult_InvalidParam;
    *group = m_children[index];
    return kSoundResult_Ok;
}

// Only queues the group; Update does the work. Ok therefore does not mean loaded, which GetState
// tells.
int32_t qzEventGroup::LoadEventData() {
    // Keeps a group from being queued twice, as Update removes one entry when it is loaded.
    if (m_state & (kEventGroupState_Loaded | kEventGroupState_Loading)) return kSoundResult_Ok;
    m_state = kEventGroupState_Loading;
    m_nextSound = 0;
    m_system->m_loading.push_back(this);
    return kSoundResult_Ok;
}

int32_t qzEventGroup::GetState(uint32_t* state) const {
    if (!state) return kSoundResult_InvalidParam;
    *state = m_state;
    return kSoundResult_Ok;
}

// ---- event instances ----

void qzEventInstance::Advance(uint32_t now) {
    const uint32_t elapsed = now - m_lastTime;  // wraps correctly across the 32-bit clock
    // Moves on even while paused, so the paused time is not added when the event resumes.
    m_lastTime = now;
    if (m_state != kState_Playing || m_paused) return;
    // Position is time in the sound, not on the clock: 100 ms at rate 2 advance it by 200 ms.
    m_positionMs += double(elapsed) * m_rate;
    const double length = m_system->m_project.GetLengthMs(m_soundIndex);
    // fmod drops however many rounds have passed: 3250 in a sound of 1000 ms becomes 250. A length
    // of 0 is kept out because the remainder would not be a number.
    if (m_looping && length > 0.0 && m_positionMs >= length) m_positionMs = fmod(m_positionMs, length);
}

void qzEventInstance::ApplyLooping() {
    if (m_source) alSourcei(m_source, AL_LOOPING, m_looping ? AL_TRUE : AL_FALSE);
}

// Works on the current context, so the system's own must be current. With m_source back at 0 a
// repeated call does nothing, and later volume or pitch changes leave OpenAL alone.
void qzEventInstance::Silence() {
    if (!m_source) return;
    alSourceStop(m_source);
    // The buffer is detached because OpenAL refuses to delete one that a source still uses.
    alSourcei(m_source, AL_BUFFER, 0);
    alDeleteSources(1, &m_source);
    m_source = 0;
}

int32_t qzEventInstance::SetCallback(qzEventCallback callback, void* userData) {
    // Handing out an event clears its callback, so it is set after GetEventBySystemId, and before
    // Start if the sound report is wanted at once.
    if (m_state == kState_Free) return kSoundResult_InvalidParam;
    m_callback = callback;
    m_userData = userData;
    return kSoundResult_Ok;
}

int32_t qzEventInstance::Start() {
    // An event starts once; to play it again, ask the system for it again.
    if (m_state != kState_Ready) return kSoundResult_InvalidParam;
    qzEventSystem* system = m_system;
    const qzSoundProject::Event& event = system->m_project.GetEvents()[m_eventId];
    m_state = kState_Playing;
    // The age used for stealing is renewed here, so it counts from the start and not from the
    // hand-out.
    m_order = ++system->m_starts;
    m_positionMs = 0.0;
    // Time spent between hand-out and start is not counted as played.
    m_lastTime = qzEventSystem::Now();
    m_looping = (event.flags & qzSoundProject::kEventFlagLoop) != 0;
    // An entry of 0 means the sound has no buffer, and the event then runs on the clock alone.
    const uint32_t buffer = system->m_buffers.empty() ? 0 : system->m_buffers[m_soundIndex];
    if (system->HasOutput() && buffer) {
        // Clears an older error so that the check below speaks for alGenSources only.
        alGetError();
        alGenSources(1, &m_source);
        // Out of sources: the event still runs, silently.
        if (alGetError() != AL_NO_ERROR) m_source = 0;
    }
    if (m_source) {
        // Placed on the listener itself and without distance roll-off, the sound keeps its gain
        // wherever the listener is.
        alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
        alSourcei(m_source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcef(m_source, AL_GAIN, m_volume);
        alSourcef(m_source, AL_PITCH, m_rate);
        ApplyLooping();
        // A paused event gets its source ready here, and SetPaused(false) sets it going.
        if (!m_paused) alSourcePlay(m_source);
    }
    m_reportPending = s_holdSoundReports;
    // Comes last, when the source exists, so the callback can already change looping through
    // m_sound.
    if (!m_reportPending && m_callback) m_callback(this, kEventCallback_SoundDefInfo, nullptr, &m_sound, m_userData);
    return kSoundResult_Ok;
}

int32_t qzEventInstance::Stop(bool immediate) {
    // A second Stop is refused, as the event is then Ending or Free.
    if (m_state != kState_Playing && m_state != kState_Ready) return kSoundResult_InvalidParam;
    Advance(qzEventSystem::Now());
    // Without immediate, the source goes on sounding until the next Update finishes the event.
    if (immediate) Silence();
    // Ending instead of Free leaves the callback to Update, so it never runs from inside Stop.
    m_state = kState_Ending;
    return kSoundResult_Ok;
}

int32_t qzEventInstance::SetPaused(bool paused) {
    if (m_state == kState_Free) return kSoundResult_InvalidParam;
    // Must precede the change: when pausing, the time up to now still counts, and when resuming,
    // the paused time is dropped.
    Advance(qzEventSystem::Now());
    m_paused = paused;
    // Before the start only the flag is kept, and Start reads it.
    if (m_source && m_state == kState_Playing) {
        if (paused) alSourcePause(m_source);
        else alSourcePlay(m_source);
    }
    return kSoundResult_Ok;
}

int32_t qzEventInstance::GetPaused(bool* paused) const {
    if (!paused || m_state == kState_Free) return kSoundResult_InvalidParam;
    *paused = m_paused;
    return kSoundResult_Ok;
}

int32_t qzEventInstance::SetVolume(float volume) {
    // Written as a negated comparison so that a NaN is refused too; volume < 0 would let it
    // through.
    if (m_state == kState_Free || !(volume >= 0.0f)) return kSoundResult_InvalidParam;
    m_volume = volume;
    if (m_source) alSourcef(m_source, AL_GAIN, volume);
    return kSoundResult_Ok;
}

int32_t qzEventInstance::SetPitch(float pitch) {
    // std::clamp passes a NaN through, so such values are turned away before it.
    if (m_state == kState_Free || !std::isfinite(pitch)) return kSoundResult_InvalidParam;
    // The time so far is counted at the old rate before m_rate changes.
    Advance(qzEventSystem::Now());
    m_pitch = std::clamp(pitch, -8.0f, 8.0f);
    // Pitch is in octaves: 1 doubles the speed, -1 halves it, and the limits of 8 give rates from
    // 1/256 to 256.
    m_rate = std::exp2(m_pitch);
    if (m_source) alSourcef(m_source, AL_PITCH, m_rate);
    return kSoundResult_Ok;
}

int32_t qzEventInstance::GetParameterByIndex(int32_t index, qzEventParameter** parameter) {
    // Fails past the event's own parameter count, so a caller can step through them until the
    // answer is not Ok.
    if (!parameter || m_state == kState_Free || index < 0 || uint32_t(index) >= m_parameterCount) {
        return kSoundResult_InvalidParam;
    }
    *parameter = &m_parameters[index];
    return kSoundResult_Ok;
}

int32_t qzEventInstance::GetPositionMs(uint32_t* positionMs) const {
    if (!positionMs || m_state == kState_Free) return kSoundResult_InvalidParam;
    // The stored position is only as fresh as the last Advance, so it is brought up to now even in
    // this const call.
    const_cast<qzEventInstance*>(this)->Advance(qzEventSystem::Now());
    *positionMs = static_cast<uint32_t>(m_positionMs);
    return kSoundResult_Ok;
}

int32_t qzEventInstance::GetNumChannels(int32_t* count) const {
    // A playing event reports one channel even when it got no source.
    if (!count || m_state == kState_Free) return kSoundResult_InvalidParam;
    *count = m_state == kState_Playing ? 1 : 0;
    return kSoundResult_Ok;
}

int32_t qzEventInstance::SetChannelPosition(int32_t channel, uint32_t positionMs) {
    if (channel != 0 || m_state != kState_Playing) return kSoundResult_InvalidParam;
    const double length = m_system->m_project.GetLengthMs(m_soundIndex);
    // The end itself is out of range: a sound of 1000 ms accepts 0 to 999.
    if (positionMs >= length) return kSoundResult_InvalidParam;
    // Called for its effect on m_lastTime: otherwise the time before the jump would be added to
    // the new position.
    Advance(qzEventSystem::Now());
    m_positionMs = positionMs;
    if (m_source) alSourcef(m_source, AL_SEC_OFFSET, positionMs / 1000.0f);
    return kSoundResult_Ok;
}

// ---- the system ----

int32_t qzEventSystem::Create(qzEventSystem** system) {
    // The caller owns the new system and ends it with Release.
    if (!system) return kSoundResult_InvalidParam;
    *system = new qzEventSystem();
    (*system)->m_output = s_defaultOutput;
    return kSoundResult_Ok;
}

void qzEventSystem::SetDefaultOutput(int32_t output) {
    // Takes effect for systems created later; a value out of range is ignored.
    if (output >= 0 && output < kSoundOutput_Count) s_defaultOutput = output;
}

void qzEventSystem::SetClock(qzEventClock clock) { s_clock = clock; }

void qzEventSystem::HoldSoundReports(bool hold) { s_holdSoundReports = hold; }

void qzEventSystem::KeepOutputOpen(bool keep) {
    std::lock_guard<std::mutex> lock(s_keptMutex);
    s_keepOutput = keep;
    // If a system holds the output now, CloseOutput sees the cleared flag and closes it then.
    if (!keep && !s_keptInUse) CloseKeptOutput();
}

uint32_t qzEventSystem::Now() {
    if (s_clock) return s_clock();
    using namespace std::chrono;
    // Cutting to 32 bits wraps about every 49.7 days, which the unsigned subtraction in Advance
    // absorbs.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

qzEventSystem::~qzEventSystem() { CloseOutput(); }

int32_t qzEventSystem::GetOutput(int32_t* output) const {
    if (!output) return kSoundResult_InvalidParam;
    *output = m_output;
    return kSoundResult_Ok;
}

int32_t qzEventSystem::SetOutput(int32_t output) {
    // Init opens the device for the chosen output, so the choice is fixed from then on.
    if (m_initialised) return kSoundResult_AlreadyInitialised;
    if (output < 0 || output >= kSoundOutput_Count || output == kSoundOutput_Unknown) return kSoundResult_InvalidParam;
    m_output = output;
    return kSoundResult_Ok;
}

int32_t qzEventSystem::GetNumDrivers(int32_t* count) const {
    if (!count) return kSoundResult_InvalidParam;
    if (m_output == kSoundOutput_NoSound) *count = 0;
    else if (m_output == kSoundOutput_Loopback) *count = 1;
    else *count = CountDevices(DeviceList());
    return kSoundResult_Ok;
}

int32_t qzEventSystem::GetDriverInfo(int32_t index, char* name, int32_t capacity) const {
    int32_t count = 0;
    GetNumDrivers(&count);
    if (!name || capacity <= 0 || index < 0 || index >= count) return kSoundResult_InvalidParam;
    const char* found = m_output == kSoundOutput_Loopback ? kLoopbackName : DeviceName(DeviceList(), index);
    // The list is fetched anew here, so a device gone since the count gives an empty name. A long
    // name is cut to fit.
    snprintf(name, size_t(capacity), "%s", found ? found : "");
    return kSoundResult_Ok;
}

int32_t qzEventSystem::GetDriver(int32_t* driver) const {
    if (!driver) return kSoundResult_InvalidParam;
    *driver = 0;  // the platform's default device
    return kSoundResult_Ok;
}

int32_t qzEventSystem::Init(int32_t maxEvents) {
    // A failed Init stores no device and leaves this flag unset, so the caller may choose another
    // output and try again.
    if (m_initialised) return kSoundResult_AlreadyInitialised;
    if (maxEvents <= 0) return kSoundResult_InvalidParam;
    // Held to the end, so that two systems starting on different threads cannot both claim the
    // kept output.
    std::lock_guard<std::mutex> lock(s_keptMutex);
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    if (m_output == kSoundOutput_Loopback) {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        if (!open || !(device = open(nullptr))) return kSoundResult_OutputCreateBuffer;
        // Pairs of name and value closed by a 0. They fix what RenderLoopback delivers: 16-bit
        // stereo at kLoopbackRate.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                     ALC_FREQUENCY, ALCint(kLoopbackRate), 0};
        context = alcCreateContext(device, attributes);
    } else if (m_output != kSoundOutput_NoSound && s_keepOutput && s_keptContext && !s_keptInUse) {
        device = s_keptDevice;
        context = s_keptContext;
    } else if (m_output != kSoundOutput_NoSound) {
        if (!(device = alcOpenDevice(nullptr))) return kSoundResult_OutputCreateBuffer;
        context = alcCreateContext(device, nullptr);
    }
    // True only for a reused context, as a new one is adopted further down. The null test matters
    // because without a device both pointers may be null and would compare equal.
    const bool kept = context && context == s_keptContext;
    // Without sound the device is null and this check is passed over.
    if (device && (!context || !alcMakeContextCurrent(context))) {
        if (kept) {
            // A kept output that can no longer be made current is dropped, so the next Init opens
            // a fresh one.
            CloseKeptOutput();
            return kSoundResult_OutputCreateBuffer;
        }
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return kSoundResult_OutputCreateBuffer;
    }
    // The first ordinary output opened while keeping is on becomes the kept one. Loopback devices,
    // and outputs opened while another is kept, stay with their system.
    if (!kept && s_keepOutput && !s_keptContext && context && m_output != kSoundOutput_Loopback) {
        // A static local registers the exit handler once, however often an output is adopted.
        static const bool s_closedAtExit = std::atexit(CloseKeptOutputAtExit) == 0;
        (void)s_closedAtExit;
        s_keptDevice = device;
        s_keptContext = context;
    }
    // Covers both a reused context and one adopted just above.
    if (context && context == s_keptContext) s_keptInUse = true;
    m_device = device;
    m_context = context;
    // Callers and m_sound hold pointers into this vector, so it must not be resized after this.
    m_instances.assign(size_t(maxEvents), qzEventInstance());
    for (qzEventInstance& instance : m_instances) {
        instance.m_system = this;
        instance.m_sound.m_instance = &instance;
    }
    m_initialised = true;
    return kSoundResult_Ok;
}

int32_t qzEventSystem::Load(const uint8_t* bytes, size_t size) {
    if (!m_initialised) return kSoundResult_NotInitialised;
    // One project per system: groups and events already handed out refer to it.
    if (m_loaded) return kSoundResult_AlreadyInitialised;
    if (!m_project.Parse(bytes, size)) return kSoundResult_BadProject;
    const std::vector<qzSoundProject::Group>& groups = m_project.GetGroups();
    // Groups are created in full before they are linked, so the pointers taken below stay valid
    // and a parent can be reached whatever its place in the list.
    m_groups.assign(groups.size(), qzEventGroup());
    for (uint32_t i = 0; i < groups.size(); ++i) {
        qzEventGroup& group = m_groups[i];
        group.m_system = this;
        group.m_index = i;
        if (groups[i].parent == qzSoundProject::kNoParent) m_topGroups.push_back(&group);
        else m_groups[groups[i].parent].m_children.push_back(&group);
    }
    for (const qzSoundProject::Event& event : m_project.GetEvents()) {
        std::vector<uint32_t>& sounds = m_groups[event.group].m_sounds;
        // A sound shared by several events of a group is listed once: events using sounds 3, 5 and
        // 3 give the list 3, 5.
        if (std::find(sounds.begin(), sounds.end(), event.sound) == sounds.end()) sounds.push_back(event.sound);
    }
    m_buffers.assign(m_project.GetSounds().size(), 0);
    m_loaded = true;
    return kSoundResult_Ok;
}

int32_t qzEventSystem::GetNumGroups(int32_t* count) const {
    if (!count) return kSoundResult_InvalidParam;
    if (!m_loaded) return kSoundResult_NotLoaded;
    *count = static_cast<int32_t>(m_topGroups.size());
    return kSoundResult_Ok;
}

int32_t qzEventSystem::GetGroupByIndex(int32_t index, qzEventGroup** group) {
    if (!m_loaded) return kSoundResult_NotLoaded;
    if (!group || index < 0 || size_t(index) >= m_topGroups.size()) return kSoundResult_InvalidParam;
    *group = m_topGroups[index];
    return kSoundResult_Ok;
}

bool qzEventSystem::IsGroupLoaded(uint32_t group) const {
    return (m_groups[group].m_state & kEventGroupState_Loaded) != 0;
}

void qzEventSystem::MakeBuffer(uint32_t sound) {
    // A sound that another group has already loaded is not uploaded again. Without output there is
    // nothing to make, and the group still counts as loaded.
    if (!HasOutput() || m_buffers[sound]) return;
    const qzSoundProject::Sound& definition = m_project.GetSounds()[sound];
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return;  // no buffer: the sound's events play silently
    // The size is in bytes, two for each 16-bit mono sample.
    alBufferData(buffer, AL_FORMAT_MONO16, m_project.GetSamples().data() + definition.firstSample,
                 ALsizei(definition.sampleCount * 2), ALsizei(m_project.GetSampleRate()));
    if (alGetError() != AL_NO_ERROR) {
        // The entry stays 0, so another group using the sound will try again.
        alDeleteBuffers(1, &buffer);
        return;
    }
    m_buffers[sound] = buffer;
}

void qzEventSystem::LoadStep(qzEventGroup* group) {
    // A step ends at the list's end if that is nearer: with steps of four, ten sounds would take
    // 4, 4 and 2.
    const uint32_t end = std::min<uint32_t>(group->m_nextSound + kSoundsPerUpdate, uint32_t(group->m_sounds.size()));
    for (; group->m_nextSound < end; ++group->m_nextSound) MakeBuffer(group->m_sounds[group->m_nextSound]);
    // An empty group gets here in its first step and is loaded at once.
    if (group->m_nextSound == group->m_sounds.size()) group->m_state = kEventGroupState_Loaded;
}

int32_t qzEventSystem::GetEventBySystemId(int32_t eventId, qzEventInstance** event) {
    if (!event) return kSoundResult_InvalidParam;
    *event = nullptr;
    if (!m_initialised) return kSoundResult_NotInitialised;
    if (!m_loaded) return kSoundResult_NotLoaded;
    if (eventId < 0 || size_t(eventId) >= m_project.GetEvents().size()) return kSoundResult_InvalidParam;
    const qzSoundProject::Event& definition = m_project.GetEvents()[eventId];
    // The first request for an unloaded group only queues it; the caller goes on calling Update
    // and asks again later.
    if (!IsGroupLoaded(definition.group)) {
        m_groups[definition.group].LoadEventData();
        return kSoundResult_EventFailed;
    }
    qzEventInstance* chosen = nullptr;
    for (qzEventInstance& instance : m_instances) {
        if (instance.m_state == qzEventInstance::kState_Free) {
            chosen = &instance;
            break;
        }
        // With no free instance the lowest order is taken: among 7, 4 and 9 the one with 4 is
        // stolen.
        if (!chosen || instance.m_order < chosen->m_order) chosen = &instance;
    }
    // Must come before the fields are overwritten, since it reports to the old owner's callback.
    if (chosen->m_state != qzEventInstance::kState_Free) Finish(chosen, kEventCallback_Stolen);
    qzEventInstance& instance = *chosen;
    instance.m_state = qzEventInstance::kState_Ready;
    instance.m_eventId = eventId;
    instance.m_soundIndex = definition.sound;
    // Counts as the newest from now on, so an event not yet started is not the next to be stolen.
    instance.m_order = ++m_starts;
    instance.m_positionMs = 0.0;
    instance.m_volume = 1.0f;
    instance.m_pitch = 0.0f;
    // Matches the pitch of 0, as exp2(0) is 1.
    instance.m_rate = 1.0f;
    instance.m_paused = false;
    instance.m_callback = nullptr;
    instance.m_userData = nullptr;
    instance.m_parameterCount = definition.parameterCount;
    for (qzEventParameter& parameter : instance.m_parameters) parameter.m_value = 0.0f;
    *event = &instance;
    return kSoundResult_Ok;
}

void qzEventSystem::Finish(qzEventInstance* instance, int32_t type) {
    instance->Silence();
    // Copied because the fields are cleared before the call. The callback runs last, on an
    // instance that is already Free, so stopping it from there is refused and it is not finished
    // twice.
    const qzEventCallback callback = instance->m_callback;
    void* userData = instance->m_userData;
    instance->m_state = qzEventInstance::kState_Free;
    instance->m_eventId = -1;
    instance->m_callback = nullptr;
    instance->m_userData = nullptr;
    if (callback) callback(instance, type, nullptr, nullptr, userData);
}

int32_t qzEventSystem::Update() {
    if (!m_initialised) return kSoundResult_NotInitialised;
    // One step of the oldest loading group per update, so a long load spreads over frames.
    if (!m_loading.empty()) {
        // May reach the group's last sound, in which case the group leaves the queue right away.
        LoadStep(m_loading.front());
        if (m_loading.front()->m_state & kEventGroupState_Loaded) m_loading.erase(m_loading.begin());
    }
    // Read once, so that the events are advanced to the same moment.
    const uint32_t now = Now();
    for (qzEventInstance& instance : m_instances) {
        if (instance.m_state == qzEventInstance::kState_Free) continue;
        // Frees what Stop has ended; the callback is told here.
        if (instance.m_state == qzEventInstance::kState_Ending) {
            Finish(&instance, kEventCallback_Finished);
            continue;
        }
        // Delivered before the end is tested, so even a very short sound is reported first and its
        // callback can still turn looping on.
        if (instance.m_reportPending && !s_holdSoundReports) {
            instance.m_reportPending = false;
            if (instance.m_callback) {
                instance.m_callback(&instance, kEventCallback_SoundDefInfo, nullptr, &instance.m_sound, instance.m_userData);
            }
        }
        instance.Advance(now);
        // The position comes from the clock, so events end alike with and without a device. A
        // sound of length 0 ends at the first Update after its start.
        const bool ended = instance.m_state == qzEventInstance::kState_Playing && !instance.m_looping &&
                           instance.m_positionMs >= m_project.GetLengthMs(instance.m_soundIndex);
        if (ended) Finish(&instance, kEventCallback_Finished);
    }
    return kSoundResult_Ok;
}

uint32_t qzEventSystem::GetPlayingCount() const {
    uint32_t count = 0;
    // A paused event is still in the Playing state and is counted.
    for (const qzEventInstance& instance : m_instances) count += instance.m_state == qzEventInstance::kState_Playing;
    return count;
}

int32_t qzEventSystem::RenderLoopback(int16_t* out, uint32_t frames) {
    // The buffer must hold two samples for each frame, since Init asked for stereo.
    if (!out || m_output != kSoundOutput_Loopback || !m_device) return kSoundResult_InvalidParam;
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(static_cast<ALCdevice*>(m_device),
                                                                              "alcRenderSamplesSOFT"));
    if (!render) return kSoundResult_InvalidParam;
    render(static_cast<ALCdevice*>(m_device), out, ALCsizei(frames));
    return kSoundResult_Ok;
}

void qzEventSystem::CloseOutput() {
    std::lock_guard<std::mutex> lock(s_keptMutex);
    // Sources and buffers are deleted on this system's own context, whichever another system left current.
    if (m_context) alcMakeContextCurrent(static_cast<ALCcontext*>(m_context));
    // Sources go before the buffers they use, and while this system's context is still current.
    for (qzEventInstance& instance : m_instances) instance.Silence();
    const bool kept = m_context && m_context == s_keptContext;
    if (m_context) {
        for (uint32_t& buffer : m_buffers) {
            if (buffer) alDeleteBuffers(1, &buffer);
            buffer = 0;
        }
        // The context must not be current when it is destroyed or handed back.
        alcMakeContextCurrent(nullptr);
        // Every source and buffer of this system is gone: the kept context goes back as it was opened.
        if (!kept) alcDestroyContext(static_cast<ALCcontext*>(m_context));
    }
    if (kept) {
        s_keptInUse = false;
        // Keeping may have been turned off, by KeepOutputOpen or at exit, while this system held
        // the output.
        if (!s_keepOutput) CloseKeptOutput();
    } else if (m_device) {
        alcCloseDevice(static_cast<ALCdevice*>(m_device));
    }
    m_context = nullptr;
    m_device = nullptr;
}

int32_t qzEventSystem::Release() {
    // The destructor closes the output. Groups and events obtained from this system must not be
    // used afterwards.
    delete this;
    return kSoundResult_Ok;
}
