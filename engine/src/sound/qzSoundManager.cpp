/*
 * Runs the event system, owns the scenes and a fixed pool of event slots, and binds the caller's
 * group table to the loaded project. StartOutputEarly can open the output on a worker thread; Init
 * joins that thread, or opens the output itself when nothing suitable was started. Play takes the
 * first free slot, and the slot's callback frees it when the event ends. With m_noSound set the
 * game runs on in silence: Play returns null and the group queries report everything as loaded.
 */
#include "qzSoundManager.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzSoundEvent.h"
#include "qzSoundScene.h"
#include "sound/qzEventSystem.h"

namespace {
// The limit passed for a driver name. The array is one byte longer and zero-filled, so a name of
// 127 bytes still has its terminator.
constexpr int32_t kDriverNameSmall = 127;

// The system has an instance for every slot, so the slot pool is the limit that callers meet.
int32_t EventSystemInstances(int32_t maxEvents) {
    // maxEvents + 1 is the slot count that Init allocates; kEventSystemChannels is the lower
    // bound.
    return maxEvents + 1 > qzSoundManager::kEventSystemChannels ? maxEvents + 1 : qzSoundManager::kEventSystemChannels;
}

// Log lines kept while the output opens, printed by the thread that waits for it.
class PendingLog {
public:
    // The attribute counts the implicit this as argument 1, so the format is argument 2 and its
    // values start at 3.
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // vsnprintf cuts a longer line to 511 characters and still terminates it.
        char line[512];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        m_lines.push_back(line);
    }
    void Flush() {
        for (const std::string& line : m_lines) qzLog("%s", line.c_str());
        m_lines.clear();
    }

private:
    std::vector<std::string> m_lines;
};

// Opens the output of a created event system; the result code, the system (null on failure) and the log.
int32_t OpenEventSystem(int32_t instances, qzEventSystem* system, qzEventSystem** out, PendingLog& log) {
    *out = nullptr;
    int32_t result = kSoundResult_Ok;
    int32_t output = 0;
    system->GetOutput(&output);
    log.Add("Audio Drivers [%s]:\n", qzSoundOutputName(output));
    int32_t drivers = 0;
    result = system->GetNumDrivers(&drivers);
    if (result != kSoundResult_Ok) {
        log.Add("  getNumDrivers() returned %d [%s]\n", result, qzSoundManager::GetErrorString(result));
    } else {
        for (int32_t i = 0; i < drivers; ++i) {
            char name[kDriverNameSmall + 1] = {};
            result = system->GetDriverInfo(i, name, kDriverNameSmall);
            if (result == kSoundResult_Ok) log.Add("  %d : %s\n", i, name);
            else log.Add("  %d : error %d [%s]\n", i, result, qzSoundManager::GetErrorString(result));
        }
        int32_t driver = 0;
        result = system->GetDriver(&driver);
        if (result == kSoundResult_Ok) log.Add("  selected driver: %d\n", driver);
        else log.Add("  getNumDriver() returned %d [%s]\n", result, qzSoundManager::GetErrorString(result));
    }

    // Asked again because result may now hold an error from reading a driver's name or the
    // selection, which does not mean that there is no device.
    result = system->GetNumDrivers(&drivers);
    bool noDevice = result != kSoundResult_Ok || drivers == 0;
    if (noDevice) {
        log.Add("No sound device found, continuing without sound.\n");
        system->SetOutput(kSoundOutput_NoSound);
    }

    result = system->Init(instances);
    // This one error gets a second try with the same output, and only then the switch to silent
    // output below. Any other error goes straight to the release at the end.
    if (result == kSoundResult_OutputCreateBuffer) result = system->Init(instances);
    if (result == kSoundResult_OutputCreateBuffer) {
        // A listed device that will not open: run the events without output.
        if (!noDevice) log.Add("No sound device found, continuing without sound.\n");
        system->SetOutput(kSoundOutput_NoSound);
        result = system->Init(instances);
    }
    if (result != kSoundResult_Ok) {
        // A failed system is released here and *out stays null, so the caller has nothing to free.
        system->Release();
        return result;
    }
    *out = system;
    return result;
}

// An output being opened on a worker thread, waited for by Init (or at exit, when no Init came).
struct EarlyStart {
    std::thread thread;
    int32_t instances = 0;
    // The worker writes this and the members below. They are read only after the join, which is
    // why they need no lock.
    int32_t result = kSoundResult_Ok;
    qzEventSystem* system = nullptr;
    PendingLog log;

