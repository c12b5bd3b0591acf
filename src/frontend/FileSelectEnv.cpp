/*
 * Runs the save-file screen: browsing slots on two pages, creating, copying, deleting and starting
 * files. A state machine holds the current step, and entering or leaving a state builds or removes
 * that step's menu group or prompt, while m_mode says what accepting a slot means. Menu input
 * arrives in OnAccept and OnBack, which request states; timed steps and prompts finish in
 * OnStateUpdate. m_selectedKey with m_page names the file being worked on through the questions,
 * so SelectedRecord stays valid while other items are selected. A new file passes through hero,
 * name and body steps and ends in FinishNewFile; an existing one passes through the confirm state
 * to StartFile.
 */
#include "frontend/FileSelectEnv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/BodySwapEnv.h"
#include "frontend/CharacterSelectPrompt.h"
#include "frontend/CoopPrompt.h"
#include "frontend/NameEntryPrompt.h"
#include "frontend/ProfileDisplay.h"
#include "hud/CornerCursor.h"
#include "hud/HudTables.h"
#include "hud/InterfaceTables.h"
#include "hud/LocalizedSequence.h"
#include "hud/TiledRectAnim.h"
#include "media/ControllerLight.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/NameCode.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SaveSlot.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "tables/Installation.h"
#include "qzAnimComponent.h"
#include "qzConsole.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kFileSelectEnvEffectsScene = 0;
constexpr int32_t kOutType = 5, kInType = 6, kStartInType = 4;
// Bits of a record's uProgressFlags: without the first StartFile goes to the storybook, and the
// second opens the next-cycle questions.
constexpr uint32_t kIntroSeen = 0x1;
constexpr uint32_t kCampaignCleared = 0x800;
// Bit of uAltModesPlayed set when a file is started in co-op; any bit there suppresses the feats
// notice in EnterConfirm.
constexpr uint32_t kPlayedCoop = 0x2;
constexpr float kHalfTurn = 1.5707964f;
const qzVec3 kCopyArrowOffset(0.325f, -1.4f, 0.0f);
const qzVec3 kCoopIconOffset(17.6f, 10.4f, 1.0f);
constexpr uint32_t kHeaderColours[3] = {0xFFFCC038u, 0xFF0038FCu, 0xFF48A800u};  // browse, delete, copy
constexpr uint32_t kReaperDescColour = 0xFF78F8DCu;
// Groups the confirm state may have built. They are removed together on exit, so the code there
// need not know which question was shown.
constexpr const char* kConfirmGroups[] = {"deleteConfirm",       "copyConfirm",    "deleteAllConfirm",
                                          "fileConfirm",         "coopMismatchConfirm", "noFeatsConfirm",
                                          "gamePlusConfirm",     "gamePlusClear"};

void ClearToBlack() {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(0xFF000000u);
    clear->m_clearColourFlag = 1;
}

// A file exists when its name has a first character; the other fields are not consulted.
bool IsUsed(const SaveSlotRecord& record) { return record.m_rPlayerName[0] != 0; }

SessionManager* ActiveSession() { return SessionManager::GetIfExists(); }
bool CoopOn() { return ActiveSession() && ActiveSession()->m_multiplayer != 0; }
bool NameCodeActive(uint32_t code) { return ActiveSession() && ActiveSession()->IsNameCodeActive(code); }
int32_t Language() { return int32_t(qzPlatform::Get().GetLanguage()); }
}  // namespace

FileSelectEnv::FileSelectEnv() {
    // Both are members of this object and not heap objects, so they are added without ownership
    // and removed again in the destructor.
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_emitter, false);
    m_stateMachine.RequestState(kState_Browse);

    m_pMenu = new qzMenuManager(this);
    // The variant is set before any group is built. UpdateCharacter likewise rebuilds the bottom
    // group after changing it.
    ApplyMenuStyle();
    if (qzFileReader::IsInData(kLayoutPath)) m_pMenu->Load(kLayoutPath);
    BuildGroup("base", 0);
    BuildGroup("bottomBG", 0);
    ShowBottomBackground();
    AddComponent(m_pMenu, true);

    qzRenderPass* pass = qzRenderPass::Get(qzMenuManager::kDefaultPass);
    m_pFrame = new TiledRectAnim(0, false);
    m_pFrame->m_pass = pass;
    m_pFrame->Build(21, 2);
    m_pFrame->SetPosition(-16.8f, -8.7f, 1.0f);
    m_pFrame->HideRows();
    AddComponent(m_pFrame, true);

    m_pCursor = new CornerCursor(pass);
    m_pCursor->SetVisible(false);
    m_pCursor->StoreOffset(qzVec3(0.0f, 0.4f, 12.0f));
    m_pCursor->SetParent(&m_pMenu->m_selectionTransform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pMenu->m_listener = m_pCursor;
    AddComponent(m_pCursor, true);

    MoveItemAnim(kKey_ArrowRight, 0.05f);
    MoveItemAnim(kKey_ArrowLeft, -0.05f);

    m_pCard = new ProfileDisplay();
    m_pCard->SetVisible(false);
    AddComponent(m_pCard, true);

    m_pArrow = new qzAnimComponent(pass);
    if (qzFileReader::IsInData(InterfaceTables::kCursorsBank)) {
        m_pArrow->SetAnb(InterfaceTables::kCursorsBank);
        m_pArrow->Play("arrow_right", -1, 1.0f);
    }
    // 1.5707964 radians is 90 degrees, so the right-pointing arrow stands upright.
    m_pArrow->m_rotation = kHalfTurn;
    m_pArrow->SetVisible(false);
    AddComponent(m_pArrow, true);

    // No state has been entered yet, and in that case OnSelectionChanged goes on to
    // RefreshSelection, which uses m_pCard unchecked. The card therefore has to exist before this
    // selection.
    m_pMenu->Select(kKey_FirstSlot, true, false);
    ClearToBlack();
    // An earlier registration under the same name is dropped before the new one is made.
    qzConsole::RemoveCommand(kCommand);
    qzConsole::RegisterCommand(kCommand, &FileSelectEnv::CmdFileClear);
    if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->Play(kSound_Music);

    const int32_t edition = Installation::GetEdition();
    // The prompt and the icon are made together, so later code tests just the prompt. Neither is
    // added as a component: UpdateCoopPrompt updates them by hand and the destructor deletes them.
    if (!NameCodeActive(kNameCode_QuickPlay) && (edition == kEdition_All || edition == kEdition_First)) {
        m_pCoopPrompt = new CoopPrompt(&m_pMenu->m_strings, 2);
        m_pCoopIcon = new qzAnimComponent(pass);
        if (qzFileReader::IsInData(HudTables::kCoopIconBank)) {
            m_pCoopIcon->SetAnb(HudTables::kCoopIconBank);
            m_pCoopIcon->Play("Default", -1, 1.0f);
        }
        const qzRenderDevice* device = qzRenderDevice::GetIfExists();
        m_coopIconPosition = (device ? device->GetBorderOffset() : qzVec3()) + kCoopIconOffset;
        m_pCoopIcon->m_position = m_coopIconPosition;
        m_pCoopIcon->SetVisible(false);
    }
}

