/*
 * Runs the pause menu as a state machine: closed, opening, main page, sub-screens, confirmation
 * and closing. While closed, OpeningTest polls for a reason to open; Open then claims the world,
 * except in map mode, and entering the closed state gives it back. OnStateEnter builds a page,
 * OnStateUpdate waits for it to finish, and OnStateExit takes down what the page left behind. The
 * menu callbacks OnAccept, OnBack and OnExtraButton mostly just request the next state. The
 * pausing player and the confirm target carry a choice from one page to the next.
 */
#include "hud/PauseMenu.h"

#include <algorithm>

#include "battle/BattleOptionsMenu.h"
#include "frontend/AchievementsEnv.h"
#include "frontend/BodySwapEnv.h"
#include "frontend/OptionsMenu.h"
#include "hud/CornerCursor.h"
#include "hud/TiledRectAnim.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerLabel.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzMain.h"
#include "qzPlatform.h"
#include "qzRenderComponent.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzWorldManager.h"

namespace {
constexpr uint8_t kFollowPositionAndScale = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
constexpr float kCursorDepth = -4.0f;
constexpr int32_t kOutTransition = 3;
constexpr int32_t kPauseMenuUiScene = 1;
constexpr int32_t kChallengeMode = 3;  // the stage environment's kind of a challenge stage

// Without a session no code counts as active, so callers need no check of their own.
bool CodeActive(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }

bool IsMultiplayer() { return SessionManager::Exists() && SessionManager::Get()->m_multiplayer != 0; }

uint32_t HeroType() {
    const uint32_t type = SaveManager::Exists() ? SaveManager::Get()->GetActiveRecord().uPlayerType : 0u;
    // A missing save or a type above 3 falls back to hero 0.
    return type <= 3 ? type : 0u;
}

qzController* PlayerController(int32_t player) {
    qzInput* input = qzInput::GetIfExists();
    return input ? input->GetPlayerController(uint32_t(player)) : nullptr;
}

// A missing controller reads as 0, the same as a button that is not pressed.
float ActionValue(int32_t player, const char* action) {
    const qzController* controller = PlayerController(player);
    return controller ? controller->GetActionValueByName(action) : 0.0f;
}

bool Contains(const std::vector<int32_t>& keys, int32_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Shifts the text and the transform separately, each if the item has one, so both kinds of item
// can be laid out by the same loop.
void MoveBy(qzMenuItem* item, const qzVec3& offset) {
    if (qzComponent* text = item->FindComponent(qzTextComponent::StaticTypeId())) {
        static_cast<qzTextComponent*>(text)->m_position += offset;
    }
    if (qzComponent* transform = item->FindComponent(qzTransformComponent::StaticTypeId())) {
        static_cast<qzTransformComponent*>(transform)->m_position += offset;
    }
}
}  // namespace

// Refuses while another object holds the pause or a state transition runs, so two pauses never
// compete for the world's pause fields.
bool PauseMenu::CanOpen() {
    const tqWorld* world = tqWorld::TryGet();
    if (!world) return false;
    return world->m_pauseKind == tqWorld::kPause_None && world->m_pPauseObject == nullptr && world->m_bPauseAllowed &&
           !qzWorldManager::IsTransitioning() && world->CanPause();
}

// Collects the keys to take off the normal pause page. A key can be listed twice, as with body
// swap for hero 2 in a challenge; that does not disturb the layout, which tests for membership and
// counts a key once.
std::vector<int32_t> PauseMenu::RemovedKeys(const PageSituation& s) {
    std::vector<int32_t> keys = {kKey_Hidden};
    if (s.heroType != 0 || s.code232 || s.pausingPlayer != 0) keys.push_back(kKey_BodySwap);
    if (s.challenge) {
        keys.insert(keys.end(), {kKey_BodySwap, kKey_Feats, kKey_ExitToMap});
    } else {
        keys.insert(keys.end(), {kKey_QuitChallenge, kKey_Restart});
    }
    // Index 1 is the second player. In co-op that player may leave, except in a challenge or the
    // dream sequence; anyone else loses the leave item.
    if (s.pausingPlayer == 1 && s.coop) {
        keys.push_back(kKey_Feats);
        if (s.challenge || s.gameState == GAMESTATE_DREAM_SEQUENCE) keys.push_back(kKey_Leave);
    } else {
        keys.push_back(kKey_Leave);
    }
    if (s.code249) keys.insert(keys.end(), {kKey_Options, kKey_Feats, kKey_QuitChallenge, kKey_Restart});
    return keys;
}

PauseMenu::PauseMenu(int32_t mode, bool allowExitToMap) : m_mode(mode), m_allowExitToMap(allowExitToMap) {
    PaletteOverrideSuspension suspension;
    s_focusPauseAllowed = 0;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_emitter, false);
    // Warp mode does not wait for a button: it claims the world here, presets the question and
    // goes through the opening animation straight to the confirm page.
    if (mode == kMode_Warp) {
        if (tqWorld* world = tqWorld::TryGet()) {
            world->RequestTransition(tqWorld::kPause_Menu, this);
            world->PauseEffectScene();
            world->PauseMusicAndLoops();
        }
        qzSoundManager& sound = qzSoundManager::Get();
        // The scene is fetched by index, so the count has to exceed that index first.
        if (sound.GetSceneCount() > kPauseMenuUiScene) sound.Play(sound.GetScene(kPauseMenuUiScene), kSound_Open);
        m_confirmTarget = kKey_ExitToMap;
        GoTo(kState_Opening);
    } else {
        // Entering either state uses m_pMenu and m_pCursor, which are created further down, so the
        // request must not be carried out before the constructor is done.
        GoTo(kState_Closed);
    }
    // Simple mode replaces the whole menu with one line of text; the second code switches it off
    // again even when the first is active.
    if (CodeActive(kCodeSimple) && !CodeActive(kCodeSimpleOff)) {
        m_simpleMode = true;
        if (qzFileReader::IsInData(qzMenuManager::kFontPath)) {
            m_pauseText.Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), qzMenuManager::kFontPath, "-PAUSE-",
                              0xFFFFFFFFu, qzRenderObjectFont::kAlign_CentreX, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false,
                              false, qzTextBox{});
        }
        AddComponent(&m_pauseText, false);
        m_pauseText.SetVisible(false);
    }
    m_pMenu = new qzMenuManager(this);
    // Without the layout file the menu stays empty, and Build and RefreshLanguage test for that.
    if (qzFileReader::IsInData(kLayoutPath)) m_pMenu->Load(kLayoutPath);
    m_pMenu->m_startIsExtra = true;
    AddComponent(m_pMenu, true);
    // Without the font there is no label: every use of it takes null.
    if (qzFileReader::IsInData(qzMenuManager::kFontPath)) {
        const int32_t style = mode == kMode_Battle ? 1 : 0;
        m_pLabel = PlayerUtil::CreatePlayerLabel(style, &m_pMenu->m_strings, kLabelX, kLabelY, kLabelZ);
    }

    m_pCursor = new CornerCursor(qzRenderPass::Get(qzMenuManager::kDefaultPass));
    m_pCursor->m_moveSound = kSound_Move;
    m_pCursor->StoreOffset(qzVec3(0.0f, 0.0f, kCursorDepth));
    // The cursor follows the menu's selection transform in position and scale, and sits at its own
    // depth offset from it.
    m_pCursor->SetParent(&m_pMenu->m_selectionTransform, kFollowPositionAndScale);
    m_pCursor->SetVisible(false);
    AddComponent(m_pCursor, true);
    m_pMenu->m_listener = m_pCursor;
}