    // The opened system and its result; false when none was started for that many instances.
    bool Take(int32_t wanted, qzEventSystem** out, int32_t* outResult, PendingLog* outLog) {
        if (!thread.joinable()) return false;
        // Waits for the worker to finish. The thread is no longer joinable afterwards, so one
        // start is taken at most once.
        thread.join();
        // A system opened for another instance count is dropped and the caller opens its own.
        // Different maxEvents values still match when both fall under the kEventSystemChannels
        // bound.
        if (wanted != instances) {
            if (system) system->Release();
            system = nullptr;
            return false;
        }
        *out = system;
        *outResult = result;
        *outLog = std::move(log);
        // Ownership has passed to the caller.
        system = nullptr;
        return true;
    }
    // Destroying a std::thread that is still joinable terminates the program, so a start that
    // nobody took is joined and its system released here.
    ~EarlyStart() {
        if (!thread.joinable()) return;
        thread.join();
        if (system) system->Release();
    }
};
EarlyStart s_earlyStart;

// A project group and the hash of its upper-case path, kept only while BindGroups matches the
// table.
struct BoundGroup {
    uint32_t hash;
    qzEventGroup* group;
};

// Lists the group under the hash of its path so far, then its children depth first with "_" and their names.
void ListGroup(qzEventGroup* group, char* path, size_t length, std::vector<BoundGroup>& out) {
    // A group comes before its children: "music" with a child "boss" is listed as MUSIC, then as
    // MUSIC_BOSS.
    out.push_back({qzHashString(path, length), group});
    int32_t children = 0;
    group->GetNumGroups(&children);
    for (int32_t i = 0; i < children; ++i) {
        qzEventGroup* child = nullptr;
        const char* name = nullptr;
        if (group->GetGroupByIndex(i, &child) != kSoundResult_Ok || child->GetName(&name) != kSoundResult_Ok) continue;
        QZ_ASSERT(name != nullptr);
        if (!name) continue;
        const size_t childLength = strlen(name);
        QZ_ASSERT_TEXT(length + childLength + 1 < size_t(qzSoundManager::kGroupNameCapacity),
                       "(len+curGroupNameLen+1) < 512");
        // length + 1 + childLength is the index of the terminator, so it must stay below the
        // capacity: a path of 5 characters and a child name of 4 put it at 10. A child that does
        // not fit is left out together with everything below it.
        if (length + childLength + 1 >= size_t(qzSoundManager::kGroupNameCapacity)) continue;
        path[length] = '_';
        // The cast matters for bytes above 127, because toupper is undefined for negative values
        // other than EOF.
        for (size_t c = 0; c < childLength; ++c) path[length + 1 + c] = char(toupper((unsigned char)name[c]));
        path[length + 1 + childLength] = '\0';
        ListGroup(child, path, length + 1 + childLength, out);
        // All levels write into one buffer, so it is cut back to this group's path before the next
        // child is appended.
        path[length] = '\0';
    }
}
}  // namespace

qzSoundManager& qzSoundManager::Get() {
    static qzSoundManager s_manager;  // zero-initialised, never destroyed before the program ends
    return s_manager;
}

const char* qzSoundManager::GetErrorString(int32_t result) { return qzSoundResultText(result); }

// Starts silent mode without an event system, scenes or slots.
void qzSoundManager::Init() {
    m_noSound = 1;
    m_initialised = 1;
}

void qzSoundManager::Init(const qzSoundInitParams* params) {
    QZ_ASSERT_TEXT(params != nullptr, "init");
    if (!params) return;
    m_initialised = 1;
    // A failure here or in the project only sets m_noSound. The scenes and slots are still made,
    // so callers get real scenes whose sounds simply do not start.
    if (!StartEventSystem(EventSystemInstances(params->maxEvents))) m_noSound = 1;
    if (m_eventSystem && !LoadProject(params->project)) m_noSound = 1;

    m_sceneCount = params->sceneCount > 0 ? params->sceneCount : 0;
    m_scenes = new qzSoundScene[m_sceneCount];
    for (int32_t i = 0; i < m_sceneCount; ++i) m_scenes[i].m_manager = this;

    m_maxEvents = params->maxEvents > 0 ? params->maxEvents : 0;
    // One slot more than asked for: a maxEvents of 32 gives 33 slots, and the event system was
    // opened with at least as many instances.
    m_eventSlotCount = m_maxEvents + 1;
    m_eventSlots = new qzSoundEvent[m_eventSlotCount];
    for (int32_t i = 0; i < m_eventSlotCount; ++i) m_eventSlots[i].m_slotIndex = i;

    // The tables are kept by pointer, not copied, so they must stay alive while the manager uses
    // them. The group entries are also written to, here and during loading.
    m_eventNames = params->eventNames;
    m_eventNameCount = params->eventNameCount;
    m_groups = params->groups;
    m_groupCount = params->groupCount;
    m_namedRecords = params->namedRecords;
    m_namedRecordCount = params->namedRecordCount;
    for (int32_t i = 0; i < m_groupCount; ++i) {
        m_groups[i].loadState = qzSoundGroup::kNotRequested;
        m_groups[i].eventGroup = nullptr;
    }
    // Comes last because it needs both the loaded project and the group table with its entries
    // reset.
    BindGroups();
}

