/*
 * Drives a paged settings overlay as a state machine: the current state is the page on show. Menu
 * callbacks turn item keys into state requests, OnStateExit clears the page being left, and
 * OnStateEnter builds the next one from its layout and hangs option rows below the layout's own
 * items. Rows share the page's group name, so one RemoveItems call takes them away with the
 * layout. OnStateUpdate polls whatever ends by itself: the frame animation, the binding and
 * calibration panels, and the hold that deletes the data. An open message prompt or a short delay
 * after a page change blocks menu input.
 */
#include "frontend/OptionsMenu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "frontend/OptionItem.h"
#include "hud/BindControlsPrompt.h"
#include "hud/CalibrationMenu.h"
#include "hud/CornerCursor.h"
#include "hud/HUD.h"
#include "hud/MessagePrompt.h"
#include "hud/ProgressBar.h"
#include "hud/SliderAction.h"
#include "hud/TiledRectAnim.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "tables/Installation.h"
#include "qzAssert.h"
#include "qzControllerDevicePC.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace {
constexpr uint8_t kMenuFollowPositionAndScale = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
constexpr float kCursorDepth = -4.0f;
// With the base height 2.6 and four campaigns, the subweapon rows land at 1.96, -0.28, -2.52 and
// -4.76.
constexpr float kSubweaponFirstGap = 0.64f;
constexpr float kSubweaponSpacing = 2.24f;
// A long language list starts higher and packs tighter. Seven languages with the normal layout run
// from 2.6 down to -7.0; eight would reach -8.6, but with these values they run from 3.0 to -5.4.
constexpr float kManyLanguagesTop = 3.0f;
constexpr float kManyLanguagesSpacing = 1.2f;
constexpr uint32_t kManyLanguages = 7;
constexpr float kCurrentSizeRowRaise = 2.56f;
constexpr float kGaugeX = -4.8f;
constexpr float kGaugeY = -8.0f;
// Index of the sound scene that the audio page unpauses and that the deletion silences.
constexpr int32_t kMusicScene = 2;
constexpr int32_t kCampaignCount = 4;

// Null when the sound manager holds fewer than three scenes, so callers must test the result.
qzSoundScene* MusicScene() {
    qzSoundManager& sound = qzSoundManager::Get();
    return sound.GetSceneCount() > kMusicScene ? sound.GetScene(kMusicScene) : nullptr;
}

// One connected slot is enough, whichever it is. Without an input system or a device the answer is
// false.
bool IsControllerConnected() {
    if (!qzInput::Exists() || !qzInput::Get()->GetDevice()) return false;
    const qzControllerDevicePC* device = qzInput::Get()->GetDevice();
    return std::any_of(std::begin(device->m_connected), std::end(device->m_connected), [](uint8_t c) { return c != 0; });
}

// The two states in which the binding panel has control. They lie on top of PageControlsEdit: its
// items and panel stay alive while either is current.
bool IsBindMode(int32_t state) {
    return state == OptionsMenu::kState_PageBindMode1 || state == OptionsMenu::kState_PageBindMode3;
}

bool IsCalibration(int32_t state) {
    return state == OptionsMenu::kState_PageScaleCalibration || state == OptionsMenu::kState_PageBrightnessCalibration;
}
}  // namespace

// The starting state is written straight into the machine instead of being requested. Page entry
// uses m_pMenu and m_pCursor without null checks, so both must exist before the first OnStateEnter
// runs.
OptionsMenu::OptionsMenu(bool fromTitle, int32_t channel) : m_fromTitle(fromTitle) {
    m_stateMachine.m_state = fromTitle ? kState_Opening : kState_PageMain;
    AddComponent(&m_stateMachine, false);

    m_pMenu = new qzMenuManager(this);
    m_pMenu->Load(kLayoutPath);
    // "base" is not among the page layouts and OnStateExit never removes it, so its items stay
    // under every page.
    m_pMenu->Build("base");
    m_pMenu->m_startIsExtra = !fromTitle;
    m_pMenu->m_exclusiveAxes = true;
    if (channel >= 0) m_pMenu->m_firstChannel = channel;
    AddComponent(m_pMenu, true);

    m_pCursor = new CornerCursor(qzRenderPass::Get(qzMenuManager::kDefaultPass));
    m_pCursor->m_moveSound = CornerCursor::kMenuMoveSound;
    m_pCursor->StoreOffset(qzVec3(0.0f, 0.0f, kCursorDepth));
    m_pCursor->SetParent(&m_pMenu->m_selectionTransform, kMenuFollowPositionAndScale);
    AddComponent(m_pCursor, true);
    // The menu keeps a bare pointer to the cursor, which the destructor has to clear.
    m_pMenu->m_listener = m_pCursor;
}

