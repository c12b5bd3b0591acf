/*
 * Turns the state of a controller's actions, and of keyboard keys where a recording has them, into
 * timed records and plays such records back as per-frame values. Update drives both directions:
 * recording asks the controller what changed and appends records, while replay applies the records
 * that have come due to arrays which the replay queries read. SetRecording and SetReplay allocate
 * what Update needs; their restart form goes through Reset, so filters and callbacks are set after
 * them. Load has to come before SetReplay, because it decides whether key arrays are needed.
 */
#include "qzControllerActRecorder.h"

#include <cstdlib>
#include <cstring>

#include "qzAssert.h"
#include "qzController.h"
#include "qzKeyboard.h"

namespace {
constexpr int kKeys = qzKeyboard::kNumKeys;

// Assembles the value byte by byte, so the source may be unaligned and the result is the same on a
// machine of either byte order: 01 02 00 00 gives 0x0201 = 513.
uint32_t ReadU32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
void WriteU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

template <typename T>
T* NewZeroed(int32_t count) {
    // At least one element is allocated even for a count of 0, so a non-null pointer can serve as
    // the sign that an array exists; SetRecording and UpdateReplay test for just that.
    T* items = static_cast<T*>(calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(T)));
    QZ_ASSERT(items, "recorder out of memory");
    return items;
}

// Takes the pointer by reference and nulls it, so freeing twice does nothing and the null tests in
// the replay queries see that the array is gone.
template <typename T>
void FreeArray(T*& items) {
    free(items);
    items = nullptr;
}
}  // namespace

uint32_t qzControllerActRecorder::s_startValue = 0;

// Starts with an empty list, so that m_records can be used everywhere without a null test.
qzControllerActRecorder::qzControllerActRecorder() { NewRecordList(kPageSize); }

qzControllerActRecorder::~qzControllerActRecorder() {
    FreeFilter();
    FreeReplayArrays();
    if (m_ownsRecords) delete m_records;
    // Clears the controller's pointer back to this recorder, which it would otherwise go on
    // asking. An attached controller must still exist here, since Attach reads its m_recorder.
    Attach(nullptr);
}

// References taken from GetRecord end with the old list.
void qzControllerActRecorder::NewRecordList(uint32_t pageSize) {
    delete m_records;
    m_records = new qzPagedVector<qzActRecord>(pageSize);
    m_ownsRecords = 1;
}

void qzControllerActRecorder::Attach(qzController* controller) {
    // Only a controller that still points here is unhooked: if another recorder has attached
    // itself to it since, that recorder's link stays.
    if (m_controller && m_controller->m_recorder == this) m_controller->m_recorder = nullptr;
    m_controller = controller;
    if (controller) controller->m_recorder = this;
}

void qzControllerActRecorder::FreeFilter() {
    FreeArray(m_actDisabled);
    m_filterCount = 0;
}

void qzControllerActRecorder::FreeReplayArrays() {
    FreeArray(m_replayDownTime);
    FreeArray(m_replayValue);
    FreeArray(m_replayReleased);
    FreeArray(m_replayReleasePending);
    FreeArray(m_replayKeyDownTime);
    FreeArray(m_replayKeyValue);
    FreeArray(m_replayKeyReleased);
    m_replayActionCount = 0;
}

// One pointer answers for each group, since SetReplay allocates the action arrays together and the
// key arrays together. Sizes, position and clock stay, so a replay can go on from a blank state.
void qzControllerActRecorder::ZeroReplayArrays() {
    const size_t actions = static_cast<size_t>(m_replayActionCount);
    if (m_replayValue) {
        memset(m_replayDownTime, 0, actions * sizeof(float));
        memset(m_replayValue, 0, actions * sizeof(float));
        memset(m_replayReleased, 0, actions * sizeof(float));
        memset(m_replayReleasePending, 0, actions);
    }
    if (m_replayKeyValue) {
        memset(m_replayKeyDownTime, 0, kKeys * sizeof(float));
        memset(m_replayKeyValue, 0, kKeys * sizeof(float));
        memset(m_replayKeyReleased, 0, kKeys * sizeof(float));
    }
}

// Sizes the filter for the map the controller has now and enables every action.
void qzControllerActRecorder::AllocFilter() {
    FreeFilter();
    m_filterCount = m_controller ? m_controller->GetActionCount() : 0;
    m_actDisabled = NewZeroed<uint8_t>(m_filterCount);
}