PauseMenu::~PauseMenu() {
    s_focusPauseAllowed = 1;
    // The pause fields are cleared only if this menu still holds them; a pause taken by another
    // object stays in force.
    if (tqWorld* world = tqWorld::TryGet(); world && world->m_pPauseObject == this) {
        world->m_pPauseObject = nullptr;
        world->m_pauseKind = tqWorld::kPause_None;
    }
    // These three are not registered as components, so they are deleted by hand. The label was
    // given the address of the menu's strings and therefore goes before the menu.
    delete m_pFeats;
    delete m_pBodySwap;
    delete m_pLabel;
    // The listener is the cursor, itself a component about to be destroyed, so the menu must let
    // go of it first.
    if (m_pMenu) m_pMenu->m_listener = nullptr;
    DestroyComponents();
}

void PauseMenu::Update(float dt) {
    // The state callbacks take no time step; OnStateUpdate passes this one on to the feats and
    // body swap screens.
    m_lastStep = dt;
    // A closed menu runs just its state machine, which is enough for OpeningTest. A pending
    // request takes the full path below, so the components are updated again from the frame the
    // menu starts to open.
    if (m_stateMachine.GetState() == kState_Closed && !m_stateMachine.m_requestPending) {
        m_stateMachine.Update(dt);
        return;
    }
    PaletteOverrideSuspension suspension;
    UpdateComponents(dt);
    if (m_pLabel) m_pLabel->Update(dt);
}