// The gauge and the prompt are not registered as components, so they are deleted by hand. The
// listener is cleared before DestroyComponents so that the menu cannot call a cursor that is
// already gone.
OptionsMenu::~OptionsMenu() {
    delete m_pHoldGauge;
    m_pHoldGauge = nullptr;
    delete m_pMessagePrompt;
    m_pMessagePrompt = nullptr;
    if (m_pMenu) m_pMenu->m_listener = nullptr;
    DestroyComponents();
}

// Most option rows are placed relative to this value, so in the kanji language they move up
// together by 0.2.
float OptionsMenu::GetBaseY() {
    return qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji ? kBaseYKanji : kBaseY;
}

// The delay is lowered before the components run, so the menu sees this frame's value: with steps
// of 0.02 s, a delay of 0.05 goes to 0.03, 0.01 and -0.01, and input returns on the third update.
// A finished prompt is deleted at the start of the next update, which also frees the menu in that
// same frame. A prompt opened while the components update gets its first own update right away.
void OptionsMenu::Update(float dt) {
    if (m_inputDelay > 0.0f) m_inputDelay -= dt;
    if (m_pMessagePrompt && m_pMessagePrompt->IsFinished()) {
        delete m_pMessagePrompt;
        m_pMessagePrompt = nullptr;
    }
    UpdateComponents(dt);
    if (m_pMessagePrompt) m_pMessagePrompt->Update(dt);
}

// Takes ownership in either case: if a prompt is already open, the new one is deleted at once. A
// caller that keeps the pointer should check HasPrompt first.
void OptionsMenu::ShowPrompt(MessagePrompt* prompt) {
    QZ_ASSERT_TEXT(m_pMessagePrompt == nullptr, "m_pMessagePrompt == NULL");
    if (m_pMessagePrompt) {
        delete prompt;
        return;
    }
    m_pMessagePrompt = prompt;
}

// The item itself stays in the menu; a key that is not found, or an item without text, is passed
// over.
void OptionsMenu::HideItemText(int32_t key) {
    qzMenuItem* item = m_pMenu->FindItem(key);
    if (!item) return;
    item->SetVisible(false, true);
    if (qzTextComponent* text = item->FindComponent<qzTextComponent>()) text->SetVisible(false);
}

// Drops a request for the current state, because the machine would take it as a re-entry and
// rebuild the page. OnLanguageChanged wants that re-entry and so calls RequestState directly.
void OptionsMenu::GoTo(int32_t state) {
    if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
}

// True only in a multiplayer session and for a channel above 0. Such a player returns from the
// edit pages to the main page instead of the controls page.
bool OptionsMenu::IsMultiplayerGuest() const {
    const SessionManager* session = SessionManager::GetIfExists();
    return session && session->m_multiplayer && m_pMenu->m_firstChannel > 0;
}

// The panel leaves the component list before it is deleted, so the list never holds a dead
// pointer. The reset to null matters too, since the page entries create a panel only when the
// pointer is null.
void OptionsMenu::DeleteSubScreen() {
    if (!m_pSubScreen) return;
    RemoveComponent(m_pSubScreen);
    delete m_pSubScreen;
    m_pSubScreen = nullptr;
}

// Takes ownership of the row even when it refuses it, so after false the caller's pointer is dead.
// A refusal leaves *below unchanged and the chain closes over the gap: if the second of three rows
// is refused, the third is linked under the first. The group comes from the current state, so rows
// must be added during their own page's entry for OnStateExit to find them.
bool OptionsMenu::AddRow(qzMenuItem* row, int32_t* below) {
    const char* group = kPageLayouts[m_stateMachine.GetState()];
    // A layout item of the row's key would share its links and its selection: the row is left out.
    if (m_pMenu->FindItem(row->m_key)) {
        qzLog("%s: page \"%s\" already holds key %i; its option row is left out\n", kLayoutPath, group ? group : "",
              row->m_key);
        delete row;
        return false;
    }
    row->SetGroup(group ? group : "");
    m_pMenu->AddItem(row);
    if (below) {
        m_pMenu->AppendAction(row->m_key, *below);
        *below = row->m_key;
    }
    return true;
}

