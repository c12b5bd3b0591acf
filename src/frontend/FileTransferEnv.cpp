/*
 * Runs the transfer screen as a state machine fed from two sides: OnStateUpdate polls the
 * SaveTransfer service and moves on by its status, while OnAccept and OnBack move on by the
 * player's choice. Each change goes through Request(); OnStateEnter then builds the new state's
 * menu group and OnStateExit removes the old one. The two panels, the marker and the cursor live
 * as long as the screen and are shown, hidden or refilled on entry. Error messages are written
 * before their error state is requested, since entering it only reveals the texts.
 */
#include "frontend/FileTransferEnv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frontend/ProfileSummary.h"
#include "frontend/ScreenSprite.h"
#include "hud/CornerCursor.h"
#include "hud/TiledRectAnim.h"
#include "media/ControllerLight.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzAssert.h"
#include "qzMenuItem.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "save/SaveData.h"
#include "save/SaveTransfer.h"
#include "tables/GameState.h"
#include "tables/Installation.h"

namespace {
constexpr const char* kStrings = "menus/menus.stb";
// As an angular rate this is two full sine cycles a second. The Complete state cuts off the
// negative half, so each hop lasts a quarter second and is followed by a quarter second of rest.
constexpr float kHopRate = 4.0f * 3.1415927f;  // two hops a second
constexpr float kHopHeight = 0.5f;

// Called when the screen is built and again when it is destroyed, so the clear pass is left black
// for whatever comes next.
void ClearTransferToBlack() {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(0xFF000000u);
    clear->m_clearColourFlag = 1;
}

const char* MarkerBank() {
    switch (Installation::GetEdition()) {
    case 2: return "menus/pqMapMarker.anb";
    case 3: return "menus/spqMapMarker.anb";
    // Edition 1 and values not listed above share this bank.
    default: return "menus/tqMapMarker.anb";
    }
}

// The layout group each sub-state builds on entry, or null.
const char* GroupOf(int32_t state) {
    // The refresh and error states have no group and give null, which makes OnStateExit remove
    // nothing for them. A name here must match the one OnStateEnter builds, including the literal
    // "main" there, or the old items would stay on screen.
    switch (state) {
    case FileTransferEnv::kState_Main: return "main";
    case FileTransferEnv::kState_UploadConfirm: return "uploadConfirm";
    case FileTransferEnv::kState_UploadWarning: return "uploadWarningConfirm";
    case FileTransferEnv::kState_Uploading: return "uploading";
    case FileTransferEnv::kState_DownloadConfirm: return "downloadConfirm";
    case FileTransferEnv::kState_DownloadWarning: return "downloadWarningConfirm";
    case FileTransferEnv::kState_VersionWarning: return "downloadVersionConfirm";
    case FileTransferEnv::kState_Downloading: return "downloading";
    case FileTransferEnv::kState_Complete: return "complete";
    default: return nullptr;
    }
}

// For code that makes or polls requests and needs a service. Remote() uses GetIfExists instead and
// copes with there being none.
SaveTransfer& Service() { return *SaveTransfer::Get(); }
}  // namespace

