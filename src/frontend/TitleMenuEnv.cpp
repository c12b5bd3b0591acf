/*
 * Builds the title menu from the edition, the save's global block and the active name codes, then
 * runs it until another state or the end of the program is requested. The constructor resets the
 * session, picks a layout variant and arranges the items; from then on Update drives it all.
 * Message prompts come first and block the menu until the last step is done. OnAccept records a
 * choice in s_lastSelection and m_accepted, and RunAccepted carries it out over the following
 * updates, by opening the options overlay, by a direct state request or after the cursor's run.
 * Key holds and button codes are watched beside the menu and can change the save.
 */
#include "frontend/TitleMenuEnv.h"

#include <SDL2/SDL_keycode.h>

#include <cstdio>
#include <cstring>

#include "frontend/OptionsMenu.h"
#include "hud/LocalizedSequence.h"
#include "hud/MessagePrompt.h"
#include "save/Achievements.h"
#include "save/BodySwap.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "tables/Installation.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzAssert.h"
#include "qzMain.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSteamStats.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kEffectsScene = 0;
constexpr int32_t kMusicScene = 2;
constexpr int32_t kOutType = 5, kInType = 6;
constexpr int32_t kIdleOutType = 3, kIdleInType = 4;
constexpr uint32_t kStatStarted = 1;  // row of the statistics table
constexpr uint32_t kVersionColour = 0xff48a0fcu;
constexpr float kVersionBoxWidth = 20.0f;
const qzVec3 kVersionPosition(0.0f, -9.8f, 2.0f);
const qzVec3 kCursorOffset(-0.4f, -0.3f, 0.0f);
constexpr float kScreenDepth = 5.0f;
constexpr float kLogoZShift = 0.5f;
constexpr float kSparkleFirstDelay = 1.5f, kSparkleDelaySpread = 2.0f;
constexpr float kSparkleRepeatMin = 1.5f, kSparkleRepeatMax = 3.5f;
constexpr float kSparkleZ = 2.0f;
constexpr uint32_t kSparklePoints = 9;
constexpr int32_t kRemovedEnd = 11;  // items 11 to 14 are removed without closing a gap
constexpr int32_t kControllerCount = 16;

// Messages of the prompt steps (Part's ids): viewed bits, message id.
constexpr uint32_t kBit_FirstSteps = 4;
constexpr int32_t kMessage_NoSteam = 8, kMessage_SteamSave = 9;
constexpr int32_t kMessage_OptionsReset = 0, kMessage_ControllerOn = 1, kMessage_ControllerOff = 2;
// The outer index is the campaign's bit number in uCampaignsCleared, and the pairs inside are
// tried in the order listed.
constexpr int32_t kClearedPrompts[3][3][2] = {
    {{0x80, 18}, {0x8, 14}, {0x8000, 22}},
    {{0x100, 19}, {0x10, 15}, {0x10000, 23}},
    {{0x200, 20}, {0x20, 16}, {0x20000, 24}},
};

void ClearTitleToBlack() {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(0xFF000000u);
    clear->m_clearColourFlag = 1;
}

// The title reads and marks the save file's global block.
SaveGlobalBlock& Global() { return SaveData::GetGlobalBlock(); }

qzTextComponent* ItemText(const qzMenuItem* item) { return item ? item->FindComponent<qzTextComponent>() : nullptr; }

const qzKeyboard* Keyboard() { return qzInput::Exists() ? qzInput::Get()->GetKeyboard() : nullptr; }

// Like the two helpers below, it reads an unknown key or a missing keyboard as not down, so
// callers need no check of their own.
float KeyDownTime(SDL_Keycode code) {
    const int key = qzKeyboard::FindKey(code);
    return key >= 0 && Keyboard() ? Keyboard()->m_downTime[key] : 0.0f;
}
bool IsKeyDown(SDL_Keycode code) {
    const int key = qzKeyboard::FindKey(code);
    return key >= 0 && Keyboard() && Keyboard()->m_value[key] != 0.0f;
}
bool WasKeyPressed(SDL_Keycode code) {
    const int key = qzKeyboard::FindKey(code);
    return key >= 0 && Keyboard() && Keyboard()->m_pressed[key] != 0.0f;
}
}  // namespace

