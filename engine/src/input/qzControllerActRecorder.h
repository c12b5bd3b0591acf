#pragma once
// Records a controller's action input as timed change records and replays them into it: while the recorder
// attached to a controller replays, the controller's action queries answer from the recording.
#include <cstddef>
#include <cstdint>

#include "qzFileReader.h"
#include "qzPagedVector.h"

class qzController;

// One change, the unit of the list and of the saved block (8 bytes, little-endian in the file).
struct qzActRecord {
    float m_time;      // seconds since recording began
    uint16_t m_index;  // an action index, or kKeyIndexBase + key number
    uint16_t m_type;
};
static_assert(sizeof(qzActRecord) == 8, "the file's record");

class qzControllerActRecorder {
public:
    enum RecordType : uint16_t {
        kRecord_Pressed = 0,
        kRecord_Released = 1,
        kRecord_Held = 2,   // already held when recording began
        kRecord_Start = 3,  // first record; its index holds the map's action count
        kRecord_Custom = 5, // and above: handed to the callbacks
    };
    static constexpr uint16_t kKeyIndexBase = 255;
    static constexpr uint32_t kPageSize = 256;
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr int kCallbackSlots = 4;
    static constexpr const char* kRecordingNames[2] = {"sptest1.bin", "sptest2.bin"};

    using Callback = void (*)(void* user, uint32_t type, uint32_t index);

    qzControllerActRecorder();
    ~qzControllerActRecorder();
    qzControllerActRecorder(const qzControllerActRecorder&) = delete;
    qzControllerActRecorder& operator=(const qzControllerActRecorder&) = delete;

    // Records or replays into this controller and makes the controller answer from this recorder while it
    // replays; null detaches.
    void Attach(qzController* controller);
    qzController* GetController() const { return m_controller; }

    void Reset(bool freeRecords);
    void SetRecording(bool on, bool restart);
    void DisableAct(int32_t action);
    // Switches the per-action filter on or off; off keeps the flag in the saved slot. Reset also enables every
    // action again.
    void SetActFilter(bool enable, bool reset);
    void SetReplay(bool on, bool restart);
    void Update(float dt);
    // Sets a callback slot (0..3) for custom records; a null function clears it.
    void SetCallback(int slot, Callback function, void* user);

    // The saved block in a new buffer (free it with qzFileReader::FreeBuffer); answers its size.
    uint32_t Serialize(uint8_t** outBlock) const;
    // Writes the block to the save folder; nothing reaches the disk under "nosavewrite".
    void Save(const char* fileName);
    // Resets and takes the records of a saved block; a block whose record count does not fit its size is
    // refused (false) and leaves the recorder empty.
    bool Load(const void* block, size_t size);
    // Load of a file in the save folder; false when it does not open or is refused.
    bool LoadFile(const char* fileName);

    bool IsRecording() const { return m_recording != 0; }
    bool IsReplaying() const { return m_replaying != 0; }
    bool IsReplayFinished() const { return m_replayFinished != 0; }
    bool AreKeysIncluded() const { return m_keysIncluded != 0; }
    bool IsActFilterOn() const { return m_actFilterOn != 0; }
    bool GetSavedActFilter() const { return m_actFilterSaved != 0; }
    uint32_t GetRecordCount() const { return m_records->GetSize(); }
    const qzActRecord& GetRecord(uint32_t index) const { return (*m_records)[index]; }
    // Records of the last replay that named no action of the map and were skipped.
    uint32_t GetSkippedRecordCount() const { return m_skippedRecords; }

    // Replay queries, read by the controller while replaying.
    int32_t GetReplayActionCount() const { return m_replayActionCount; }
    float GetReplayActionValue(int32_t action) const;
    float GetReplayActionDownTime(int32_t action) const;
    float GetReplayActionReleased(int32_t action) const;
    float GetReplayValue(int key) const;
    float GetReplayDevKeyDownTime() const;

    // The start value saved with a recording: the application's start tick, set by the application.
    static uint32_t s_startValue;

    uint32_t GetUpdateCount() const { return m_updateCount; }

private:
    void Record(uint16_t index, uint16_t type);
    void UpdateRecording(float dt);
    void UpdateReplay(float dt);
    void ApplyRecord(const qzActRecord& record);
    void FreeFilter();
    void FreeReplayArrays();
    void ZeroReplayArrays();
    void AllocFilter();
    void NewRecordList(uint32_t pageSize);

    qzFileReader m_file;
    qzPagedVector<qzActRecord>* m_records = nullptr;
    uint8_t m_ownsRecords = 1;
    uint8_t m_recording = 0;
    uint8_t m_wasRecording = 0;
    float m_recordingTime = 0.0f;
    uint8_t m_replaying = 0;
    uint8_t m_replayFinished = 1;
    // Set by Load when a record names a key.
    uint8_t m_keysIncluded = 0;
    float m_replayTime = 0.0f;
    int32_t m_replayActionCount = 0;
    float* m_replayDownTime = nullptr;
    float* m_replayValue = nullptr;
    float* m_replayReleased = nullptr;
    // A release replayed in the update of its own press; it shows on the next update.
    uint8_t* m_replayReleasePending = nullptr;
    float* m_replayKeyDownTime = nullptr;
    float* m_replayKeyValue = nullptr;
    float* m_replayKeyReleased = nullptr;
    uint8_t* m_actDisabled = nullptr;
    int32_t m_filterCount = 0;
    uint8_t m_actFilterOn = 1;
    uint8_t m_actFilterSaved = 0;
    uint32_t m_replayPosition = 0;
    uint32_t m_skippedRecords = 0;
    qzController* m_controller = nullptr;
    void* m_callbackUser[kCallbackSlots] = {};
    Callback m_callback[kCallbackSlots] = {};
    uint32_t m_updateCount = 0;
};
