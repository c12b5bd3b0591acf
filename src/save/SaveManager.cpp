/*
 * Loads and writes the save and input documents and keeps a working copy of the selected slot.
 * Play changes the working record, which reaches the slot array only through a save request with
 * copyActive. A write request copies the live data into a job, so the save thread never reads
 * slots that are still changing. Jobs report back through a counter and result codes under one
 * mutex, and the indicator tick polls these to show the icon and pass on a failure. Requests made
 * before Init creates the thread run at once on the caller.
 */
#include "save/SaveManager.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "save/BodySwap.h"
#include "media/OptionalAsset.h"
#include "save/SaveTransfer.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzBackgroundTask.h"
#include "qzFileReader.h"
#include "qzFileSettings.h"
#include "qzMain.h"
#include "qzNotificationQueue.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSteamStats.h"
#include "qzTextComponent.h"
#include "qzThread.h"
#include "steam/qzSteamRemoteStorage.h"

namespace {
constexpr int32_t kStatRow_StageComplete = 3;
constexpr uint32_t kSnapshotAlignment = 64;
// When all 100 names are taken the search ends without keeping anything, and the damaged file
// stays where it was.
constexpr uint32_t kMaxDamagedCopies = 100;
constexpr const char* kDamagedSuffix = ".damaged";

// The save mutex: created before main, destroyed at exit.
struct SaveMutex {
    SDL_mutex* mutex = SDL_CreateMutex();
    ~SaveMutex() { SDL_DestroyMutex(mutex); }
};
// Defined ahead of the manager in the same source file, so it is built before the manager and
// destroyed after it.
SaveMutex s_saveMutex;

class SaveLock {
public:
    SaveLock() { SDL_LockMutex(s_saveMutex.mutex); }
    ~SaveLock() { SDL_UnlockMutex(s_saveMutex.mutex); }
    // A copied guard would unlock the mutex twice, once for each destructor.
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
};

// Both are built by static initialisation, before main.
SaveManager s_saveManager;
SaveTransfer s_saveTransfer;

// The direct filesystem calls need the full path, while document loads and saves are given the
// bare name.
std::string FolderPath(const std::string& name) { return std::string(qzFileReader::GetSaveFolder()) + "/" + name; }

// Any failure other than a file that could not be opened is reported as a failed write.
int32_t ResultOfSave(int saved) {
    if (saved == qzFileSettings::kSave_NotOpened) return SaveManager::kResult_NotOpened;
    if (saved != qzFileSettings::kSave_Ok) return SaveManager::kResult_WriteFailed;
    return SaveManager::kResult_None;
}

// A folder file goes through the file layer's one replacing write (a temporary file, synced, renamed).
int32_t WriteDocument(qzFileSettings& document, const char* name, SaveLocation location) {
    return ResultOfSave(document.Save(name, location == kSaveLocation_Cloud ? kFileMode_CloudWrite : kFileMode_SaveWrite, false));
}

// Moves (or, in the cloud or when `leaveFile`, copies) a damaged file to the first free "<name>.damaged",
// "<name>.damaged2"...; a copy leaves the file that was read in place until the next save replaces it.
void KeepAside(const char* name, SaveLocation location, bool leaveFile = false) {
    // Where save writing is switched off, damaged files are not moved or copied either.
    if (qzFileReader::IsNoSaveWrite()) return;
    qzSteamRemoteStorage* remote = location == kSaveLocation_Cloud ? SteamRemoteStorage() : nullptr;
    if (location == kSaveLocation_Cloud && !remote) return;
    for (uint32_t copy = 1; copy <= kMaxDamagedCopies; ++copy) {
        std::string aside = std::string(name) + kDamagedSuffix;
        if (copy > 1) aside += std::to_string(copy);
        if (remote) {
            if (remote->FileExists(aside.c_str())) continue;
            // A file of size 0 skips the read and passes a byte count of 0 to the write.
            std::vector<char> bytes(static_cast<size_t>(remote->GetFileSize(name)));
            const int32_t read = bytes.empty() ? 0 : remote->FileRead(name, bytes.data(), int32_t(bytes.size()));
            remote->FileWrite(aside.c_str(), bytes.data(), read);
        } else {
            struct stat info;
            const std::string asidePath = FolderPath(aside);
            if (stat(asidePath.c_str(), &info) == 0) continue;
            std::error_code error;
            // The error_code overload makes a failed copy return false instead of throwing. After
            // a failed copy or rename the loop stops, because the target name was free and another
            // suffix would not help.
            const bool kept = leaveFile ? std::filesystem::copy_file(FolderPath(name), asidePath, error)
                                        : rename(FolderPath(name).c_str(), asidePath.c_str()) == 0;
            if (!kept) return;
        }
        qzLog("SaveManager: the damaged \"%s\" is kept as \"%s\"\n", name, aside.c_str());
        return;
    }
}

// A loaded document that our saves did not write in full: no magic entry first, or the wrong identity.
bool IsForeign(qzFileSettings& document, const char* idKey, uint32_t id) {
    const qzListNode<qzFileSettings::Entry>* first = document.GetEntries().GetHead();
    // The length is compared first, so memcmp looks at four bytes only when the name has exactly
    // four.
    const bool magic = first && first->owner->m_nameLength == 4 &&
                       memcmp(first->owner->m_pName, qzFileSettings::kMagicName, 4) == 0;
    // The fallback is id + 1, so a missing key can never pass for the right identity: for kSaveID
    // 11247750 it yields 11247751, which differs.
    return !magic || document.GetUInt(idKey, id + 1) != id;
}

// A file that could not be opened does not count, so a first start without a save makes no aside
// copy and reports no unreadable save.
bool IsUnreadable(int loaded) { return loaded == qzFileSettings::kLoad_Empty || loaded == qzFileSettings::kLoad_ReadError; }

SaveFileData* NewSnapshot() {
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes become (100 + 63) & ~63 = 128. The mask works only while the alignment is a power of
    // two.
    void* memory = aligned_alloc(kSnapshotAlignment, (sizeof(SaveFileData) + kSnapshotAlignment - 1) & ~size_t(kSnapshotAlignment - 1));
    QZ_ASSERT(memory, "out of memory for a save snapshot");
    // Placement new on aligned_alloc memory rules out a plain delete; the job's destructor calls
    // the record's destructor and then free.
    return new (memory) SaveFileData(SaveData::GetFileData());
}
}  // namespace