FileTransferEnv::FileTransferEnv() {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_emitter, false);
    // Entering Refresh uses the arrow and both panels, which are created further down, so this
    // request must not be carried out before the constructor has finished.
    m_stateMachine.RequestState(kState_Refresh);
    m_strings.Bind(kStrings);
    qzRenderPass* pass = qzRenderPass::Get(qzMenuManager::kDefaultPass);

    m_menu = new qzMenuManager(this);
    // Without the layout file the menu stays empty. That is why later Build calls check
    // GetLayout() and item lookups check for null.
    if (qzFileReader::IsInData(kLayout)) {
        m_menu->Load(kLayout);
        // GroupOf never returns "base", so these items outlast the state changes while the other
        // groups come and go.
        m_menu->Build("base");
    }
    AddComponent(m_menu, true);

    m_cursor = new CornerCursor(pass);
    m_cursor->SetVisible(false);
    m_cursor->StoreOffset(qzVec3(0.0f, 0.4f, 12.0f));
    // Follows the selected item's position and scale; rotation is not among the synced parts.
    m_cursor->SetParent(&m_menu->m_selectionTransform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // The menu keeps a plain pointer to the cursor, which the destructor clears again.
    m_menu->m_listener = m_cursor;
    AddComponent(m_cursor, true);

    m_arrow = NewScreenSprite(pass, kArrowBank, "Default", qzVec3(0.0f, -4.5f, 0.0f));
    m_arrow->m_rotation = kQuarterTurn;
    m_arrow->SetVisible(false);
    AddComponent(m_arrow, true);

    // Starts on the left, the side of the local panel, and stays hidden until StartTravel shows
    // it.
    m_marker = NewScreenSprite(pass, MarkerBank(), "idle", qzVec3(-kMarkerX, kMarkerY, 0.0f));
    m_marker->SetVisible(false);
    AddComponent(m_marker, true);

    m_frame = new TiledRectAnim(0, false);
    m_frame->m_pass = pass;
    m_frame->Build(21, 2);
    m_frame->SetPosition(-16.8f, -8.7f, 1.0f);
    m_frame->HideRows();
    AddComponent(m_frame, true);

    m_local = new ProfileSummary(qzVec3(-15.2f, 3.2f, 0.0f));
    m_server = new ProfileSummary(qzVec3(4.8f, 3.2f, 0.0f));
    for (ProfileSummary* panel : {m_local, m_server}) {
        // The panels begin without a profile; RefreshSummaries fills them once the screen reaches
        // Main.
        panel->Build(nullptr);
        AddComponent(panel, true);
    }
    m_local->SetTitle("filetransfer_local_title");
    m_server->SetTitle("filetransfer_server_title");

    ClearTransferToBlack();
    if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->Play(kMusicEvent);
}

FileTransferEnv::~FileTransferEnv() {
    if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->StopAll(true);
    ClearTransferToBlack();
    ControllerLight::ResetCaches();
    m_menu->m_listener = nullptr;
    // The emitter and the state machine are members, not heap objects. They have to leave the
    // component list here, because the base destructor runs after members are destroyed and would
    // otherwise find dead entries.
    RemoveComponent(&m_emitter);
    RemoveComponent(&m_stateMachine);
}

void FileTransferEnv::Update(float dt) { qzEnv::Update(dt); }

void FileTransferEnv::Request(int32_t state) {
    // Asking for the current state is ignored, so a state is not entered a second time by
    // accident. It does not withdraw a change that is already pending.
    if (state != m_stateMachine.GetState()) m_stateMachine.RequestState(state);
}

void FileTransferEnv::Play(int32_t sound) {
    // The effects scene has index 0, so this asks for at least one loaded scene before playing.
    if (qzSoundManager::Get().GetSceneCount() > kEffectsScene) m_emitter.Play(kEffectsScene, sound);
}

const SaveGlobalBlock* FileTransferEnv::Remote() {
    const SaveTransfer* service = SaveTransfer::GetIfExists();
    // Null has two causes, no service or a service without a remote save, and callers treat them
    // alike.
    return service ? service->m_remoteGlobal : nullptr;
}

// Falls back to the key itself when the table is unbound or lacks the entry, so a missing string
// shows up as its key and callers get no null for a valid key.
const char* FileTransferEnv::Localized(const char* key) const {
    const char* text = m_strings.IsBound() ? m_strings.Get(key) : nullptr;
    return text ? text : key;
}

const char* FileTransferEnv::GetItemText(int32_t key) const {
    const qzMenuItem* item = m_menu->FindItem(key);
    const qzTextComponent* text = item ? item->FindComponent<qzTextComponent>() : nullptr;
    return text ? text->m_renderObject.GetText() : nullptr;
}