FileSelectEnv::~FileSelectEnv() {
    delete m_pCoopPrompt;
    delete m_pCoopIcon;
    qzConsole::RemoveCommand(kCommand);
    if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->StopAll(true);
    ClearToBlack();
    ControllerLight::ResetCaches();
    // Still set if the screen closes while the body step is running.
    delete m_pBodySwap;
    // The menu's listener is the cursor, itself a component; the link is cut before the base class
    // tears the components down.
    m_pMenu->m_listener = nullptr;
    RemoveComponent(&m_emitter);
    RemoveComponent(&m_stateMachine);
}

void FileSelectEnv::Play(int32_t event) { m_emitter.Play(kFileSelectEnvEffectsScene, event); }

void FileSelectEnv::Request(int32_t state) {
    // Asking for the current state does nothing. Code that wants to enter the same state again, as
    // the confirm questions do, calls the state machine directly.
    if (state != m_stateMachine.GetState()) m_stateMachine.RequestState(state);
}

void FileSelectEnv::BuildGroup(const char* group, int32_t selectKey) {
    // Without a loaded layout nothing is built and nothing selected, so the callers need no check.
    // A select key of 0 leaves the selection alone.
    if (!m_pMenu->GetLayout()) return;
    m_pMenu->Build(group);
    if (selectKey && Item(selectKey)) m_pMenu->Select(selectKey, true, false);
}

void FileSelectEnv::RemoveGroups(std::initializer_list<const char*> groups) {
    for (const char* group : groups) m_pMenu->RemoveItems(group);
}

int32_t FileSelectEnv::SlotIndex(int32_t key, int32_t page) const {
    // Keys outside the slot range, such as the page or copy controls, give -1. On page 1 the first
    // slot's key gives index kSlotsPerPage.
    if (key < kKey_FirstSlot || key > kKey_LastSlot) return -1;
    return key - kKey_FirstSlot + page * kSlotsPerPage;
}

SaveSlotRecord* FileSelectEnv::SelectedRecord() const {
    // Points into the file data, not at the save manager's working copy. It is null while a
    // control and not a slot is selected, so callers check it.
    const int32_t index = SlotIndex(m_selectedKey, m_page);
    if (index < 0 || index >= int32_t(kSaveSlot_Count)) return nullptr;
    return &SaveData::GetFileData().slots[index];
}

const char* FileSelectEnv::ItemText(int32_t key) const {
    const qzMenuItem* item = Item(key);
    const qzTextComponent* text = item ? item->FindComponent<qzTextComponent>() : nullptr;
    return text ? text->m_renderObject.GetText() : nullptr;
}

bool FileSelectEnv::IsItemShown(int32_t key) const {
    const qzMenuItem* item = Item(key);
    return item && item->m_visible;
}

bool FileSelectEnv::IsCopyArrowShown() const { return m_pArrow->m_visible != 0; }

void FileSelectEnv::MoveItemAnim(int32_t key, float dx) {
    qzMenuItem* item = Item(key);
    qzAnimComponent* anim = item ? item->FindComponent<qzAnimComponent>() : nullptr;
    // Adds to the present offset: calling it twice on the same item moves it twice.
    if (anim) anim->m_localOffset.x += dx;
}

void FileSelectEnv::MoveItemByName(const char* name, float dx, float dy) {
    qzMenuItem* item = m_pMenu->FindItemByName(name);
    qzTransformComponent* transform = item ? item->GetTransform() : nullptr;
    if (!transform) return;
    transform->m_position.x += dx;
    transform->m_position.y += dy;
}

void FileSelectEnv::SetHint(int32_t key, bool on) {
    if (qzMenuItem* item = Item(key)) item->SetVisible(on, true);
}

void FileSelectEnv::ShowCopyArrow(bool on) {
    m_pArrow->SetVisible(on);
    // Records that the arrow is wanted; Update then hides it while the page shown is not the
    // source's page.
    m_copyArrowVisible = on;
}

void FileSelectEnv::LabelSlots() {
    for (int32_t key = kKey_FirstSlot; key <= kKey_LastSlot; ++key) {
        qzMenuItem* item = Item(key);
        if (!item) continue;
        char number[16];
        // Numbers run on across pages: the first slot reads 1 on page 0 and kSlotsPerPage + 1 on
        // page 1.
        snprintf(number, sizeof(number), "%i", key - (kKey_FirstSlot - 1) + m_page * kSlotsPerPage);
        item->SetText(number);
    }
}

void FileSelectEnv::LinkDeleteAll() {
    qzMenuAction* deleteAll = m_pMenu->FindAction(kKey_DeleteAll);
    qzMenuAction* first = m_pMenu->FindAction(kKey_FirstSlot);
    qzMenuAction* remove = m_pMenu->FindAction(kKey_Delete);
    // The links are set in pairs, so with an action missing none is changed and the selection
    // cannot enter the control without a way back.
    if (!deleteAll || !first || !remove) return;
    // Puts delete-all between Delete and the first slot: right from Delete reaches it, right again
    // reaches the slot, and left retraces the way.
    deleteAll->SetLink(kMenuInput_Left, kKey_Delete);
    deleteAll->SetLink(kMenuInput_Right, kKey_FirstSlot);
    first->SetLink(kMenuInput_Left, kKey_DeleteAll);
    remove->SetLink(kMenuInput_Right, kKey_DeleteAll);
}