// Stops recording and replay and rewinds both clocks; the attached controller and the filter
// switch stay. The callback slots are emptied too, so callbacks are set after Load and after a
// start with restart. With freeRecords false the records and m_keysIncluded survive, which is how
// SetReplay rewinds a loaded recording.
void qzControllerActRecorder::Reset(bool freeRecords) {
    for (int slot = 0; slot < kCallbackSlots; ++slot) {
        m_callback[slot] = nullptr;
        m_callbackUser[slot] = nullptr;
    }
    m_recordingTime = 0.0f;
    m_replayTime = 0.0f;
    m_replayPosition = 0;
    m_wasRecording = m_recording;
    m_recording = 0;
    m_ownsRecords = 1;
    m_replaying = 0;
    m_replayFinished = 1;
    FreeFilter();
    FreeReplayArrays();
    if (freeRecords) {
        NewRecordList(kPageSize);
        m_keysIncluded = 0;
    }
}

// Going from off to on, restart empties the list and sets the clock to 0; without it new records
// are appended and the clock goes on from where it stopped.
void qzControllerActRecorder::SetRecording(bool on, bool restart) {
    m_wasRecording = m_recording;
    if (on && !m_recording) {
        if (restart) {
            QZ_ASSERT(m_controller);
            Reset(true);
            // Has to follow Reset, which frees the filter; actions disabled before a restart are
            // enabled again.
            AllocFilter();
        } else if (!m_actDisabled) {
            AllocFilter();
        }
    }
    m_recording = on ? 1 : 0;
}

// Needs the filter that SetRecording allocates, and the action number is one of the map in use at
// that time. The flag has an effect only while m_actFilterOn is set.
void qzControllerActRecorder::DisableAct(int32_t action) {
    QZ_ASSERT(m_actDisabled);
    if (!m_actDisabled) return;
    QZ_ASSERT(action >= 0 && action < m_filterCount, "action %d of %d", action, m_filterCount);
    if (action >= 0 && action < m_filterCount) m_actDisabled[action] = 1;
}

void qzControllerActRecorder::SetActFilter(bool enable, bool reset) {
    if (reset && m_actDisabled) memset(m_actDisabled, 0, static_cast<size_t>(m_filterCount));
    if (enable) {
        m_actFilterOn = 1;
    } else {
        m_actFilterSaved = m_actFilterOn;
        m_actFilterOn = 0;
    }
}

// Restart rewinds to the first record and sizes the arrays for the current map; without it
// position and clock are kept and only the values are blanked, so a paused replay resumes where it
// stopped. Switching off frees nothing.
void qzControllerActRecorder::SetReplay(bool on, bool restart) {
    if (on && !m_replaying) {
        if (restart) {
            QZ_ASSERT(m_controller);
            // Comes before the allocations because it frees these arrays, and it also ends a
            // running recording. Passing false keeps the records that are to be replayed.
            Reset(false);
            m_replayActionCount = m_controller ? m_controller->GetActionCount() : 0;
            m_replayDownTime = NewZeroed<float>(m_replayActionCount);
            m_replayValue = NewZeroed<float>(m_replayActionCount);
            m_replayReleased = NewZeroed<float>(m_replayActionCount);
            m_replayReleasePending = NewZeroed<uint8_t>(m_replayActionCount);
            // A recording without keys leaves these arrays null, and the key queries then answer
            // 0.
            if (m_keysIncluded) {
                m_replayKeyDownTime = NewZeroed<float>(kKeys);
                m_replayKeyValue = NewZeroed<float>(kKeys);
                m_replayKeyReleased = NewZeroed<float>(kKeys);
            }
            m_replayPosition = 0;
            m_skippedRecords = 0;
        } else {
            ZeroReplayArrays();
        }
    }
    m_replaying = on ? 1 : 0;
}

void qzControllerActRecorder::SetCallback(int slot, Callback function, void* user) {
    QZ_ASSERT(slot >= 0 && slot < kCallbackSlots);
    m_callback[slot] = function;
    m_callbackUser[slot] = function ? user : nullptr;
}

void qzControllerActRecorder::Record(uint16_t index, uint16_t type) {
    m_records->PushBack(qzActRecord{m_recordingTime, index, type});
}