void PauseMenu::ShowLabel(bool show) {
    // The label tells players apart, so a single-player session keeps it hidden whatever the
    // caller asks for.
    PlayerUtil::ShowPlayerLabel(show && IsMultiplayer(), m_pausingPlayer, m_pLabel);
}

void PauseMenu::Play(int32_t sound) {
    qzSoundManager& manager = qzSoundManager::Get();
    if (manager.GetSceneCount() > 0) m_emitter.Play(0, sound);
}

void PauseMenu::Build(const char* group) {
    if (m_pMenu->GetLayout()) m_pMenu->Build(group);
}

// --- opening ----------------------------------------------------------------------------------------------------

void PauseMenu::OpeningTest() {
    // Warp mode has already opened from the constructor and must not open a second time once it is
    // closed.
    if (m_mode == kMode_Warp) return;
    // DeviceLost may set this again below. Clearing it on each poll keeps an old device loss from
    // steering a later, ordinary opening to the join page.
    m_openIntoJoin = false;
    bool open = false;
    int32_t player = 0;
    const SessionManager* session = SessionManager::GetIfExists();
    const int32_t count = session ? session->m_playerCount : 1;
    // The lowest player index with start down wins, and the loop ends there. At most four players
    // are asked, and one if there is no session.
    for (int32_t i = 0; i < count && i < 4 && !open; ++i) {
        if (ActionValue(i, "start") > 0.0f) {
            open = true;
            player = i;
        }
    }
    // Escape opens the menu without changing the player: it belongs to player 0 unless somebody's
    // start was found above.
    if (const qzController* controller = PlayerController(0); controller && controller->GetKeyValue(kKeyEscape) > 0.0f) {
        open = true;
    }
    if (!m_simpleMode && DeviceLost()) {
        open = true;
        // A lost device hands the menu to player 0, even if another player pressed start in the
        // same frame.
        player = 0;
    }
    // On the map there is no world to ask, so the menu is always possible there; elsewhere it has
    // to be enabled and CanOpen must agree.
    const bool possible = m_mode == kMode_Map || (m_enabled && CanOpen());
    if (possible) {
        if (SaveData::GetGlobalBlock().uPauseOnLostFocus && !qzApp::Get().m_hasFocus) open = true;
        s_focusPauseAllowed = 0;
    } else {
        s_focusPauseAllowed = 1;
    }
    // m_enabled is tested again because map mode skips it above. A world state already requested
    // also blocks opening, since the scene is about to be replaced.
    if (m_enabled && open && qzWorldManager::s_pendingState == qzWorldManager::kNoState && possible) Open(player);
}

bool PauseMenu::DeviceLost() {
    if (IsMultiplayer()) {
        const SessionManager* session = SessionManager::GetIfExists();
        const int32_t count = session ? session->m_playerCount : 1;
        for (int32_t i = 0; i < count && i < 4; ++i) {
            const qzController* controller = PlayerController(i);
            // A short dropout is tolerated: the controller of a present player must have been gone
            // for kJoinDeviceLost before the menu opens, and then it leads to the join page.
            if (PlayerUtil::IsPlayerPresent(i) && controller && controller->m_disconnectedTime >= kJoinDeviceLost) {
                m_openIntoJoin = true;
                return true;
            }
        }
        return false;
    }
    const qzInput* input = qzInput::GetIfExists();
    // For a single player, losing a spare controller does not pause: the device used last must be
    // disconnected too.
    return input && input->FindDisconnectedChannel() >= 0 && !input->IsMostRecentDeviceConnected();
}

void PauseMenu::Open(int32_t player) {
    // The map has nothing to freeze. OnStateEnter makes the same distinction through its freezes
    // flag, so claiming and releasing stay paired.
    if (m_mode == kMode_Stage || m_mode == kMode_Battle) {
        if (tqWorld* world = tqWorld::TryGet()) {
            world->RequestTransition(tqWorld::kPause_Menu, this);
            world->PauseEffectScene();
            world->PauseMusicAndLoops();
        }
    }
    qzSoundManager& sound = qzSoundManager::Get();
    if (sound.GetSceneCount() > kPauseMenuUiScene) sound.Play(sound.GetScene(kPauseMenuUiScene), kSound_Open);
    m_pausingPlayer = player;
    // The option screens are later created with this channel, so it has to be set before any page
    // is entered.
    m_pMenu->m_firstChannel = player;
    // Simple mode has no frame to animate and goes directly to its text.
    GoTo(m_simpleMode ? kState_Main : kState_Opening);
}