// Implementor.

bool OptionsMenu::IsInputEnabled() {
    // The hold page turns menu input off because UpdateDataHold reads the button from the
    // controller itself.
    return !m_pMessagePrompt && m_stateMachine.GetState() != kState_PageDataHold && m_inputDelay <= 0.0f;
}

// The selection is frozen in the bind modes, where the panel is in charge.
bool OptionsMenu::CanSelect(int32_t, int32_t) {
    return !IsBindMode(m_stateMachine.GetState()) && !m_pMessagePrompt && m_inputDelay <= 0.0f;
}

// The cases are item keys from the layouts. Keys not listed, such as the language rows from 1000
// up, return without a state change or a sound from here. Cases that go back or are refused
// replace the default confirm sound.
void OptionsMenu::OnAccept(int32_t key) {
    const int32_t state = m_stateMachine.GetState();
    int32_t sound = kSound_Confirm;
    switch (key) {
    case 3:
        // From the title the frame folds up first; elsewhere the overlay closes at once.
        GoTo(m_fromTitle ? kState_Closing : kState_Closed);
        sound = kSound_Back;
        break;
    case 4: GoTo(kState_PageGame); break;
    case 5: GoTo(kState_PageControls); break;
    case 6: GoTo(kState_PageAudio); break;
    case 7: GoTo(kState_PageVideo); break;
    case 9: GoTo(kState_PageData); break;
    case 11:
    case 26:
    case 29:
    case 34:
    case 41:
        GoTo(kState_PageMain);
        sound = kSound_Back;
        break;
    case 12:
        // The same test dims this item in OnStateUpdate. When it fails, the page stays and only
        // the refusal sound plays.
        if (IsControllerConnected() && SaveData::GetInputBlock().bControllerEnabled) {
            m_keyboardBindings = false;
            GoTo(kState_PageControlsEdit);
        } else {
            sound = kSound_Refused;
        }
        break;
    case 13:
        // Must be set before the page is entered: EnterControlsEdit reads it to choose the texts
        // and the panel's mode, and EnterControls reads it later to restore the selection.
        m_keyboardBindings = true;
        GoTo(kState_PageControlsEdit);
        break;
    case 14: GoTo(kState_PageSubweaponsEdit); break;
    case 18:
    case 24:
        GoTo(IsMultiplayerGuest() ? kState_PageMain : kState_PageControls);
        sound = kSound_Back;
        break;
    case 19:
        // GoTo would ignore the repeated request anyway; returning here also keeps the confirm
        // sound from playing again.
        if (state == kState_PageBindMode3) return;
        GoTo(kState_PageBindMode3);
        break;
    case 20:
        if (state == kState_PageBindMode1) return;
        GoTo(kState_PageBindMode1);
        break;
    case 21:
        if (m_pSubScreen) BindControlsPrompt::ResetToDefaults();
        break;
    case 27: GoTo(kState_PageLanguage); break;
    case 30: GoTo(kState_PageBrightnessCalibration); break;
    case 31: GoTo(kState_PageScaleCalibration); break;
    case 32: GoTo(kState_PageResolution); break;
    case 36:
        GoTo(kState_PageVideo);
        sound = kSound_Back;
        break;
    case 38:
        GoTo(kState_PageGame);
        sound = kSound_Back;
        break;
    case 42: GoTo(kState_PageDataHold); break;
    default: return;
    }
    m_soundEmitter.Play(0, sound);
}

// States without a case, among them the bind modes, calibration and the page after the deletion,
// return silently, so the -1 in next never reaches GoTo. Backing out of the hold page leads to the
// main page, not to the data page.
void OptionsMenu::OnBack(int32_t) {
    if (m_pMessagePrompt) return;
    int32_t next = -1;
    switch (m_stateMachine.GetState()) {
    case kState_PageMain: next = m_fromTitle ? kState_Closing : kState_Closed; break;
    case kState_PageControls:
    case kState_PageGame:
    case kState_PageVideo:
    case kState_PageAudio:
    case kState_PageData:
    case kState_PageDataHold: next = kState_PageMain; break;
    case kState_PageControlsEdit:
    case kState_PageSubweaponsEdit: next = IsMultiplayerGuest() ? kState_PageMain : kState_PageControls; break;
    case kState_PageLanguage: next = kState_PageGame; break;
    case kState_PageResolution: next = kState_PageVideo; break;
    default: return;
    }
    GoTo(next);
    m_soundEmitter.Play(0, kSound_Back);
}