void qzControllerActRecorder::Update(float dt) {
    ++m_updateCount;
    if (m_recording) UpdateRecording(dt);
    // Catches up only after UpdateRecording has run, so the start and held records are written in
    // the first recorded update and not again.
    m_wasRecording = m_recording;
    m_replayFinished = 1;
    if (m_replaying) UpdateReplay(dt);
}

void qzControllerActRecorder::UpdateRecording(float dt) {
    qzController* controller = m_controller;
    const int32_t count = controller ? controller->GetActionCount() : 0;
    // The filter was sized for the map of its time; actions past it are recorded.
    auto recorded = [&](int32_t action) {
        return !(m_actFilterOn && m_actDisabled && action < m_filterCount && m_actDisabled[action]);
    };
    const bool keys = m_keysIncluded && controller && controller->m_keyboard;
    const qzKeyboard* keyboard = keys ? controller->m_keyboard : nullptr;

    if (!m_wasRecording) {
        // Makes a replay blank its arrays at this point, which matters when a list holds several
        // stretches recorded one after the other. The index is the map's size, 40 for a map of 40
        // actions, and names no action.
        Record(static_cast<uint16_t>(count), kRecord_Start);
        for (int32_t i = 0; i < count; ++i) {
            // Input that is already down has no press to record; without a held record a replay
            // would show it as up.
            if (recorded(i) && controller->GetActionDownTime(i) != 0.0f) Record(static_cast<uint16_t>(i), kRecord_Held);
        }
        for (int key = 0; keyboard && key < kKeys; ++key) {
            if (keyboard->m_downTime[key] != 0.0f) Record(static_cast<uint16_t>(kKeyIndexBase + key), kRecord_Held);
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!recorded(i)) continue;
        // The press is written ahead of the release: when both fall in one update, ApplyRecord has
        // to see the press first to put off the release.
        if (controller->GetActionValue(i) != 0.0f) Record(static_cast<uint16_t>(i), kRecord_Pressed);
        if (controller->WasActionReleased(i) != 0.0f) Record(static_cast<uint16_t>(i), kRecord_Released);
    }
    for (int key = 0; keyboard && key < kKeys; ++key) {
        // Keys share the index field with actions by starting at kKeyIndexBase: key 30 is stored
        // as 285.
        const uint16_t index = static_cast<uint16_t>(kKeyIndexBase + key);
        if (keyboard->m_pressed[key] != 0.0f) Record(index, kRecord_Pressed);
        if (keyboard->m_upTime[key] != 0.0f) Record(index, kRecord_Released);
    }
    // Moves after the records are written, so a new recording stamps its first ones 0.
    // UpdateReplay moves its clock at the same point, so a replay with the same steps brings a
    // record back in the matching update.
    m_recordingTime += dt;
}

void qzControllerActRecorder::UpdateReplay(float dt) {
    // Ages the previous update's state before new records come in. Value and release last one
    // update unless a record sets them again. With dt 0.02 a press gives value 1 and down time 0,
    // the next update value 0 and 0.02, the one after 0.04.
    for (int32_t i = 0; m_replayValue && i < m_replayActionCount; ++i) {
        // Remembered before the value is cleared: in the update after a press the down time is
        // still 0, and only this tells that the action is down.
        const bool pressed = m_replayValue[i] > 0.0f;
        m_replayValue[i] = 0.0f;
        m_replayReleased[i] = 0.0f;
        // ApplyRecord put this release off. That happens when replay steps are longer than the
        // recorded ones: a press at 0.11 and a release at 0.13 both fall due at 0.15.
        if (m_replayReleasePending[i]) {
            m_replayReleasePending[i] = 0;
            m_replayDownTime[i] = 0.0f;
            m_replayReleased[i] = 1.0f;
        } else if (m_replayDownTime[i] != 0.0f || pressed) {
            m_replayDownTime[i] += dt;
        }
    }
    for (int key = 0; m_replayKeyValue && key < kKeys; ++key) {
        const bool pressed = m_replayKeyValue[key] > 0.0f;
        m_replayKeyValue[key] = 0.0f;
        m_replayKeyReleased[key] = 0.0f;
        if (m_replayKeyDownTime[key] != 0.0f || pressed) m_replayKeyDownTime[key] += dt;
    }

    const uint32_t count = m_records->GetSize();
    if (m_replayPosition < count) {
        // The update that applies the last record still counts as unfinished, so its effect can be
        // seen; the next one reports the end. An empty list is finished from the start.
        m_replayFinished = 0;
        // A long step can bring several records due, and they are applied in list order. The loop
        // stops at the first record that lies ahead, so it relies on times that do not fall.
        while (m_replayPosition < count && (*m_records)[m_replayPosition].m_time <= m_replayTime) {
            ApplyRecord((*m_records)[m_replayPosition]);
            ++m_replayPosition;
        }
        if (m_replayPosition == count && m_skippedRecords != 0) {
            qzLog("qzControllerActRecorder: %u records name no action of the input map and were skipped\n",
                  m_skippedRecords);
        }
    }
    m_replayTime += dt;
}

