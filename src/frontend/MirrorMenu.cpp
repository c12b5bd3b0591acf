/*
 * Runs a stage selection screen as a state machine: windows open, the player browses a row of
 * stages, reads about one or confirms it, and the choice ends in a warp, a walk to the tower or a
 * boss fight on the spot. m_selectedRow carries the choice from the list into the states after it.
 * The dialogue states tear the screen down and return through kState_Opening, which rebuilds it,
 * with m_rememberedRow bringing the selection back. The static functions at the top work from
 * their arguments and the tables alone; the rest uses the active save record, the world's modal
 * slot and the sprites the menu owns.
 */
#include "frontend/MirrorMenu.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "bosses/DarkAcolyteBoss.h"
#include "bosses/ZubazBoss.h"
#include "frontend/CardboardMenu.h"
#include "frontend/ScreenSprite.h"
#include "hud/BloodSkulls.h"
#include "hud/CornerCursor.h"
#include "hud/RelicUpgradeShop.h"
#include "hud/TiledRectAnim.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/LevelCollectables.h"
#include "objects/MoneyValue.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzController.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzLayerManager.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSpawnManager.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/HeroInfoTable.h"
#include "tables/LevelMapStageTable.h"
#include "tables/ObjectType.h"

namespace {

// The two game states that stay listed while the menu is locked. StageCount returns 2 for that
// case and has to change along with this table.
constexpr int32_t kLockedStates[2] = {11, 18};
constexpr int32_t kAllBosses = 8;
}  // namespace

// RowOfKey and InitialRow can return -1, which must be caught before it reaches this assert;
// OnSelectionChanged and BuildList both return early for it.
const MirrorStageRow& MirrorMenu::GetRow(int32_t row) {
    QZ_ASSERT(row >= 0 && row < kRows);
    return MirrorStageTable::kRows[row];
}

// Bit 0 is not counted: flags 0x1F have five bits set but give 4.
int32_t MirrorMenu::CountBosses(uint32_t progressFlags) {
    int32_t count = 0;
    for (uint32_t bit = 1; bit <= 8; ++bit) count += (progressFlags >> bit) & 1u;
    return count;
}

// All bits of the row's mask must be set: a mask of 0x6 is not cleared by flags 0x2. A row with an
// empty mask would count as cleared from the start.
bool MirrorMenu::IsCleared(int32_t row, uint32_t progressFlags) {
    const uint32_t bits = GetRow(row).m_progressBit;
    return (progressFlags & bits) == bits;
}

// ListItemX centres the row by this number while ListRows decides what is in it, so both have to
// follow the same rules.
int32_t MirrorMenu::StageCount(bool locked, uint32_t progressFlags) {
    if (locked) return 2;
    if (CountBosses(progressFlags) != kAllBosses) return 9;
    return (progressFlags & kTowerTopBit) ? 11 : 10;
}

// Fills rows with table indices in table order and returns how many there are. With all eight
// bosses beaten but kTowerTopBit clear, the tower is listed and its top is not.
int32_t MirrorMenu::ListRows(bool locked, uint32_t progressFlags, int32_t (&rows)[kMaxListed]) {
    const bool allBosses = CountBosses(progressFlags) == kAllBosses;
    int32_t count = 0;
    for (int32_t row = 0; row < kRows; ++row) {
        const int32_t state = MirrorStageTable::kRows[row].m_gameState;
        if (locked && state != kLockedStates[0] && state != kLockedStates[1]) continue;
        if (state == kTowerState && !allBosses) continue;
        if (state == kTowerTopState && !(allBosses && (progressFlags & kTowerTopBit))) continue;
        rows[count++] = row;
    }
    return count;
}

// The row is centred on x = -1.5 whatever the count: 11 items run from -13.5 to 10.5, and 9 items
// from -11.1 to 8.1. Each item fewer moves the start right by 1.2, half the spacing.
float MirrorMenu::ListItemX(int32_t n, int32_t count) { return float(11 - count) * 1.2f - 13.5f + 2.4f * float(n); }

// The same hash is stored as the previous map node in EnterConfirmed and compared in InitialRow,
// so both must go through here. 0 means that no map row has this game state.
uint32_t MirrorMenu::NodeKeyOf(int32_t row) {
    const LevelMapStageRow* node = LevelMapStageTable::FindByState(GetRow(row).m_gameState);
    return node ? qzHashString(node->m_nodeName) : 0;
}