// Jumps straight to Closed from any other page, with no closing animation and no sound. Binding
// and calibration refuse it, as does an open prompt.
void OptionsMenu::OnExtraButton(int32_t) {
    const int32_t state = m_stateMachine.GetState();
    if (IsCalibration(state) || IsBindMode(state) || m_pMessagePrompt || state == kState_Closed) return;
    GoTo(kState_Closed);
}

void OptionsMenu::OnLanguageChanged() {
    // A request for the current state re-enters it: the page is rebuilt in the new language.
    if (m_stateMachine.GetState() == kState_PageLanguage) m_stateMachine.RequestState(kState_PageLanguage);
}

// Pages.

void OptionsMenu::OnStateEnter() {
    const int32_t state = m_stateMachine.GetState();
    const int32_t from = m_stateMachine.GetPreviousState();
    switch (state) {
    case kState_Opening:
        // EnterMain switches the listener on again once the frame has opened.
        m_pMenu->CallListener(false);
        // The frame is looked up only here, so it stays null when the overlay starts on the main
        // page. The code that uses it later therefore checks for null.
        if (qzMenuItem* item = m_pMenu->FindItem(1)) m_pFrame = item->FindComponent<TiledRectAnim>();
        // Its rows open from the middle; closing folds them back.
        if (m_pFrame) m_pFrame->Open();
        break;
    case kState_Closing:
        m_pMenu->CallListener(false);
        if (m_pFrame) m_pFrame->Close();
        break;
    case kState_PageMain: EnterMain(from); break;
    case kState_PageControls: EnterControls(from); break;
    case kState_PageControlsEdit: EnterControlsEdit(from); break;
    case kState_PageSubweaponsEdit: EnterSubweaponsEdit(); break;
    case kState_PageGame: EnterGame(from); break;
    case kState_PageVideo: EnterVideo(from); break;
    case kState_PageAudio: EnterAudio(); break;
    case kState_PageLanguage: EnterLanguage(from); break;
    case kState_PageScaleCalibration:
    case kState_PageBrightnessCalibration:
        m_pMenu->CallListener(false);
        if (!m_pSubScreen) {
            const int32_t kind = state == kState_PageScaleCalibration ? CalibrationMenu::kKind_ScreenSize
                                                                       : CalibrationMenu::kKind_Brightness;
            m_pSubScreen = AddComponent(new CalibrationMenu(m_pMenu, kind), true);
        }
        break;
    case kState_PageResolution: EnterResolution(); break;
    case kState_PageBindMode1:
    case kState_PageBindMode3:
        m_pMenu->CallListener(false);
        m_pCursor->m_pulseRunning = false;
        if (m_pSubScreen) {
            // The cast is valid because EnterControlsEdit created this panel and OnStateExit keeps
            // it when the next state is a bind mode.
            static_cast<BindControlsPrompt*>(m_pSubScreen)
                ->SetState(state == kState_PageBindMode1 ? BindControlsPrompt::kState_BindAll : BindControlsPrompt::kState_Choosing);
        }
        break;
    case kState_PageData:
        m_pMenu->Build("data");
        m_pCursor->SetColorRed();
        break;
    case kState_PageDataHold:
        m_pMenu->Build("data_hold");
        // Not a component: UpdateDataHold updates it and OnStateExit deletes it.
        m_pHoldGauge = new ProgressBar(kGaugeX, kGaugeY, 0.0f, qzRenderPass::Get(qzMenuManager::kDefaultPass));
        break;
    case kState_PageDataDeleted: EnterDataDeleted(); break;
    default: break;
    }
    // The delay is skipped for the opening and closing states and for the first main page after
    // the opening animation. Every other entry, including a return to an earlier page, starts it.
    const bool quiet = state == kState_Closed || state == kState_Opening || state == kState_Closing ||
                       (state == kState_PageMain && from == kState_Opening);
    if (!quiet) m_inputDelay = kPageInputDelay;
}