uint32_t FileTransferEnv::GetItemColour(int32_t key) const {
    const qzMenuItem* item = m_menu->FindItem(key);
    const qzTextComponent* text = item ? item->FindComponent<qzTextComponent>() : nullptr;
    // Gives 0 both for an item that is not built and for one without text.
    return text ? text->m_renderObject.m_colour : 0;
}

bool FileTransferEnv::IsItemShown(int32_t key) const {
    const qzMenuItem* item = m_menu->FindItem(key);
    return item && item->m_visible;
}

void FileTransferEnv::SetItemText(int32_t key, const char* text) {
    if (qzMenuItem* item = m_menu->FindItem(key)) item->SetText(text);
}

void FileTransferEnv::ShowItem(int32_t key, bool on) {
    if (qzMenuItem* item = m_menu->FindItem(key)) item->SetVisible(on, true);
}

void FileTransferEnv::ShowStatusTexts(bool on) {
    ShowItem(kKey_FirstStatus, on);
    ShowItem(kKey_SecondStatus, on);
}

void FileTransferEnv::ShowFirstStatusText() {
    ShowItem(kKey_FirstStatus, true);
    ShowItem(kKey_SecondStatus, false);
}

void FileTransferEnv::ShowSecondStatusText() {
    ShowItem(kKey_FirstStatus, false);
    ShowItem(kKey_SecondStatus, true);
}

const char* FileTransferEnv::NetworkMessage(int32_t status) {
    switch (status) {
    case kStatus_AgeRestricted: return "network_psn_agerestricted";
    case kStatus_UpdateRequired: return "network_psn_updaterequired";
    // Covers not being signed in as well as any other failure. Callers that want different words
    // for the unnamed failures have to test the status before calling.
    default: return "network_psn_required";
    }
}

// Reads both saves afresh. It runs on entry to Main and Complete, so the panels show the result of
// a transfer; the server side is passed null when there is no remote save.
void FileTransferEnv::RefreshSummaries() {
    m_server->Build(Remote());
    m_local->Build(&SaveData::GetGlobalBlock());
}

void FileTransferEnv::LeaveToTitle() {
    // Set before the state request and never cleared: from here on OnAccept, OnBack and MaySelect
    // turn input away while the title screen is on its way.
    m_leaving = true;
    qzWorldManager::RequestState(kTitleOut, GAMESTATE_MENU_TITLE, kTitleIn, -1.0f, -1.0f, 0.0f);
}

void FileTransferEnv::StartTravel(const char* group, float fromX, float toX) {
    ShowStatusTexts(false);
    m_cursor->SetVisible(false);
    if (m_menu->GetLayout()) m_menu->Build(group);
    m_markerFrom = qzVec3(fromX, kMarkerY, 0.0f);
    m_markerTo = qzVec3(toX, kMarkerY, 0.0f);
    // Placed before it is shown, or it would appear for a moment where the last transfer left it.
    m_marker->m_position = m_markerFrom;
    m_marker->SetVisible(true);
}

void FileTransferEnv::MoveMarker(float t) {
    // Capped at 1, so the marker waits at its goal if the service takes longer than the travel.
    // For an upload at 1.1 seconds, f is 1.1 / 2.75 = 0.4 and x is -10.4 + 20.8 * 0.4 = -2.08.
    const float f = std::min(t / kTransferTime, 1.0f);
    m_marker->m_position = m_markerFrom + (m_markerTo - m_markerFrom) * f;
}

void FileTransferEnv::ShowTransferFailure(const char* directionKey, const char* logFormat) {
    // Read once, so the log, the message and the next state agree even if the service's status
    // changes meanwhile.
    const int32_t status = Service().GetState();
    m_marker->SetVisible(false);
    qzLog(logFormat, status);
    char text[512];
    // These three statuses add a second line with the reason. For others the message ends at the
    // failure text, because NetworkMessage would give its default wording for them.
    const bool named = status == kStatus_NotSignedIn || status == kStatus_UpdateRequired || status == kStatus_AgeRestricted;
    if (named) {
        snprintf(text, sizeof(text), "%s<f cn=red>%s</f>\n%s", Localized(directionKey), Localized("filetransfer_failed"),
                 Localized(NetworkMessage(status)));
    } else {
        snprintf(text, sizeof(text), "%s<f cn=red>%s</f>", Localized(directionKey), Localized("filetransfer_failed"));
    }
    SetItemText(kKey_Message, text);
    // A required update leads to the state whose accept goes to the title; the other failures can
    // be acknowledged and left for another state of this screen.
    Request(status == kStatus_UpdateRequired ? kState_FatalError : kState_TransferError);
}