// Looks for a wish in a fixed order: the row remembered from the last teardown, the locked
// default, then the stage last chosen or visited on the map. The wish counts only if it is listed:
// with rows 0, 3, 5 and a remembered 4 the result is 0, the first listed row.
int32_t MirrorMenu::InitialRow(bool locked, int32_t remembered, uint32_t previousMapNode, const int32_t* rows,
                               int32_t count) {
    if (count <= 0) return -1;
    int32_t wanted = -1;
    if (remembered >= 0) {
        wanted = remembered;
    } else if (locked) {
        wanted = kLockedSelection;
    } else {
        for (int32_t i = 0; i < count && wanted < 0; ++i) {
            if (NodeKeyOf(rows[i]) == previousMapNode) wanted = rows[i];
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (rows[i] == wanted) return wanted;
    }
    return rows[0];
}

// A forced cutscene decides without looking at progress. Otherwise a boss appears only at its
// exact boss count, on a stage not yet cleared, and while its dialogue bit is unset, so one more
// beaten boss or a dialogue already held leads to the plain warp. The whip tests come first in
// both cases.
int32_t MirrorMenu::ChooseActivationKind(int32_t cutscene, uint32_t progressFlags, int32_t row,
                                         uint32_t dialogueFlags) {
    const int32_t bosses = CountBosses(progressFlags);
    const bool cleared = IsCleared(row, progressFlags);
    if (cutscene == kWhipCutscene) return kActivation_Whip;
    if (bosses == kWhipBossCount && !cleared && !(dialogueFlags & (1u << kWhipDialogueBit))) return kActivation_Whip;
    if (cutscene == kDarkAcolyteCutscene) return kActivation_DarkAcolyte;
    if (bosses == kDarkAcolyteBossCount && !cleared && !(dialogueFlags & (1u << kDarkAcolyteDialogueBit))) {
        return kActivation_DarkAcolyte;
    }
    return kActivation_Warp;
}

// The tower test comes before the article, so the tower keeps its own question whatever its
// article says. Variant 1 turns mirror_select into mirror_selectDark. A result longer than size is
// cut off, still terminated.
void MirrorMenu::ConfirmationKey(int32_t row, int32_t variant, char* out, size_t size) {
    const MirrorStageRow& stage = GetRow(row);
    const char* key = stage.m_gameState == kTowerState ? "mirror_selectentrance"
                      : stage.m_article == 1         ? "mirror_selectthe"
                                                     : "mirror_select";
    snprintf(out, size, variant == 1 ? "%sDark" : "%s", key);
}

// ---- the menu ----

namespace {
constexpr float kTweenStart = 1.25f, kTweenEnd = 3.0f, kTweenTime = 1.5f;
constexpr float kShakeIntensity = 0.5f;
constexpr float kPixelsPerUnit = 16.0f;
constexpr float kTowerStandOff = 0.8f;
constexpr int32_t kTowerTopState = 22;
constexpr int32_t kStrandedShipState = 18;
constexpr int32_t kFirstColouredState = 11;  // the stage colours are indexed from state 11
constexpr float kShipBustLift = 0.6f;
const qzVec3 kBustOffset(0.0f, 4.0f, 4.5f);

qzRenderPass* ScreenPass() { return qzRenderPass::Get(qzMenuManager::kDefaultPass); }
qzRenderPass* StagePass() { return qzRenderPass::Get(qzRenderPass::kPass_World); }

// The y part is added to the heights of the tile frame, portrait, list and arrows, so they shift
// together with the border.
qzVec3 Border() {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return device ? device->GetBorderOffset() : qzVec3();
}

// Returned by reference, so what EnterConfirmed writes lands in the active record itself before
// the save is requested.
SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }

bool Kanji() { return qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji; }

qzGameCamera* Camera() {
    tqEnv* env = tqWorld::TryGetEnv();
    return env ? env->m_camera : nullptr;
}

// The dialogue manager loads its tables on first use; without them in the data it stays unready.
DialogueManager& ReadyDialogue() {
    DialogueManager& dialogue = DialogueManager::Get();
    if (!dialogue.IsInitialised() && qzFileReader::IsInData(DialogueManager::kDialoguePath)) dialogue.Init();
    return dialogue;
}

void SetLight(uint32_t colour) {
    if (qzInput::Exists()) ControllerLight::SetAll(colour);
}
void SetDefaultLight() { SetLight(ControllerLight::GetDefault()); }

qzTextComponent* LayoutText(qzMenuManager* menu, const char* name) {
    qzMenuItem* item = menu ? menu->FindItemByName(name) : nullptr;
    return item ? item->FindComponent<qzTextComponent>() : nullptr;
}

// Index of the highest set bit: 0x20 is shifted five times and gives 5. Both 0 and 1 give 0.
int32_t BitIndex(uint32_t bits) {
    int32_t index = 0;
    while (bits > 1u) {
        bits >>= 1;
        ++index;
    }
    return index;
}
}  // namespace

MirrorMenu::MirrorMenu() {
    // Both components are members of the menu, hence false here, where components made with new
    // pass true.
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_emitter, false);
    m_labels.Bind(kStrings);
    m_stateMachine.RequestState(kState_Closed);
    // A zero-length update carries the request out at once, because Open does nothing unless the
    // state is kState_Closed with no request pending.
    m_stateMachine.Update(0.0f);
    m_locked = SessionManager::Get()->IsNameCodeActive(kLockedNameCode);
    m_stageCount = StageCount(m_locked, Record().uProgressFlags);
}