// Item 8 is unlinked in every case. Item 9, which leads to the deletion, stays linked only in the
// title state, where it moves up by one row spacing; elsewhere it is unlinked as well.
void OptionsMenu::EnterMain(int32_t from) {
    m_pMenu->Build("options");
    m_pMenu->CallListener(true);
    m_pMenu->UnlinkAction(8, true);
    if (qzWorldManager::s_currentState == GAMESTATE_MENU_TITLE) {
        if (qzMenuItem* data = m_pMenu->FindItem(9)) {
            if (qzTransformComponent* transform = data->GetTransform()) transform->m_position.y += kRowSpacing;
        }
    } else {
        m_pMenu->UnlinkAction(9, true);
    }
    // Returns the selection to the item that led to the page just left; 0 keeps the menu's own
    // choice. PageControlsEdit is listed because a multiplayer guest comes here directly from it.
    int32_t select = 0;
    switch (from) {
    case kState_PageControls:
    case kState_PageControlsEdit: select = 5; break;
    case kState_PageGame: select = 4; break;
    case kState_PageVideo: select = 7; break;
    case kState_PageAudio: select = 6; break;
    case kState_PageData:
    case kState_PageDataHold: select = 9; break;
    default: break;
    }
    if (select != 0 && m_pMenu->FindItem(select)) m_pMenu->Select(select, true, false);
}

void OptionsMenu::EnterControls(int32_t from) {
    m_pMenu->CallListener(true);
    m_pMenu->Build("controls");
    if (from == kState_PageControlsEdit) m_pMenu->Select(m_keyboardBindings ? 13 : 12, true, false);
    if (from == kState_PageSubweaponsEdit) m_pMenu->Select(14, true, false);
    const float y0 = GetBaseY();
    // The chain starts at layout item 14 and each added row becomes the link for the next. With a
    // base of 2.6 the three rows sit at -2.2, -3.8 and -5.4.
    int32_t below = 14;
    AddRow(new SubweaponQuickSelectOption(m_pMenu, kRowX, y0 - 4.8f, kRowZ), &below);
    AddRow(new ControllerInputOption(m_pMenu, kRowX, y0 - 6.4f, kRowZ), &below);
    AddRow(new ConfirmCancelOption(m_pMenu, kRowX, y0 - 8.0f, kRowZ), &below);
}

void OptionsMenu::EnterControlsEdit(int32_t from) {
    m_pMenu->CallListener(true);
    // Coming back from a bind mode, the layout and the hidden texts are still in place, since
    // OnStateExit left them; building again would add the items a second time.
    if (!IsBindMode(from)) {
        m_pMenu->Build("controlsEdit");
        HideItemText(17);
        HideItemText(m_keyboardBindings ? 16 : 15);
    }
    // The mode is set only when the panel is created, so it holds until the page is really left
    // and the panel deleted.
    if (!m_pSubScreen) {
        BindControlsPrompt* prompt = new BindControlsPrompt(m_pMenu);
        m_pSubScreen = AddComponent(prompt, true);
        if (m_keyboardBindings) prompt->SetKeyboardMode();
        else prompt->SetPadMode();
    }
}

void OptionsMenu::EnterSubweaponsEdit() {
    m_pMenu->Build("subweaponsEdit");
    const float y0 = GetBaseY();
    // Counts the rows made, not the campaigns, so keys and heights have no gaps. If only campaigns
    // 0 and 2 are present, they get keys 1000 and 1001 and heights 1.96 and -0.28, while each row
    // still receives its true campaign number.
    int32_t created = 0;
    int32_t below = 24;
    for (int32_t campaign = 0; campaign < kCampaignCount; ++campaign) {
        if (!Installation::HasCampaignForPlayerType(campaign)) continue;
        const float y = y0 - kSubweaponFirstGap - kSubweaponSpacing * float(created);
        AddRow(new SubweaponInputOption(m_pMenu, 1000 + created, campaign, kRowX, y, kRowZ), &below);
        ++created;
    }
}

void OptionsMenu::EnterGame(int32_t from) {
    m_pMenu->Build("game");
    const float y0 = GetBaseY();
    // Item 27 is the link above the first added row, which sits one spacing below the base; it is
    // also the item selected on return from the language page.
    int32_t below = 27;
    AddRow(new ShowAchievementsOption(m_pMenu, kRowX, y0 - 1.6f, kRowZ), &below);
    AddRow(new PauseOnLostFocusOption(m_pMenu, kRowX, y0 - 3.2f, kRowZ), &below);
    AddRow(new ScreenEffectOption(m_pMenu, kRowX, y0 - 4.8f, kRowZ), &below);
    if (from == kState_PageLanguage) m_pMenu->Select(27, true, false);
}

