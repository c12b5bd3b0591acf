// The save thread's jobs, the files they leave, and the saving indicator.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "save/BodySwap.h"
#include "save/NameCode.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzBackgroundTask.h"
#include "qzCommandLine.h"
#include "qzFileReader.h"
#include "qzFileSettings.h"
#include "qzHashString.h"
#include "qzNotificationQueue.h"
#include "qzPlatform.h"
#include "qzThread.h"
#include "steam/qzSteamApi.h"
#include "support/qzLogCapture.h"
#include "support/qzOwnProcess.h"
#include "support/qzScopedCommandLine.h"
#include "support/qzTempFolder.h"

// The tests share process-wide state: the SaveManager singleton, SaveData's global block, the
// platform's save switch and environment variables. Several check a starting value, such as a last
// result of 0 or an idle indicator timer, without setting it first, so they count on starting
// fresh.
QZ_OWN_PROCESS_SUITE(SaveManagerTest);

namespace {
constexpr int kMaxWaitMs = 20000;

// Counts jobs still waiting. The job being run has already left the queue, while GetPendingJobs
// still includes it, so one running and one waiting give 1 here and 2 there. Needs StartThread
// first, because it goes through the thread pointer.
uint32_t QueuedJobs(const SaveManager* manager) {
    qzJobQueue* queue = manager->GetThread()->GetQueue();
    SDL_LockMutex(queue->m_mutex);
    const uint32_t size = queue->m_jobs.GetSize();
    SDL_UnlockMutex(queue->m_mutex);
    return size;
}

// Polls the thread's progress in 1 ms steps; the bound only matters when the code under test hangs.
template <typename Done>
bool WaitFor(Done done) {
    for (int waited = 0; waited < kMaxWaitMs; ++waited) {
        if (done()) return true;
        SDL_Delay(1);
    }
    // One last check after the final sleep, so a condition that turns true during the 20000th wait
    // still counts.
    return done();
}

// The global play time of "saveData.bin" in the save folder, or -1 when the file does not load.
double SavedPlayTime(const char* mode = "folder") {
    qzFileSettings document;
    // The mode is compared as text, and anything but "cloud" reads the save folder. The two
    // negative results differ: -1 means the document did not load, -2 that it loaded without a
    // play time.
    const int fileMode = std::string(mode) == "cloud" ? kFileMode_CloudRead : kFileMode_SaveRead;
    if (document.Load(SaveManager::kSaveFileName, fileMode) != qzFileSettings::kLoad_Ok) return -1.0;
    return document.GetDouble("fTotalPlayTime", -2.0);
}

bool InSaveFolder(const std::string& name) {
    return std::filesystem::exists(std::string(qzFileReader::GetSaveFolder()) + "/" + name);
}

// Each test works on the one shared SaveManager. Members are destroyed in reverse order, so the
// temporary folder, declared first, goes last.
struct SaveManagerTest : ::testing::Test {
    qzTempFolder folder;
    SaveManager* saves = SaveManager::Get();