MirrorMenu::~MirrorMenu() {
    RelicUpgradeShop::ReleaseModalSlot(this, true);
    Teardown();
    CardboardMenu::DestroyWindows(m_windowItems, m_windowFrames);
    // Teardown leaves the bust alone so that it can outlast the dialogue states, which is why it
    // is deleted separately here.
    DeleteOwnedComponent(*this, m_bust);
    m_emitter.StopAll();
    RemoveComponent(&m_stateMachine);
    DestroyComponents();
}

void MirrorMenu::Open(int32_t variant) {
    // The variant is stored even when the call goes no further, so an Open on a menu that is
    // already open still changes which dialogue keys are used.
    m_variant = variant;
    if (GetState() != kState_Closed || m_stateMachine.m_requestPending) return;
    if (tqWorld* world = tqWorld::TryGet()) world->RequestTransition(kModalKind, this);
    Request(kState_Opening);
}

void MirrorMenu::Update(float dt) {
    UpdateComponents(dt);
    // ShowBust changes the bank and position while the sprite is hidden; it is shown here, after
    // the components have been updated, so a half-changed bust is not seen.
    if (m_bustPending && m_bust) {
        m_bust->SetVisible(true);
        m_bustPending = false;
    }
    // The window items are updated from here only while there is no menu, as after Teardown, which
    // unlinks them from it.
    if (!m_menu) RelicUpgradeShop::UpdateWindowItems(m_windowItems, kWindows, dt);
}

// If the world, its spawn manager or the point is missing, callers get a default vector and a log
// line instead of a failure.
qzVec3 MirrorMenu::NamedPoint(const char* name) const {
    qzVec3 at;
    tqEnv* env = tqWorld::TryGetEnv();
    if (!env || !env->m_pSpawnManager || !env->m_pSpawnManager->GetNamedPointPosition(name, at)) {
        qzLog("MirrorMenu: named point \"%s\" is not in the stage\n", name);
        return qzVec3();
    }
    return at;
}

// The glass layer, looked up once (a missing one is logged once and skipped).
void MirrorMenu::FindLayers() {
    if (m_layersFound) return;
    m_layersFound = true;
    m_glassLayer = StageLayer::Find(tqWorld::TryGetEnv(), kGlassLayer, nullptr);
}

void MirrorMenu::SetGlassVisible(bool visible) {
    FindLayers();
    StageLayer::SetVisible(tqWorld::TryGetEnv(), m_glassLayer, visible);
}

void MirrorMenu::SetMirrorLayers(float x, float dt) { m_spin.Set(tqWorld::TryGetEnv(), x, dt); }

// ---- states ----

void MirrorMenu::OnStateEnter() {
    switch (GetState()) {
    case kState_Opening:
        Play(kSound_Open);
        BuildWindows();
        if (tqWorld* world = tqWorld::TryGet()) world->m_bModalMenuOpen = true;
        break;
    case kState_Browsing:
        // The opening state has normally built all this already, and BuildInfo then returns at its
        // m_tileFrame test.
        BuildInfo();
        // BuildList only notes the key; the selection itself is made here. m_silent keeps this one
        // change from playing the move sound.
        if (m_selectedKey != 0 && m_menu) {
            m_silent = true;
            m_menu->Select(m_selectedKey, true, false);
        }
        break;
    case kState_Information: {
        // Teardown goes first because it unlinks the window items from the menu; only then are the
        // items destroyed.
        Teardown();
        CardboardMenu::DestroyWindows(m_windowItems, m_windowFrames);
        char key[96];
        snprintf(key, sizeof(key), m_variant == 1 ? "%sDark" : "%s", GetRow(m_selectedRow).m_infoKey);
        DialogueManager& dialogue = ReadyDialogue();
        if (dialogue.IsInitialised() && dialogue.HasLine(key)) dialogue.Start(key, false);
        break;
    }
    case kState_Confirmation: {
        Teardown();
        CardboardMenu::DestroyWindows(m_windowItems, m_windowFrames);
        Play(kSound_Question);
        char key[96];
        ConfirmationKey(m_selectedRow, m_variant, key, sizeof(key));
        DialogueManager& dialogue = ReadyDialogue();
        if (dialogue.IsInitialised() && dialogue.HasLine(key)) {
            m_labels.SelectLanguage();
            // The stage name is set only around Start and cleared right after, so no later
            // dialogue can pick it up.
            dialogue.SetInsertText(m_labels.Get(GetRow(m_selectedRow).m_stageNameKey));
            dialogue.Start(key, false);
            dialogue.SetInsertText(nullptr);
        }
        break;
    }
    case kState_Confirmed: EnterConfirmed(); break;
    case kState_Activation: EnterActivation(); break;
    case kState_Warp: {
        SessionManager& session = *SessionManager::Get();
        // These resets run once on entry, while the warp request below may be repeated by
        // OnStateUpdate until it is taken.
        SessionFields::CheckpointState(session) = SessionManager::kNoSavedState;
        session.m_savedStateFlag = 0;
        session.ResetStageState();
        RequestWarp();
        break;
    }
    case kState_TowerWalk:
        PlayerUtil::SetAllPlayersInputEnabled(false);
        m_walkFrames = 0;
        break;
    case kState_TowerWait:
        PlayerUtil::FaceAllPlayersRight();
        PlayerUtil::SetAllPlayersState(kPlayerState_TowerWait);
        break;
    case kState_Closing:
        // The glass was hidden and the light coloured for the bust, so both go back together with
        // it.
        if (m_bust) {
            SetGlassVisible(true);
            DeleteOwnedComponent(*this, m_bust);
            SetDefaultLight();
        }
        Play(kSound_Close);
        // Must run before m_selectedKey is zeroed, since Teardown remembers the selected row only
        // while the key is set.
        Teardown();
        m_page = 0;
        m_selectedKey = 0;
        for (TiledRectAnim* frame : m_windowFrames) {
            if (!frame) continue;
            // A widened frame shows all its rows: it closes from there.
            frame->m_shownRows = frame->GetRows();
            frame->Close();
        }
        break;
    default: break;
    }
}

