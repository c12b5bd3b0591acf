#pragma once
// The file transfer screen (game state 201): the local save and the online service's copy side by side, with
// upload and download, a warning when the other side holds more play time and one before an old local save is
// replaced. The service is only requested and polled; its failures show as messages, some of them retryable.
#include <cstdint>

#include "qzEnv.h"
#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class CornerCursor;
class ProfileSummary;
class TiledRectAnim;
class qzAnimComponent;
struct SaveGlobalBlock;

class FileTransferEnv : public qzEnv, public qzMenuImplementor, public StateListener {
public:
    enum SubState : int32_t {
        kState_Refresh = 0,
        kState_RefreshWait = 1,
        kState_Main = 2,
        kState_UploadConfirm = 3,
        kState_UploadWarning = 4,
        kState_Uploading = 5,
        kState_DownloadConfirm = 6,
        kState_DownloadWarning = 7,
        kState_VersionWarning = 8,
        kState_Downloading = 9,
        kState_Complete = 10,
        kState_FatalError = 11,
        kState_NetworkError = 12,
        kState_TransferError = 13,
    };
    enum Key : int32_t {
        kKey_FirstStatus = 3,
        kKey_SecondStatus = 4,
        kKey_Message = 5,
        kKey_Upload = 6,
        kKey_Download = 7,
        kKey_Description = 8,
        kKey_DownloadNo = 11,
        kKey_DownloadYes = 12,
        kKey_UploadNo = 15,
        kKey_UploadYes = 16,
        kKey_DownloadWarningNo = 19,
        kKey_DownloadWarningYes = 20,
        kKey_UploadWarningNo = 23,
        kKey_UploadWarningYes = 24,
        kKey_VersionNo = 27,
        kKey_VersionYes = 28,
    };
    enum Sound : int32_t { kSound_Back = 77, kSound_Accept = 78, kSound_Move = 80, kSound_Refused = 253 };
    // Service statuses with a meaning of their own here.
    enum Status : int32_t { kStatus_Done = 2, kStatus_NotSignedIn = 3, kStatus_NoData = 6, kStatus_AgeRestricted = 8,
                            kStatus_UpdateRequired = 9 };
    static constexpr const char* kLayout = "menus/fileTransfer.mnb";
    static constexpr const char* kArrowBank = "menus/arrowIcon.anb";
    static constexpr int32_t kEffectsScene = 0, kMusicScene = 2, kMusicEvent = 36;
    static constexpr int32_t kTitleOut = 5, kTitleIn = 6;
    static constexpr float kTitleFade = 0.75f;
    static constexpr float kRefreshPoll = 1.0f, kResultPoll = 1.5f, kBackDelay = 5.0f;  // seconds
    static constexpr float kRefreshNotice = 6.0f, kResultNotice = 5.0f;
    static constexpr float kTransferTime = 2.75f;
    static constexpr uint32_t kOldSaveVersion = 7;  // a local save below it is warned about before a download
    static constexpr uint32_t kGrey = 0xFF848078u;
    static constexpr float kMarkerY = -8.6f, kMarkerX = 10.4f;
    static constexpr float kQuarterTurn = 1.5707964f;
    // The string keys the screen shows; the fixture kit writes them from this list.
    static constexpr const char* kStringKeys[] = {
        "filetransfer_refresh",      "filetransfer_nodatafound",   "filetransfer_upload_desc",
        "filetransfer_download_desc", "filetransfer_uploading",    "filetransfer_downloading",
        "filetransfer_failed",       "filetransfer_load_error",    "filetransfer_local_title",
        "filetransfer_server_title", "network_psn_required",       "network_psn_updaterequired",
        "network_psn_agerestricted"};

    FileTransferEnv();
    ~FileTransferEnv() override;
    void Update(float dt) override;

    // qzMenuImplementor
    bool CanSelect(int32_t, int32_t) override { return MaySelect(); }
    bool MaySelect() const { return !m_leaving; }
    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;
    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    void RefreshSummaries();
    void ShowStatusTexts(bool on);
    void ShowFirstStatusText();
    void ShowSecondStatusText();

    int32_t GetState() const { return m_stateMachine.GetState(); }
    bool IsLeaving() const { return m_leaving; }
    qzMenuManager* GetMenu() const { return m_menu; }
    // Null when the item is not built.
    const char* GetItemText(int32_t key) const;
    uint32_t GetItemColour(int32_t key) const;
    bool IsItemShown(int32_t key) const;
    qzAnimComponent* GetArrow() const { return m_arrow; }
    qzAnimComponent* GetMarker() const { return m_marker; }
    CornerCursor* GetCursor() const { return m_cursor; }
    ProfileSummary* GetLocalPanel() const { return m_local; }
    ProfileSummary* GetServerPanel() const { return m_server; }

private:
    void Request(int32_t state);
    void Play(int32_t sound);
    void LeaveToTitle();
    const char* Localized(const char* key) const;
    void SetItemText(int32_t key, const char* text);
    void ShowItem(int32_t key, bool on);
    // The message of a failed request, by the service's status.
    static const char* NetworkMessage(int32_t status);
    void StartTravel(const char* group, float fromX, float toX);
    void MoveMarker(float t);
    // A transfer the service reports failed: the marker goes, the message names the direction and the reason.
    void ShowTransferFailure(const char* directionKey, const char* logFormat);
    static const SaveGlobalBlock* Remote();

    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_emitter;
    qzLocalizedStringTable m_strings;
    qzMenuManager* m_menu = nullptr;
    CornerCursor* m_cursor = nullptr;
    qzAnimComponent* m_arrow = nullptr;
    qzAnimComponent* m_marker = nullptr;
    TiledRectAnim* m_frame = nullptr;
    ProfileSummary* m_local = nullptr;
    ProfileSummary* m_server = nullptr;
    bool m_leaving = false;
    int32_t m_rememberedKey = 0;
    qzVec3 m_markerFrom;
    qzVec3 m_markerTo;
};