    // The switches last as long as the object held in commandLine, so they stay in force until the
    // fixture goes or another call replaces them.
    void SetSwitches(std::initializer_list<const char*> switches) {
        commandLine = std::make_unique<qzScopedCommandLine>(switches);
    }
    // A failed ASSERT in a helper returns from the helper only. The test that called it goes on,
    // with the failure recorded.
    void StartThread() {
        saves->Init();
        ASSERT_NE(saves->GetThread(), nullptr);
    }
    // Checks the pending count and the load flag together, so the same wait serves after a save
    // request, a load request or both.
    bool WaitForIdle() {
        return WaitFor([&] { return saves->GetPendingJobs() == 0 && !saves->IsLoadInProgress(); });
    }
    // Plants bytes directly, without the save code's temporary file and rename. An empty text
    // still creates a file, of zero length, which the load tests tell apart from a missing one.
    void WriteInSaveFolder(const std::string& name, const std::string& text) {
        FILE* file = fopen((std::string(qzFileReader::GetSaveFolder()) + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
    ~SaveManagerTest() override {
        // The destructor body runs before the members are destroyed, so the threads are shut down
        // while the save folder and the switches still exist.
        qzThread::ShutdownAll();
        unsetenv("QZ_STEAM_RUNNING");
    }
    std::unique_ptr<qzScopedCommandLine> commandLine;
};
}  // namespace

// Follows one plain save replacing another: 1.0 is being written, 2.0 waits, and the request with
// 3.0 takes the place of 2.0. That leaves one job running and one queued, and the last value in
// the file.
TEST_F(SaveManagerTest, ThreeRequestsWhileBusyLeaveTheNewestQueuedAndTwoPending) {
    StartThread();
    SaveData::GetGlobalBlock().fTotalPlayTime = 1.0;
    // Holding the file lock stops the first job inside its write.
    qzFileReader::LockFiles();
    saves->RequestSave(false);
    // The first job must have left the queue before the next request. If it were still waiting,
    // the second request could replace it and the counts below would be one lower.
    ASSERT_TRUE(WaitFor([&] { return QueuedJobs(saves) == 0; })) << "the first save is running";
    SaveData::GetGlobalBlock().fTotalPlayTime = 2.0;
    saves->RequestSave(false);
    SaveData::GetGlobalBlock().fTotalPlayTime = 3.0;
    saves->RequestSave(false);
    EXPECT_EQ(QueuedJobs(saves), 1u);
    EXPECT_EQ(saves->GetPendingJobs(), 2);
    // The lock has to go before the wait, since the running job is stuck behind it and the manager
    // would not become idle.
    qzFileReader::UnlockFiles();

    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(SavedPlayTime(), 3.0) << "the newest snapshot was written";
    EXPECT_EQ(saves->GetLastResult(), 0);
    EXPECT_FALSE(InSaveFolder("saveData.bin.tmp")) << "renamed over the save";
}

// A plain request replaces only queued plain ones, because dropping a copy-active save would lose
// its slot copy. Here one plain job runs, then a copy-active and a plain one queue up: 2 queued, 3
// pending. The second copy-active request replaces both, giving 1 and 2.
TEST_F(SaveManagerTest, APlainRequestLeavesAQueuedCopyActiveSave) {
    StartThread();
    saves->SetActiveSlot(2);
    qzFileReader::LockFiles();
    saves->RequestSave(false);
    ASSERT_TRUE(WaitFor([&] { return QueuedJobs(saves) == 0; }));
    // Set in the active record only. It reaches slot 2 through a copy-active request, which the
    // last check relies on.
    saves->GetActiveRecord().uPlayerMoney = 55;
    saves->RequestSave(true);
    saves->RequestSave(false);
    EXPECT_EQ(QueuedJobs(saves), 2u);
    EXPECT_EQ(saves->GetPendingJobs(), 3);
    saves->RequestSave(true);
    EXPECT_EQ(QueuedJobs(saves), 1u) << "a copy-active request replaces every queued save";
    EXPECT_EQ(saves->GetPendingJobs(), 2);
    qzFileReader::UnlockFiles();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(saves->GetSlot(2).uPlayerMoney, 55u);
}

TEST_F(SaveManagerTest, LoadStatusOfMissingEmptyAndForeignFiles) {
    StartThread();
    saves->RequestLoad(false);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(saves->GetLoadStatus(), 0) << "no file: the defaults stand, no message";
    EXPECT_TRUE(saves->HasLoadSucceeded());

    WriteInSaveFolder("saveData.bin", "");
    // Differs from the default of 0.5, so the later check can tell a reset to defaults from a
    // value left alone.
    SaveData::GetGlobalBlock().fVolumeMusic = 0.2f;
    // Not forced, and a load has already finished, so the empty file is not looked at and the
    // status stays 0. Only the forced request below reads it.
    saves->RequestLoad(false);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(saves->GetLoadStatus(), 0) << "a finished load is not repeated unless forced";
    saves->RequestLoad(true);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(saves->GetLoadStatus(), SaveManager::kLoadStatus_Unreadable);
    EXPECT_EQ(SaveData::GetGlobalBlock().fVolumeMusic, 0.5f) << "defaults";
    EXPECT_TRUE(InSaveFolder("saveData.bin.damaged")) << "kept aside";
    EXPECT_FALSE(InSaveFolder("saveData.bin"));
    // Clears the unreadable status, so that the 0 checked after the next load is not confused with
    // a result left from this one.
    saves->ClearLoadStatus();

    // A file some other program wrote loads, is replaced by defaults in memory and kept aside.
    WriteInSaveFolder("saveData.bin", "QZFS=1\nuSaveID=17\nfVolumeMusic=X3E800000\n");
    // The planted file parses, but its uSaveID is 17 and not the 11247750 carried by the local
    // file that loads in the cloud test. It is therefore a foreign save rather than an unreadable
    // one, and the status stays 0.
    saves->RequestLoad(true);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(saves->GetLoadStatus(), 0);
    EXPECT_EQ(SaveData::GetGlobalBlock().fVolumeMusic, 0.5f);
    EXPECT_TRUE(InSaveFolder("saveData.bin.damaged2")) << "the earlier damaged copy stays too";

    saves->RequestSave(false);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(InSaveFolder("saveData.bin"));
    EXPECT_TRUE(InSaveFolder("saveData.bin.damaged"));
}

// Only outside damage cuts a save mid-line (the game's writes replace the file whole): what it holds still loads,
// the log says it ended early and a copy is kept aside, the file itself staying until the next save replaces it.
TEST_F(SaveManagerTest, ASaveCutMidLineLoadsWithALogLineAndADamagedCopy) {
    StartThread();
    SaveData::GetGlobalBlock().fVolumeMusic = 0.2f;
    saves->RequestSave(false);
    ASSERT_TRUE(WaitForIdle());
    const std::string path = std::string(qzFileReader::GetSaveFolder()) + "/saveData.bin";
    std::string text;
    {
        // The inner scope closes the stream before the same path is written again. Binary mode
        // keeps the byte count exact for the cut.
        std::ifstream stream(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(stream), {});
    }
    // Half the file, moved on by one when that would end exactly on a line break. With 200 bytes
    // and a newline at index 99, the cut becomes 101 and the text ends one byte into the next
    // line.
    size_t cut = text.size() / 2;
    if (text[cut - 1] == '\n') ++cut;  // within a line
    // Also fails when the key is missing, since find then returns npos, which is larger than any
    // cut.
    ASSERT_LT(text.find("fVolumeMusic="), cut) << "the cut keeps the value read below";
    WriteInSaveFolder("saveData.bin", text.substr(0, cut));

    // Neither the saved 0.2 nor the default 0.5, so the check below can tell a loaded value from a
    // reset and from one left untouched.
    SaveData::GetGlobalBlock().fVolumeMusic = 0.7f;
    qzLogCapture::Start();
    saves->RequestLoad(true);
    // The result is kept and checked only after the capture has stopped. An ASSERT here would
    // leave the test with the capture still running.
    const bool idle = WaitForIdle();
    const std::string log = qzLogCapture::Stop();
    ASSERT_TRUE(idle);
    EXPECT_EQ(saves->GetLoadStatus(), 0);
    EXPECT_EQ(SaveData::GetGlobalBlock().fVolumeMusic, 0.2f) << "what the file holds loads";
    EXPECT_NE(log.find("\"saveData.bin\" ended early"), std::string::npos) << log;
    EXPECT_TRUE(InSaveFolder("saveData.bin.damaged"));
    EXPECT_TRUE(InSaveFolder("saveData.bin")) << "the file read stays until a save replaces it";
}

TEST_F(SaveManagerTest, WithTheCloudOnSavesGoToTheCloudOnlyAndLoadsPreferIt) {
    setenv("QZ_STEAM_RUNNING", "1", 1);
    // Points the Steam files into the temporary folder, where the test later looks for
    // steam/remote/saveData.bin. Both variables are set before SteamAPI_Init, and the platform is
    // initialised before the save thread starts.
    setenv("QZ_STEAM_FOLDER", folder.Join("steam").c_str(), 1);
    ASSERT_TRUE(SteamAPI_Init());
    qzPlatform::Get().Init();
    ASSERT_TRUE(qzPlatform::Get().IsSteamRunning());
    StartThread();

    SaveData::GetGlobalBlock().fTotalPlayTime = 8.0;
    saves->RequestSave(false);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(saves->GetLastResult(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Join("steam/remote/saveData.bin")));
    EXPECT_FALSE(InSaveFolder("saveData.bin")) << "cloud saves are cloud only";

    // The local file holds 2.0, the cloud copy 8.0 and memory is set to 0.0, so the value after
    // each load shows where it came from.
    WriteInSaveFolder("saveData.bin", "QZFS=1\nuSaveID=11247750\nfTotalPlayTime=X4000000000000000\n");
    SaveData::GetGlobalBlock().fTotalPlayTime = 0.0;
    saves->RequestLoad(true);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(SaveData::GetGlobalBlock().fTotalPlayTime, 8.0) << "the cloud copy wins";

    // With the cloud copy gone, the same forced load has to fall back to the planted local file.
    std::filesystem::remove(folder.Join("steam/remote/saveData.bin"));
    saves->RequestLoad(true);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(SaveData::GetGlobalBlock().fTotalPlayTime, 2.0) << "no cloud file: the local one";
}

TEST_F(SaveManagerTest, NoSaveWriteReportsSuccessAndWritesNothing) {
    // Set before Init and before either request, so the switch already holds whenever the save
    // code looks at it.
    SetSwitches({"-nosavewrite"});
    StartThread();
    saves->RequestSave(false);
    saves->RequestInputSave();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(saves->GetLastResult(), 0);
    EXPECT_FALSE(InSaveFolder("saveData.bin"));
    EXPECT_FALSE(InSaveFolder("saveData.bin.tmp"));
    EXPECT_FALSE(InSaveFolder("input.bin"));
}

TEST_F(SaveManagerTest, AFailedInputSaveIsReportedNotFatal) {
    StartThread();
    // Removed after Init, so the folder existed when the thread started and is missing only when
    // the job tries to open its file.
    std::filesystem::remove_all(qzFileReader::GetSaveFolder());
    saves->RequestInputSave();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(saves->GetLastResult(), SaveManager::kResult_NotOpened);
}

TEST_F(SaveManagerTest, SavingDisabledCopiesTheSlotButQueuesNothing) {
    StartThread();
    saves->SetActiveSlot(1);
    saves->GetActiveRecord().uPlayerMoney = 12;
    // Saving is off just for this request. The active record is still copied into slot 1 in
    // memory, but no job is queued and the indicator is not started. The platform object is
    // shared, so the switch is turned back on at once.
    qzPlatform::Get().SetSaveEnabled(false);
    saves->RequestSave(true);
    qzPlatform::Get().SetSaveEnabled(true);
    EXPECT_EQ(saves->GetSlot(1).uPlayerMoney, 12u);
    EXPECT_EQ(saves->GetPendingJobs(), 0);
    EXPECT_EQ(saves->m_indicatorTimer, 0.0f);
}

TEST_F(SaveManagerTest, IndicatorShowsForItsTimeAndWhileJobsArePendingThenReportsFailures) {
    // Static so that the callback can reach it without a capture. The initialiser runs once per
    // process, hence the separate assignment on the next line.
    static int32_t s_reported = 0;
    s_reported = 0;
    qzBackgroundTask::Get().m_startCallback = [](int32_t state) {
        s_reported = state;
        return 1;
    };
    // This test does not call StartThread, so it prepares the save folder itself before asking for
    // its path.
    qzFileReader::InitSaveFolder();
    saves->CreateSavingIndicator();
    // Before Init the job runs at once; it fails because the save folder is gone.
    std::filesystem::remove_all(qzFileReader::GetSaveFolder());
    saves->RequestSave(false);
    EXPECT_EQ(saves->m_indicatorTimer, SaveManager::kSaveIndicatorTime);
    saves->TickSavingIndicator(0.74f);
    EXPECT_TRUE(saves->GetIndicator().iconVisible);
    EXPECT_TRUE(saves->GetIndicator().smallTextVisible);
    EXPECT_EQ(s_reported, 0) << "nothing reported while the indicator shows";
    // 0.74 and 0.02 add up to 0.76, just past the save indicator's time. The failure is handed
    // over on the tick that hides the icon, and the last result goes back to 0 so that it is not
    // reported again.
    saves->TickSavingIndicator(0.02f);
    EXPECT_FALSE(saves->GetIndicator().iconVisible);
    EXPECT_EQ(s_reported, SaveManager::kResult_NotOpened) << "the failure reaches the job monitor";
    EXPECT_EQ(saves->GetLastResult(), 0) << "once";

    saves->RequestInputSave();
    saves->TickSavingIndicator(0.99f);
    EXPECT_TRUE(saves->GetIndicator().iconVisible) << "an input save shows for 1.0 s";
    saves->TickSavingIndicator(0.02f);
    EXPECT_FALSE(saves->GetIndicator().iconVisible);

    // Set by hand to imitate a job that is still pending. The 5 second tick is far longer than
    // either indicator time, so only the count can keep the icon up.
    saves->m_pendingJobs = 1;
    saves->TickSavingIndicator(5.0f);
    EXPECT_TRUE(saves->GetIndicator().iconVisible) << "a pending job keeps it";
    // The icon went from hidden to shown three times: for the save, for the input save and for the
    // pending job.
    EXPECT_EQ(saves->GetIndicator().iconRestarts, 3u);
    saves->m_pendingJobs = 0;
    saves->TickSavingIndicator(0.0f);
    EXPECT_FALSE(saves->GetIndicator().iconVisible);
    // 400 x 240 in border mode (none here): 4.7 left of the right edge and 0.7 below the top.
    EXPECT_FLOAT_EQ(saves->GetIndicator().anchorX, 15.3f);
    EXPECT_FLOAT_EQ(saves->GetIndicator().anchorY, 11.3f);
}

// A child process saves the new data and is killed part-way: at every kill point the save folder holds a
// file that loads and equals either the old save or the new one. Kills fall at a byte count of the file
// being written (the file-size limit raises SIGXFSZ there), so each run is the same.
TEST_F(SaveManagerTest, KillDuringSaveLeavesTheOldOrTheNewSave) {
    // The test writes through the static WriteSaveFile and starts no save thread. Fork copies only
    // the calling thread, so a lock held by another one would stay locked in the child.
    qzFileReader::InitSaveFolder();
    auto oldData = std::make_unique<SaveFileData>();
    oldData->global.fTotalPlayTime = 100.0;
    auto newData = std::make_unique<SaveFileData>();
    newData->global.fTotalPlayTime = 200.0;
    for (SaveSlotRecord& slot : newData->slots) slot.uPlayerMoney = 123456;
    const std::string path = std::string(qzFileReader::GetSaveFolder()) + "/saveData.bin";
    // The new data is written first only to measure its size. The old save then takes its place as
    // the file each child tries to replace.
    ASSERT_EQ(SaveManager::WriteSaveFile(*newData, kSaveLocation_Folder), 0);
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(path));
    ASSERT_EQ(SaveManager::WriteSaveFile(*oldData, kSaveLocation_Folder), 0);

    // Limits below the new file's size stop the save at that byte; the last two let it finish.
    const rlim_t killPoints[] = {0, 1, 4096, size / 2, size - 1, size, size + 64};
    int kills = 0;
    for (const rlim_t limit : killPoints) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Signal handling is inherited through fork. With SIGXFSZ ignored or handled, the
            // write would return an error instead of ending the process.
            signal(SIGXFSZ, SIG_DFL);
            const rlimit fileSize{limit, limit};
            // Done in the child because the hard limit drops too, and an unprivileged process
            // cannot raise it again. The parent keeps writing files without a limit.
            setrlimit(RLIMIT_FSIZE, &fileSize);
            const int32_t result = SaveManager::WriteSaveFile(*newData, kSaveLocation_Folder);
            // Leaves without running exit handlers or flushing buffers copied from the parent.
            // Status 3 marks a save that returned an error, as distinct from one ended by the
            // signal.
            _exit(result == 0 ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status);
        kills += killed ? 1 : 0;
        const double saved = SavedPlayTime();
        // Both play times are positive, so the -1 for a file that does not load and the -2 for a
        // missing value fail here as well.
        EXPECT_TRUE(saved == 100.0 || saved == 200.0) << "limit " << limit << " left play time " << saved;
        if (!killed && WEXITSTATUS(status) == 0) {
            EXPECT_EQ(saved, 200.0) << "a finished save is the new one";
        }
        if (killed) {
            EXPECT_EQ(saved, 100.0) << "limit " << limit;
        }
        // Puts the old save back after a finished run, so that the next limit again starts from
        // 100.0.
        if (saved == 200.0) {
            ASSERT_EQ(SaveManager::WriteSaveFile(*oldData, kSaveLocation_Folder), 0);
        }
    }
    EXPECT_EQ(kills, 5) << "every limit below the file's size stops the save";
    SaveFileData loaded;
    SaveInputBlock input;
    bool upgraded = false;
    EXPECT_EQ(SaveManager::LoadFiles(loaded, input, upgraded), 0);
}

TEST_F(SaveManagerTest, SlotSelectionCopiesStoresAndReverts) {
    SaveSlotRecord& stored = saves->GetSlot(3);
    stored.uPlayerMoney = 10;
    saves->SetActiveSlot(3);
    EXPECT_EQ(saves->GetActiveSlotIndex(), 3);
    SaveSlotRecord& active = saves->GetActiveRecord();
    active.uPlayerMoney = 99;
    active.fPlayTime = 42.0;
    active.uBodyType = 5;
    active.uBodyTextType = 6;
    saves->StoreSlotSummary();
    EXPECT_EQ(stored.uBodyType, 5u);
    EXPECT_EQ(stored.uBodyTextType, 6u);
    EXPECT_EQ(stored.fPlayTime, 0.0) << "the summary is the looks only";
    // Writes the play time of 42 into the slot, then takes the active record from the slot again,
    // which brings the money back from 99 to 10.
    saves->RevertActiveSlot();
    EXPECT_EQ(stored.fPlayTime, 42.0);
    EXPECT_EQ(saves->GetActiveRecord().uPlayerMoney, 10u) << "the run's other changes are dropped";
    saves->ResetActiveSlot();
    EXPECT_EQ(saves->GetActiveSlotIndex(), 0);
    EXPECT_EQ(saves->GetActiveRecord().fPlayTime, 0.0);
    EXPECT_EQ(stored.fPlayTime, 42.0) << "nothing stored by a reset";
    // One past the saved slots is the debug slot; past that is fatal.
    EXPECT_DEATH(saves->SetActiveSlot(SaveManager::kDebugSlot + 1), "m_uActiveSlotIndex < \\(kSaveSlot_Count\\+DEBUG_SLOT_COUNT\\)");
    EXPECT_DEATH(saves->GetSlot(SaveManager::kDebugSlot + 1), "uSlotIndex < \\(kSaveSlot_Count\\+DEBUG_SLOT_COUNT\\)");
}

TEST_F(SaveManagerTest, TheDebugSlotLivesInMemoryOnly) {
    saves->SetActiveSlot(SaveManager::kDebugSlot);
    saves->GetActiveRecord().uPlayerMoney = 321;
    // With saving off, the request only copies the active record to its slot. The thread was not
    // started here, so otherwise the job would run at once.
    qzPlatform::Get().SetSaveEnabled(false);
    saves->RequestSave(true);
    qzPlatform::Get().SetSaveEnabled(true);
    for (uint32_t slot = 0; slot < kSaveSlot_Count; ++slot) EXPECT_NE(SaveData::GetFileData().slots[slot].uPlayerMoney, 321u) << slot;
    // Moving to slot 0 and back replaces the active record, so 321 can only return from the debug
    // slot's own memory.
    saves->SetActiveSlot(0);
    saves->SetActiveSlot(SaveManager::kDebugSlot);
    EXPECT_EQ(saves->GetActiveRecord().uPlayerMoney, 321u);
}

// The save thread leaves the version 1 upgrade's controller reads to the main thread, which then rewrites
// "input.bin".
TEST_F(SaveManagerTest, AnUpgradedInputFileIsRewrittenFromTheMainThread) {
    StartThread();
    WriteInSaveFolder("input.bin", "QZFS=1\nuInputID=1942306\nuVersion=1\nbValid=1\nuInputGamepadAlt=26 27 28 29 30 31 1 2 3 4 5\n");
    saves->RequestLoad(false);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(SaveData::IsInputUpgradePending());
    EXPECT_EQ(saves->GetPendingJobs(), 0) << "nothing written from the save thread";
    // Finishes the upgrade on the test's own thread and requests the input save, which is why the
    // indicator timer is set before any tick.
    SaveData::ApplyInputBindings();
    EXPECT_FALSE(SaveData::IsInputUpgradePending());
    EXPECT_EQ(saves->m_indicatorTimer, SaveManager::kInputSaveIndicatorTime);
    ASSERT_TRUE(WaitForIdle());
    qzFileSettings document;
    ASSERT_EQ(document.Load("input.bin", kFileMode_SaveRead), qzFileSettings::kLoad_Ok);
    EXPECT_EQ(document.GetUInt("uVersion", 0), kInputVersion);
    uint32_t alternates[kInputActionCount] = {};
    document.GetUIntArray("uInputGamepadAlt", alternates, kInputActionCount);
    // The file's first code, 26, comes out unbound, while the seventh, 1, is carried over
    // unchanged at index 6.
    EXPECT_EQ(alternates[0], kPadCodeUnbound);
    EXPECT_EQ(alternates[6], 1u);
    EXPECT_EQ(alternates[kInputAction_ButtonL], kPadCodeUnbound);
}

// Any version other than the current one is written back, not only the one that needs the upgrade's reads.
TEST_F(SaveManagerTest, AnInputFileOfAnotherVersionIsRewrittenAsTheCurrentOne) {
    StartThread();
    // One version above the current 2 and one below 1, so neither takes the version 1 step.
    for (const char* version : {"3", "0"}) {
        WriteInSaveFolder("input.bin", std::string("QZFS=1\nuInputID=1942306\nuVersion=") + version +
                                           "\nbValid=1\nuInputGamepadAlt=1 2 3 4 5 6 7 8 9 10 11\n");
        // Forced, because the second round would otherwise be skipped as already loaded.
        saves->RequestLoad(true);
        ASSERT_TRUE(WaitForIdle());
        EXPECT_FALSE(SaveData::IsInputUpgradePending()) << version << ": no version 1 step";
        SaveData::ApplyInputBindings();
        ASSERT_TRUE(WaitForIdle());
        qzFileSettings document;
        ASSERT_EQ(document.Load("input.bin", kFileMode_SaveRead), qzFileSettings::kLoad_Ok);
        // The fallback of 99 makes a missing version fail instead of passing as the current one.
        EXPECT_EQ(document.GetUInt("uVersion", 99), 2u) << "version " << version;
        uint32_t alternates[kInputActionCount] = {};
        document.GetUIntArray("uInputGamepadAlt", alternates, kInputActionCount);
        EXPECT_EQ(alternates[6], 7u) << "version " << version << ": the bindings are kept";
    }
    EXPECT_FALSE(SaveData::IsInputRewritePending());
}

// A reset slot starts without the name codes and body swaps of the slot played before.
TEST_F(SaveManagerTest, ResettingTheActiveSlotDropsThePreviousSlotsCodesAndSwaps) {
    SaveSlotRecord& stored = saves->GetSlot(3);
    stored = SaveSlotRecord();
    // The code text and the swap bit go into the stored slot first, because selecting the slot is
    // what makes them active. Bit 2 of uBodyType is the swap asked about as (0, 2).
    stored.m_rCheatName = qzHashString(NameCode::GetText(348));
    stored.uBodyType = 1u << 2;
    saves->SetActiveSlot(3);
    ASSERT_TRUE(SessionManager::Get()->IsNameCodeActive(114));
    ASSERT_TRUE(BodySwap::IsBodySwapped(0, 2));
    saves->ResetActiveSlot();
    EXPECT_FALSE(SessionManager::Get()->IsNameCodeActive(114));
    EXPECT_FALSE(BodySwap::IsBodySwapped(0, 2));
    EXPECT_EQ(qzNotificationQueue::Get()->m_enabled, 1);
    // The stored slot belongs to shared save data, so it is blanked again at the end.
    stored = SaveSlotRecord();
}