void qzControllerActRecorder::ApplyRecord(const qzActRecord& record) {
    const uint32_t index = record.m_index;
    if (index < kKeyIndexBase) {
        // Used only for presses, releases and holds; a start record carries a count here, and a
        // custom record's index goes to the callbacks unchecked.
        const bool inTable = static_cast<int32_t>(index) < m_replayActionCount;
        switch (record.m_type) {
            case kRecord_Pressed:
            case kRecord_Released:
            case kRecord_Held:
                // A recording made with a larger map never writes past this map's action table.
                if (!inTable) {
                    ++m_skippedRecords;
                    break;
                }
                if (record.m_type == kRecord_Pressed) {
                    m_replayValue[index] = 1.0f;
                } else if (record.m_type == kRecord_Held) {
                    // The record does not say how long the action had been held, so 1 second takes
                    // its place. Being non-zero, it keeps growing in UpdateReplay, and no press is
                    // shown.
                    m_replayDownTime[index] = 1.0f;
                } else if (m_replayValue[index] > 0.0f) {
                    // Pressed in this same update: the press shows for this frame, the release on the next.
                    m_replayReleasePending[index] = 1;
                } else {
                    m_replayDownTime[index] = 0.0f;
                    m_replayReleased[index] = 1.0f;
                }
                break;
            case kRecord_Start:
                ZeroReplayArrays();
                break;
            default:
                break;
        }
    } else {
        const bool keys = m_keysIncluded && m_replayKeyValue && m_controller && m_controller->m_keyboard;
        const uint32_t key = index - kKeyIndexBase;
        if (!keys || key >= static_cast<uint32_t>(kKeys)) return;  // skipped without callbacks
        if (record.m_type == kRecord_Pressed) {
            m_replayKeyValue[key] = 1.0f;
        } else if (record.m_type == kRecord_Released) {
            m_replayKeyDownTime[key] = 0.0f;
            m_replayKeyReleased[key] = 1.0f;
        } else if (record.m_type == kRecord_Held) {
            m_replayKeyDownTime[key] = 1.0f;
        }
    }
    // From kRecord_Custom on, types mean nothing to the recorder and go to every slot that is set,
    // in slot order.
    if (record.m_type < kRecord_Custom) return;
    for (int slot = 0; slot < kCallbackSlots; ++slot) {
        if (m_callback[slot]) m_callback[slot](m_callbackUser[slot], record.m_type, record.m_index);
    }
}

// The three action queries answer 0 for an action outside the table. They do not ask whether a
// replay is running: after SetReplay(false) the arrays keep their last values, so check
// IsReplaying first.
float qzControllerActRecorder::GetReplayActionValue(int32_t action) const {
    return m_replayValue && action >= 0 && action < m_replayActionCount ? m_replayValue[action] : 0.0f;
}

float qzControllerActRecorder::GetReplayActionDownTime(int32_t action) const {
    return m_replayDownTime && action >= 0 && action < m_replayActionCount ? m_replayDownTime[action] : 0.0f;
}

float qzControllerActRecorder::GetReplayActionReleased(int32_t action) const {
    return m_replayReleased && action >= 0 && action < m_replayActionCount ? m_replayReleased[action] : 0.0f;
}

float qzControllerActRecorder::GetReplayValue(int key) const {
    // Unlike the action queries, the two key queries read 0 as soon as the replay is switched off.
    if (!m_replaying || !m_replayKeyValue || key < 0 || key >= kKeys) return 0.0f;
    return m_replayKeyValue[key];
}