void qzSoundManager::SetClock(Clock clock) { qzEventSystem::SetClock(clock); }

// Pays off only when Init later needs the same instance count; otherwise Take releases the opened
// system. A call while an earlier start is still waiting to be taken does nothing.
void qzSoundManager::StartOutputEarly(int32_t maxEvents) {
    if (s_earlyStart.thread.joinable()) return;
    // Created here, so that it takes the default output as it is now; the worker opens it.
    qzEventSystem* system = nullptr;
    if (qzEventSystem::Create(&system) != kSoundResult_Ok) return;
    // Set before the thread starts, since the worker reads it.
    s_earlyStart.instances = EventSystemInstances(maxEvents);
    s_earlyStart.thread = std::thread([system] {
        s_earlyStart.result = OpenEventSystem(s_earlyStart.instances, system, &s_earlyStart.system, s_earlyStart.log);
    });
}

bool qzSoundManager::StartEventSystem(int32_t instances) {
    PendingLog log;
    int32_t result = kSoundResult_Ok;
    if (!s_earlyStart.Take(instances, &m_eventSystem, &result, &log)) {
        qzEventSystem* system = nullptr;
        result = qzEventSystem::Create(&system);
        if (result == kSoundResult_Ok) result = OpenEventSystem(instances, system, &m_eventSystem, log);
    }
    // Printed on the calling thread whichever thread collected the lines, and before the
    // assertion, so a failed start still shows its drivers.
    log.Flush();
    QZ_ASSERT_TEXT(result == kSoundResult_Ok, "result == FMOD_OK", "qzSoundManager::Init() error %s\n",
                   GetErrorString(result));
    return result == kSoundResult_Ok;
}

bool qzSoundManager::LoadProject(const char* path) {
    // Starts as a failure, so a missing or unreadable file ends in the same assertion and false
    // result as a project that Load refuses.
    int32_t result = kSoundResult_BadProject;
    if (!path || !qzFileReader::Exists(path)) {
        qzLog("qzSoundManager::Init() no event project \"%s\"\n", path ? path : "");
    } else {
        qzFileReader reader;
        const void* bytes = reader.ReadAll(path);
        if (bytes) {
            result = m_eventSystem->Load(static_cast<const uint8_t*>(bytes), reader.GetSize());
            if (result != kSoundResult_Ok) {
                qzLog("qzSoundManager::Init() event project \"%s\": %s\n", path, m_eventSystem->GetLoadError());
            }
            reader.FreeReadAll();
        }
    }
    QZ_ASSERT_TEXT(result == kSoundResult_Ok, "result == FMOD_OK", "qzSoundManager::Init() error %s\n",
                   GetErrorString(result));
    return result == kSoundResult_Ok;
}