// Undoes what Open or the warp constructor did. The pause fields are touched only while they name
// this menu, but effects and music resume in either case.
void PauseMenu::ReleaseWorld() {
    tqWorld* world = tqWorld::TryGet();
    if (!world) return;
    if (world->m_pPauseObject == this) {
        world->m_pPauseObject = nullptr;
        world->m_pauseKind = tqWorld::kPause_None;
    }
    world->ResumeEffectScene();
    world->ResumeMusicAndLoops();
}

void PauseMenu::RefreshLanguage() {
    const int32_t language = int32_t(qzPlatform::Get().GetLanguage());
    // The options states call this each frame, so the reload is limited to a real change of
    // language.
    if (language == m_language) return;
    if (m_pMenu->GetLayout()) m_pMenu->ReloadLanguage();
    PlayerUtil::RefreshPlayerLabelText(m_pLabel);
    m_language = language;
}

// --- states -----------------------------------------------------------------------------------------------------

void PauseMenu::OnStateEnter() {
    PaletteOverrideSuspension suspension;
    const int32_t state = m_stateMachine.GetState();
    const int32_t from = m_stateMachine.GetPreviousState();
    const bool freezes = m_mode != kMode_Map;
    switch (state) {
    case kState_Closed:
        if (m_simpleMode) {
            m_pauseText.SetVisible(false);
            // A previous state below zero means the menu is being set up and never held the world.
            // Simple mode closes straight from the main page, so it cannot test for kState_Closing
            // as the normal branch does.
            if (freezes && from >= 0) ReleaseWorld();
        } else {
            ShowLabel(false);
            m_pMenu->RemoveItems("base");
            m_pCursor->SetVisible(false);
            if (from == kState_Closing && freezes) ReleaseWorld();
        }
        break;
    case kState_Opening:
        Build("base");
        // Cleared first, so that a layout without a frame leaves null, which the opening and
        // closing states read as nothing to wait for.
        m_pFrame = nullptr;
        if (qzMenuItem* item = m_pMenu->FindItem(kKey_Frame)) m_pFrame = item->FindComponent<TiledRectAnim>();
        if (m_pFrame) m_pFrame->Open();
        RefreshLanguage();
        break;
    case kState_Closing:
        m_pCursor->SetVisible(false);
        // The base items stay until the closed state is entered, which leaves the frame in place
        // while it animates shut.
        if (m_pFrame) m_pFrame->Close();
        ShowLabel(false);
        break;
    case kState_Main: BuildMainPage(); break;
    case kState_Options:
        // Records the language on arrival, so RefreshLanguage reacts to a change made on the
        // options page.
        m_language = int32_t(qzPlatform::Get().GetLanguage());
        m_pCursor->SetVisible(false);
        if (!m_pOptions) {
            m_pOptions = new OptionsMenu(false, m_pMenu->m_firstChannel);
            AddComponent(m_pOptions, true);
        }
        break;
    case kState_BattleOptions3:
    case kState_BattleOptions4:
    case kState_BattleOptionsJoin:
        // The third battle page keeps the player label visible; the other two hide it.
        if (state != kState_BattleOptions3) ShowLabel(false);
        m_pCursor->SetVisible(false);
        if (!m_pBattleOptions) {
            // The join state shares screen 4 with kState_BattleOptions4.
            m_pBattleOptions = new BattleOptionsMenu(state == kState_BattleOptions3 ? 3 : 4, m_pMenu->m_firstChannel);
            AddComponent(m_pBattleOptions, true);
        }
        break;
    case kState_Confirm: BuildConfirmPage(); break;
    case kState_Feats:
        // Not added as a component, so OnStateUpdate has to update it, and also deletes it. The
        // body swap screen below works the same way.
        if (!m_pFeats) m_pFeats = new AchievementsEnv(true);
        break;
    case kState_BodySwap:
        if (!m_pBodySwap) m_pBodySwap = new BodySwapEnv(true, true);
        break;
    default: break;
    }
}