void OptionsMenu::EnterVideo(int32_t from) {
    m_pMenu->Build("video");
    const float y0 = GetBaseY();
    // The four rows follow item 32, the resolution entry, from three spacings below the base: -2.2
    // to -7.0 with a base of 2.6.
    int32_t below = 32;
    AddRow(new BorderOption(m_pMenu, kRowX, y0 - 4.8f, kRowZ), &below);
    AddRow(new FullscreenOption(m_pMenu, kRowX, y0 - 6.4f, kRowZ), &below);
    AddRow(new MonitorOption(m_pMenu, kRowX, y0 - 8.0f, kRowZ), &below);
    AddRow(new VsyncOption(m_pMenu, this, m_pMenu->m_firstChannel, kRowX, y0 - 9.6f, kRowZ), &below);
    if (from == kState_PageScaleCalibration) m_pMenu->Select(31, true, false);
    if (from == kState_PageBrightnessCalibration) m_pMenu->Select(30, true, false);
    if (from == kState_PageResolution) m_pMenu->Select(32, true, false);
}

void OptionsMenu::EnterAudio() {
    m_pMenu->Build("audio");
    const float y0 = GetBaseY();
    SliderAction* sound =
        new SliderAction(SliderAction::kKind_Sound, m_pMenu, static_cast<int32_t>(qzHashString("SFX")), kRowX, y0, kRowZ);
    int32_t below = 34;
    // AddRow has deleted a refused slider, so the pointer is cleared before DefaultVolumesOption
    // receives it.
    if (!AddRow(sound, &below)) sound = nullptr;
    SliderAction* music = new SliderAction(SliderAction::kKind_Music, m_pMenu, static_cast<int32_t>(qzHashString("BGM")),
                                           kRowX, y0 - 1.6f, kRowZ);
    if (!AddRow(music, &below)) music = nullptr;
    AddRow(new DefaultVolumesOption(m_pMenu, kDefaultVolumesKey, sound, music, kRowX, y0 - 3.2f, kRowZ), &below);
    // Lets paused music run while the volumes are being set and remembers that it was paused, so
    // that OnStateExit can pause it again. Music that was already playing, or a scene that does
    // not exist, leaves the flag false.
    if (m_resumeMusicInAudio) {
        qzSoundScene* scene = MusicScene();
        m_musicWasPaused = scene && scene->IsPaused();
        if (m_musicWasPaused) scene->SetPaused(false);
    }
}

void OptionsMenu::EnterLanguage(int32_t from) {
    m_pMenu->Build("language");
    const qzPlatform& platform = qzPlatform::Get();
    const bool many = platform.GetOfferedCount() > kManyLanguages;
    float y = many ? kManyLanguagesTop : GetBaseY();
    const float step = many ? kManyLanguagesSpacing : kRowSpacing;
    int32_t below = 38;
    for (uint32_t language = 0; language < kLanguage_Count; ++language) {
        if (!platform.IsLanguageOffered(language)) continue;
        std::string name = qzPlatform::GetLanguageName(language);
        // The string keys use a lower-case first letter: a name "French" gives "language_french".
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values.
        if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        char key[64];
        std::snprintf(key, sizeof(key), "language_%s", name.c_str());
        // With no string table bound, or no text for the key, the key itself becomes the label.
        const char* label = m_pMenu->m_strings.IsBound() ? m_pMenu->m_strings.Get(key) : key;
        // The key comes from the language number, not the row position, so the current language
        // can be found again even when some languages are not offered.
        AddRow(new LanguageOption(m_pMenu, 1000 + static_cast<int32_t>(language), label ? label : key, language, kRowX,
                                  y, kRowZ),
               &below);
        y -= step;
    }
    // True after the re-entry that a language change causes: the rebuilt page puts the selection
    // back on the language now in use.
    if (from == kState_PageLanguage) {
        const int32_t current = 1000 + static_cast<int32_t>(platform.GetLanguage());
        if (m_pMenu->FindItem(current)) m_pMenu->Select(current, true, false);
    }
}