// A unit of work for the save thread; m_key is its mode and m_flag the copy-active flag of its request.
class SaveJob : public qzKeyedJob {
public:
    SaveJob(SaveManager* manager, int32_t mode, bool copyActive) : m_manager(manager) {
        // Key and flag are what QueueCounted matches on when it drops queued jobs that the new one
        // replaces.
        m_key = mode;
        m_flag = copyActive;
    }
    ~SaveJob() override {
        if (m_snapshot) {
            m_snapshot->~SaveFileData();
            free(m_snapshot);
        }
    }

    void Run() override {
        switch (m_key) {
        case SaveManager::kJob_WriteSave: {
            const qzPlatform& platform = qzPlatform::Get();
            // The place is chosen when the job runs, not when it was requested. A save that was
            // loaded from the folder as a fallback therefore goes to the cloud if the cloud is
            // available by then.
            const bool cloud = platform.IsSteamRunning() && SteamRemoteStorage();
            const int32_t result = SaveManager::WriteSaveFile(*m_snapshot, cloud ? kSaveLocation_Cloud : kSaveLocation_Folder);
            m_manager->FinishJob(result, true);
            break;
        }
        // A load is not counted by RequestLoad, so it must not end in FinishJob, which would take
        // one off the pending counter.
        case SaveManager::kJob_Load: m_manager->RunLoad(); break;
        case SaveManager::kJob_WriteInput: m_manager->FinishJob(SaveManager::WriteInputFile(m_input)); break;
        default: break;
        }
    }

    SaveManager* m_manager;
    // Owned by the job and set only for save writes; it stays null for loads and input writes.
    SaveFileData* m_snapshot = nullptr;
    SaveInputBlock m_input;
};

// The live blocks are inline statics of an included header, so they are initialised before the
// manager that fills them here.
SaveManager::SaveManager() {
    SaveData::ResetProgress(m_activeRecord, false);
    SaveData::InitInputBlock(SaveData::GetInputBlock());
    SaveData::InitGlobalBlock(SaveData::GetFileData(), false);
}

void SaveManager::Init() {
    qzLog("SaveManager::Init()\n");
    // The folder is set up before the thread exists, so no queued job can run ahead of it.
    qzFileReader::InitSaveFolder();
    qzThreadDesc desc;
    desc.name = "Save Thread";
    desc.priority = 2;
    desc.stackSize = 0x10000;
    desc.queue = new qzJobQueue();
    m_thread = qzThread::CreateThread(desc);
}