void PauseMenu::OnStateUpdate() {
    PaletteOverrideSuspension suspension;
    const int32_t state = m_stateMachine.GetState();
    switch (state) {
    case kState_Closed: OpeningTest(); break;
    case kState_Opening:
        // No page is chosen until the frame has finished opening.
        if (m_pFrame && m_pFrame->IsAnimating()) break;
        if (m_mode == kMode_Warp) {
            GoTo(kState_Confirm);
        } else if (m_openIntoJoin) {
            // Used up here, so returning from the join page leads to the main page.
            m_openIntoJoin = false;
            GoTo(kState_BattleOptionsJoin);
        } else {
            GoTo(kState_Main);
        }
        break;
    case kState_Closing:
        // Closed is what releases the world, so the game stays frozen until the closing animation
        // ends.
        if (!m_pFrame || !m_pFrame->IsAnimating()) GoTo(kState_Closed);
        break;
    case kState_Main: MainPageInput(); break;
    case kState_Options:
        RefreshLanguage();
        // The screen only reports that it has closed; removing and deleting it is left to
        // OnStateExit.
        if (!m_pOptions || m_pOptions->GetState() == OptionsMenu::kState_Closed) {
            Play(kSound_Back);
            GoTo(kState_Main);
        }
        break;
    case kState_BattleOptions3:
    case kState_BattleOptions4:
    case kState_BattleOptionsJoin:
        RefreshLanguage();
        if (!m_pBattleOptions || m_pBattleOptions->GetState() == 0) {
            Play(kSound_Back);
            GoTo(kState_Main);
        }
        break;
    case kState_Feats:
        if (m_pFeats) m_pFeats->Update(m_lastStep);
        if (!m_pFeats || m_pFeats->IsClosing()) {
            // Deleted before the main page returns, so the next visit creates a fresh screen.
            delete m_pFeats;
            m_pFeats = nullptr;
            GoTo(kState_Main);
        }
        break;
    case kState_BodySwap:
        if (m_pBodySwap) m_pBodySwap->Update(m_lastStep);
        if (!m_pBodySwap || m_pBodySwap->m_leaving) {
            // Read before the screen is deleted. The slot summary is stored first so that the
            // requested save comes after it.
            if (m_pBodySwap && m_pBodySwap->m_changed) {
                SaveManager::Get()->StoreSlotSummary();
                SaveManager::Get()->RequestSave(false);
            }
            delete m_pBodySwap;
            m_pBodySwap = nullptr;
            GoTo(kState_Main);
        }
        break;
    default: break;
    }
}

void PauseMenu::OnStateExit() {
    // The machine already holds the next state here: the page being left is the previous one.
    switch (m_stateMachine.GetPreviousState()) {
    case kState_Main:
        m_pMenu->RemoveItems("pause");
        if (m_mode == kMode_Battle) m_pMenu->RemoveItems("battlePause");
        break;
    case kState_Options:
        // Leaving the options page requests a save whether or not a setting was changed.
        if (SaveManager* saves = SaveManager::GetIfExists()) saves->RequestSave(false);
        if (m_pOptions) {
            // Taken off the component list before deletion, otherwise UpdateComponents would reach
            // a freed object.
            RemoveComponent(m_pOptions);
            delete m_pOptions;
            m_pOptions = nullptr;
        }
        break;
    case kState_BattleOptions3:
        // The fall-through shares the cleanup; screen 4 and the join page go through it without a
        // save request.
        if (SaveManager* saves = SaveManager::GetIfExists()) saves->RequestSave(false);
        [[fallthrough]];
    case kState_BattleOptions4:
    case kState_BattleOptionsJoin:
        if (m_pBattleOptions) {
            RemoveComponent(m_pBattleOptions);
            delete m_pBattleOptions;
            m_pBattleOptions = nullptr;
        }
        break;
    case kState_Confirm:
        // Either group may have been built, depending on the mode and the question, so both are
        // removed.
        m_pMenu->RemoveItems("confirm");
        m_pMenu->RemoveItems("confirmStage");
        break;
    default: break;
    }
}

// --- main page --------------------------------------------------------------------------------------------------