void FileSelectEnv::SetHeader(int32_t mode) {
    static const char* const kKeys[3] = {"file_header", "file_header_delete", "file_header_copy"};
    const int32_t row = mode == kMode_Delete ? 1 : (mode == kMode_CopySource || mode == kMode_CopyTarget) ? 2 : 0;
    qzMenuItem* header = Item(kKey_Header);
    if (!header) return;
    const char* text = m_pMenu->m_strings.IsBound() ? m_pMenu->m_strings.Get(kKeys[row]) : nullptr;
    // With no strings bound, or no entry found, the key itself is shown.
    header->SetText(text ? text : kKeys[row]);
    header->SetTextColour(kHeaderColours[row]);
}

// Leaving delete mode takes the delete-all control out of the row again.
void FileSelectEnv::LeaveDeleteMode(int32_t oldMode) {
    if (oldMode == kMode_Delete) {
        SetHint(kKey_DeleteAll, false);
        if (m_pMenu->FindAction(kKey_DeleteAll)) m_pMenu->UnlinkAction(kKey_DeleteAll, false);
        // The control is about to be unreachable, so a selection resting on it moves to the first
        // slot.
        if (m_selectedKey == kKey_DeleteAll) {
            m_selectedKey = kKey_FirstSlot;
            m_pMenu->Select(kKey_FirstSlot, true, false);
        }
    }
    // m_mode already holds the new mode here. The arrow survives just the step into target mode,
    // where it marks the source.
    if ((oldMode == kMode_CopySource || oldMode == kMode_CopyTarget) && m_mode != kMode_CopyTarget) ShowCopyArrow(false);
}

void FileSelectEnv::SetMode(int32_t mode) {
    const int32_t oldMode = m_mode;
    // Stored before LeaveDeleteMode, which reads the new mode and may select a slot, a move that
    // MaySelect judges by m_mode.
    m_mode = mode;
    if (mode == kMode_Delete) {
        m_pCursor->SetColorRed();
        SetHint(kKey_DeleteAll, true);
        LinkDeleteAll();
    } else if (mode == kMode_CopySource || mode == kMode_CopyTarget) {
        m_pCursor->SetColorGreen();
    } else {
        m_pCursor->SetColorDefault();
    }
    LeaveDeleteMode(oldMode);
    SetHeader(mode);
}

void FileSelectEnv::ApplyMenuStyle() {
    const uint32_t last = SaveData::GetGlobalBlock().uLastCampaignTypePlayed;
    const int32_t edition = Installation::GetEdition();
    // If the last campaign's edition is not installed, the variant keeps the value it had.
    if (last == 1) {
        if (edition == kEdition_Alchemist || edition == kEdition_All) m_pMenu->m_variant = 2;
    } else if (last == 2) {
        if (edition == kEdition_Reaper || edition == kEdition_All) m_pMenu->m_variant = 3;
    } else {
        m_pMenu->m_variant = 1;
    }
}

void FileSelectEnv::ShowBottomBackground() {
    const int32_t edition = Installation::GetEdition();
    const SaveGlobalBlock& global = SaveData::GetGlobalBlock();
    if (edition != kEdition_All && edition != kEdition_First) return;
    if (m_pMenu->m_variant != 1) return;
    // With every edition installed, this title waits until a file has been created or entered, or
    // the armoured hero has just been picked.
    if (edition == kEdition_All && !global.uProfEntered && !global.uProfCreated && !m_armouredHeroChosen) return;
    for (const char* name : {kBottomBackgrounds[0], kBottomBackgrounds[1]}) {
        const qzMenuItem* item = m_pMenu->FindItemByName(name);
        if (qzAnimComponent* anim = item ? item->FindComponent<qzAnimComponent>() : nullptr) {
            PlayLocalizedAnim(anim, "title_tolvin", 1.0f);
        }
    }
}

void FileSelectEnv::SetBottomBackgroundsVisible(bool on) {
    for (const char* name : kBottomBackgrounds) {
        const qzMenuItem* item = m_pMenu->FindItemByName(name);
        if (qzAnimComponent* anim = item ? item->FindComponent<qzAnimComponent>() : nullptr) anim->SetVisible(on);
    }
}

bool FileSelectEnv::MaySelect(int32_t, int32_t key) const {
    // Delete-all can be selected in delete mode alone; once the screen is leaving, nothing can be.
    if (key == kKey_DeleteAll && m_mode != kMode_Delete) return false;
    return !m_leaving;
}

void FileSelectEnv::OnSelectionChanged(int32_t key) {
    const int32_t state = m_stateMachine.GetState();
    const bool justEntered = m_stateMachine.IsStateJustEntered();
    // While a question is open the selected key is an answer, so m_selectedKey keeps naming the
    // slot the question is about. The selection made on entry is silent.
    if (state == kState_BodyQuestion || state == kState_NameCodeQuestion || state == kState_Confirm ||
        state == kState_DeleteAllConfirm) {
        if (!justEntered) Play(kSound_Move);
        return;
    }
    // Browse selects and refreshes for itself on entry, so that first report is ignored. A state
    // of -1 means none has been entered yet: the key is taken without a sound.
    if (state == -1 || (state == kState_Browse && !justEntered)) {
        m_selectedKey = key;
        RefreshSelection(key);
        if (state != -1) Play(kSound_Move);
    }
}

void FileSelectEnv::RefreshSelection(int32_t key) {
    if (key >= kKey_FirstSlot && key <= kKey_LastSlot) {
        for (int32_t hint : {kKey_HintDelete, kKey_HintCopy, kKey_HintPage, kKey_HintDeleteAll}) SetHint(hint, false);
        const int32_t index = SlotIndex(key, m_page);
        if (index < 0 || index >= int32_t(kSaveSlot_Count)) return;
        const bool used = IsUsed(SaveData::GetFileData().slots[index]);
        SetHint(kKey_HintFree, !used);
        SetHint(kKey_HintAny, !used);
        // A used slot shows its card; an empty one shows the two hints set above and drops the
        // controller light caches.
        if (used) {
            m_pCard->SetVisible(true);
            m_pCard->Show(index);
        } else {
            m_pCard->SetVisible(false);
            ControllerLight::ResetCaches();
        }
        return;
    }
    int32_t lit = 0;
    switch (key) {
    case kKey_Page: lit = kKey_HintPage; break;
    case kKey_Copy: lit = kKey_HintCopy; break;
    case kKey_Delete: lit = kKey_HintDelete; break;
    case kKey_DeleteAll: lit = kKey_HintDeleteAll; break;
    default: return;
    }
    ControllerLight::ResetCaches();
    m_pCard->SetVisible(false);
    // Lights the one hint that belongs to the control and turns the others off; the shared
    // kKey_HintAny is lit for every control.
    for (int32_t hint : {kKey_HintFree, kKey_HintDelete, kKey_HintCopy, kKey_HintPage, kKey_HintDeleteAll}) {
        SetHint(hint, hint == lit);
    }
    SetHint(kKey_HintAny, true);
}

