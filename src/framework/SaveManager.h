#pragma once
// Owns the save and load work and the saving indicator. (The save thread and its jobs come with the save
// manager work: until then a load finds no file, so the defaults stand.)
#include <cstdint>

#include "framework/SaveData.h"
#include "qzSingleton.h"

class SaveManager : public qzSingleton<SaveManager> {
public:
    // Load status: 8 when the save file was empty or could not be read.
    static constexpr int32_t kLoadStatus_Unreadable = 8;

    void Init();
    // Unless forced, nothing when a load was requested or has finished.
    void RequestLoad(bool force);
    bool IsLoadInProgress() const { return m_loadRequested != 0; }
    // The load finished and found the file readable, or found none.
    bool HasLoadSucceeded() const { return m_loadFinished != 0 && m_loadStatus == 0; }
    int32_t GetLoadStatus() const { return m_loadStatus; }
    void ClearLoadStatus() { m_loadStatus = 0; }

    // The working copy of the active slot that gameplay edits.
    SaveSlotRecord& GetActiveRecord() { return m_activeRecord; }

    void CreateSavingIndicator();
    void TickSavingIndicator(float dt);
    void DestroySavingIndicator();
    bool HasSavingIndicator() const { return m_indicator != 0; }

    uint8_t m_loadRequested = 0;
    uint8_t m_loadFinished = 0;
    int32_t m_pendingJobs = 0;
    float m_indicatorTimer = 0.0f;  // seconds
    int32_t m_loadStatus = 0;

private:
    void FinishLoad(int32_t status);

    SaveSlotRecord m_activeRecord;
    uint8_t m_initialised = 0;
    uint8_t m_indicator = 0;
};
