// The file transfer screen against the save-transfer service's status: the refresh's outcomes, download refused
// without server data, the warnings chosen by play time and save version, back held off in the refresh states,
// and a download the service reports failed shown as failed rather than complete.
#include "frontend/FileTransferEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "frontend/ProfileSummary.h"
#include "hud/InterfaceRig.h"
#include "qzAnimComponent.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "save/SaveData.h"
#include "save/SaveTransfer.h"
#include "tables/GameState.h"
#include "support/qzStateRequest.h"

namespace file_transfer_env_test {

using Env = FileTransferEnv;

// The tests play the service's part by writing m_service->m_state by hand, and time moves through
// Update alone, so an outcome depends on the status and on the seconds run so far.
class FileTransferEnvTest : public InterfaceRig {
protected:
    // The service, the global block and the world manager's statics outlive a test, so their
    // values are copied before they are overwritten. A test then starts with no pending state, a
    // fresh local block, no server block and status 0.
    void SetUp() override {
        InterfaceRig::SetUp();
        m_service = SaveTransfer::Get();
        m_savedStatus = m_service->m_state;
        m_savedGlobal = SaveData::GetGlobalBlock();
        m_savedRemote = SaveTransfer::Get()->m_remoteGlobal;
        m_savedPending = qzWorldManager::s_pendingState;
        m_savedActiveEffect = qzWorldManager::s_activeEffect;
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        SaveData::GetGlobalBlock() = SaveGlobalBlock();
        SaveTransfer::Get()->m_remoteGlobal = nullptr;
        m_service->m_state = 0;
    }
    void TearDown() override {
        m_env.reset();
        DeleteTransitionEffects();
        qzWorldManager::s_activeEffect = m_savedActiveEffect;
        qzWorldManager::s_pendingState = m_savedPending;
        // m_remoteGlobal may point at m_remote, a member of this fixture. It has to be put back
        // here, or the service would keep a pointer into a destroyed object.
        SaveTransfer::Get()->m_remoteGlobal = m_savedRemote;
        SaveData::GetGlobalBlock() = m_savedGlobal;
        m_service->m_state = m_savedStatus;
        InterfaceRig::TearDown();
    }
    // The new screen is built before the assignment destroys the old one, and references from an
    // earlier call dangle afterwards. The one step taken here counts towards the times the tests
    // measure.
    Env& Make() {
        m_env = std::make_unique<Env>();
        m_env->Update(kStep);
        return *m_env;
    }
    // Runs whole frames until their sum reaches the given time, so it can overshoot by part of a
    // frame. The tests keep a margin around each limit for that reason.
    void Run(float seconds) {
        for (float t = 0.0f; t < seconds; t += kStep) m_env->Update(kStep);
    }
    // From the refresh to the main menu: the service reports done, then back to idle.
    Env& MakeAtMain() {
        // The first poll comes at 1.0 s and the result is read 1.5 s later, so 2.7 s with the
        // status at done covers both waits.
        m_service->m_state = Env::kStatus_Done;
        Make();
        Run(2.7f);
        m_service->m_state = 0;
        EXPECT_EQ(m_env->GetState(), Env::kState_Main);
        return *m_env;
    }
    // A missing item gives a null pointer, which must not be turned into a std::string. The
    // replacement text makes the comparison fail with a readable message instead.
    std::string Text(int32_t key) const {
        const char* text = m_env->GetItemText(key);
        return text ? text : "(no item)";
    }