void FileSelectEnv::Update(float dt) {
    // Kept for UpdateBodySwap, as the state callbacks receive no time step.
    m_lastDt = dt;
    if (m_copyArrowVisible) m_pArrow->SetVisible(m_copySourcePage == m_page);
    UpdateLightPulse(dt);
    if (m_time < kMaxTime) m_time += dt;
    // While the co-op prompt has its menu open the rest of the screen stands still. The state
    // machine does not advance, and the two arrows are updated with a zero step.
    if (m_pCoopPrompt && m_pCoopPrompt->GetMenu()) {
        m_pCoopPrompt->Update(dt);
        for (int32_t key : {kKey_ArrowRight, kKey_ArrowLeft}) {
            if (qzMenuItem* item = Item(key)) item->Update(0.0f);
        }
        return;
    }
    qzEnv::Update(dt);
    UpdateCoopPrompt(dt);
}

void FileSelectEnv::UpdateCoopPrompt(float dt) {
    if (!m_pCoopPrompt) return;
    m_pCoopIcon->m_position = m_coopIconPosition;
    m_pCoopIcon->SetVisible(CoopOn());
    m_pCoopIcon->Update(0.0f);
    // Switched off every frame and turned on again only while browsing with no state change
    // requested, so the prompt cannot open over a question.
    m_pCoopPrompt->m_visible = false;
    m_pCoopPrompt->m_active = false;
    if (m_stateMachine.GetState() == kState_Browse && !m_stateMachine.m_requestPending) {
        m_pCoopPrompt->m_enabled = !qzWorldManager::IsTransitioning();
        m_pCoopPrompt->m_visible = true;
        m_pCoopPrompt->Prepare();
        m_pCoopPrompt->m_active = true;
    }
    m_pCoopPrompt->Update(dt);
}

void FileSelectEnv::UpdateLightPulse(float dt) {
    if (m_pulseTimer <= 0.0f) return;
    m_pulseTimer -= dt;
    if (m_pulseTimer > 0.0f) {
        // Counts in sixtieths of a second and repeats every 24. At 0.5 seconds left n is 30, 30 %
        // 24 is 6, v is 50 and c is 105. The level falls from 246 to 55 in each round and then
        // jumps back up.
        const int32_t n = int32_t(m_pulseTimer * 60.0f);
        const int32_t v = int32_t(float(n % 24) / 24.0f * 200.0f);
        const uint32_t c = uint32_t(v + 55) % 256;
        ControllerLight::SetAll(0xFF000000u | (c << 8) | c);
    } else {
        // Reached once, in the frame the timer runs out, since the test at the top returns from
        // then on.
        ControllerLight::ResetCaches();
    }
}

void FileSelectEnv::OnAccept(int32_t key) {
    // Input is ignored for the first moments of the screen and again once a world change has been
    // requested.
    if (m_leaving || m_time < kInputDelay) return;
    switch (m_stateMachine.GetState()) {
    case kState_Browse: AcceptInBrowse(key); break;
    case kState_BodyQuestion:
        Play(kSound_Accept);
        if (key == kKey_BodySwap) {
            Request(kState_BodySwap);
        } else {
            // m_newBody was zeroed on entering the name step, so a refused body swap stores zeros.
            FinishNewFile();
            Request(kState_Browse);
        }
        break;
    case kState_NameCodeQuestion:
        // Keeping the code leaves m_nameCodeText set while the player enters the file's real name;
        // FinishNewFile stores it. The other answer empties it and returns to the name step too.
        if (key == kKey_KeepCode) {
            Play(kSound_Accept);
        } else {
            m_nameCodeText[0] = 0;
            Play(kSound_Back);
        }
        Request(kState_Name);
        break;
    case kState_Confirm: AcceptConfirm(key); break;
    case kState_DeleteAllConfirm:
        if (key == kKey_DeleteAllYes) {
            // The selection is on an answer and m_selectedKey on the delete-all control, which
            // disappears with delete mode, so browsing resumes on the first slot.
            m_selectedKey = kKey_FirstSlot;
            Request(kState_DeleteAll);
        } else {
            Play(kSound_Back);
            Request(kState_Browse);
        }
        break;
    default: break;
    }
}

void FileSelectEnv::AcceptInBrowse(int32_t key) {
    switch (key) {
    case kKey_Delete:
        // The sound depends on the old mode and so is chosen before SetMode toggles it.
        Play(m_mode != kMode_Delete ? kSound_Accept : kSound_Back);
        SetMode(m_mode != kMode_Delete ? kMode_Delete : kMode_Browse);
        m_pCursor->SetVisible(true);
        ShowCopyArrow(false);
        break;
    case kKey_DeleteAll: Request(kState_DeleteAllConfirm); break;
    case kKey_Page:
        Play(kSound_Accept);
        // Two pages: 0 goes to 1 and 1 back to 0. The slot items stay and get new numbers.
        m_page = (m_page + 1) % 2;
        LabelSlots();
        break;
    case kKey_Copy:
        if (m_mode == kMode_CopySource || m_mode == kMode_CopyTarget) {
            Play(kSound_Back);
            SetMode(kMode_Browse);
        } else {
            SetMode(kMode_CopySource);
            Play(kSound_Accept);
        }
        break;
    default:
        if (key >= kKey_FirstSlot && key <= kKey_LastSlot) AcceptSlot(key);
        break;
    }
}

