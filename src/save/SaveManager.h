#pragma once
// Owns the active save slot, runs save and load work on the "Save Thread", hands results back under the save
// mutex, and shows the saving indicator while saves are pending.
#include <cstdint>

#include "save/SaveData.h"
#include "qzLocalizedStringTable.h"
#include "qzSingleton.h"

class qzAnimComponent;
class qzTextComponent;
class qzThread;
class qzFileSettings;

// Where a save or load goes.
enum SaveLocation : uint8_t { kSaveLocation_Folder, kSaveLocation_Cloud };

class SaveManager : public qzSingleton<SaveManager> {
public:
    // Job modes.
    enum : int32_t { kJob_WriteSave = 0, kJob_Load = 1, kJob_Nothing = 2, kJob_WriteInput = 3 };
    // Job results and the load status.
    enum : int32_t { kResult_None = 0, kResult_WriteFailed = 6, kResult_NotOpened = 7 };
    static constexpr int32_t kLoadStatus_Unreadable = 8;
    static constexpr uint8_t kNoActiveSlot = kSaveSlot_Count;
    // The developer menu's debug slot, one past the saved slots: its record lives in memory only and is
    // never written to the save file.
    static constexpr uint8_t kDebugSlot = kSaveSlot_Count;
    static constexpr float kSaveIndicatorTime = 0.75f;
    static constexpr float kInputSaveIndicatorTime = 1.0f;
    static constexpr const char* kSaveFileName = "saveData.bin";
    static constexpr const char* kInputFileName = "input.bin";

    SaveManager();

    void Init();
    // Unless forced, nothing when a load was requested or has finished.
    void RequestLoad(bool force);
    void RequestSave(bool copyActive);
    void RequestInputSave();
    bool IsLoadInProgress() const { return m_loadRequested != 0; }
    // The load finished and found the file readable, or found none.
    bool HasLoadSucceeded() const { return m_loadFinished != 0 && m_loadStatus == 0; }
    int32_t GetLoadStatus() const;
    void ClearLoadStatus();

    // The working copy of the active slot that gameplay edits.
    SaveSlotRecord& GetActiveRecord() { return m_activeRecord; }
    uint8_t GetActiveSlotIndex() const { return m_activeSlot; }
    void SetActiveSlot(uint32_t index);
    SaveSlotRecord& GetSlot(uint32_t index);
    void ResetActiveSlot();
    void StoreSlotSummary();
    void RevertActiveSlot();

    void CreateSavingIndicator();
    void TickSavingIndicator(float dt);
    void DestroySavingIndicator();
    bool HasSavingIndicator() const { return m_indicator != 0; }

    // Game shutdown, after the engine stopped its threads: forgets the stopped save thread, whose queue went
    // with it, so a later request runs in place instead of touching freed memory.
    void FreeBuffer() { m_thread = nullptr; }

    // On the save thread, as a job ends.
    // saveJob: the job wrote the save file; its result becomes the save status.
    void FinishJob(int32_t result, bool saveJob = false);
    int32_t GetPendingJobs() const;
    int32_t GetLastResult() const;
    // Drops the outcome of finished jobs, so that nothing later reports it (a process that runs one game after
    // another).
    void ForgetResults();
    // The result of the last save file write, -1 from its request until it is known (under the save mutex).
    // Unlike the last result, the saving indicator does not hand it on and clear it.
    int32_t GetSaveStatus() const;
    qzThread* GetThread() const { return m_thread; }

    // The file work of the jobs, also usable without the thread. Writes go to a temporary file renamed over
    // the old one, so an interrupted save leaves the last good file. Answer a job result.
    static int32_t WriteSaveFile(const SaveFileData& data, SaveLocation location);
    static int32_t WriteInputFile(const SaveInputBlock& input);
    // Loads both files into data and input and checks them; answers the load status. inputUpgraded reports
    // that "input.bin" wants rewriting. A damaged file is kept aside under a ".damaged" name before the
    // defaults replace it, so no later save overwrites what it held.
    static int32_t LoadFiles(SaveFileData& data, SaveInputBlock& input, bool& inputUpgraded);

    static constexpr const char* kIndicatorStrings = "menus/menus.stb";
    static constexpr const char* kIndicatorTextKey = "save_display_small";
    static constexpr const char* kSmallFont = "fonts/04b_03_10.fnt";
    static constexpr const char* kPressStartFont = "fonts/pressStart_8.fnt";
    static constexpr const char* kIndicatorBank = "HUD/savingIcon.anb";
    static constexpr const char* kIndicatorSequence = "saving";

    // What the saving indicator shows, kept also when a component is missing for want of its data.
    struct Indicator {
        bool iconVisible = false;
        bool smallTextVisible = false;       // "fonts/04b_03_10.fnt"
        bool pressStartTextVisible = false;  // "fonts/pressStart_8.fnt", for Japanese
        uint32_t iconRestarts = 0;           // "saving" started again from its first frame
        float anchorX = 0.0f;
        float anchorY = 0.0f;
    };
    const Indicator& GetIndicator() const { return m_indicatorView; }
    // Null when the indicator is not created or the component's font or bank is missing.
    qzTextComponent* GetSmallText() const { return m_smallText; }
    qzTextComponent* GetPressStartText() const { return m_pressStartText; }
    qzAnimComponent* GetIcon() const { return m_icon; }

    uint8_t m_loadRequested = 0;
    uint8_t m_loadFinished = 0;
    int32_t m_pendingJobs = 0;
    float m_indicatorTimer = 0.0f;  // seconds
    int32_t m_loadStatus = 0;

private:
    friend class SaveJob;
    void RunLoad();
    // Removes queued jobs the request replaces and counts the new one as pending.
    void QueueCounted(int32_t mode, bool copyActive, class SaveJob* job);

    int32_t m_requestMode = 0;
    uint8_t m_requestCopyActive = 0;
    SaveSlotRecord m_activeRecord;
    SaveSlotRecord m_debugRecord;
    uint8_t m_activeSlot = kNoActiveSlot;
    qzThread* m_thread = nullptr;
    uint8_t m_indicator = 0;
    Indicator m_indicatorView;
    qzLocalizedStringTable m_indicatorStrings;
    qzTextComponent* m_smallText = nullptr;
    qzTextComponent* m_pressStartText = nullptr;
    qzAnimComponent* m_icon = nullptr;
    void SetIndicatorTexts();
    int32_t m_lastResult = kResult_None;
    int32_t m_saveStatus = kResult_None;
};