// Offers the five presets, plus a separate native row when the largest display mode is not one of
// them. With 2560 x 1440 as the largest and a base of 2.6, the native row sits at 1.0 and the
// presets run from -0.6 to -7.0. With 1920 x 1080 there is no extra row: the first preset is
// marked native and the presets run from 1.0 to -5.4.
void OptionsMenu::EnterResolution() {
    m_pMenu->Build("resolution");
    int32_t largest[2] = {0, 0};
    if (const qzRenderDevice* device = qzRenderDevice::GetIfExists()) {
        // Starts below zero so that the first mode is always taken. The product is computed in 64
        // bits so that large sizes cannot overflow.
        int64_t largestArea = -1;
        for (int i = 0; i < device->GetDisplayModeCount(); ++i) {
            int width = 0, height = 0;
            device->GetDisplayModeSize(i, &width, &height);
            const int64_t area = int64_t(width) * height;
            // The first mode of the largest area wins: later equal areas do not replace it.
            if (area > largestArea) {
                largestArea = area;
                largest[0] = width;
                largest[1] = height;
            }
        }
    }
    bool isPreset = false;
    for (const auto& preset : kResolutionPresets) isPreset |= preset[0] == largest[0] && preset[1] == largest[1];

    const float y0 = GetBaseY();
    // Passes no link, so this row stays outside the chain that begins at item 36. It sits above
    // the others, at 5.16 with a base of 2.6.
    AddRow(new ResolutionOption(m_pMenu, 1001, 1920, 1080, kRowX, y0 + kCurrentSizeRowRaise, kRowZ, true), nullptr);
    float y = y0 - kRowSpacing;
    int32_t below = 36;
    if (!isPreset) {
        ResolutionOption* native = new ResolutionOption(m_pMenu, 1000, largest[0], largest[1], kRowX, y, kRowZ);
        native->m_mode = ResolutionOption::kMode_Native;
        AddRow(native, &below);
        y -= kRowSpacing;
    }
    for (int32_t j = 0; j < 5; ++j) {
        const int32_t* preset = kResolutionPresets[j];
        ResolutionOption* row = new ResolutionOption(m_pMenu, 1002 + j, preset[0], preset[1], kRowX, y, kRowZ);
        if (preset[0] == largest[0] && preset[1] == largest[1]) row->m_mode = ResolutionOption::kMode_Native;
        AddRow(row, &below);
        y -= kRowSpacing;
    }
}

// The data is cleared before the save is requested, so the request follows the wipe. The screen
// size and gamma are set on the device here as well, so the picture changes at once and not only
// after the restart.
void OptionsMenu::EnterDataDeleted() {
    m_pMenu->Build("data_deleted");
    m_soundEmitter.Play(0, kSound_Deleted);
    SaveData::Clear();
    if (qzRenderDevice* device = qzRenderDevice::GetIfExists()) {
        device->SetScreenSizeMultiplier(1.0f);
        device->SetGamma(0.5f);
    }
    if (SaveManager* saves = SaveManager::GetIfExists()) saves->RequestSave(false);
    m_pMenu->CallListener(false);
}

// Handles the transitions that no key press triggers. A missing frame or panel counts as finished,
// so a state cannot get stuck waiting for it.
void OptionsMenu::OnStateUpdate() {
    const int32_t state = m_stateMachine.GetState();
    switch (state) {
    case kState_Opening:
        if (!m_pFrame || !m_pFrame->IsAnimating()) m_stateMachine.RequestState(kState_PageMain);
        break;
    case kState_Closing:
        if (!m_pFrame || !m_pFrame->IsAnimating()) m_stateMachine.RequestState(kState_Closed);
        break;
    case kState_PageControls:
        // Checked every frame so that the item's colour follows a controller being connected or
        // removed while the page is open.
        if (qzMenuItem* item = m_pMenu->FindItem(12)) {
            const bool usable = IsControllerConnected() && SaveData::GetInputBlock().bControllerEnabled;
            item->SetTextColour(usable ? 0xFFFFFFFFu : kDimmedText);
        }
        break;
    case kState_PageScaleCalibration:
    case kState_PageBrightnessCalibration:
        // The cast depends on the state: calibration holds a CalibrationMenu here and the bind
        // modes a BindControlsPrompt. A new state that uses m_pSubScreen must keep to its own
        // type.
        if (!m_pSubScreen || static_cast<CalibrationMenu*>(m_pSubScreen)->IsFinished()) {
            m_stateMachine.RequestState(kState_PageVideo);
        }
        break;
    case kState_PageBindMode1:
    case kState_PageBindMode3:
        if (!m_pSubScreen || static_cast<BindControlsPrompt*>(m_pSubScreen)->IsFinished()) {
            m_stateMachine.RequestState(kState_PageControlsEdit);
        }
        break;
    case kState_PageDataHold: UpdateDataHold(); break;
    case kState_PageDataDeleted:
        // Asked again every frame until the world manager takes it.
        if (m_stateMachine.GetStateTime() > kRestartDelay && !qzWorldManager::IsStatePending()) {
            qzWorldManager::RequestState(5, GAMESTATE_MENU_SPLASH, 6, -1.0f, -1.0f, 0.0f);
        }
        break;
    default: break;
    }
}