void PauseMenu::BuildMainPage() {
    // Simple mode builds no items, so the key removal and selection below do not apply to it.
    if (m_simpleMode) {
        m_pauseText.SetVisible(true);
        return;
    }
    const int32_t from = m_stateMachine.GetPreviousState();
    ShowLabel(true);
    std::vector<int32_t> removed;
    int32_t firstKey = kKey_Resume;
    if (m_mode == kMode_Battle) {
        Build("battlePause");
        RefreshLanguage();
        // The opening state normally builds the base group; it is still needed when the page is
        // entered directly from closed.
        if (from == kState_Closed) Build("base");
        removed = {kKey_BattleOptions3};
        firstKey = kKey_BattleResume;
    } else {
        RefreshLanguage();
        if (from == kState_Closed) Build("base");
        Build("pause");
        const tqWorld* world = tqWorld::TryGet();
        PageSituation situation;
        situation.heroType = HeroType();
        situation.challenge = world && world->m_pEnv && world->m_pEnv->m_mode == kChallengeMode;
        situation.coop = IsMultiplayer();
        situation.pausingPlayer = m_pausingPlayer;
        situation.code232 = CodeActive(kCodeSimple);
        situation.code249 = CodeActive(kCodeRestricted);
        situation.gameState = qzWorldManager::s_currentState;
        removed = RemovedKeys(situation);
    }
    // Unlinking takes the same list as the shift below, so the keys that vanish and the gaps that
    // close agree.
    for (int32_t key : removed) m_pMenu->UnlinkAction(key, true);
    // Every removed key moves the later items of the page up one tile.
    qzVec3 offset;
    // The offset accumulates, so this relies on keys being numbered in page order. An item with
    // two removed keys before it moves by 2 * kTile, while a removed key below firstKey adds
    // nothing.
    for (int32_t key = firstKey; key <= kKey_BattleQuit; ++key) {
        if (Contains(removed, key)) offset.y += kTile;
        if (qzMenuItem* item = m_pMenu->FindItem(key)) MoveBy(item, offset);
    }
    if (m_mode != kMode_Battle) {
        // Done after the shift, so losing this item does not add to the offset.
        if (!m_allowExitToMap) m_pMenu->UnlinkAction(kKey_ExitToMap, true);
        const uint32_t hero = HeroType();
        // Heroes 2 and 3 get their own wording because AnswerYes sends them to the tower hub and
        // the village, not to the level map.
        if (qzMenuItem* item = m_pMenu->FindItem(kKey_ExitToMap); item && (hero == 2 || hero == 3)) {
            item->SetText(m_pMenu->m_strings.Get(hero == 3 ? "pause_exitMapKing" : "pause_exitMapVorozer"));
        }
    }
    m_pCursor->SetVisible(true);
    // Puts the cursor back on the item that led to the page just left. Zero keeps the menu's own
    // choice, and the FindAction test skips an item that was unlinked.
    int32_t select = 0;
    if (from == kState_Confirm) select = m_confirmTarget;
    if (m_mode == kMode_Battle) {
        if (from == kState_BattleOptions3) select = kKey_BattleOptions3;
        if (from == kState_BattleOptions4) select = kKey_BattleOptions4;
    } else {
        if (from == kState_Options) select = kKey_Options;
        if (from == kState_Feats) select = kKey_Feats;
        if (from == kState_BodySwap) select = kKey_BodySwap;
    }
    if (select && m_pMenu->FindAction(select)) m_pMenu->Select(select, true, false);
    m_pMenu->CallListener(true);
}

void PauseMenu::MainPageInput() {
    if (m_stateMachine.m_framesInState >= 2) s_focusPauseAllowed = 1;
    if (m_simpleMode && ActionValue(m_pausingPlayer, "select") != 0.0f &&
        qzWorldManager::s_pendingState == qzWorldManager::kNoState) {
        qzWorldManager::RequestState(kOutTransition, GAMESTATE_MENU_SPLASH, 4, -1.0f, -1.0f, -1.0f);
    }
    // Start closes the menu again, unless the press may still belong to a screen just left or the
    // same key also means accept.
    if (ActionValue(m_pausingPlayer, "start") > 0.0f && !FirstFrameBackFromScreen() && !StartSharesSelectKey()) {
        Play(kSound_Back);
        GoTo(m_simpleMode ? kState_Closed : kState_Closing);
    }
}