void FileSelectEnv::AcceptSlot(int32_t key) {
    const int32_t index = SlotIndex(key, m_page);
    const bool used = index >= 0 && index < int32_t(kSaveSlot_Count) && IsUsed(SaveData::GetFileData().slots[index]);
    switch (m_mode) {
    case kMode_CopySource:
        if (!used) {
            Play(kSound_Refused);
            return;
        }
        SetMode(kMode_CopyTarget);
        // Key and page are both stored, because the player may turn the page before choosing a
        // target.
        m_copySourceKey = key;
        m_copySourcePage = m_page;
        m_pArrow->m_position = m_pCursor->m_position + kCopyArrowOffset;
        ShowCopyArrow(true);
        Play(kSound_Accept);
        return;
    case kMode_CopyTarget:
        // Copying a file onto itself must be refused here: the copy step resets the target before
        // reading the source and would lose the file.
        if (key == m_copySourceKey && m_page == m_copySourcePage) {
            Play(kSound_Refused);
            return;
        }
        // Hidden for the question. Answering no, or finishing the copy, sets m_copyArrowVisible
        // again, and the mode is still target, so another target can be chosen.
        ShowCopyArrow(false);
        m_pCursor->SetColorGreen();
        Request(kState_Confirm);
        return;
    default:
        // In browse mode this asks to start the file and in delete mode to delete it; EnterConfirm
        // picks the question by m_mode.
        if (used) Request(kState_Confirm);
        else if (m_mode == kMode_Delete) Play(kSound_Refused);
        else StartNewFile();
        return;
    }
}

void FileSelectEnv::StartNewFile() {
    Play(kSound_Accept);
    SaveSlotRecord* record = SelectedRecord();
    if (!record) return;
    // Clears leftovers in the empty slot before the hero and the name are written to it.
    SaveData::ResetProgress(*record, false);
    const int32_t edition = Installation::GetEdition();
    if (edition == kEdition_All) {
        Request(kState_Character);
        return;
    }
    // An edition with a single campaign fixes the hero, so the hero step is skipped.
    record->uPlayerType = edition == kEdition_Alchemist ? 1 : edition == kEdition_Reaper ? 2 : 0;
    Request(kState_Name);
}

void FileSelectEnv::CancelConfirm(int32_t key) {
    Play(kSound_Back);
    if (key == kKey_CopyNo) m_copyArrowVisible = true;
    Request(kState_Browse);
}

void FileSelectEnv::AcceptConfirm(int32_t key) {
    switch (key) {
    case kKey_Start:
    case kKey_GamePlusStart:
    case kKey_GamePlusNext:
    case kKey_ClearStart:
    case kKey_ClearNext: StartFile(key); return;
    case kKey_CopyYes: Request(kState_Copy); return;
    case kKey_DeleteYes: Request(kState_Delete); return;
    case kKey_Continue:
        Play(kSound_Accept);
        // Enters the confirm state again on purpose. EnterConfirm sees that the previous state was
        // also confirm, keeps m_confirmStage and moves on to the next question.
        m_stateMachine.RequestState(kState_Confirm);
        return;
    case kKey_PlayAlone:
        // Ends co-op before the state is entered again, so that the hero mismatch is not raised a
        // second time.
        PlayerUtil::SetSinglePlayer();
        m_stateMachine.RequestState(kState_Confirm);
        return;
    default: CancelConfirm(key); return;
    }
}

void FileSelectEnv::StartFile(int32_t key) {
    const int32_t index = SlotIndex(m_selectedKey, m_page);
    if (index < 0 || index >= int32_t(kSaveSlot_Count)) return;
    Play(kSound_Start);
    // From here on OnAccept, OnBack and MaySelect refuse, so the file cannot be started twice.
    m_leaving = true;
    // Set in the slot before SetActiveSlot, so the working copy taken from that slot carries the
    // flag as well.
    if (CoopOn()) SaveData::GetFileData().slots[index].uAltModesPlayed |= kPlayedCoop;
    SaveManager* saves = SaveManager::Get();
    saves->SetActiveSlot(uint32_t(index));
    SaveSlotRecord& active = saves->GetActiveRecord();
    if (ActiveSession()) ActiveSession()->SetPlayerTypeAll();
    // A new cycle needs both the cleared flag and one of the two answers asking for it; the other
    // start answers continue the file as it is.
    if ((active.uProgressFlags & kCampaignCleared) && (key == kKey_GamePlusNext || key == kKey_ClearNext)) {
        SaveData::StartNextCycle(active);
    }
    SaveGlobalBlock& global = SaveData::GetGlobalBlock();
    ++global.uProfEntered;
    global.uLastCampaignTypePlayed = active.uPlayerType;
    if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->StopAll(true);

    // The order sets the priority: active name codes come before the unseen intro, and the intro
    // before the hero's usual place.
    if (NameCodeActive(kNameCode_QuickPlay)) {
        qzWorldManager::RequestState(kOutType, GAMESTATE_MENU_CALIBRATE, kStartInType, -1.0f, -1.0f, 0.0f);
    } else if (NameCodeActive(kNameCode_LostCity)) {
        qzWorldManager::RequestState(kOutType, GAMESTATE_LOST_CITY, kStartInType, -1.0f, -1.0f, 0.0f);
    } else if (!(active.uProgressFlags & kIntroSeen)) {
        qzWorldManager::RequestState(kOutType, GAMESTATE_MENU_STORYBOOK, kInType, 1.0f, 1.75f, 0.5f);
    } else {
        int32_t next = GAMESTATE_MENU_LEVELMAP;
        // Type 3 returns to the place of its last village: 1 is the armorer, 2 the Dumbril king,
        // and other values the village. Type 2 goes to the tower hub, and the remaining heroes to
        // the level map.
        if (active.uPlayerType == 3) {
            next = active.uLastVillage == 1 ? GAMESTATE_ARMORER : active.uLastVillage == 2 ? GAMESTATE_DUMBRIL_KING
                                                                                          : GAMESTATE_VILLAGE;
        } else if (active.uPlayerType == 2) {
            next = GAMESTATE_TOWER_HUB;
        }
        qzWorldManager::RequestState(kOutType, next, kStartInType, -1.0f, -1.0f, 0.0f);
    }
}