TitleMenuEnv::TitleMenuEnv() {
    SessionManager* session = SessionManager::Get();
    // Taken before the session is reset; the save handling, the menu's arrangement and the input
    // rules below work from this copy.
    m_restricted = session->IsNameCodeActive(kNameCode_Restricted);
    session->Reset();
    // In the restricted case the slot stays as it is, because ResetForVisitor still has to read
    // the cheat name from the active record.
    if (!m_restricted) SaveManager::Get()->ResetActiveSlot();
    if (qzInput::Exists()) qzInput::Get()->AssignAllPlayersToRecent();
    session->m_multiplayer = 0;
    session->SetPlayerCount(1);
    for (uint32_t channel = 0; channel < uint32_t(kControllerCount); ++channel) SaveData::ApplyControllerConfig(channel);
    if (m_restricted) ResetForVisitor();

    ClearTitleToBlack();
    qzSteamStats::SetInt(kStatStarted, -1, 1);
    // s_lastSelection is static and outlives the menu, so a title entered after Options was chosen
    // starts on Start instead.
    if (s_lastSelection == kItem_Options) s_lastSelection = kItem_Start;

    m_pMenu = new qzMenuManager(this);
    // Runs before ArrangeMenu because it may change uLastCampaignTypePlayed, from which
    // ArrangeMenu picks the logo.
    ApplyEditionVariant();
    m_pMenu->Load(kLayoutPath);
    m_pMenu->Build("base");
    m_pMenu->Build("menu");
    AddComponent(m_pMenu, true);

    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    m_pCursor = new qzAnimComponent(pass);
    m_pCursor->SetAnb(kBankPath);
    m_pCursor->Play("tolvinCursor", -1, 1.0f);
    // The cursor follows the selection through this transform, which leaves its local offset free
    // for the run that RunAccepted plays.
    m_pCursor->SetParent(&m_pMenu->m_selectionTransform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pCursor->StoreOffset(kCursorOffset);
    m_pCursor->GetSprite().m_depthBias = kScreenDepth;
    AddComponent(m_pCursor, true);

    for (int32_t i = 0; i < 2; ++i) {
        qzAnimComponent* sparkle = new qzAnimComponent(pass);
        sparkle->SetAnb(kSparkleBank);
        // The first play is transparent and so unseen; UpdateSparkles waits for it to end before
        // it counts down the delay, which lies between 1.5 and 3.5 seconds.
        sparkle->SetAlpha(0.0f);
        sparkle->Play("sparkle", 1, 1.0f);
        AddComponent(sparkle, true);
        m_pSparkles[i] = sparkle;
        const float r = qzRandomRange(0.0f, 1.0f);
        m_sparkleDelay[i] = kSparkleFirstDelay + kSparkleDelaySpread * r;
    }

    // Without a logo item m_pLogo stays null, and UpdateSparkles then never makes a sparkle
    // visible.
    if (qzMenuItem* logo = m_pMenu->FindItem(kItem_Logo)) m_pLogo = logo->FindComponent<qzAnimComponent>();
    if (m_pLogo) {
        m_pLogo->m_localOffset.z -= kLogoZShift;
        m_logoDepth = m_pLogo->GetSprite().m_depthBias;
    }
    ArrangeMenu();

    m_pVersionText = new qzTextComponent();
    m_pVersionText->Setup(pass, qzMenuManager::kFontPath, kVersionText, kVersionColour, qzRenderObjectFont::kAlign_Right,
                          qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{1, kVersionBoxWidth, 0.0f, 0.0f});
    m_pVersionText->m_position = kVersionPosition;
    m_pVersionText->m_renderObject.m_depthBias = kScreenDepth;
    m_pVersionText->Update(1.0f / 60.0f);
    // Hidden until RunAccepted opens the options overlay; UpdateOptionsOverlay hides it again when
    // that closes.
    m_pVersionText->SetVisible(false);
    AddComponent(m_pVersionText, true);

    if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->Play(kSound_Music);
    // The emitter is a member and not allocated, so it is added with false and taken out again in
    // the destructor.
    AddComponent(&m_soundEmitter, false);
    SaveData::ApplyInputBindings();
}

TitleMenuEnv::~TitleMenuEnv() {
    // The one case where the music plays on: restricted mode going to the character select.
    // OnAccept spares it on the same path.
    const bool carryMusic = m_restricted && qzWorldManager::s_pendingState == GAMESTATE_MENU_CHARACTER_SELECT;
    if (!carryMusic) {
        if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->StopAll(true);
    }
    ClearTitleToBlack();
    RemoveComponent(&m_soundEmitter);
}

// Name code 232 hands the machine to the next visitor: everything but the code goes back to its defaults and
// saving stays off.
void TitleMenuEnv::ResetForVisitor() {
    SaveManager* saves = SaveManager::Get();
    // Read while the old slot is still active, then written to slot 0 before that slot is made
    // active and the name codes are refreshed.
    const uint32_t cheatName = saves->GetActiveRecord().m_rCheatName;
    SaveFileData& file = SaveData::GetFileData();
    SaveData::InitGlobalBlock(file, false);
    SaveData::ClampOptions(file);
    file.slots[0].m_rCheatName = cheatName;
    saves->SetActiveSlot(0);
    SessionManager* session = SessionManager::Get();
    session->RefreshNameCodes();
    BodySwap::SyncMasks();
    session->m_highScoreRunScore = 0;
    session->m_highScoreRunTime = 0.0;
    session->m_highScoreTable = 0;
    qzPlatform::Get().SetSaveEnabled(false);
    // Both flags are set after InitGlobalBlock, so that its defaults do not replace them.
    SaveData::GetGlobalBlock().uAchievementPopupAllowed = 0;
    SaveData::GetGlobalBlock().uPauseOnLostFocus = 0;
}

// Returns the layout variant and may rewrite lastCampaign, which ApplyEditionVariant points
// straight into the save's global block. Versus goes before restricted, and both go before the
// edition. With all campaigns in the edition the variant is lastCampaign + 1 if that campaign is
// installed: 2 gives variant 3 with the reaper campaign and variant 1 without it.
int32_t TitleMenuEnv::ChooseVariant(int32_t edition, bool restricted, bool versus, uint32_t promptsViewed,
                                    uint32_t campaignsCleared, uint32_t* lastCampaign) {
    if (versus) {
        *lastCampaign = 0;
        return 1;
    }
    if (restricted) {
        *lastCampaign = 2;
        return 3;
    }
    if (edition != kEdition_All) return edition == kEdition_Alchemist || edition == kEdition_Reaper ? edition : 1;
    // As long as the first-steps bit is not set, a cleared first campaign turns the title to the
    // reaper variant, whatever was played last.
    if (!(promptsViewed & kBit_FirstSteps) && (campaignsCleared & 1) && Installation::HasReaperCampaign()) *lastCampaign = 2;
    if (*lastCampaign == 1 && Installation::HasAlchemistCampaign()) return 2;
    if (*lastCampaign == 2 && Installation::HasReaperCampaign()) return 3;
    return 1;
}

// A null logo means that ArrangeMenu leaves the logo's animation alone. logo and battleLogo are
// never both set, as no branch accepts the battle edition. For example, the full edition with
// lastCampaign 0, nothing cleared and no profile gives no logo and a startOffset of
// kNothingClearedShift.
TitleMenuEnv::Arrangement TitleMenuEnv::ChooseLogo(int32_t edition, uint32_t lastCampaign, uint32_t campaignsCleared,
                                                   bool profile) {
    Arrangement out{nullptr, edition == kEdition_Battle, 0.0f};
    if (lastCampaign == 1) {
        if (edition == kEdition_All || edition == kEdition_Alchemist) out.logo = "title_plague";
    } else if (lastCampaign == 2) {
        if (edition == kEdition_All || edition == kEdition_Reaper) out.logo = "title_vorozer";
    } else {
        if (edition == kEdition_First || (edition == kEdition_All && profile)) out.logo = "title_tolvin";
        if (campaignsCleared == 0) out.startOffset = kNothingClearedShift;
    }
    return out;
}

void TitleMenuEnv::ApplyEditionVariant() {
    SaveGlobalBlock& record = Global();
    const SessionManager* session = SessionManager::Get();
    m_pMenu->m_variant = ChooseVariant(Installation::GetEdition(), m_restricted, session->IsNameCodeActive(kNameCode_Versus),
                                       record.uMessagePromptsViewed, record.uCampaignsCleared, &record.uLastCampaignTypePlayed);
}

void TitleMenuEnv::ArrangeMenu() {
    const SessionManager* session = SessionManager::Get();
    const bool versus = session->IsNameCodeActive(kNameCode_Versus);
    const int32_t edition = Installation::GetEdition();
    const SaveGlobalBlock& record = Global();
    const bool nothingCleared = record.uCampaignsCleared == 0 && edition != kEdition_Battle;
    bool removed[kItem_LastKey + 1] = {};
    // Unlinks an item if the layout has it. listed tells whether the later items close up over it;
    // a key that was not found is not marked, so no gap is closed for it.
    auto remove = [&](int32_t key, bool listed) {
        if (!m_pMenu->FindItem(key)) return;
        m_pMenu->UnlinkAction(key, true);
        if (listed) removed[key] = true;
    };
    // Start takes over the Versus label here, so the text has to be copied before the Versus item
    // is removed.
    if (versus) {
        qzTextComponent* start = ItemText(m_pMenu->FindItem(kItem_Start));
        const qzTextComponent* label = ItemText(m_pMenu->FindItem(kItem_Versus));
        if (start && label) start->SetText(label->m_renderObject.GetText());
        remove(kItem_Versus, true);
    }
    if (m_restricted) {
        remove(kItem_Quit, false);
    } else if (nothingCleared) {
        remove(kItem_Challenges, true);
    }
    remove(kItem_Versus, true);
    if (!m_restricted && nothingCleared) remove(kItem_SoundTest, true);
    for (int32_t key : {12, 13, 11}) remove(key, false);
    // In restricted mode the challenges and sound test items are not removed above but greyed here
    // with the others, in line with CanSelect, which then accepts nothing but Start.
    if (m_restricted) {
        for (int32_t key = kItem_Versus; key <= kItem_LastKey; ++key) {
            if (qzTextComponent* text = ItemText(m_pMenu->FindItem(key))) text->SetColour(kRestrictedGrey);
        }
    }

    const Arrangement logo = ChooseLogo(edition, record.uLastCampaignTypePlayed, record.uCampaignsCleared,
                                        record.uProfEntered != 0 || record.uProfCreated != 0);
    if (logo.logo) PlayLocalizedAnim(m_pLogo, logo.logo, 1.0f);
    if (logo.battleLogo) PlayLocalizedAnim(m_pLogo, "title_battle", 1.0f);
    // The offset adds up along the keys: after two listed removals, the later items move by
    // startOffset plus twice kRemovedItemShift. It is added to the positions the items already
    // have, so this must run once per build; a second run on the same items would shift them
    // again.
    qzVec3 offset(0.0f, logo.startOffset, 0.0f);
    for (int32_t key = kItem_Start; key <= kItem_LastKey; ++key) {
        if (removed[key] && key < kRemovedEnd) offset.y += kRemovedItemShift;
        qzMenuItem* item = m_pMenu->FindItem(key);
        if (!item) continue;
        if (qzTransformComponent* transform = item->GetTransform()) transform->m_position = transform->m_position + offset;
    }
    m_pMenu->Select(s_lastSelection, true, false);
    m_pMenu->RefreshSelection();
}

bool TitleMenuEnv::IsInputEnabled() { return !m_pPrompt && m_promptStep == kPromptStepDone; }

bool TitleMenuEnv::CanSelect(int32_t, int32_t toKey) {
    if (m_restricted) return toKey == kItem_Start;
    return !m_pPrompt && m_state == kState_Menu && m_promptStep == kPromptStepDone && !m_accepted;
}

void TitleMenuEnv::OnSelectionChanged(int32_t) {
    // Counts the selection changes made by the code itself, which should not sound like a move by
    // the player.
    if (m_silentSelections > 0) {
        --m_silentSelections;
        return;
    }
    m_soundEmitter.Play(kEffectsScene, kSound_Move);
}

void TitleMenuEnv::OnAccept(int32_t key) {
    // A choice counts once: m_accepted stays set until the options overlay closes, and for the
    // other items until the title is left.
    if (m_pPrompt || m_promptStep < kPromptStepDone || m_timeAlive < kAcceptDelay || m_accepted) return;
    // RunAccepted counts this timer down, so zero makes the label blink on the first update of the
    // run.
    m_stateTime = 0.0f;
    m_accepted = true;
    SessionManager* session = SessionManager::Get();
    session->ClearCarry();
    s_lastSelection = key;
    session->m_highScoreRunScore = 0;
    switch (key) {
    case kItem_Start:
        // Only a restricted start without the versus code keeps the music, since it leads to the
        // character select and the destructor lets it play on there.
        if (!m_restricted || session->IsNameCodeActive(kNameCode_Versus)) StopMusic();
        m_soundEmitter.Play(kEffectsScene, kSound_Start);
        break;
    case kItem_Challenges:
    case kItem_SoundTest:
    case kItem_Achievements:
        StopMusic();
        m_soundEmitter.Play(kEffectsScene, kSound_Confirm);
        break;
    case kItem_Options:
    case kItem_Quit:
        m_soundEmitter.Play(kEffectsScene, kSound_Confirm);
        break;
    default:
        break;
    }
}

void TitleMenuEnv::StopMusic() {
    if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->Stop(kSound_Music);
}

void TitleMenuEnv::Request(int32_t state, int32_t outType, int32_t inType) {
    qzWorldManager::RequestState(outType, state, inType, -1.0f, -1.0f, 0.0f);
}

qzController* TitleMenuEnv::MenuController() const {
    return qzInput::Exists() ? qzInput::Get()->GetController(uint32_t(m_pMenu->m_firstChannel)) : nullptr;
}

void TitleMenuEnv::Update(float dt) {
    if (m_state == kState_Menu) {
        UpdateMenu(dt);
    } else {
        // Once a code is entered the menu is no longer updated; the same timer now counts up until
        // the splash screen is requested.
        m_stateTime += dt;
        if (m_stateTime >= kCodeDelay) Request(GAMESTATE_MENU_SPLASH, kIdleOutType, kIdleInType);
    }
    // The latch is let go when the key is up, so one long hold switches the controllers once.
    if (m_controllerToggleLatch && !IsKeyDown(SDLK_BACKQUOTE)) m_controllerToggleLatch = false;
    UpdateSparkles(dt);
    qzEnv::Update(dt);
    m_idleTime += dt;
    if (m_timeAlive < kTimeAliveLimit) m_timeAlive += dt;
}

void TitleMenuEnv::UpdateMenu(float dt) {
    // The overlay is tested before m_accepted, which stays true while it is open; the other way
    // round, RunAccepted would create another overlay on each update.
    if (m_pOptionsMenu) {
        UpdateOptionsOverlay();
    } else if (m_accepted) {
        RunAccepted(dt);
    } else if (m_idleTime > kIdleTime) {
        Request(GAMESTATE_MENU_SPLASH, kIdleOutType, kIdleInType);
    }

    // One prompt is open at a time. A finished one is removed from the environment before it is
    // deleted, and the next is looked for in the following update. ShowNextPrompt may move on
    // without opening anything, so it is repeated until a prompt opens or the steps run out.
    if (m_pPrompt) {
        if (m_pPrompt->IsFinished()) {
            RemoveComponent(m_pPrompt);
            delete m_pPrompt;
            m_pPrompt = nullptr;
        }
    } else if (m_promptStep < kPromptStepDone) {
        while (m_promptStep < kPromptStepDone && !m_pPrompt) ShowNextPrompt();
    } else if (!m_pOptionsMenu) {
        // Reached only with no prompt open, which ShowPrompt asserts when a hidden function shows
        // its message.
        UpdateHiddenFunctions();
    }
    if (!m_accepted) UpdateCodes();
}

void TitleMenuEnv::UpdateOptionsOverlay() {
    const int32_t state = m_pOptionsMenu->GetState();
    const uint32_t language = qzPlatform::Get().GetLanguage();
    // An overlay that closes within one of its updates is first seen closed: the menu is rebuilt then.
    const bool closing = state == OptionsMenu::kState_Closing || state == OptionsMenu::kState_Closed;
    // m_optionsLanguage was noted when the overlay opened. Updating it here makes the rebuild
    // happen once, although the closing state can last for several updates.
    if (closing && language != m_optionsLanguage) {
        m_optionsLanguage = language;
        // Only the "menu" group is rebuilt. Its fresh items have their layout positions again,
        // which ArrangeMenu needs before it adds its offsets.
        m_pMenu->RemoveItems("menu");
        m_pMenu->ReloadLanguage();
        // The selection changes that follow come from the rebuild, so the next two make no move
        // sound.
        m_silentSelections = 2;
        m_pMenu->Build("menu");
        ArrangeMenu();
    }
    if (state != OptionsMenu::kState_Closed) return;
    m_pCursor->Restart(-1, 1.0f);
    // From here on the menu can accept again; the idle and run timers start over, so that the time
    // spent in the options does not count as idling.
    m_accepted = false;
    m_idleTime = 0.0f;
    m_runTime = 0.0f;
    RemoveComponent(m_pOptionsMenu);
    delete m_pOptionsMenu;
    m_pOptionsMenu = nullptr;
    m_pVersionText->SetVisible(false);
    if (qzTextComponent* text = ItemText(m_pMenu->GetSelectedItem())) text->SetVisible(true);
    m_silentSelections = 1;
    m_pMenu->Select(kItem_Options, true, false);
    SaveManager::Get()->RequestSave(false);
    SaveManager::Get()->RequestInputSave();
}

// Runs on each update after an accept. Options hands over to the overlay, three items request
// their state directly, and Start and Quit go on to the cursor's run below.
void TitleMenuEnv::RunAccepted(float dt) {
    switch (s_lastSelection) {
    case kItem_Options:
        // Opening the options re-arms the hold that resets them, which otherwise works once.
        m_resetLatch = false;
        m_pOptionsMenu = new OptionsMenu(true, -1);
        m_pOptionsMenu->m_resumeMusicInAudio = false;
        AddComponent(m_pOptionsMenu, true);
        m_pVersionText->SetVisible(true);
        m_optionsLanguage = qzPlatform::Get().GetLanguage();
        return;
    case kItem_Achievements: Request(GAMESTATE_MENU_ACHIEVEMENTS, kOutType, kInType); return;
    case kItem_Challenges: Request(GAMESTATE_MENU_CHALLENGE, kOutType, kInType); return;
    case kItem_SoundTest: Request(GAMESTATE_MENU_SOUNDTEST, kOutType, kInType); return;
    case kItem_Start:
    case kItem_Quit: break;
    default: return;
    }
    m_pCursor->Restart(-1, 0.0f);
    m_pCursor->m_localOffset.x += kRunSpeed * dt;
    m_runTime += dt;
    // The label switches between shown and hidden each time kBlinkTime has run out.
    m_stateTime -= dt;
    if (m_stateTime <= 0.0f) {
        m_stateTime = kBlinkTime;
        if (qzTextComponent* text = ItemText(m_pMenu->GetSelectedItem())) text->SetVisible(!text->IsVisible());
    }
    // The pending test keeps the request from being repeated while the change of state is under
    // way.
    if (m_runTime < kRunTime || qzWorldManager::IsStatePending()) return;
    if (s_lastSelection == kItem_Quit) {
        qzApp::RequestQuit();
        return;
    }
    const SessionManager* session = SessionManager::Get();
    int32_t next = GAMESTATE_MENU_FILE_SELECT;
    // The order decides when several apply: versus goes before restricted, and both before the
    // battle edition.
    if (session->IsNameCodeActive(kNameCode_Versus)) next = GAMESTATE_BATTLE_SETUP;
    else if (session->IsNameCodeActive(kNameCode_Restricted)) next = GAMESTATE_MENU_CHARACTER_SELECT;
    else if (Installation::GetEdition() == kEdition_Battle) next = GAMESTATE_BATTLE_SETUP;
    Request(next, kOutType, kInType);
}

// The bits are recorded when the prompt opens, not when it is closed; 0 records nothing, so such a
// message can appear again.
void TitleMenuEnv::ShowPrompt(uint32_t viewedBits, int32_t messageId) {
    QZ_ASSERT_TEXT(!m_pPrompt, "m_pMessagePrompt == NULL");
    Global().uMessagePromptsViewed |= viewedBits;
    m_pPrompt = new MessagePrompt(qzRenderPass::Get(qzRenderPass::kPass_Screen), 0.0f, 0.0f, 0.0f, messageId);
    AddComponent(m_pPrompt, true);
}

// Shows the first prompt whose bit is not set, and returns false once all three have been seen.
// With only 0x80 set, the first campaign skips message 18 and shows 14, and the next call shows
// 22.
bool TitleMenuEnv::ShowFirstUnseen(const int32_t (&prompts)[3][2]) {
    for (const auto& prompt : prompts) {
        if (Global().uMessagePromptsViewed & uint32_t(prompt[0])) continue;
        ShowPrompt(uint32_t(prompt[0]), prompt[1]);
        return true;
    }
    return false;
}

// Opens at most one prompt per call and keeps its place in m_promptStep and m_promptSubStep, so
// the next call goes on from there.
void TitleMenuEnv::ShowNextPrompt() {
    SaveGlobalBlock& record = Global();
    const int32_t edition = Installation::GetEdition();
    const qzPlatform& platform = qzPlatform::Get();
    switch (m_promptStep) {
    case 0:
        // Once per run, recording no viewed bits: those bits belong to other prompts.
        if (!s_steamNoticeShown && !platform.IsSteamRunningFlag()) {
            ShowPrompt(0, kMessage_NoSteam);
            m_pPrompt->m_waitForTransition = true;
            s_steamNoticeShown = true;
        } else if (!s_steamNoticeShown && !platform.IsCloudAvailable()) {
            ShowPrompt(0, kMessage_SteamSave);
            s_steamNoticeShown = true;
        }
        m_promptStep = 1;
        break;
    case 1:
        // This introduction belongs to the full edition and is passed over once its bit is set.
        if (edition != kEdition_All || (record.uMessagePromptsViewed & kBit_FirstSteps)) {
            m_promptStep = 2;
            break;
        }
        // The substep moves on before its case runs, so a message that does not apply is skipped
        // by the next call. The viewed bit is set only after the last one, so a sequence broken
        // off halfway is not recorded as seen.
        switch (m_promptSubStep++) {
        case 0: if (Installation::HasFirstCampaign()) ShowPrompt(0, 26); break;
        case 1: if (Installation::HasFirstCampaign()) ShowPrompt(0, 27); break;
        // Bit 0x8000 is also that of message 22 in kClearedPrompts, so after this message step 2
        // passes over 22.
        case 2: if (Installation::HasFirstCampaign() && record.uCampaignsCleared) ShowPrompt(0x8000, 29); break;
        case 3: if (Installation::HasReaperCampaign()) ShowPrompt(0, 28); break;
        default:
            record.uMessagePromptsViewed |= kBit_FirstSteps;
            m_promptStep = 2;
            break;
        }
        break;
    case 2:
    case 3:
    case 4: {
        const int32_t campaign = m_promptStep - 2;  // 0 first, 1 alchemist, 2 reaper
        // Step, edition and bit run in parallel: step 4 gives campaign 2, edition 3 and bit 4 of
        // uCampaignsCleared.
        const bool editionFits = edition == kEdition_All || edition == campaign + 1;
        const bool cleared = (record.uCampaignsCleared & (1u << campaign)) != 0;
        // The step stays while a prompt was shown, so one campaign's messages follow one another
        // before the next campaign is looked at.
        if (!editionFits || !cleared || !ShowFirstUnseen(kClearedPrompts[campaign])) ++m_promptStep;
        break;
    }
    default:
        ++m_promptStep;
        break;
    }
    // The first prompt of this title opens after a delay; the later ones follow without it.
    if (m_pPrompt && !m_promptDelaySet) {
        m_pPrompt->m_openDelay = kFirstPromptDelay;
        m_promptDelaySet = true;
    }
}

void TitleMenuEnv::UpdateHiddenFunctions() {
    qzController* pad = qzInput::Exists() ? qzInput::Get()->GetPlayerController(0) : nullptr;
    const float padBack = pad ? pad->m_fButtonDownTime[15] : 0.0f;
    // The latch is set as the hold fires, so keeping the key down does not fire it again on the
    // next update.
    if (!m_resetLatch && (KeyDownTime(SDLK_DELETE) > kHoldTime || padBack > kHoldTime)) {
        m_resetLatch = true;
        if (m_restricted) {
            SessionManager::Get()->m_highScoreTable = 0;
            Request(GAMESTATE_MENU_HIGHSCORE, kOutType, kInType);
        } else {
            ResetOptions();
        }
        return;
    }
    if (!m_controllerToggleLatch && KeyDownTime(SDLK_BACKQUOTE) > kHoldTime) {
        m_controllerToggleLatch = true;
        SaveInputBlock& input = SaveData::GetInputBlock();
        // The new setting goes to all 16 controllers at once and is saved with the input block.
        input.bControllerEnabled = input.bControllerEnabled ? 0 : 1;
        for (int32_t channel = 0; channel < kControllerCount; ++channel) {
            qzInput::Get()->GetController(uint32_t(channel))->m_inputEnabled = uint8_t(input.bControllerEnabled);
        }
        SaveManager::Get()->RequestInputSave();
        ShowPrompt(0, input.bControllerEnabled ? kMessage_ControllerOn : kMessage_ControllerOff);
        return;
    }
    // Not reached in an update where one of the holds above has fired.
    if (WasKeyPressed(SDLK_ESCAPE)) qzApp::RequestQuit();
}

void TitleMenuEnv::ResetOptions() {
    SaveData::InitGlobalBlock(SaveData::GetFileData(), true);
    if (qzController* pad = qzInput::Get()->GetPlayerController(0)) pad->LoadInputMap();
    SaveData::GetInputBlock().bValid = 0;
    SaveData::GetInputBlock().bValidKeyboard = 0;
    if (qzRenderDevice::Exists()) {
        qzRenderDevice* device = qzRenderDevice::Get();
        device->SetGamma(0.5f);
        device->SetScreenSizeMultiplier(1.0f);
        device->SetVsync(true);
        device->ApplyVsync();
        device->SetVariableVsync(false);
    }
    ShowPrompt(0, kMessage_OptionsReset);
    SaveManager::Get()->RequestInputSave();
}

// Follows one code for one update and returns true in the update where the hold button is up after
// exactly stepCount steps. While it is held, the expected action adds a step and a wrong direction
// starts over at 0; other buttons are ignored. For a code of 3 steps, progress goes 1, 2, 3 and
// letting go returns true, while letting go at 2 returns false. Both ways progress is back at 0.
bool TitleMenuEnv::MatchCodeStep(int32_t stepCount, const char* expected, uint8_t& progress) {
    qzController* pad = MenuController();
    // The button to hold changes with the confirm and cancel swap.
    const char* hold = SaveData::GetGlobalBlock().uInputConfirmCancelSwap ? "buttonA" : "buttonB";
    const int32_t holdAction = pad ? pad->GetActionIndex(hold) : -1;
    if (holdAction >= 0 && pad->GetActionDownTime(holdAction) != 0.0f) {
        // False once all steps are in; another direction before letting go then finds no match and
        // clears the progress.
        const bool open = progress < stepCount && expected;
        if (open && pad->GetActionValueByName(expected) != 0.0f) {
            ++progress;
            return false;
        }
        static const char* const kDirections[][2] = {
            {"up", "upMenu"}, {"left", "leftMenu"}, {"right", "rightMenu"}, {"down", "downMenu"}};
        // A direction may also arrive as its menu action, so "up" is matched by "upMenu" as well.
        // Returning after the first match counts a press that sets both as one step.
        for (const auto& direction : kDirections) {
            if (open && strcmp(expected, direction[0]) == 0 && pad->GetActionValueByName(direction[1]) != 0.0f) {
                ++progress;
                return false;
            }
        }
        for (const auto& direction : kDirections) {
            if (pad->GetActionValueByName(direction[0]) != 0.0f || pad->GetActionValueByName(direction[1]) != 0.0f) {
                progress = 0;
                return false;
            }
        }
        return false;
    }
    // Also reached without a pad, where it clears the progress.
    const bool entered = progress == stepCount;
    progress = 0;
    return entered;
}

// Both codes watch the same input, each with its own progress. The first is open until the first
// campaign is marked as cleared, the second until all three are.
void TitleMenuEnv::UpdateCodes() {
    SaveGlobalBlock& record = Global();
    if (!(record.uCampaignsCleared & 1) && Installation::HasFirstCampaign()) {
        // Past the last step there is nothing more to expect; null keeps the table from being read
        // further while the button is still held.
        const char* expected = m_codeProgress[0] < kFirstCodeSteps ? kTitleCodeSteps[m_codeProgress[0]] : nullptr;
        if (MatchCodeStep(kFirstCodeSteps, expected, m_codeProgress[0])) {
            StopMusic();
            m_soundEmitter.Play(kEffectsScene, kSound_FirstCode);
            m_stateTime = 0.0f;
            // Update stops running the menu in this state and goes to the splash screen after
            // kCodeDelay.
            m_state = kState_CodeEntered;
            record.uCampaignsCleared |= 1;
        }
    }
    // The steps of the second code follow those of the first in the same table, hence the offset
    // by kFirstCodeSteps.
    if ((record.uCampaignsCleared & 7) != 7) {
        const char* expected =
            m_codeProgress[1] < kSecondCodeSteps ? kTitleCodeSteps[kFirstCodeSteps + m_codeProgress[1]] : nullptr;
        if (MatchCodeStep(kSecondCodeSteps, expected, m_codeProgress[1])) {
            StopMusic();
            m_soundEmitter.Play(kEffectsScene, kSound_SecondCode);
            m_stateTime = 0.0f;
            m_state = kState_CodeEntered;
            // Only installed campaigns are marked: with the first and the reaper campaign the mask
            // becomes 5, so it does not reach 7 and this code can be entered again.
            if (Installation::HasFirstCampaign()) record.uCampaignsCleared |= 1;
            if (Installation::HasAlchemistCampaign()) record.uCampaignsCleared |= 2;
            if (Installation::HasReaperCampaign()) record.uCampaignsCleared |= 4;
        }
    }
}

// Each sparkle switches between a hidden wait and one play. A delay of 0.01 s less an update of
// 0.017 s falls below zero and starts the play; when that ends, the negative delay leads to the
// other branch, which hides the sparkle and draws a new wait.
void TitleMenuEnv::UpdateSparkles(float dt) {
    for (int32_t i = 0; i < 2; ++i) {
        qzAnimComponent* sparkle = m_pSparkles[i];
        if (sparkle->IsPlaying()) continue;
        if (m_sparkleDelay[i] >= 0.0f) {
            m_sparkleDelay[i] -= dt;
            if (m_sparkleDelay[i] > 0.0f || !m_pLogo) continue;
            sparkle->SetAlpha(1.0f);
            // Gives 0 to 8, so the names run from "sparkle0" to "sparkle8" and fit the buffer.
            const uint32_t n = qzRandomInt() % kSparklePoints;
            char name[16];
            snprintf(name, sizeof(name), "sparkle%u", n);
            // The point is the logo frame's, from the logo's own position.
            qzVec3 point = m_pLogo->m_position + m_pLogo->GetPropertyPoint(name);
            point.z = kSparkleZ;
            sparkle->m_position = point;
            sparkle->Play("sparkle", 1, 1.0f, true);
            const float depth = qzRandomRange(-2.0f, 0.0f);
            sparkle->GetSprite().m_depthBias = m_logoDepth + depth;
        } else {
            sparkle->SetAlpha(0.0f);
            m_sparkleDelay[i] = qzRandomRange(kSparkleRepeatMin, kSparkleRepeatMax);
        }
    }
}