// With both actions on one key, a press meant to accept an item would close the menu instead. This
// is checked for keyboards only, and an unbound start never counts as shared.
bool PauseMenu::StartSharesSelectKey() const {
    const qzController* controller = PlayerController(m_pausingPlayer);
    if (!controller || controller->m_inputKind != qzController::kInputKindKeyboard) return false;
    const int32_t start = controller->GetBinding("start", true, 0);
    return start >= 0 && start == controller->GetBinding("selectMenu", true, 0);
}

bool PauseMenu::FirstFrameBackFromScreen() const {
    const int32_t from = m_stateMachine.GetPreviousState();
    // The press that ended the feats or body swap screen can still be visible in this frame and
    // must not close the pause menu too.
    return (from == kState_Feats || from == kState_BodySwap) && m_stateMachine.IsStateJustEntered();
}

// The items of the base group outlive single pages, so choices are refused while a sub-screen or
// an animation is running.
bool PauseMenu::CanSelect(int32_t, int32_t) {
    const int32_t state = m_stateMachine.GetState();
    return state == kState_Main || state == kState_Confirm;
}

void PauseMenu::OnAccept(int32_t key) {
    const int32_t from = m_stateMachine.GetPreviousState();
    // The press that closed a sub-screen could also accept the item the cursor returns to and
    // reopen it at once, so re-entry waits for kReenterGuard.
    const bool tooSoon = m_stateMachine.GetStateTime() < kReenterGuard;
    switch (key) {
    case kKey_Resume:
    case kKey_BattleResume:
        GoTo(kState_Closing);
        Play(kSound_Back);
        return;
    case kKey_Options: GoTo(kState_Options); break;
    case kKey_BodySwap:
        if (from == kState_BodySwap && tooSoon) return;
        GoTo(kState_BodySwap);
        break;
    case kKey_Feats:
        if (from == kState_Feats && tooSoon) return;
        GoTo(kState_Feats);
        break;
    case kKey_Restart:
    case kKey_Leave:
    case kKey_QuitChallenge:
    case kKey_ExitToMap:
    case kKey_QuitToTitle:
    case kKey_QuitGame:
    case kKey_BattleQuit:
        // Stored before the state change, because BuildConfirmPage picks its wording by it and
        // AnswerYes its action.
        m_confirmTarget = key;
        GoTo(kState_Confirm);
        break;
    case kKey_No:
    case kKey_No2: AnswerNo(); return;
    case kKey_Yes:
    case kKey_Yes2: AnswerYes(); return;
    case kKey_BattleOptions3: GoTo(kState_BattleOptions3); break;
    case kKey_BattleOptions4: GoTo(kState_BattleOptions4); break;
    // Unknown keys return without the accept sound below; the cases that return earlier handle
    // their own sounds.
    default: return;
    }
    Play(kSound_Accept);
}

void PauseMenu::AnswerNo() {
    const int32_t from = m_stateMachine.GetPreviousState();
    // Warp mode never showed a main page, so declining closes the menu.
    if (m_mode == kMode_Warp) {
        GoTo(kState_Closing);
    } else if (from == kState_BattleOptions3 || from == kState_BattleOptions4 || from == kState_BattleOptionsJoin) {
        // A question raised from a battle options page goes back to that page.
        GoTo(from);
    } else {
        GoTo(kState_Main);
    }
    Play(kSound_Back);
}