void SaveManager::RequestLoad(bool force) {
    // Without force a load happens once: a request during a running load or after a finished one
    // is ignored.
    if (!force && (m_loadRequested || m_loadFinished)) return;
    m_loadRequested = 1;
    // Cleared before the job is queued, so a caller that polls for the end does not take the
    // previous load's flag for this one.
    m_loadFinished = 0;
    if (!m_thread) {
        RunLoad();
        return;
    }
    qzThread::PushJob(m_thread, new SaveJob(this, kJob_Load, false));
}

// Queues a write in place of waiting ones with the same mode and copy flag, since the new job
// carries newer data. A save with the other copy flag is left in the queue.
void SaveManager::QueueCounted(int32_t mode, bool copyActive, SaveJob* job) {
    m_requestMode = mode;
    m_requestCopyActive = copyActive ? 1 : 0;
    qzKeyedJob match;
    match.m_key = mode;
    match.m_flag = copyActive;
    const int removed = m_thread ? qzThread::RemoveJobs(m_thread, match) : 0;
    {
        SaveLock lock;
        // Removed jobs never reach FinishJob, so they are subtracted here: replacing one waiting
        // job adds 1 - 1 = 0, while removing none adds 1. This comes before the job is pushed or
        // run, because its FinishJob lowers the counter again.
        m_pendingJobs += 1 - removed;
    }
    if (m_thread) {
        qzThread::PushJob(m_thread, job);
        return;
    }
    // Without the thread (before Init) the work runs here and now.
    job->Run();
    qzJob::Release(job);
}

void SaveManager::RequestSave(bool copyActive) {
    SaveFileData& data = SaveData::GetFileData();
    // Without a selected slot there is nothing to copy and no slot to report.
    const bool hasSlot = m_activeSlot < kSaveSlot_Count;
    // Must come before NewSnapshot, or the file would hold the slot as it was at the last copy.
    if (copyActive && hasSlot) data.slots[m_activeSlot] = m_activeRecord;
    // The debug slot has its own record outside SaveFileData, so it lasts in memory but is not
    // written to the file.
    if (copyActive && m_activeSlot == kDebugSlot) m_debugRecord = m_activeRecord;
    if (hasSlot) {
        // The stat and the slot's flags are merged with OR, so bits earned in another slot
        // survive: a stat of 1 and slot flags of 2 store 3.
        const int32_t flags = qzSteamStats::GetInt(kStatRow_StageComplete, -1) | static_cast<int32_t>(data.slots[m_activeSlot].uProgressFlags);
        qzSteamStats::SetInt(kStatRow_StageComplete, -1, flags);
    }
    // Checked only after the copy and the stat update, so both still happen when saving is
    // disabled.
    if (!qzPlatform::Get().IsSaveEnabled()) return;
    auto* job = new SaveJob(this, kJob_WriteSave, copyActive);
    job->m_snapshot = NewSnapshot();
    {
        SaveLock lock;
        // Marks the save as unfinished. It is set before queuing, so it cannot overwrite the
        // result of a job that finishes quickly.
        m_saveStatus = -1;
    }
    QueueCounted(kJob_WriteSave, copyActive, job);
    m_indicatorTimer = kSaveIndicatorTime;
}

void SaveManager::RequestInputSave() {
    auto* job = new SaveJob(this, kJob_WriteInput, false);
    // Copied by value, so bindings changed after the request do not reach this write.
    job->m_input = SaveData::GetInputBlock();
    QueueCounted(kJob_WriteInput, false, job);
    m_indicatorTimer = kInputSaveIndicatorTime;
}

int32_t SaveManager::WriteSaveFile(const SaveFileData& data, SaveLocation location) {
    qzFileSettings document;
    SaveData::WriteSave(data, document);
    return WriteDocument(document, kSaveFileName, location);
}

// Bindings go to the local folder even when the save goes to the cloud, and LoadFiles reads them
// from there alone.
int32_t SaveManager::WriteInputFile(const SaveInputBlock& input) {
    qzFileSettings document;
    SaveData::WriteInput(document, input);
    return WriteDocument(document, kInputFileName, kSaveLocation_Folder);
}