    SaveTransfer* m_service = nullptr;
    std::unique_ptr<Env> m_env;
    int32_t m_savedStatus = 0;
    SaveGlobalBlock m_savedGlobal;
    const SaveGlobalBlock* m_savedRemote = nullptr;
    int32_t m_savedPending = 0, m_savedActiveEffect = 0;
    // Stands for the save block held by the server; a test makes it visible by pointing
    // m_remoteGlobal at it.
    SaveGlobalBlock m_remote;
};

// The refresh reads the status twice and the same value can mean different things: kStatus_NoData
// is a network error as the answer to the request, but as the result it leads to the main menu
// without server data.
TEST_F(FileTransferEnvTest, TheRefreshEndsByTheServiceStatus) {
    struct Case {
        int32_t status;
        int32_t state;
        const char* message;
    };
    // The first request's answer.
    const Case first[] = {
        {0, Env::kState_Refresh, "filetransfer_refresh"},  // a service that never answers keeps the screen waiting
        {Env::kStatus_Done, Env::kState_Main, ""},
        {Env::kStatus_NoData, Env::kState_NetworkError, "network_psn_required"},
        {Env::kStatus_AgeRestricted, Env::kState_NetworkError, "network_psn_agerestricted"},
    };
    for (const Case& c : first) {
        m_service->m_state = c.status;
        Make();
        // With the step in Make this stays just under the first poll at 1.0 s. The 3.0 s that
        // follow cover the poll and the 1.5 s wait for the result.
        Run(0.9f);
        EXPECT_EQ(m_env->GetState(), Env::kState_Refresh) << "the first poll waits a second";
        Run(3.0f);
        EXPECT_EQ(m_env->GetState(), c.state) << "status " << c.status;
        EXPECT_EQ(Text(Env::kKey_Message), MenuText(c.message)) << "status " << c.status;
    }
    // The result's status, once the request was taken.
    const Case result[] = {
        {Env::kStatus_NoData, Env::kState_Main, ""},
        {Env::kStatus_NotSignedIn, Env::kState_NetworkError, "network_psn_required"},
        {5, Env::kState_NetworkError, "filetransfer_load_error"},
        {Env::kStatus_UpdateRequired, Env::kState_FatalError, "network_psn_updaterequired"},
    };
    for (const Case& c : result) {
        // Done carries the screen past the first poll. The status under test is set afterwards, so
        // it is met as the result and not as the request's answer.
        m_service->m_state = Env::kStatus_Done;
        Make();
        Run(1.1f);
        ASSERT_EQ(m_env->GetState(), Env::kState_RefreshWait);
        m_service->m_state = c.status;
        // The wait begins at about 1.0 s and 0.1 s of it has passed, so 1.3 s more brings it to
        // about 1.4 s, still short of 1.5 s. The next 0.3 s go past it.
        Run(1.3f);
        EXPECT_EQ(m_env->GetState(), Env::kState_RefreshWait) << "the result is read after 1.5 s";
        Run(0.3f);
        EXPECT_EQ(m_env->GetState(), c.state) << "status " << c.status;
        EXPECT_EQ(Text(Env::kKey_Message), MenuText(c.message)) << "status " << c.status;
    }
}

TEST_F(FileTransferEnvTest, WithoutServerDataDownloadIsGreyAndRefusedAndUploadNeedsNoWarning) {
    Env& env = MakeAtMain();
    EXPECT_EQ(env.GetItemColour(Env::kKey_Download), Env::kGrey);
    EXPECT_FALSE(env.GetServerPanel()->HasData());
    EXPECT_TRUE(env.GetLocalPanel()->HasData());
    env.OnAccept(Env::kKey_Download);
    // The refusal is checked after a further step, so a change of state that comes late would be
    // caught too.
    env.Update(kStep);
    EXPECT_EQ(env.GetState(), Env::kState_Main);
    EXPECT_EQ(Text(Env::kKey_Description), MenuText("filetransfer_nodatafound"));
    EXPECT_EQ(m_sounds->Count(Env::kSound_Refused), 1);

    Input({kA});  // upload is the first item of the main menu
    env.Update(kStep);
    Input({});
    env.Update(kStep);
    ASSERT_EQ(env.GetState(), Env::kState_UploadConfirm);
    EXPECT_EQ(m_sounds->Count(Env::kSound_Accept), 1);
    // There is no server play time to compare with, so yes starts the upload at once instead of
    // going through kState_UploadWarning.
    env.OnAccept(Env::kKey_UploadYes);
    env.Update(kStep);
    EXPECT_EQ(env.GetState(), Env::kState_Uploading);
    EXPECT_TRUE(env.GetMarker()->m_visible);
}

TEST_F(FileTransferEnvTest, TheWarningsFollowPlayTimeAndSaveVersion) {
    struct Case {
        double local, remote;
        uint32_t version;
        // The state reached from the main menu, the item accepted there, and the state expected
        // after it.
        int32_t first, yes, then;
    };
    // Overwriting the longer play time warns: 100 over 200 when uploading, and 200 replaced by 100
    // when downloading. Without that warning a download still warns at version 7 but not at
    // version 6. The third row meets both conditions and shows that the play time comes first.
    const Case cases[] = {
        {100.0, 200.0, 7, Env::kState_UploadConfirm, Env::kKey_UploadYes, Env::kState_UploadWarning},
        {200.0, 100.0, 7, Env::kState_UploadConfirm, Env::kKey_UploadYes, Env::kState_Uploading},
        {200.0, 100.0, 7, Env::kState_DownloadConfirm, Env::kKey_DownloadYes, Env::kState_DownloadWarning},
        {100.0, 200.0, 7, Env::kState_DownloadConfirm, Env::kKey_DownloadYes, Env::kState_VersionWarning},
        {100.0, 200.0, 6, Env::kState_DownloadConfirm, Env::kKey_DownloadYes, Env::kState_Downloading},
        {200.0, 100.0, 6, Env::kState_DownloadWarning, Env::kKey_DownloadWarningYes, Env::kState_Downloading},
    };
    for (const Case& c : cases) {
        SaveData::GetGlobalBlock().fTotalPlayTime = c.local;
        // The version is set on the local block, not on the server's.
        SaveData::GetGlobalBlock().uSaveVersion = c.version;
        m_remote.fTotalPlayTime = c.remote;
        SaveTransfer::Get()->m_remoteGlobal = &m_remote;
        Env& env = MakeAtMain();
        EXPECT_NE(env.GetItemColour(Env::kKey_Download), Env::kGrey);
        const bool upload = c.first == Env::kState_UploadConfirm;
        env.OnAccept(upload ? Env::kKey_Upload : Env::kKey_Download);
        env.Update(kStep);
        // The download warning cannot be opened from the main menu, so the last row passes through
        // the confirmation first and then accepts the warning itself.
        if (c.first == Env::kState_DownloadWarning) {
            env.OnAccept(Env::kKey_DownloadYes);
            env.Update(kStep);
        }
        ASSERT_EQ(env.GetState(), c.first) << c.local << " / " << c.remote;
        env.OnAccept(c.yes);
        env.Update(kStep);
        EXPECT_EQ(env.GetState(), c.then) << c.local << " / " << c.remote << ", version " << c.version;
        env.OnBack(0);
        env.Update(kStep);
    }
}

TEST_F(FileTransferEnvTest, BackIsIgnoredForTheFirstFiveSecondsOfTheRefresh) {
    // The status stays 0, so the refresh is still waiting when the back button is tried at about
    // 4.9 s and again at about 5.1 s.
    Env& env = Make();
    Run(4.9f);
    env.OnBack(0);
    EXPECT_FALSE(env.IsLeaving());
    EXPECT_FALSE(qzWorldManager::IsStatePending());
    Run(0.2f);
    env.OnBack(0);
    EXPECT_TRUE(env.IsLeaving());
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_TITLE);
    EXPECT_FALSE(env.MaySelect());
}