// ---- states ----

void FileTransferEnv::OnStateEnter() {
    const int32_t state = GetState();
    switch (state) {
    case kState_Refresh:
    case kState_RefreshWait:
        SetItemText(kKey_Message, Localized("filetransfer_refresh"));
        ShowStatusTexts(false);
        m_arrow->SetVisible(false);
        // Emptied during a refresh so that old figures are not taken for the new result.
        m_local->Build(nullptr);
        m_server->Build(nullptr);
        break;
    case kState_Main:
        RefreshSummaries();
        if (m_menu->GetLayout()) m_menu->Build("main");
        if (!Remote()) {
            // Has to follow Build, which creates the item. Grey does not block selection: the item
            // can still be chosen, and OnAccept answers with a refusal.
            if (qzMenuItem* download = m_menu->FindItem(kKey_Download)) download->SetTextColour(kGrey);
        }
        ShowStatusTexts(true);
        SetItemText(kKey_Message, "");
        // Puts the highlight back on the transfer chosen last, for example after a "no". 0 means
        // that nothing has been chosen yet.
        if (m_rememberedKey != 0 && m_menu->FindItem(m_rememberedKey)) m_menu->Select(m_rememberedKey, true, false);
        m_cursor->SetVisible(true);
        m_marker->SetVisible(false);
        break;
    case kState_UploadConfirm:
    case kState_UploadWarning:
    case kState_DownloadConfirm:
    case kState_DownloadWarning:
    case kState_VersionWarning:
        if (m_menu->GetLayout()) m_menu->Build(GroupOf(state));
        break;
    case kState_Uploading: StartTravel(GroupOf(state), -kMarkerX, kMarkerX); break;
    case kState_Downloading: StartTravel(GroupOf(state), kMarkerX, -kMarkerX); break;
    case kState_Complete:
        ShowSecondStatusText();
        RefreshSummaries();
        m_cursor->SetVisible(false);
        if (m_menu->GetLayout()) m_menu->Build(GroupOf(state));
        break;
    case kState_FatalError:
    case kState_TransferError: ShowSecondStatusText(); break;
    case kState_NetworkError: ShowStatusTexts(true); break;
    default: break;
    }
}

// The machine already holds the new state here: the group to remove is the one of the state left.
void FileTransferEnv::OnStateExit() {
    if (const char* group = GroupOf(m_stateMachine.GetPreviousState())) m_menu->RemoveItems(group);
}