// Tries the cloud first when Steam runs and falls back to the folder on any failure there. Both
// documents are read before ValidateLoaded runs once over the results, which also happens when
// neither could be loaded.
int32_t SaveManager::LoadFiles(SaveFileData& data, SaveInputBlock& input, bool& inputUpgraded) {
    qzPlatform& platform = qzPlatform::Get();
    qzFileSettings document;
    SaveLocation location = kSaveLocation_Folder;
    int loaded = qzFileSettings::kLoad_NotOpened;
    if (platform.IsSteamRunning()) {
        location = kSaveLocation_Cloud;
        loaded = document.Load(kSaveFileName, kFileMode_CloudRead);
        if (loaded != qzFileSettings::kLoad_Ok) {
            if (!SteamRemoteStorage()) platform.SetCloudAvailable(false);
            if (IsUnreadable(loaded)) KeepAside(kSaveFileName, kSaveLocation_Cloud);
            // The location has to follow the file actually read, because the damage checks below
            // use it to decide which copy to keep aside.
            location = kSaveLocation_Folder;
        }
    }
    if (location == kSaveLocation_Folder) loaded = document.Load(kSaveFileName, kFileMode_SaveRead);
    const bool saveLoaded = loaded == qzFileSettings::kLoad_Ok;
    if (IsUnreadable(loaded) || (saveLoaded && IsForeign(document, "uSaveID", kSaveID))) {
        KeepAside(kSaveFileName, location);
    } else if (saveLoaded && document.EndedMidLine()) {
        // Cut by outside damage: what it holds still loads, the missing entries take their defaults.
        qzLog("SaveManager: \"%s\" ended early, in the middle of a line; what it holds is loaded\n", kSaveFileName);
        KeepAside(kSaveFileName, location, true);
    }
    // A foreign document is still read after its file was moved aside, since its entries are
    // already in memory.
    if (saveLoaded) SaveData::ReadSave(document, data);

    qzFileSettings inputDocument;
    const int inputLoadedCode = inputDocument.Load(kInputFileName, kFileMode_SaveRead);
    const bool inputLoaded = inputLoadedCode == qzFileSettings::kLoad_Ok;
    if (IsUnreadable(inputLoadedCode) || (inputLoaded && IsForeign(inputDocument, "uInputID", kInputID))) {
        KeepAside(kInputFileName, kSaveLocation_Folder);
    }
    if (inputLoaded) SaveData::ReadInput(input, inputDocument);

    inputUpgraded = SaveData::ValidateLoaded(saveLoaded, data, inputLoaded, input);
    // Only the last save attempt counts: a damaged cloud file followed by a good folder file gives
    // 0, and a damaged input file does not show here.
    return IsUnreadable(loaded) ? kLoadStatus_Unreadable : 0;
}

void SaveManager::RunLoad() {
    bool inputUpgraded = false;
    // The live blocks are filled without holding the mutex, which guards only the status and flags
    // below. Code that uses the blocks has to wait until m_loadFinished is set.
    const int32_t status = LoadFiles(SaveData::GetFileData(), SaveData::GetInputBlock(), inputUpgraded);
    // An upgraded input block is saved once the main thread has filled in the controller's defaults.
    (void)inputUpgraded;
    SaveLock lock;
    // The status is set before the request clears, so whoever sees the load finished sees its status.
    m_loadStatus = status;
    m_loadRequested = 0;
    m_loadFinished = 1;
}

int32_t SaveManager::GetLoadStatus() const {
    SaveLock lock;
    return m_loadStatus;
}

void SaveManager::ClearLoadStatus() {
    SaveLock lock;
    m_loadStatus = 0;
}

void SaveManager::FinishJob(int32_t result, bool saveJob) {
    SaveLock lock;
    --m_pendingJobs;
    // A success does not erase an earlier failure: if a save fails and an input write then
    // succeeds, the failure is still there for the indicator to report.
    if (result != kResult_None) m_lastResult = result;
    if (saveJob) m_saveStatus = result;
}

// Reads -1 from the request until a save finishes, then that save's result. With two saves under
// way the first to finish replaces the -1, so waiting for all of them means checking the pending
// count.
int32_t SaveManager::GetSaveStatus() const {
    SaveLock lock;
    return m_saveStatus;
}

int32_t SaveManager::GetPendingJobs() const {
    SaveLock lock;
    return m_pendingJobs;
}

void SaveManager::ForgetResults() {
    SaveLock lock;
    m_lastResult = m_saveStatus = kResult_None;
}