// Flattens the project's group tree into hashed paths, then looks up each table entry by its hash.
// An entry without a match keeps the null eventGroup from Init, which LoadGroup checks for.
void qzSoundManager::BindGroups() {
    if (m_groupCount >= 256) QZ_ASSERT_TEXT(false, "m_groupCount< 256");
    if (!m_eventSystem || m_noSound) return;
    std::vector<BoundGroup> listed;
    int32_t top = 0;
    m_eventSystem->GetNumGroups(&top);
    for (int32_t i = 0; i < top; ++i) {
        qzEventGroup* group = nullptr;
        const char* name = nullptr;
        if (m_eventSystem->GetGroupByIndex(i, &group) != kSoundResult_Ok || group->GetName(&name) != kSoundResult_Ok) {
            continue;
        }
        QZ_ASSERT_TEXT(name != nullptr, "str != nullptr");
        if (!name) continue;
        const size_t length = strlen(name);
        QZ_ASSERT(length < size_t(kGroupNameCapacity), "len < 512");
        if (length >= size_t(kGroupNameCapacity)) continue;
        char path[kGroupNameCapacity];
        for (size_t c = 0; c < length; ++c) path[c] = char(toupper((unsigned char)name[c]));
        path[length] = '\0';
        ListGroup(group, path, length, listed);
    }
    for (int32_t i = 0; i < m_groupCount; ++i) {
        for (const BoundGroup& entry : listed) {
            if (entry.hash == m_groups[i].hash) {
                m_groups[i].eventGroup = entry.group;
                // The first match wins. A top-level group "a_b" and a child "b" of "a" both become
                // A_B, and the one listed earlier is bound.
                break;
            }
        }
    }
}

void qzSoundManager::Release() {
    ++m_releaseCount;
    // Stopped while the event system still exists, because stopping a slot calls into its
    // instance.
    for (int32_t i = 0; i < m_sceneCount; ++i) m_scenes[i].StopAll(false);
    m_sceneCount = 0;
    delete[] m_scenes;
    m_scenes = nullptr;
    if (m_eventSystem) {
        m_eventSystem->Update();
        m_eventSystem->Release();
        m_eventSystem = nullptr;
    }
    // Deleted after the event system, whose callbacks carry slot pointers as their user data.
    delete[] m_eventSlots;  // each slot unlinks itself and clears its handles
    m_eventSlots = nullptr;
    m_eventSlotCount = 0;
    m_maxEvents = 0;
    m_pausedAll = 0;
    // Init sets this flag on failure but does not clear it, so a later Init relies on the reset
    // here.
    m_noSound = 0;
    m_initialised = 0;
}

void qzSoundManager::UpdateEventSystem() {
    ++m_eventSystemUpdateCount;
    if (m_eventSystem) m_eventSystem->Update();
}

qzSoundEvent* qzSoundManager::Play(qzSoundScene* scene, int32_t eventId) {
    // Sent before any check, so it also reports plays that are dropped or silent. The scene is
    // passed as its index in m_scenes, 2 for the third one, or -1 when there is none.
    if (m_playNotice) m_playNotice(m_playNoticeUser, scene && m_scenes ? static_cast<int32_t>(scene - m_scenes) : -1, eventId);
    qzSoundEvent* slot = nullptr;
    for (int32_t i = 0; i < m_eventSlotCount && !slot; ++i) {
        if (!m_eventSlots[i].m_active) slot = &m_eventSlots[i];
    }
    if (!slot) {
        // A full pool drops the new event; the game goes on.
        qzLog("qzSoundManager::Play() no free event slot (%d in use), event %d dropped\n", m_eventSlotCount, eventId);
        return nullptr;
    }
    if (!m_eventSystem || m_noSound) return nullptr;
    qzEventInstance* event = nullptr;
    const int32_t result = m_eventSystem->GetEventBySystemId(eventId, &event);
    // These two results count as an ordinary "no sound" and return quietly; any other failure
    // asserts first.
    if (result == kSoundResult_EventFailed || result == kSoundResult_DiskEjected) return nullptr;
    QZ_ASSERT_TEXT(result == kSoundResult_Ok, "result == FMOD_OK", "qzSoundManager::Play() error %s\n",
                   GetErrorString(result));
    if (result != kSoundResult_Ok || !event) return nullptr;

    // Nothing is written to the slot before this point, so the returns above leave it free.
    slot->m_event = event;
    slot->m_sound = nullptr;
    slot->m_paused = 0;
    slot->m_pausedByPauseAll = 0;
    slot->m_scene = scene;
    slot->m_eventId = eventId;
    // The fields must be filled before Start. OnEventCallback ignores an instance that is not
    // m_event, and clearing m_sound any later could wipe out a sound reported during Start.
    event->SetCallback(qzSoundEvent::OnEventCallback, slot);
    event->Start();
    // Needs m_event and m_scene from above, and replaces the own volume left by the slot's
    // previous sound.
    slot->SetVolume(1.0f);
    slot->m_active = 1;
    slot->m_sceneNode.Unlink();
    // Without a scene the slot is on no scene list, so SetPausedAll does not reach it.
    if (scene) scene->m_events.PushBack(&slot->m_sceneNode);
    return slot;
}