void FileTransferEnv::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    SaveTransfer& service = Service();
    switch (GetState()) {
    case kState_Refresh:
        if (t >= kRefreshPoll) {
            if (service.IsFinished()) {
                // Success here does not open Main yet: RefreshWait looks at the service once more
                // after its own delay and decides by that status.
                Request(kState_RefreshWait);
            } else if (service.HasFailed()) {
                SetItemText(kKey_Message, Localized(NetworkMessage(service.GetState())));
                Request(kState_NetworkError);
            }
        }
        // Runs on each update until a state change is pending. It stands after the checks so that
        // the update which finds a result does not start another request over it.
        if (!m_stateMachine.m_requestPending) service.Request();
        if (t > kRefreshNotice) ShowFirstStatusText();
        break;
    case kState_RefreshWait:
        if (t >= kResultPoll) {
            const int32_t status = service.GetState();
            if (service.IsFinished()) {
                qzLog("Refresh Success\n");
                Request(kState_Main);
            } else if (service.HasFailed() && status == kStatus_NoData) {
                qzLog("Refresh No Data\n");
                Request(kState_Main);
            } else if (service.HasFailed()) {
                qzLog("Refresh Error: %i\n", status);
                const char* key = status == kStatus_NotSignedIn || status == kStatus_UpdateRequired ||
                                          status == kStatus_AgeRestricted
                                      ? NetworkMessage(status)
                                      : "filetransfer_load_error";
                SetItemText(kKey_Message, Localized(key));
                Request(status == kStatus_UpdateRequired ? kState_FatalError : kState_NetworkError);
            }
        }
        if (t > kResultNotice) ShowFirstStatusText();
        break;
    case kState_Uploading:
        MoveMarker(t);
        // The outcome is not looked at before the marker has arrived, so even an immediate answer
        // shows the whole travel. After that an upload that is neither finished nor failed is
        // requested again on each update.
        if (t > kTransferTime) {
            if (service.IsFinished()) Request(kState_Complete);
            else if (!service.HasFailed()) service.Request();
            else ShowTransferFailure("filetransfer_uploading", "Upload Error: %i\n");
        }
        break;
    case kState_Downloading:
        MoveMarker(t);
        // The download is shown done after its travel unless the service reports it failed by then.
        if (t > kTransferTime) {
            if (service.HasFailed()) ShowTransferFailure("filetransfer_downloading", "Download Error: %i\n");
            else Request(kState_Complete);
        }
        break;
    case kState_Complete: {
        const float angle = t * kHopRate;
        // The sine is cut at 0 so the marker never dips below its line. At 0.125 seconds the angle
        // is half pi and y is 0.5 - 8.6 = -8.1; from 0.25 to 0.5 seconds it rests at -8.6. The x
        // stays where the travel ended.
        m_marker->m_position.y = std::max(std::sin(angle) * kHopHeight, 0.0f) + kMarkerY;
        break;
    }
    case kState_NetworkError: ShowStatusTexts(true); break;
    default: break;
    }
}

// ---- input ----

void FileTransferEnv::OnAccept(int32_t key) {
    if (m_leaving) return;
    const SaveGlobalBlock* remote = Remote();
    const SaveGlobalBlock& local = SaveData::GetGlobalBlock();
    switch (GetState()) {
    case kState_Main:
        if (key == kKey_Download && !remote) {
            // The state stays Main and the notice takes the place of the description until the
            // next selection change writes a new one.
            SetItemText(kKey_Description, Localized("filetransfer_nodatafound"));
            Play(kSound_Refused);
            return;
        }
        if (key != kKey_Upload && key != kKey_Download) return;
        Play(kSound_Accept);
        m_rememberedKey = key;
        Request(key == kKey_Upload ? kState_UploadConfirm : kState_DownloadConfirm);
        return;
    case kState_UploadConfirm:
    case kState_UploadWarning:
    case kState_DownloadConfirm:
    case kState_DownloadWarning:
    case kState_VersionWarning:
        // The answer key alone decides, not the state, because each question has its own pair of
        // keys. Every "no" leads back to Main.
        switch (key) {
        case kKey_DownloadNo:
        case kKey_UploadNo:
        case kKey_DownloadWarningNo:
        case kKey_UploadWarningNo:
        case kKey_VersionNo:
            Play(kSound_Back);
            Request(kState_Main);
            return;
        case kKey_UploadYes:
            Play(kSound_Accept);
            // Warns when the remote save has been played longer: 500 against a local 300 asks
            // again. Equal times, or no remote save, go straight to the upload.
            Request(remote && remote->fTotalPlayTime > local.fTotalPlayTime ? kState_UploadWarning : kState_Uploading);
            return;
        case kKey_UploadWarningYes:
            Play(kSound_Accept);
            Request(kState_Uploading);
            return;
        case kKey_DownloadYes:
            // The mirror of the upload test: asks first when the remote save has less play time.
            // Otherwise it falls through and continues exactly like a confirmed warning.
            if (remote && remote->fTotalPlayTime < local.fTotalPlayTime) {
                Play(kSound_Accept);
                Request(kState_DownloadWarning);
                return;
            }
            [[fallthrough]];
        case kKey_DownloadWarningYes:
            Play(kSound_Accept);
            Request(local.uSaveVersion < kOldSaveVersion ? kState_Downloading : kState_VersionWarning);
            return;
        case kKey_VersionYes: Request(kState_Downloading); return;
        default: return;
        }
    case kState_Complete:
        Play(kSound_Accept);
        Request(kState_Main);
        return;
    case kState_FatalError:
        Play(kSound_Back);
        // This way out does not set m_leaving, so the pending check is what keeps a second press
        // from asking for the title again.
        if (!qzWorldManager::IsStatePending()) {
            qzWorldManager::RequestState(kTitleOut, GAMESTATE_MENU_TITLE, kTitleIn, kTitleFade, kTitleFade, 0.0f);
        }
        return;
    case kState_NetworkError:
    case kState_TransferError: {
        Play(kSound_Accept);
        // The state before the error is the one that failed, and it decides where to resume. A
        // failed refresh returns to the same state with its timer restarted; an upload stopped by
        // one of the three named statuses goes to RefreshWait; other failures, including those of
        // downloads, return to Main.
        const int32_t previous = m_stateMachine.GetPreviousState();
        const int32_t status = Service().GetState();
        if (previous == kState_Refresh || previous == kState_RefreshWait) {
            Request(previous);
        } else if (previous == kState_Uploading && (status == kStatus_NotSignedIn || status == kStatus_AgeRestricted ||
                                                    status == kStatus_UpdateRequired)) {
            Request(kState_RefreshWait);
        } else {
            Request(kState_Main);
        }
        return;
    }
    default: return;
    }
}