void MirrorMenu::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
    case kState_Opening:
        // A layout without its windows opens all the same rather than holding the modal slot for ever.
        if (t > kOpenTime) {
            BuildInfo();
            // Frames 0 and 2 are the two bits of the 0x5 given to OpenWindows in BuildWindows.
            if (m_windowFrames[0]) m_windowFrames[0]->SetVisible(true);
            if (m_windowFrames[2]) m_windowFrames[2]->SetVisible(true);
            Play(kSound_Opened);
            Request(kState_Browsing);
        }
        break;
    case kState_Browsing: {
        qzInput* input = qzInput::GetIfExists();
        qzController* controller = input ? input->GetPlayerController(0) : nullptr;
        // An index of -1 covers both a missing input system and a missing controller, and the test
        // below then skips the poll.
        const int32_t select = controller ? controller->GetActionIndex("select") : -1;
        if (select >= 0 && controller->GetActionValue(select) != 0.0f) Request(kState_Information);
        break;
    }
    case kState_Information:
        // The guard time keeps a finished state seen right after entry from ending this state at
        // once. Going back to kState_Opening rebuilds the windows and the list.
        if (t > kDialogueGuard && DialogueManager::Get().IsFinished()) Request(kState_Opening);
        break;
    case kState_Confirmation:
        if (t > kDialogueGuard && DialogueManager::Get().IsFinished()) {
            if (DialogueManager::Get().IsRunning("TriggerYes")) {
                // Cleared so that the next question does not find this answer still set. A
                // dialogue that ends without the trigger counts as a no and leads back to the
                // list.
                DialogueManager::Get().ClearTrigger();
                if (qzSoundManager::Get().GetSceneCount() > kYesScene) m_emitter.Play(kYesScene, kSound_Yes);
                Request(kState_Confirmed);
            } else {
                Request(kState_Opening);
            }
        }
        break;
    case kState_Activation: UpdateActivation(dt); break;
    case kState_Warp: RequestWarp(); break;
    case kState_TowerWalk: {
        const bool arrived = PlayerUtil::WalkAllPlayersTo(NamedPoint(kTowerPoint).x - kTowerStandOff);
        // The frame limit ends the walk even if a player never gets there. The counter grows only
        // on updates without an arrival.
        if (arrived || ++m_walkFrames >= PlayerUtil::WalkLimit::kDefaultFrames) Request(kState_TowerWait);
        break;
    }
    case kState_TowerWait:
        if (t > kTowerWaitTime) Request(kState_Warp);
        break;
    case kState_Closing:
        if (RelicUpgradeShop::FinishClosing(this, m_windowFrames[0])) Request(kState_Closed);
        break;
    default: break;
    }
}

// The machine already holds the new state here: the state left is the previous one.
void MirrorMenu::OnStateExit() {
    // Leaving any other state must keep the windows and the modal flag. EndInAmbush skips the
    // closing state and therefore clears the flag itself.
    if (m_stateMachine.GetPreviousState() != kState_Closing) return;
    CardboardMenu::DestroyWindows(m_windowItems, m_windowFrames);
    if (tqWorld* world = tqWorld::TryGet()) world->m_bModalMenuOpen = false;
}

// A refused request (another switch pending) is asked again on each update of the state.
void MirrorMenu::RequestWarp() {
    if (qzWorldManager::IsStatePending()) return;
    qzWorldManager::RequestState(kWarpOut, GetRow(m_selectedRow).m_gameState, kWarpIn, -1.0f, -1.0f, 0.0f);
}

void MirrorMenu::EnterConfirmed() {
    if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
    const int32_t state = GetRow(m_selectedRow).m_gameState;
    // Both tower stages are reached on foot, through kState_TowerWalk and kState_TowerWait, and
    // skip the mirror activation.
    m_tower = state == kTowerState || state == kTowerTopState;
    // The chosen node is stored before the save is asked for, so the save holds it.
    Record().uPreviousMapNode = NodeKeyOf(m_selectedRow);
    if (!SessionManager::Get()->IsNameCodeActive(kNoSaveNameCode)) SaveManager::Get()->RequestSave(true);
    Request(m_tower ? kState_TowerWalk : kState_Activation);
}