void FileSelectEnv::OnBack(int32_t key) {
    if (m_leaving || m_time < kInputDelay) return;
    switch (m_stateMachine.GetState()) {
    case kState_Browse:
        // Back undoes copying one step at a time, from target to source and from source to
        // browsing; from plain browsing it leaves for the title.
        if (m_mode == kMode_CopyTarget) {
            Play(kSound_Back);
            m_copySourceKey = 0;
            SetMode(kMode_CopySource);
        } else if (m_mode == kMode_Delete || m_mode == kMode_CopySource) {
            Play(kSound_Back);
            SetMode(kMode_Browse);
        } else {
            m_leaving = true;
            qzWorldManager::RequestState(kOutType, GAMESTATE_MENU_TITLE, kInType, -1.0f, -1.0f, 0.0f);
        }
        break;
    case kState_Character:
        if (!m_pCharacterPrompt || m_pCharacterPrompt->CanLeave()) CancelConfirm(key);
        break;
    case kState_Name:
        // While the name has characters, Back does not leave the name step.
        if (m_pNamePrompt && m_pNamePrompt->GetCharCount() > 0) break;
        Play(kSound_Back);
        // Undone because the hero choice is open again; ShowBottomBackground reads the flag.
        m_armouredHeroChosen = false;
        Request(Installation::GetEdition() == kEdition_All ? kState_Character : kState_Browse);
        break;
    case kState_BodyQuestion:
        Play(kSound_Back);
        Request(kState_Name);
        break;
    case kState_NameCodeQuestion:
        m_nameCodeText[0] = 0;
        Play(kSound_Back);
        Request(kState_Name);
        break;
    case kState_Confirm: CancelConfirm(key); break;
    case kState_DeleteAllConfirm:
        Play(kSound_Back);
        Request(kState_Browse);
        break;
    default: break;
    }
}

void FileSelectEnv::EnterConfirm() {
    // The stage starts afresh when a question is opened from another state and is kept when
    // confirm follows confirm.
    if (m_stateMachine.GetPreviousState() != kState_Confirm) m_confirmStage = kStage_Plain;
    Play(kSound_Confirm);
    m_pCursor->SetVisible(true);
    if (m_mode == kMode_CopyTarget) {
        BuildGroup("copyConfirm", kKey_CopyYes);
        return;
    }
    if (m_mode == kMode_Delete) {
        BuildGroup("deleteConfirm", kKey_DeleteYes);
        return;
    }
    const SaveSlotRecord* record = SelectedRecord();
    if (!record) return;
    const int32_t language = Language();
    // Co-op is for hero type 0. Tested first and without regard to the stage, so the question
    // returns until co-op is off or the player cancels.
    if (CoopOn() && record->uPlayerType != 0) {
        m_confirmStage = kStage_Mismatch;
        BuildGroup("coopMismatchConfirm", kKey_PlayAlone);
        m_pCard->SetVisible(false);
        if (language == kLanguage_Spanish || language == kLanguage_Russian || language == kLanguage_BrazilianPortuguese) {
            MoveItemByName("confirm_text", -0.8f, 0.0f);
            MoveItemByName("confirm_no", 2.4f, 0.0f);
            MoveItemByName("confirm_yes", 2.4f, 0.0f);
        }
    } else if (m_confirmStage < kStage_NoFeats && record->uAltModesPlayed == 0 && CoopOn()) {
        BuildGroup("noFeatsConfirm", kKey_Continue);
        if (qzMenuItem* item = Item(kKey_FeatsText)) {
            const char* text = m_pMenu->m_strings.IsBound() ? m_pMenu->m_strings.Get("file_feats_disable_coop_desc_nc") : nullptr;
            item->SetText(text ? text : "file_feats_disable_coop_desc_nc");
            if (qzTextComponent* label = item->FindComponent<qzTextComponent>()) label->m_renderObject.m_extraSpacing = 0.2f;
        }
        m_pCard->SetVisible(false);
        m_confirmStage = kStage_NoFeats;
    } else if (!(record->uProgressFlags & kCampaignCleared)) {
        m_confirmStage = kStage_Plain;
        BuildGroup("fileConfirm", kKey_Start);
    } else {
        m_confirmStage = kStage_Cleared;
        m_pCard->SetVisible(false);
        // The first completed game gets the longer explanation, worded differently for hero type
        // 2; later ones get the shorter question.
        if (record->uGameCompleteCount == 0) {
            BuildGroup("gamePlusConfirm", kKey_GamePlusStart);
            if (record->uPlayerType == 2) {
                if (qzMenuItem* item = Item(kKey_GamePlusDesc)) {
                    const char* text = m_pMenu->m_strings.IsBound() ? m_pMenu->m_strings.Get("file_game_plus_spq_desc") : nullptr;
                    item->SetText(text ? text : "file_game_plus_spq_desc");
                    item->SetTextColour(kReaperDescColour);
                    if (qzTextComponent* label = item->FindComponent<qzTextComponent>()) {
                        label->m_renderObject.m_extraSpacing = 0.2f;
                    }
                }
                if (qzMenuItem* item = Item(kKey_GamePlusText)) {
                    if (qzTextComponent* label = item->FindComponent<qzTextComponent>()) label->m_position.y += 2.0f;
                }
            }
        } else {
            BuildGroup("gamePlusClear", kKey_ClearStart);
        }
    }
}