qzSoundScene* qzSoundManager::GetScene(int32_t scene) {
    QZ_ASSERT(scene < m_sceneCount);
    if (scene < 0 || scene >= m_sceneCount) return nullptr;
    return &m_scenes[scene];
}

qzSoundEvent* qzSoundManager::GetEventSlot(int32_t index) const {
    if (index < 0 || index >= m_eventSlotCount) return nullptr;
    return &m_eventSlots[index];
}

int32_t qzSoundManager::FindEventIndex(const char* name) const {
    const uint32_t hash = qzHashString(name);
    for (int32_t i = 0; i < m_eventNameCount; ++i) {
        // Only hashes are compared, so the first entry with an equal hash is the result.
        if (m_eventNames[i].hash == hash) return i;
    }
    return -1;
}

qzSoundGroup* qzSoundManager::FindGroup(const char* name) const {
    const uint32_t hash = qzHashString(name);
    for (int32_t i = 0; i < m_groupCount; ++i) {
        if (m_groups[i].hash == hash) return &m_groups[i];
    }
    return nullptr;
}

void qzSoundManager::LoadGroup(const char* name) {
    if (m_noSound) return;
    qzSoundGroup* group = FindGroup(name);
    QZ_ASSERT_TEXT(group != nullptr, "0", "qzSoundManager::LoadGroup() no group \"%s\"\n", name);
    if (!group) return;
    QZ_ASSERT_TEXT(group->eventGroup != nullptr, "eventGroup", "qzSoundManager::LoadGroup() \"%s\"\n", name);
    if (!group->eventGroup) return;
    const int32_t result = group->eventGroup->LoadEventData();
    QZ_ASSERT_TEXT(result == kSoundResult_Ok, "result == FMOD_OK", "qzSoundManager::LoadGroup() error %s\n",
                   GetErrorString(result));
    // Nothing waits here for the data. RefreshGroup moves the state on to kLoaded when a later
    // query finds the loading bit gone.
    group->loadState = qzSoundGroup::kLoading;
}

bool qzSoundManager::RefreshGroup(qzSoundGroup* group) const {
    if (group->loadState == qzSoundGroup::kLoading) {
        // Preset to loading, so the group counts as unfinished if GetState writes nothing.
        uint32_t state = kEventGroupState_Loading;
        group->eventGroup->GetState(&state);
        if (!(state & kEventGroupState_Loading)) group->loadState = qzSoundGroup::kLoaded;
    }
    return group->loadState == qzSoundGroup::kLoaded;
}

bool qzSoundManager::IsGroupLoaded(const char* name) const {
    // Silent mode answers true, so code that waits for a group does not wait for ever.
    if (m_noSound) return true;
    qzSoundGroup* group = FindGroup(name);
    return group && RefreshGroup(group);
}

bool qzSoundManager::AreGroupsLoaded() const {
    if (m_noSound) return true;
    for (int32_t i = 0; i < m_groupCount; ++i) {
        // Only groups in the loading state hold this up. One that was never requested does not,
        // although IsGroupLoaded returns false for it.
        if (m_groups[i].loadState == qzSoundGroup::kLoading && !RefreshGroup(&m_groups[i])) return false;
    }
    return true;
}

void qzSoundManager::SetPausedAll(bool paused) {
    const uint8_t value = paused ? 1 : 0;
    // Pauses are not counted: after two calls with true, one call with false resumes.
    if (value == m_pausedAll) return;
    m_pausedAll = value;
    for (int32_t s = 0; s < m_sceneCount; ++s) {
        m_scenes[s].m_events.ForEach([paused](qzSoundEvent* event) {
            // An event that was already paused is not marked, so it stays paused on resume. With A
            // paused by its owner and B playing, pausing all marks only B, and resuming restarts
            // only B.
            if (paused && !event->m_paused) {
                event->SetPaused(true);
                event->m_pausedByPauseAll = 1;
            } else if (!paused && event->m_pausedByPauseAll) {
                event->SetPaused(false);
                event->m_pausedByPauseAll = 0;
            }
        });
    }
}

void qzSoundManager::StopInScene(int32_t scene, int32_t eventId) {
    // A scene number out of range gives null, and nothing is stopped.
    if (qzSoundScene* target = GetScene(scene)) target->Stop(eventId);
}

bool qzSoundManager::IsPlayingInScene0(int32_t eventId) {
    qzSoundScene* scene = GetScene(0);
    return scene && scene->IsPlaying(eventId);
}