int32_t SaveManager::GetLastResult() const {
    SaveLock lock;
    return m_lastResult;
}

// Replaces the working record with the stored one. Progress in the old working record is lost
// unless a save request with copyActive stored it first.
void SaveManager::SetActiveSlot(uint32_t index) {
    QZ_ASSERT_TEXT(index <= kDebugSlot, "m_uActiveSlotIndex < (kSaveSlot_Count+DEBUG_SLOT_COUNT)");
    if (index > kDebugSlot) return;
    m_activeSlot = static_cast<uint8_t>(index);
    m_activeRecord = GetSlot(index);
    // These calls follow the assignment so that they work on the new slot's record, as in
    // ResetActiveSlot.
    SessionManager::Get()->RefreshNameCodes();
    SessionManager::Get()->FollowActiveCrown();
    if (m_activeRecord.uAltModesPlayed != 0) qzNotificationQueue::Get()->m_enabled = 0;
    BodySwap::SyncMasks();
}

// Returns a reference to the stored record, not the working copy. An index outside the slots,
// other than the debug slot, falls back to slot 0 if the assertion lets it through.
SaveSlotRecord& SaveManager::GetSlot(uint32_t index) {
    QZ_ASSERT_TEXT(index <= kDebugSlot, "uSlotIndex < (kSaveSlot_Count+DEBUG_SLOT_COUNT)");
    if (index == kDebugSlot) return m_debugRecord;
    return SaveData::GetFileData().slots[index < kSaveSlot_Count ? index : 0];
}

// Selects slot 0 with a reset working record and leaves the stored slot 0 alone. A save request
// with copyActive made now would overwrite that slot with the reset record.
void SaveManager::ResetActiveSlot() {
    m_activeSlot = 0;
    SaveData::ResetProgress(m_activeRecord, false);
    SessionManager::Get()->RefreshNameCodes();
    SessionManager::Get()->FollowActiveCrown();
    BodySwap::SyncMasks();
}

// Brings just these two fields up to date in the stored slot, in memory; the file changes with the
// next save request.
void SaveManager::StoreSlotSummary() {
    SaveSlotRecord& stored = GetSlot(m_activeSlot);
    stored.uBodyType = m_activeRecord.uBodyType;
    stored.uBodyTextType = m_activeRecord.uBodyTextType;
}

// Returns to the stored progress but keeps play time and body choices. They are stored first
// because SetActiveSlot overwrites the working record: with 100 seconds stored and 160 played, the
// time stays 160 while money goes back.
void SaveManager::RevertActiveSlot() {
    SaveSlotRecord& stored = GetSlot(m_activeSlot);
    stored.fPlayTime = m_activeRecord.fPlayTime;
    stored.uBodyType = m_activeRecord.uBodyType;
    stored.uBodyTypeP2 = m_activeRecord.uBodyTypeP2;
    stored.uBodyTextType = m_activeRecord.uBodyTextType;
    SetActiveSlot(m_activeSlot);
}

namespace {
constexpr const char* kIndicatorUser = "Saving indicator";

// Gives null when the font is absent, so users of the result must check. The component starts
// hidden, and DestroySavingIndicator deletes it.
qzTextComponent* MakeIndicatorText(const char* font, const char* text) {
    if (!OptionalAssetPresent(font, kIndicatorUser)) return nullptr;
    auto* component = new qzTextComponent();
    component->Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), font, text, 0xFFFFFFFFu, 0,
                     qzVec3{1.0f, 1.0f, 1.0f}, 0, 0, false, false, qzTextBox());
    component->SetVisible(false);
    return component;
}

void ShowText(qzTextComponent* text, bool visible) {
    if (text) text->SetVisible(visible);
}
}  // namespace

void SaveManager::CreateSavingIndicator() {
    // Makes a repeated call release the earlier components first. It also clears m_indicator, so
    // the flag is set after it.
    DestroySavingIndicator();
    m_indicator = 1;
    if (OptionalAssetPresent(kIndicatorStrings, kIndicatorUser)) m_indicatorStrings.Bind(kIndicatorStrings);
    const char* text = OptionalString(m_indicatorStrings, kIndicatorTextKey, kIndicatorUser);
    m_smallText = MakeIndicatorText(kSmallFont, text);
    m_pressStartText = MakeIndicatorText(kPressStartFont, text);
    if (OptionalAssetPresent(kIndicatorBank, kIndicatorUser)) {
        m_icon = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_Screen));
        m_icon->SetAnb(kIndicatorBank);
        m_icon->Play(kIndicatorSequence, -1, 1.0f);
        m_icon->SetVisible(false);
    }
}