void FileSelectEnv::OnStateEnter() {
    // Fetched before the cases run, as a mode change inside them may move the selection.
    SaveSlotRecord* record = SelectedRecord();
    switch (m_stateMachine.GetState()) {
    case kState_Browse: {
        BuildGroup("fileSlot", 0);
        LabelSlots();
        // The group has just been rebuilt, so the links around the delete-all control are set up
        // again.
        if (m_mode == kMode_Delete) LinkDeleteAll();
        SetHint(kKey_DeleteAll, m_mode == kMode_Delete);
        const int32_t language = Language();
        if (language == kLanguage_Italian || language == kLanguage_German || language == kLanguage_Spanish ||
            language == kLanguage_BrazilianPortuguese) {
            MoveItemAnim(kKey_DeleteAll, -0.6f);
        }
        m_pCursor->SetVisible(true);
        m_pCursor->m_margin = qzVec3(-0.1f, 0.0f, 0.0f);
        m_pMenu->Select(m_selectedKey, true, false);
        // Called directly because OnSelectionChanged ignores a selection made while browse is just
        // being entered.
        RefreshSelection(m_selectedKey);
        break;
    }
    case kState_Character:
        m_pCursor->SetVisible(false);
        for (int32_t key : {kKey_HintFree, kKey_ArrowRight, kKey_ArrowLeft}) SetHint(key, false);
        SetBottomBackgroundsVisible(false);
        if (!m_pCharacterPrompt) {
            m_pCharacterPrompt = new CharacterSelectPrompt(record ? int32_t(record->uPlayerType) : 0);
            AddComponent(m_pCharacterPrompt, true);
        }
        break;
    case kState_Name: {
        const int32_t previous = m_stateMachine.GetPreviousState();
        // A code kept in the name-code question, or carried back from the body question, survives;
        // arriving from elsewhere starts without one.
        if (previous != kState_NameCodeQuestion && previous != kState_BodyQuestion) m_nameCodeText[0] = 0;
        for (int32_t i = 0; i < 3; ++i) m_savedBody[i] = m_newBody[i] = 0;
        m_pCursor->SetVisible(false);
        m_pCard->SetVisible(false);
        SetHint(kKey_HintFree, false);
        SetHint(kKey_HintAny, false);
        m_pNamePrompt = new NameEntryPrompt(record ? int32_t(record->uPlayerType) : 0);
        AddComponent(m_pNamePrompt, true);
        // Coming back from the body question the name was already stored, so the prompt is filled
        // with it. After a name code the prompt starts empty.
        if (previous == kState_BodyQuestion && record) m_pNamePrompt->SetName(record->m_rPlayerName);
        break;
    }
    case kState_BodyQuestion:
        Play(kSound_Confirm);
        m_pCursor->SetVisible(true);
        BuildGroup("bodyConfirm", kKey_BodySwap);
        break;
    case kState_BodySwap: {
        SaveSlotRecord& active = SaveManager::Get()->GetActiveRecord();
        // The body screen works on the active record, which need not be the new file. Its values
        // are put aside and zeroed here, read by UpdateBodySwap, and put back in OnStateExit.
        m_savedBody[0] = active.uBodyType;
        m_savedBody[1] = active.uBodyTypeP2;
        m_savedBody[2] = active.uBodyTextType;
        active.uBodyType = active.uBodyTypeP2 = active.uBodyTextType = 0;
        for (uint64_t& value : m_newBody) value = 0;
        m_pBodySwap = new BodySwapEnv(true, false);
        break;
    }
    case kState_NameCodeQuestion:
        Play(kSound_Confirm);
        m_pCursor->SetVisible(true);
        BuildGroup("cheatConfirm", kKey_KeepCode);
        m_pulseTimer = kPulseTime;
        break;
    case kState_Delete:
        Play(kSound_Delete);
        m_pCursor->SetVisible(false);
        // record was fetched above, so ending delete mode first does not change which file is
        // reset.
        SetMode(kMode_Browse);
        if (record) SaveData::ResetProgress(*record, false);
        SaveManager::Get()->RequestSave(false);
        break;
    case kState_DeleteAll: {
        Play(kSound_DeleteAll);
        m_pCursor->SetVisible(false);
        for (SaveSlotRecord& slot : SaveData::GetFileData().slots) SaveData::ResetProgress(slot, false);
        SaveManager::Get()->RequestSave(false);
        // The running game is brought back in line with the global block: the bindings here and
        // the volumes of the three sound scenes below.
        SaveData::ApplyInputBindings();
        const SaveGlobalBlock& global = SaveData::GetGlobalBlock();
        qzSoundManager& sound = qzSoundManager::Get();
        for (int32_t scene = 0; scene < 3; ++scene) {
            if (qzSoundScene* s = sound.GetScene(scene)) s->SetVolume(scene == kMusicScene ? global.fVolumeMusic : global.fVolumeSfx);
        }
        break;
    }
    case kState_Copy: {
        Play(kSound_Copied);
        m_pCursor->SetVisible(false);
        // Found from the stored key and page, since the selection now names the target.
        const int32_t source = SlotIndex(m_copySourceKey, m_copySourcePage);
        if (source >= 0 && source < int32_t(kSaveSlot_Count) && record) {
            SaveData::ResetProgress(*record, false);
            *record = SaveData::GetFileData().slots[source];
            SaveManager::Get()->RequestSave(false);
        }
        break;
    }
    case kState_Confirm: EnterConfirm(); break;
    case kState_DeleteAllConfirm:
        Play(kSound_Confirm);
        SetHint(kKey_HintDeleteAll, false);
        m_pCursor->SetVisible(true);
        // Outside delete mode no question is built.
        if (m_mode == kMode_Delete) BuildGroup("deleteAllConfirm", kKey_DeleteAllYes);
        break;
    default: break;
    }
}

void FileSelectEnv::OnStateUpdate() {
    const float time = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
    case kState_Character: UpdateCharacter(); break;
    case kState_Name: UpdateName(); break;
    case kState_BodySwap: UpdateBodySwap(); break;
    case kState_Delete:
        // The states with a fixed duration do their work on entry; the wait just keeps them on
        // screen before browsing resumes.
        if (time >= kDeleteTime) {
            RefreshSelection(m_selectedKey);
            Request(kState_Browse);
        }
        break;
    case kState_DeleteAll:
        if (time >= kDeleteAllTime) {
            // m_selectedKey was set to the first slot when the player agreed, so leaving delete
            // mode does not have to move it.
            Request(kState_Browse);
            SetMode(kMode_Browse);
        }
        break;
    case kState_Copy:
        if (time >= kCopyTime) {
            RefreshSelection(m_selectedKey);
            Request(kState_Browse);
            m_copyArrowVisible = true;
        }
        break;
    default: break;
    }
}

void FileSelectEnv::UpdateCharacter() {
    if (!m_pCharacterPrompt || !m_pCharacterPrompt->m_done) return;
    const int32_t chosen = m_pCharacterPrompt->m_chosenValue;
    if (SaveSlotRecord* record = SelectedRecord()) record->uPlayerType = uint32_t(chosen);
    // Stored as the last campaign at once, because ApplyMenuStyle derives the variant from it and
    // the background should match the chosen hero.
    SaveData::GetGlobalBlock().uLastCampaignTypePlayed = uint32_t(chosen);
    // Must precede ShowBottomBackground, which on a first file in the full edition relies on this
    // flag.
    if (chosen == 0) m_armouredHeroChosen = true;
    ApplyMenuStyle();
    m_pMenu->RemoveItems("bottomBG");
    BuildGroup("bottomBG", 0);
    ShowBottomBackground();
    Request(kState_Name);
}