// Carries out the stored target. The answers that request another world state leave the menu on
// the confirm page; if it still holds the pause when it is destroyed, the destructor gives it up.
void PauseMenu::AnswerYes() {
    tqWorld* world = tqWorld::TryGet();
    if (world && world->m_pEnv) world->m_pEnv->DestroyOverlay();
    const int32_t current = qzWorldManager::s_currentState;
    switch (m_confirmTarget) {
    case kKey_Restart:
        qzWorldManager::RequestState(kOutTransition, current, 6, -1.0f, -1.0f, -1.0f);
        Play(kSound_Accept);
        break;
    case kKey_Leave: {
        SessionManager* session = SessionManager::Get();
        // The player drops out while the session still counts more than one player; only then is
        // it turned into a single-player session.
        if (world && world->m_pEnv && session->m_playerCount > 1) {
            if (Player* player = world->m_pEnv->m_pPlayer[m_pausingPlayer]) player->DropOut();
        }
        PlayerUtil::SetSinglePlayer();
        ShowLabel(false);
        GoTo(kState_Closing);
        // On the level map the current state is requested again, so the map is set up anew for one
        // player.
        if (current == GAMESTATE_MENU_LEVELMAP) {
            qzWorldManager::RequestState(kOutTransition, current, 6, -1.0f, -1.0f, -1.0f);
        }
        break;
    }
    case kKey_QuitChallenge:
        qzWorldManager::RequestState(kOutTransition, GAMESTATE_MENU_CHALLENGE, 6, -1.0f, -1.0f, -1.0f);
        Play(kSound_Accept);
        break;
    case kKey_ExitToMap: {
        SaveManager::Get()->RevertActiveSlot();
        SessionFields::CheckpointState(*SessionManager::Get()) = GAMESTATE_BLANK;
        // Read after the revert, so the destination follows the hero in the restored record.
        const uint32_t hero = HeroType();
        const int32_t next = hero == 3 ? GAMESTATE_VILLAGE : hero == 2 ? GAMESTATE_TOWER_HUB : GAMESTATE_MENU_LEVELMAP;
        qzWorldManager::RequestState(kOutTransition, next, 4, -1.0f, -1.0f, -1.0f);
        Play(kSound_Accept);
        break;
    }
    case kKey_QuitToTitle:
        qzWorldManager::RequestState(kOutTransition, GAMESTATE_MENU_TITLE, 6, -1.0f, -1.0f, -1.0f);
        Play(kSound_Accept);
        break;
    case kKey_QuitGame: qzApp::RequestQuit(); break;
    case kKey_BattleQuit:
        qzWorldManager::RequestState(kOutTransition, GAMESTATE_BATTLE_SETUP, 4, -1.0f, -1.0f, -1.0f);
        Play(kSound_Accept);
        break;
    default: GoTo(kState_Main); break;
    }
}

void PauseMenu::BuildConfirmPage() {
    if (m_confirmTarget == kKey_BattleQuit) {
        Build("confirm");
    } else if (m_confirmTarget == kKey_Leave) {
        Build("confirm");
        if (qzMenuItem* item = m_pMenu->FindItem(kKey_Question)) {
            char text[256];
            // Players are indexed from 0 but named from 1, so index 1 reads as player 2. The
            // number is passed twice, for a text with two places to fill.
            const int32_t number = m_pausingPlayer + 1;
            qzLocalizedFormat::Format(text, sizeof(text), m_pMenu->m_strings.Get("pause_leavegame_confirm"),
                                      "pause_leavegame_confirm", {number, number});
            item->SetText(text);
        }
    } else {
        // A stage or a warp asks with its own group; the battle and leave questions above use the
        // plain one in any mode.
        Build(m_mode == kMode_Stage || m_mode == kMode_Warp ? "confirmStage" : "confirm");
    }
    m_pCursor->SetVisible(true);
    m_pMenu->CallListener(true);
}

void PauseMenu::OnBack(int32_t) {
    if (m_simpleMode) return;
    const int32_t state = m_stateMachine.GetState();
    // The delay keeps a back press that ended a sub-page from closing the main page as well.
    if (state == kState_Main && m_stateMachine.GetStateTime() > kBackDelay) {
        GoTo(kState_Closing);
        Play(kSound_Back);
    } else if (state == kState_Confirm) {
        AnswerNo();
    }
}

void PauseMenu::OnExtraButton(int32_t) {
    const int32_t state = m_stateMachine.GetState();
    if (m_simpleMode) {
        // The wait keeps the press that opened the simple pause from closing it again.
        if (state == kState_Main && m_stateMachine.GetStateTime() > kSimpleCloseDelay) {
            Play(kSound_Back);
            GoTo(kState_Closed);
        }
        return;
    }
    // Calibration, key binding and open prompts need the button for themselves, so it must not
    // close the menu under them.
    if (m_pOptions && (m_pOptions->GetState() == OptionsMenu::kState_PageScaleCalibration ||
                       m_pOptions->GetState() == OptionsMenu::kState_PageBrightnessCalibration ||
                       m_pOptions->GetState() == OptionsMenu::kState_PageBindMode1 ||
                       m_pOptions->GetState() == OptionsMenu::kState_PageBindMode3 || m_pOptions->HasPrompt())) {
        return;
    }
    if (m_pBattleOptions || FirstFrameBackFromScreen()) return;
    // From the options page this skips the main page and closes directly; OnStateExit still saves
    // and deletes the options screen. On the confirm page the button does nothing.
    if (state == kState_Main || state == kState_Options) {
        Play(kSound_Back);
        GoTo(kState_Closing);
    }
}