// Turns the time "select" has been held on player controller 0 into the gauge's fill: 1.2 s of the
// required 2.4 gives 0.5. Reaching the full time requests the deletion page, where the data is
// cleared.
void OptionsMenu::UpdateDataHold() {
    qzController* controller = qzInput::Exists() ? qzInput::Get()->GetPlayerController(0) : nullptr;
    const int32_t action = controller ? controller->GetActionIndex("select") : -1;
    const float hold = action >= 0 ? controller->GetActionDownTime(action) : 0.0f;
    if (m_pHoldGauge) {
        m_pHoldGauge->SetFill(std::clamp(hold / kDeleteHoldTime, 0.0f, 1.0f));
        m_pHoldGauge->m_colour = kGaugeColour;
        // The listener callback receives no time step, so the gauge uses the one stored in the
        // state machine.
        m_pHoldGauge->Update(m_stateMachine.m_lastDt);
    }
    if (!controller) {
        m_soundEmitter.StopByKey(kSound_Hold, true);
        return;
    }
    if (hold >= kDeleteHoldTime) {
        qzSoundManager::Get().StopInScene(kMusicScene, kSound_TitleMusic);
        m_soundEmitter.StopByKey(kSound_Hold, true);
        m_stateMachine.RequestState(kState_PageDataDeleted);
    } else if (hold > 0.0f) {
        // The test keeps the sound from starting again on every frame of the hold.
        if (!m_soundEmitter.IsPlaying(kSound_Hold)) m_soundEmitter.Play(0, kSound_Hold);
    } else {
        m_soundEmitter.StopByKey(kSound_Hold, true);
    }
}

// The machine has already switched when this runs, so the page being left is the previous state
// and GetState gives the one to come. Removing items by layout name takes the added rows too, as
// AddRow gave them the same group.
void OptionsMenu::OnStateExit() {
    const int32_t leaving = m_stateMachine.GetPreviousState();
    const int32_t next = m_stateMachine.GetState();
    switch (leaving) {
    case kState_PageMain:
    case kState_PageControls:
    case kState_PageGame:
    case kState_PageVideo:
    case kState_PageLanguage:
    case kState_PageResolution:
        m_pMenu->RemoveItems(kPageLayouts[leaving]);
        break;
    case kState_PageData:
        m_pMenu->RemoveItems(kPageLayouts[leaving]);
        m_pCursor->SetColorDefault();
        break;
    case kState_PageBindMode1:
    case kState_PageBindMode3: m_pCursor->m_pulseRunning = true; break;
    case kState_PageControlsEdit:
        // A bind mode works on this page's items and panel, so both are kept and the teardown
        // waits until the page is left for somewhere else.
        if (IsBindMode(next)) break;
        HUD::s_hudRefresh = true;
        m_pMenu->RemoveItems("controlsEdit");
        DeleteSubScreen();
        break;
    case kState_PageSubweaponsEdit:
        HUD::s_hudRefresh = true;
        m_pMenu->RemoveItems("subweaponsEdit");
        break;
    case kState_PageAudio:
        m_pMenu->RemoveItems("audio");
        // Both flags are tested because m_musicWasPaused is refreshed only while
        // m_resumeMusicInAudio is set and may otherwise hold a value from an earlier visit.
        if (m_musicWasPaused && m_resumeMusicInAudio) {
            if (qzSoundScene* scene = MusicScene()) scene->SetPaused(true);
        }
        break;
    case kState_PageScaleCalibration:
    case kState_PageBrightnessCalibration:
        DeleteSubScreen();
        m_pMenu->CallListener(true);
        break;
    case kState_PageDataHold:
        delete m_pHoldGauge;
        m_pHoldGauge = nullptr;
        m_pMenu->RemoveItems("data_hold");
        break;
    default: break;
    }
}