void FileSelectEnv::UpdateName() {
    if (!m_pNamePrompt || !m_pNamePrompt->m_bDone) return;
    SaveSlotRecord* record = SelectedRecord();
    // Checked before the record is touched, so a name that is a code never becomes the file's
    // name.
    if (NameCode::FindByName(m_pNamePrompt->m_rName) >= 0) {
        NameEntryPrompt::CopyName(m_nameCodeText, kNameSize, m_pNamePrompt->m_rName);
        Request(kState_NameCodeQuestion);
        return;
    }
    if (!record) return;
    NameEntryPrompt::CopyName(record->m_rPlayerName, sizeof(record->m_rPlayerName), m_pNamePrompt->m_rName);
    // Body swapping is offered to hero type 0; the other heroes' files are finished right here.
    if (record->uPlayerType != 0) {
        FinishNewFile();
        Request(kState_Browse);
    } else {
        Request(kState_BodyQuestion);
    }
}

void FileSelectEnv::UpdateBodySwap() {
    // Steps the body screen until it reports leaving, then deletes it and returns. A null pointer
    // in the next update means the choice is made and can be read from the active record.
    if (m_pBodySwap) {
        m_pBodySwap->Update(m_lastDt);
        if (m_pBodySwap->m_leaving) {
            BodySwap::SyncMasks();
            delete m_pBodySwap;
            m_pBodySwap = nullptr;
        }
        return;
    }
    const SaveSlotRecord& active = SaveManager::Get()->GetActiveRecord();
    m_newBody[0] = active.uBodyType;
    m_newBody[1] = active.uBodyTypeP2;
    m_newBody[2] = active.uBodyTextType;
    FinishNewFile();
    Request(kState_Browse);
}

void FileSelectEnv::FinishNewFile() {
    SaveSlotRecord* record = SelectedRecord();
    if (record) {
        // Zero stands for no code and skips the lookup below.
        record->m_rCheatName = m_nameCodeText[0] ? qzHashString(m_nameCodeText) : 0;
        record->uBodyType = m_newBody[0];
        record->uBodyTypeP2 = m_newBody[1];
        record->uBodyTextType = m_newBody[2];
    }
    ++SaveData::GetGlobalBlock().uProfCreated;
    if (record) {
        // The loadout is set before the name code is applied, so that whatever the code changes is
        // not overwritten. The save request comes last, when the record is complete.
        PlayerUtil::InitBombLoadout(*record);
        if (record->m_rCheatName != 0) {
            const int32_t code = NameCode::FindByHash(record->m_rCheatName);
            if (code >= 0) SaveSlot::ApplyNameCode(*record, code);
        }
    }
    RefreshSelection(m_selectedKey);
    SaveManager::Get()->RequestSave(false);
}

void FileSelectEnv::OnStateExit() {
    // The machine already holds the state entered next: the state being left is the previous one.
    switch (m_stateMachine.GetPreviousState()) {
    case kState_Browse:
        m_pCursor->m_margin = qzVec3();
        m_pMenu->RemoveItems("fileSlot");
        break;
    case kState_Character:
        SetHint(kKey_ArrowRight, true);
        SetHint(kKey_ArrowLeft, true);
        SetBottomBackgroundsVisible(true);
        if (m_pCharacterPrompt) {
            RemoveComponent(m_pCharacterPrompt);
            delete m_pCharacterPrompt;
            m_pCharacterPrompt = nullptr;
        }
        break;
    case kState_Name:
        if (m_pNamePrompt) {
            RemoveComponent(m_pNamePrompt);
            delete m_pNamePrompt;
            m_pNamePrompt = nullptr;
        }
        break;
    case kState_BodyQuestion: m_pMenu->RemoveItems("bodyConfirm"); break;
    case kState_BodySwap: {
        SaveSlotRecord& active = SaveManager::Get()->GetActiveRecord();
        // Gives the active record its own body back. The new file's values were copied to its slot
        // by FinishNewFile before this state was left.
        active.uBodyType = m_savedBody[0];
        active.uBodyTypeP2 = m_savedBody[1];
        active.uBodyTextType = m_savedBody[2];
        break;
    }
    case kState_NameCodeQuestion: m_pMenu->RemoveItems("cheatConfirm"); break;
    case kState_Confirm:
        for (const char* group : kConfirmGroups) m_pMenu->RemoveItems(group);
        // The question may have hidden the card, so the selected slot's card and hints are shown
        // again.
        RefreshSelection(m_selectedKey);
        break;
    case kState_DeleteAllConfirm:
        RemoveGroups({"deleteConfirm", "copyConfirm", "deleteAllConfirm", "fileConfirm", "gamePlusConfirm", "gamePlusClear"});
        break;
    default: break;
    }
}

void FileSelectEnv::CmdFileClear(const qzConsoleArgs& args) {
    if (args.argc < 2) {
        qzConsole::Print("Expected one argument. Save File Index");
        return;
    }
    const int32_t number = atoi(args.argv[1]);
    // The argument counts from 1. atoi gives 0 for text that is no number, so the same test
    // refuses it.
    if (number < 1 || number > int32_t(kSaveSlot_Count)) {
        qzConsole::Print("Save Data index must be less than save slot count of %i.", int32_t(kSaveSlot_Count));
        return;
    }
    const int32_t index = number - 1;
    SaveSlotRecord& record = SaveData::GetFileData().slots[index];
    if (record.uProgressFlags & kCampaignCleared) {
        qzConsole::Print("Save Data %i : Game cleared. Resetting to next game cycle.", index);
        SaveData::StartNextCycle(record);
    } else {
        // Sets every flag, the cleared one included, so running the command twice on a file first
        // marks it complete and then starts its next cycle. Either way the change is made in the
        // loaded file data, and no save is requested here.
        record.uProgressFlags = 0xFFFFFFFFu;
        qzConsole::Print("Save Data %i : Setting all progress cleared", index);
    }
}