void FileTransferEnv::OnBack(int32_t) {
    if (m_leaving) return;
    const int32_t state = GetState();
    switch (state) {
    case kState_Refresh:
    case kState_RefreshWait:
        // Back is ignored for the first 5 seconds of either refresh state. The time counts per
        // state, so moving on to RefreshWait starts the wait again.
        if (m_stateMachine.GetStateTime() >= kBackDelay) LeaveToTitle();
        return;
    case kState_Main: LeaveToTitle(); return;
    case kState_NetworkError: {
        const int32_t previous = m_stateMachine.GetPreviousState();
        if (previous == kState_Refresh || previous == kState_RefreshWait) LeaveToTitle();
        return;
    }
    case kState_UploadConfirm:
    case kState_UploadWarning:
    case kState_DownloadConfirm:
    case kState_DownloadWarning:
    case kState_VersionWarning:
        Play(kSound_Back);
        Request(kState_Main);
        return;
    // Back does nothing during a transfer, so a running one cannot be abandoned from here. The
    // Complete, fatal and transfer error states are left by accept.
    default: return;
    }
}

void FileTransferEnv::OnSelectionChanged(int32_t key) {
    const int32_t state = GetState();
    if (state == kState_Main && (key == kKey_Upload || key == kKey_Download)) {
        const bool upload = key == kKey_Upload;
        SetItemText(kKey_Description, Localized(upload ? "filetransfer_upload_desc" : "filetransfer_download_desc"));
        // The sprite is turned a quarter one way for upload and the opposite way for download.
        // Confirmations do not touch it, so it keeps showing the chosen direction.
        m_arrow->m_rotation = upload ? kQuarterTurn : -kQuarterTurn;
        m_arrow->SetVisible(true);
    }
    const bool moving = state == kState_Main || state == kState_UploadConfirm || state == kState_DownloadConfirm;
    // Building a group or restoring the selection on entry can change the selection too. The test
    // for a state just entered keeps those changes silent, so the sound answers the player's own
    // moves.
    if (moving && !m_stateMachine.IsStateJustEntered()) Play(kSound_Move);
}