void MirrorMenu::EnterActivation() {
    if (m_bust) m_bust->SetVisible(false);
    m_bustPending = false;
    SetDefaultLight();
    m_tweenTime = 0.0f;
    m_activationTime = 0.0f;
    m_walkFrames = 0;
    PlayerUtil::SetAllPlayersInputEnabled(false);
    if (qzGameCamera* camera = Camera()) camera->ClearShakes();
    const SaveSlotRecord& record = Record();
    // Decided once on entry, so changes to the record during the activation cannot switch its
    // ending.
    m_activationKind =
        ChooseActivationKind(g_debugSceneIndex, record.uProgressFlags, m_selectedRow, record.uDialogueFlags);
}

// m_activationTime doubles as the phase: exactly 0 means the players are still walking to the
// mirror, anything above is the clock of the effects. The mirror tween has its own time and
// already runs during the walk. Once the clock passes the limit for the chosen kind, the menu
// either warps or ends in the ambush.
void MirrorMenu::UpdateActivation(float dt) {
    const float previous = m_activationTime;
    if (m_activationTime == 0.0f) {
        const bool arrived = PlayerUtil::WalkAllPlayersTo(NamedPoint(kMirrorPoint).x);
        if (arrived || ++m_walkFrames >= PlayerUtil::WalkLimit::kDefaultFrames) {
            PlayerUtil::SetAllPlayersState(kPlayerState_Gaze);
            // A small value instead of 0 marks the walk as over; with 0 the next update would walk
            // again.
            m_activationTime = 0.01f;
            // Added with a duration of -1 and removed by the ClearShakes call further down, once
            // the activation is over.
            if (qzGameCamera* camera = Camera()) camera->AddShake(kShakeIntensity, -1.0f);
        }
    } else {
        m_activationTime += dt;
    }
    const float t = m_activationTime;
    m_tweenTime = std::min(m_tweenTime + dt, kTweenTime);
    // Runs from 1.25 to 3.0 and then holds: after 0.75 s of 1.5 s the value is 1.25 + 1.75 * 0.5 =
    // 2.125.
    SetMirrorLayers(kTweenStart + (kTweenEnd - kTweenStart) * (m_tweenTime / kTweenTime), dt);
    // True on the one update that passes the given time: going from 0.39 to 0.41 fires 0.4, and
    // the next update starts behind it. A long frame that passes several times fires each of them,
    // in the order below.
    auto crossed = [&](float at) { return previous < at && at <= t; };
    if (crossed(0.4f)) {
        Play(kSound_Hum);
        if (qzSoundManager::Get().GetSceneCount() > 0) {
            if (qzSoundEventHandle swell = m_emitter.Play(0, kSound_Swell)) swell->SetVolume(0.5f);
        }
    }
    if (crossed(0.7f)) Play(kSound_Rise);
    if (crossed(1.4f)) Play(kSound_Crack);
    if (crossed(2.0f)) {
        // The earlier sounds are cut before the burst is played; the other way round the burst
        // would be stopped too.
        m_emitter.StopAll();
        Play(kSound_Burst);
        PlayerUtil::SetAllPlayersState(kPlayerState_Brace);
    }
    // Rises from 0.5 to 3.5 over the first three seconds and stays there; at t = 1.2 it is 1.7.
    m_cameraEffect = std::clamp(t / 3.0f, 0.0f, 1.0f) * 3.0f + 0.5f;
    if (t <= (m_activationKind == kActivation_Warp ? kWarpTime : kAmbushTime)) return;
    if (qzGameCamera* camera = Camera()) camera->ClearShakes();
    if (m_activationKind == kActivation_Warp) {
        Request(kState_Warp);
        return;
    }
    EndInAmbush();
}

// Goes straight from the activation to kState_Closed, so everything the closing state would have
// restored is restored here: the mirror layers, the glass, the modal flag and the modal slot.
void MirrorMenu::EndInAmbush() {
    m_emitter.StopAll();
    PlayerUtil::SetAllPlayersState(kPlayerState_Idle);
    if (m_activationKind == kActivation_DarkAcolyte) SpawnDarkAcolyteBoss(qzVec3());
    else SpawnWhipBoss(qzVec3());
    SetMirrorLayers(1.0f, 0.0f);
    SetGlassVisible(true);
    // After the whip ending the bust stays owned and hidden, and the next BuildInfo takes it up
    // again.
    if (m_activationKind == kActivation_DarkAcolyte) DeleteOwnedComponent(*this, m_bust);
    if (tqWorld* world = tqWorld::TryGet()) {
        world->m_bModalMenuOpen = false;
        // Another object may hold the pause slot by now, and its pause must not be lifted from
        // here.
        if (world->m_pPauseObject == this) world->RequestTransition(tqWorld::kPause_None, nullptr);
    }
    Request(kState_Closed);
}

// ---- building ----