TEST_F(FileTransferEnvTest, ADownloadTheServiceReportsFailedShowsAsFailed) {
    struct Case {
        int32_t status;
        int32_t state;
    };
    // The fatal row stands last because it leaves a switch to the title menu pending, which
    // nothing in the loop clears; TearDown does.
    const Case cases[] = {{0, Env::kState_Complete},
                          {Env::kStatus_Done, Env::kState_Complete},
                          {Env::kStatus_NotSignedIn, Env::kState_TransferError},
                          {Env::kStatus_UpdateRequired, Env::kState_FatalError}};
    for (const Case& c : cases) {
        // Version 3 lies below the version warning and both play times have their default, so yes
        // leads straight to the download.
        SaveData::GetGlobalBlock().uSaveVersion = 3;
        SaveTransfer::Get()->m_remoteGlobal = &m_remote;
        Env& env = MakeAtMain();
        env.OnAccept(Env::kKey_Download);
        env.Update(kStep);
        env.OnAccept(Env::kKey_DownloadYes);
        env.Update(kStep);
        ASSERT_EQ(env.GetState(), Env::kState_Downloading);
        // The status is set while the download runs. The screen holds kState_Downloading beyond
        // 2.7 s whatever the status is, and shows the outcome before 2.8 s.
        m_service->m_state = c.status;
        Run(2.7f);
        EXPECT_EQ(env.GetState(), Env::kState_Downloading);
        Run(0.1f);
        EXPECT_EQ(env.GetState(), c.state) << "status " << c.status;
        const bool failed = c.state != Env::kState_Complete;
        // The failure text may be one part of a longer message, so it is searched for rather than
        // compared as a whole.
        EXPECT_EQ(Text(Env::kKey_Message).find(MenuText("filetransfer_failed")) != std::string::npos, failed) << c.status;
        EXPECT_EQ(env.GetMarker()->m_visible != 0, !failed) << c.status;
        m_service->m_state = 0;
        env.OnAccept(0);
        env.Update(kStep);
        if (c.state == Env::kState_TransferError) {
            EXPECT_EQ(env.GetState(), Env::kState_Main) << "a retry";
        }
        if (c.state == Env::kState_FatalError) {
            EXPECT_EQ(env.GetState(), Env::kState_FatalError) << "a required update only lets the player leave";
            EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_TITLE);
        }
    }
}

TEST_F(FileTransferEnvTest, AProfilePanelShowsADamagedTimeWithinItsLimits) {
    struct Case {
        double seconds;
        const char* shown;  // its start
    };
    // 3725.5 s is 1 h, 2 min and 5 s with the fraction dropped. A negative time and NaN count as
    // zero, and a huge one is held at 999 hours, where the minutes and seconds are left unchecked.
    const Case cases[] = {{3725.5, "1:02:05"}, {-4.0, "0:00:00"}, {std::nan(""), "0:00:00"}, {1e30, "999:"}};
    for (const Case& c : cases) {
        ProfileSummary panel{qzVec3()};
        SaveGlobalBlock block;
        block.fTotalPlayTime = c.seconds;
        panel.Build(&block);
        const std::string shown = panel.m_playTime->m_renderObject.GetText();
        // A reverse search from position 0 can match only at the start, so a result of 0 means
        // that the text begins with the expected part.
        EXPECT_EQ(shown.rfind(c.shown, 0), 0u) << c.seconds << " shows " << shown;
        EXPECT_TRUE(panel.HasData());
    }
}

}  // namespace file_transfer_env_test