void SaveManager::SetIndicatorTexts() {
    const char* text = OptionalString(m_indicatorStrings, kIndicatorTextKey, kIndicatorUser);
    if (m_smallText) m_smallText->SetText(text);
    if (m_pressStartText) m_pressStartText->SetText(text);
}

void SaveManager::TickSavingIndicator(float dt) {
    int width = 0;
    int height = 0;
    qzRenderDevice::GetBaseRenderSize(&width, &height);
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    // Half the base size is scaled by a tenth and then inset: a base of 400 by 240 gives x = 20 -
    // 4.7 = 15.3 and y = 12 - 0.7 = 11.3, or 9.8 in border mode.
    const float x = static_cast<float>(width) * 0.5f * 0.1f - 4.7f;
    const float y = static_cast<float>(height) * 0.5f * 0.1f - 0.7f - (device && device->IsBorderMode() ? 1.5f : 0.0f);
    m_indicatorView.anchorX = x;
    m_indicatorView.anchorY = y;
    // The small font's baseline sits lower except in Russian, whose glyphs it draws taller.
    if (m_smallText) m_smallText->m_position = qzVec3(x + 1.8f, m_indicatorStrings.GetLanguage() == 7 ? y : y - 0.1f, 0.0f);
    if (m_pressStartText) m_pressStartText->m_position = qzVec3(x + 1.8f, y, 0.0f);
    if (m_icon) m_icon->m_position = qzVec3(x - 0.6f, y - 0.9f, 0.0f);

    // Checked each frame, so a language change replaces the texts without rebuilding the
    // indicator.
    if (m_indicatorStrings.IsBound() && !m_indicatorStrings.IsLanguageCurrent()) {
        m_indicatorStrings.SelectLanguage();
        SetIndicatorTexts();
    }
    if (m_smallText) m_smallText->Update(dt);
    if (m_pressStartText) m_pressStartText->Update(dt);
    if (m_icon) m_icon->Update(dt);

    m_indicatorTimer = std::max(0.0f, m_indicatorTimer - dt);
    // Per-frame reads without the mutex: a stale value only shows the indicator one frame more or less.
    const int32_t pending = m_pendingJobs;
    qzApp::Get().m_saveIdle = pending == 0 ? 1 : 0;
    // The timer keeps the indicator up for a minimum time even if the write ends within a frame,
    // and a slow write keeps it up after the timer has run out.
    if (pending > 0 || m_indicatorTimer > 0.0f) {
        // The animation restarts only on the step from hidden to visible; otherwise it would begin
        // again every frame.
        if (!m_indicatorView.iconVisible) {
            ++m_indicatorView.iconRestarts;
            if (m_icon) m_icon->Play(kIndicatorSequence, -1, 1.0f, true);
        }
        m_indicatorView.iconVisible = true;
        const bool japanese = qzPlatform::Get().IsJapanese();
        m_indicatorView.pressStartTextVisible = japanese;
        m_indicatorView.smallTextVisible = !japanese;
    } else {
        m_indicatorView.iconVisible = m_indicatorView.smallTextVisible = m_indicatorView.pressStartTextVisible = false;
    }
    if (m_icon) m_icon->SetVisible(m_indicatorView.iconVisible);
    ShowText(m_smallText, m_indicatorView.smallTextVisible);
    ShowText(m_pressStartText, m_indicatorView.pressStartTextVisible);
    if (m_indicatorView.iconVisible) return;

    // Reached only once the indicator is hidden, so a failure is passed on after the work and the
    // minimum display time are over. Clearing the result makes each stored failure go out once.
    if (pending == 0 && m_lastResult != kResult_None) {
        qzBackgroundTask::Get().SetState(m_lastResult);
        SaveLock lock;
        m_lastResult = kResult_None;
    }
}

void SaveManager::DestroySavingIndicator() {
    m_indicator = 0;
    m_indicatorView = Indicator();
    delete m_smallText;
    delete m_pressStartText;
    delete m_icon;
    // Cleared so that the tick and a second destroy find no components.
    m_smallText = m_pressStartText = nullptr;
    m_icon = nullptr;
    m_indicatorStrings = qzLocalizedStringTable();
}