void MirrorMenu::BuildWindows() {
    // The second window shows from the start; the other two once the list is built.
    CardboardMenu::OpenWindows(*this, this, m_menu, kLayout, m_windowItems, m_windowFrames, 0x5u);
}

// m_tileFrame marks the screen as built, so a second call does nothing until Teardown has deleted
// it.
void MirrorMenu::BuildInfo() {
    if (!m_menu || m_tileFrame) return;
    const qzVec3 border = Border();
    if (m_menu->GetLayout()) m_menu->Build("info");
    m_spin.ResetLights();
    m_tileFrame = new TiledRectAnim(12, false);
    m_tileFrame->m_pass = ScreenPass();
    m_tileFrame->Build(21, 2);
    m_tileFrame->SetPosition(-16.8f, 7.2f + border.y, 1.0f);
    m_tileFrame->HideRows();
    AddComponent(m_tileFrame, true);

    m_cursor = new CornerCursor(ScreenPass());
    // The cursor follows the position and scale of the menu's selection transform. It is also the
    // menu's listener, a link Teardown cuts before either of them is deleted.
    m_cursor->SetParent(&m_menu->m_selectionTransform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_cursor->StoreOffset(qzVec3(0.0f, -0.6f, 0.0f));
    AddComponent(m_cursor, true);
    m_menu->m_listener = m_cursor;

    m_portrait = NewScreenSprite(ScreenPass(), GetRow(0).m_portraitBank, "Default", qzVec3(-17.6f, 9.6f + border.y, -2.0f));
    AddComponent(m_portrait, true);

    // Set before ShowBust, which places the sprite relative to it.
    m_bustHome = NamedPoint(kMirrorPoint) + kBustOffset;
    // A bust left over from before a dialogue is reused, as Teardown does not delete it.
    if (!m_bust) {
        m_bust = NewScreenSprite(StagePass(), GetRow(0).m_bustBank, "idle", m_bustHome);
        AddComponent(m_bust, true);
    }
    ShowBust(0);
    // Follows ShowBust because the glass and the bust take turns: OnSelectionChanged brings the
    // glass back only for the tower stages.
    SetGlassVisible(false);

    const float nameDrop = Kanji() ? 0.7f : 0.8f;
    m_stageNameText = LayoutText(m_menu, "stage_name");
    m_collectText = LayoutText(m_menu, "collect_count");
    m_goldText = LayoutText(m_menu, "gold_count");
    const struct {
        qzTextComponent* text;
        float width, drop;
    } texts[3] = {{m_stageNameText, 25.6f, nameDrop}, {m_collectText, 16.0f, 0.8f}, {m_goldText, 16.0f, 0.0f}};
    for (const auto& entry : texts) {
        if (!entry.text) continue;
        entry.text->SetBox(1, entry.width, 0.0f, 0.0f);
        entry.text->m_renderObject.m_extraSpacing = 0.2f;
        // A drop of 0 leaves the text where the layout put it; the gold text is placed from the
        // collect text just below.
        if (entry.drop != 0.0f) entry.text->m_position = entry.text->m_position + qzVec3(0.0f, -entry.drop, 0.0f);
    }
    // Comes after the loop so that it starts from the lowered collect text, and before the money
    // icon, which is placed from the gold text.
    if (m_goldText && m_collectText) m_goldText->m_position = m_collectText->m_position + qzVec3(0.0f, -0.8f, 0.0f);
    m_skullIcon = NewScreenSprite(ScreenPass(), kHudBank, "vorozerSkull", qzVec3(15.04f, 8.52f + border.y, 2.0f), 0);
    AddComponent(m_skullIcon, true);
    const qzVec3 goldAt = m_goldText ? m_goldText->m_position : qzVec3();
    m_moneyIcon = NewScreenSprite(ScreenPass(), kHudBank, "profileMoney", goldAt + qzVec3(-0.6f, -2.3f, 0.0f), 0);
    AddComponent(m_moneyIcon, true);

    m_arrows[0] = NewScreenSprite(ScreenPass(), kArrowBank, "arrow_left", qzVec3(-11.2f, 6.6f + border.y, 2.0f));
    m_arrows[1] = NewScreenSprite(ScreenPass(), kArrowBank, "arrow_right", qzVec3(1.2f, 6.6f + border.y, 2.0f));
    AddComponent(m_arrows[0], true);
    AddComponent(m_arrows[1], true);

    // A locked menu cannot be left: the exit item disappears, play takes its place and info moves
    // left to follow. OnBack refuses for the same reason.
    if (m_locked) {
        qzMenuItem* exit = m_menu->FindItemByName("info_exit");
        qzMenuItem* play = m_menu->FindItemByName("info_play");
        qzMenuItem* info = m_menu->FindItemByName("info_info");
        if (exit) exit->SetVisible(false, true);
        qzTransformComponent* from = exit ? exit->GetTransform() : nullptr;
        qzTransformComponent* to = play ? play->GetTransform() : nullptr;
        if (from && to) to->m_position = from->m_position;
        if (qzTransformComponent* at = info ? info->GetTransform() : nullptr) at->m_position.x -= 3.2f;
    }
    BuildList();
}

void MirrorMenu::BuildList() {
    const qzVec3 border = Border();
    const SaveSlotRecord& record = Record();
    m_listedCount = ListRows(m_locked, record.uProgressFlags, m_listRows);
    // All slots are cleared, not just those about to be filled, so a shorter list leaves no old
    // pointers behind it.
    for (int32_t n = 0; n < kMaxListed; ++n) {
        m_listItems[n] = nullptr;
        m_listIcons[n] = nullptr;
    }
    // Works out an item's key from its name alone, so links can point to items not made yet. The
    // name format must match the one in the loop below.
    auto keyOf = [](int32_t n) {
        char name[32];  // "item_" and two of any int
        snprintf(name, sizeof(name), "item_%i%i", n, 0);
        return int32_t(qzHashString(name));
    };
    const float iconDrop = Kanji() ? 1.0f : 0.8f;
    for (int32_t n = 0; n < m_listedCount; ++n) {
        const int32_t row = m_listRows[n];
        const qzVec3 at(ListItemX(n, m_stageCount), 8.4f + border.y, 2.0f);
        char name[32];
        snprintf(name, sizeof(name), "item_%i%i", n, 0);
        qzMenuItem* item = NewPlacedMenuItem(name, at);
        m_listIcons[n] =
            NewScreenSprite(ScreenPass(), kMapBank, GetRow(row).m_mapSequence, at + qzVec3(0.0f, -iconDrop, 0.0f));
        item->AddComponent(m_listIcons[n], true);
        qzMenuAction* action = new qzMenuAction(m_menu, item->m_key);
        // The action carries the table row, which RowOfKey reads back; the position in the list
        // and the row differ as soon as a stage is left out.
        action->m_spare = row;
        // The links wrap around: with 9 items, left from item 0 gives (0 + 9 - 1) % 9 = 8, and
        // right from item 8 gives 0.
        action->SetLink(kMenuInput_Left, keyOf((n + m_listedCount - 1) % m_listedCount));
        action->SetLink(kMenuInput_Right, keyOf((n + 1) % m_listedCount));
        item->AddComponent(action, true);
        m_listItems[n] = item;
        m_menu->AddItem(item);
    }
    if (m_listedCount == 0) return;
    // Selected on entering the browsing state: only there may the selection change.
    const int32_t row = InitialRow(m_locked, m_rememberedRow, record.uPreviousMapNode, m_listRows, m_listedCount);
    // With a non-empty list InitialRow returns a listed row, so one item matches here.
    for (int32_t n = 0; n < m_listedCount; ++n) {
        if (m_listRows[n] == row) m_selectedKey = m_listItems[n]->m_key;
    }
    m_selectedRow = row;
    RefreshStageIcons();
}

// Items are created with their map look; a cleared stage is switched here to the completion look
// of the saved hero type.
void MirrorMenu::RefreshStageIcons() {
    const SaveSlotRecord& record = Record();
    const char* complete = HeroInfoTable::Get(int32_t(record.uPlayerType)).m_levelCompleteSequence;
    for (int32_t n = 0; n < m_listedCount; ++n) {
        if (!m_listIcons[n]) continue;
        const MirrorStageRow& stage = GetRow(m_listRows[n]);
        const bool cleared = (record.uProgressFlags & stage.m_progressBit) == stage.m_progressBit;
        m_listIcons[n]->Play(cleared ? complete : stage.m_mapSequence, -1, 1.0f);
    }
    if (m_arrows[0]) m_arrows[0]->SetVisible(m_page != 0);
    if (m_arrows[1]) m_arrows[1]->SetVisible(m_listedCount > 10);
}

// A bank that is null or absent from the data leaves the sprite's present picture in place, but
// the bust is still positioned and queued to be shown by Update.
void MirrorMenu::ShowBust(int32_t row) {
    if (!m_bust) return;
    const MirrorStageRow& stage = GetRow(row);
    if (stage.m_bustBank && qzFileReader::IsInData(stage.m_bustBank)) {
        PaletteManager* palettes = PaletteManager::GetIfExists();
        m_bust->SetAnb(stage.m_bustBank, palettes ? palettes->GetPalette(stage.m_bustPalette, true) : nullptr);
        m_bust->Play("idle", -1, 1.0f, true);
        m_bust->Update(0.0f);  // takes the sequence's first image, whose height places the bust
    }
    // Half the image height in world units: 128 pixels give 128 / 16 * 0.5 = 4, so that bust sits
    // 4 below m_bustHome, and a taller one lower.
    const float halfHeight = m_bust->GetImageSize().y / kPixelsPerUnit * 0.5f;
    const float lift = stage.m_gameState == kStrandedShipState ? kShipBustLift : 0.0f;
    m_bust->m_position = m_bustHome + qzVec3(0.0f, lift - halfHeight, 0.0f);
    m_bust->SetVisible(false);
    m_bustPending = true;
}

// Removes the menu and what was built around it but keeps the window items, their frames and the
// bust, which callers handle as their state needs. The row is remembered only if something was
// selected, so a teardown after closing does not overwrite it.
void MirrorMenu::Teardown() {
    if (m_selectedKey != 0) m_rememberedRow = m_selectedRow;
    // The window items outlive the menu, so they leave its list before it is deleted.
    for (qzMenuItem* item : m_windowItems) {
        if (item) item->m_node.Unlink();
    }
    if (m_menu) m_menu->m_listener = nullptr;
    DeleteOwnedComponent(*this, m_tileFrame);
    DeleteOwnedComponent(*this, m_menu);
    // The texts, list items and icons belong to the menu or its items, so the pointers are only
    // dropped, not deleted.
    m_stageNameText = m_collectText = m_goldText = nullptr;
    for (int32_t n = 0; n < kMaxListed; ++n) {
        m_listItems[n] = nullptr;
        m_listIcons[n] = nullptr;
    }
    DeleteOwnedComponent(*this, m_portrait);
    DeleteOwnedComponent(*this, m_skullIcon);
    DeleteOwnedComponent(*this, m_moneyIcon);
    DeleteOwnedComponent(*this, m_cursor);
    DeleteOwnedComponent(*this, m_arrows[0]);
    DeleteOwnedComponent(*this, m_arrows[1]);
}

// ---- input ----

int32_t MirrorMenu::RowOfKey(int32_t key) const {
    // Gives -1 for a key without an action, and also when there is no menu.
    qzMenuAction* action = m_menu ? m_menu->FindAction(key) : nullptr;
    return action ? action->m_spare : -1;
}

void MirrorMenu::OnSelectionChanged(int32_t key) {
    // The key is kept even if it has no row; m_selectedRow then still names the last stage.
    m_selectedKey = key;
    if (!m_silent) Play(kSound_Move);
    // Holds for a single change, so the player's next move is heard again.
    m_silent = false;
    const int32_t row = RowOfKey(key);
    if (row < 0) return;
    m_selectedRow = row;
    const MirrorStageRow& stage = GetRow(row);
    const SaveSlotRecord& record = Record();
    const bool cleared = IsCleared(row, record.uProgressFlags);
    if (stage.m_gameState != kTowerState && stage.m_gameState != kTowerTopState) {
        ShowBust(row);
        uint32_t colour = 0;
        // State 11 reads colour 0 and state 18 colour 7. Without a colour for the stage the light
        // stays as it was.
        if (tqEnv::GetStageColour(colour, stage.m_gameState - kFirstColouredState)) SetLight(colour);
        SetGlassVisible(false);
    } else {
        if (m_bust) m_bust->SetVisible(false);
        // Without this, a bust queued by the previous selection would be shown by the next Update
        // over the tower's glass.
        m_bustPending = false;
        SetGlassVisible(true);
        SetDefaultLight();
    }
    if (m_portrait) {
        if (stage.m_portraitBank && qzFileReader::IsInData(stage.m_portraitBank)) {
            m_portrait->SetAnb(stage.m_portraitBank);
            m_portrait->Play("Default", -1, 1.0f, true);
        }
        m_portrait->SetVisible(stage.m_portraitBank != nullptr);
    }
    m_labels.SelectLanguage();
    if (m_stageNameText) {
        // Copied before the second lookup in the call below, so the name does not depend on the
        // first pointer staying valid.
        const std::string name = m_labels.Get(stage.m_stageNameKey);
        m_stageNameText->SetTextf("%s\n%s", name.c_str(), m_labels.Get(cleared ? kClearKey : stage.m_bossNameKey));
    }
    const uint32_t skulls = SkullTotalForLevel(stage.m_gameState);
    if (m_collectText) {
        if (skulls != 0) {
            // The counter reads as found/total, such as 3/5; the stage is identified by the
            // position of its progress bit. A stage without skulls hides both the text and the
            // icon.
            m_collectText->SetTextf("%i/%i", int32_t(CountStageBloodSkulls(BitIndex(stage.m_progressBit), record)),
                                    int32_t(skulls));
        }
        m_collectText->SetVisible(skulls != 0);
    }
    if (m_skullIcon) m_skullIcon->SetVisible(skulls != 0);
    // A cleared stage counts as 0, which hides the amount and the money icon.
    const int32_t gold = cleared ? 0 : MoneyValueOfObject(stage.m_bossType, nullptr);
    if (m_goldText) {
        if (gold != 0) m_goldText->SetTextf("%i", gold);
        m_goldText->SetVisible(gold != 0);
    }
    if (m_moneyIcon) m_moneyIcon->SetVisible(gold != 0);
}

void MirrorMenu::OnAccept(int32_t) {
    // The key can be ignored because m_selectedRow already follows the selection. The state test
    // drops an accept that arrives once the list has been left.
    if (GetState() == kState_Browsing) Request(kState_Confirmation);
}

void MirrorMenu::OnBack(int32_t) {
    // While the menu is locked, back does nothing, in keeping with the hidden exit item.
    if (GetState() == kState_Browsing && !m_locked) Request(kState_Closing);
}