float qzControllerActRecorder::GetReplayDevKeyDownTime() const {
    if (!m_replaying || !m_replayKeyDownTime) return 0.0f;
    return m_replayKeyDownTime[qzKeyboard::kKeyDevMenu];
}

uint32_t qzControllerActRecorder::Serialize(uint8_t** outBlock) const {
    const uint32_t count = m_records->GetSize();
    // 12 header bytes and 8 per record: 3 records make 36.
    const uint32_t size = kHeaderSize + count * static_cast<uint32_t>(sizeof(qzActRecord));
    uint8_t* block = qzFileReader::AllocBuffer(size);
    QZ_ASSERT(block, "recorder out of memory");
    WriteU32(block, count);
    // Load takes only the count from the header; this word and the next are not read back.
    WriteU32(block + 4, s_startValue);
    WriteU32(block + 8, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const qzActRecord& record = (*m_records)[i];
        uint8_t* at = block + kHeaderSize + i * sizeof(qzActRecord);
        uint32_t time;
        // Copies the float's bits instead of converting the number, so Load gets back exactly the
        // same time.
        memcpy(&time, &record.m_time, sizeof(time));
        WriteU32(at, time);
        at[4] = static_cast<uint8_t>(record.m_index);
        at[5] = static_cast<uint8_t>(record.m_index >> 8);
        at[6] = static_cast<uint8_t>(record.m_type);
        at[7] = static_cast<uint8_t>(record.m_type >> 8);
    }
    *outBlock = block;
    return size;
}

void qzControllerActRecorder::Save(const char* fileName) {
    uint8_t* block = nullptr;
    const uint32_t size = Serialize(&block);
    m_file.Open(fileName, kFileMode_SaveWrite, true);
    if (m_file.IsValid()) m_file.Write(block, size);
    m_file.Close();
    qzFileReader::FreeBuffer(block);
}

bool qzControllerActRecorder::Load(const void* block, size_t size) {
    // Runs before the checks, so a refused block has already cost the earlier records and
    // callbacks.
    Reset(true);
    if (!block || size < kHeaderSize) {
        qzLog("qzControllerActRecorder::Load: a recording of %zu bytes is shorter than its header\n", size);
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    const uint32_t count = ReadU32(bytes);
    // Widened before multiplying: a count of 0x20000000 times 8 would wrap to 0 in 32 bits and
    // pass the test below. The subtraction there cannot wrap, since sizes below the header were
    // refused above.
    const uint64_t recordBytes = static_cast<uint64_t>(count) * sizeof(qzActRecord);
    if (recordBytes > size - kHeaderSize) {
        qzLog("qzControllerActRecorder::Load: %u records do not fit a recording of %zu bytes\n", count, size);
        return false;
    }
    if (recordBytes < size - kHeaderSize) {
        qzLog("qzControllerActRecorder::Load: %llu bytes after the %u records are ignored\n",
              static_cast<unsigned long long>(size - kHeaderSize - recordBytes), count);
    }
    NewRecordList(count > 0 ? count : kPageSize);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* at = bytes + kHeaderSize + i * sizeof(qzActRecord);
        const uint32_t timeBits = ReadU32(at);
        qzActRecord record;
        memcpy(&record.m_time, &timeBits, sizeof(record.m_time));
        record.m_index = static_cast<uint16_t>(at[4] | at[5] << 8);
        record.m_type = static_cast<uint16_t>(at[6] | at[7] << 8);
        // A recording that presses keys replays them: the controller then answers its key queries from it.
        if (record.m_index >= kKeyIndexBase && record.m_type <= kRecord_Held) m_keysIncluded = 1;
        m_records->PushBack(record);
    }
    return true;
}

bool qzControllerActRecorder::LoadFile(const char* fileName) {
    qzFileReader reader;
    if (!reader.Open(fileName, kFileMode_SaveRead, false)) {
        reader.Close();
        return false;
    }
    const uint32_t size = reader.GetSize();
    uint8_t* buffer = qzFileReader::AllocBuffer(size);
    const bool read = buffer && reader.Read(buffer, size);
    reader.Close();
    // A file that cannot be read does not reach Load, so the recorder keeps what it had; a block
    // that Load refuses leaves it empty.
    const bool loaded = read && Load(buffer, size);
    qzFileReader::FreeBuffer(buffer);
    if (!read) qzLog("qzControllerActRecorder::LoadFile: cannot read \"%s\"\n", fileName);
    return loaded;
}
