/*
 * The prompt runs a carousel of four characters and the environment acts on its result. Move picks
 * the neighbour and starts a slide; Update advances it and then assigns the portraits anew around
 * the new centre. OnAccept stores the choice and starts a timed sequence in which the centre
 * blinks, its neighbours leave and a title drops in. When that ends Update sets m_done, and
 * CharacterSelectEnv writes the choice to the save record and requests the next state. A negative
 * m_chooseTimer means that nothing has been chosen yet, and much of the input handling depends on
 * it.
 */
#include "frontend/CharacterSelectPrompt.h"

#include <algorithm>

#include "frontend/ConfirmButtons.h"
#include "hud/InterfaceTables.h"
#include "hud/LocalizedSequence.h"
#include "hud/TiledRectAnim.h"
#include "media/AssetManager.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/HeroInfoTable.h"
#include "tables/Installation.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzWorldManager.h"

// Indexed by the same character number as m_available, m_current and m_portraitCharacter, so
// reordering the rows means changing those uses too.
const CharacterSelectPrompt::Character CharacterSelectPrompt::kCharacters[kCharacterCount] = {
    {"menus/tqCharacterSelectPortrait.anb", "title_tolvin", "file_charselect_tq_desc", "file_title_tq", 228, 229, -14.4f, 0},
    {"menus/plqCharacterSelectPortrait.anb", "title_plague", "file_charselect_plq_desc", "file_title_plq", 230, 231, -12.8f,
     1},
    {"menus/spqCharacterSelectPortrait.anb", "title_vorozer", "file_charselect_spq_desc", "file_title_spq", 58, 458, -11.2f,
     2},
    {"menus/kqCharacterSelectPortrait.anb", "title_king", "file_charselect_kq_desc", "file_title_kq", 21, 459, -14.0f, 3},
};

namespace {
constexpr float kPortraitY = -9.8f, kPortraitZ = -1.0f, kSpacing = 20.0f;
constexpr float kLeftArrowX = -7.2f, kRightArrowX = 6.8f, kArrowY = -10.2f, kArrowZ = -10.0f;
// A curve number packs the family times four plus the direction.
constexpr uint32_t kSineOut = qzTween::kSine * 4 + qzTween::kOut;
constexpr uint32_t kQuadIn = qzTween::kQuad * 4 + qzTween::kIn;
constexpr uint32_t kQuadInOut = qzTween::kQuad * 4 + qzTween::kInOut;
constexpr int32_t kBrazilian = 8;

// A code counts only while name codes as a whole are switched on in the session.
bool CodeActive(uint32_t code) {
    const SessionManager* session = SessionManager::GetIfExists();
    return session && session->m_nameCodesActive && session->IsNameCodeActive(code);
}

// In C++ the remainder of a negative number is negative, hence the added 4: for -1, (-1 + 4) % 4 =
// 3.
int32_t Wrap(int32_t index) { return ((index % 4) + 4) % 4; }

uint32_t LightColour(int32_t character) { return PlayerUtil::GetCharacterInfo(character).m_colour; }

// The component is returned even if the bank is not in the data, so callers can place and add it
// without a null test.
qzAnimComponent* NewAnim(const char* bank, const char* sequence) {
    qzAnimComponent* anim = new qzAnimComponent(qzRenderPass::Get(qzMenuManager::kDefaultPass));
    if (qzFileReader::IsInData(bank)) {
        anim->SetAnb(bank);
        anim->Play(sequence);
    }
    return anim;
}
}  // namespace

CharacterSelectPrompt::CharacterSelectPrompt(int32_t initial) {
    // Each character needs its campaign installed, and an active code can remove the first two on
    // top of that. The flags must be final before NextAvailable is used below.
    if (!Installation::HasFirstCampaign() || CodeActive(kCode_NoArmoured)) m_available[0] = false;
    if (!Installation::HasAlchemistCampaign() || CodeActive(kCode_NoArmoured) || CodeActive(kCode_ReaperStart)) {
        m_available[1] = false;
    }
    if (!Installation::HasReaperCampaign()) m_available[2] = false;
    if (!Installation::HasCrownedCampaign()) m_available[3] = false;
    for (bool available : m_available) m_availableCount -= available ? 0 : 1;

    m_chosenValue = initial;
    // The code overrides the start value, and a value past the last character falls back to 0.
    // NextAvailable then searches upwards: if 1 is asked for but missing and 2 is available, the
    // carousel starts at 2.
    if (CodeActive(kCode_ReaperStart)) m_chosenValue = 2;
    if (m_chosenValue >= kMaxCharacterSelect) m_chosenValue = 0;
    m_current = NextAvailable(m_chosenValue, 1, false);
    m_shown = m_current;
    SetLight(m_current, false);
    m_slide.Init(kSineOut, kSlideTime);
    // Tweens placed at their end count as done. Otherwise the first update would play a slide that
    // no one asked for.
    m_slide.m_t = 1.0f;
    for (qzTween& tween : m_chooseTweens) tween.m_t = 1.0f;

    AddComponent(&m_emitter, false);
    m_pMenu = new qzMenuManager(this);
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_pMenu->m_strings.Bind(InterfaceTables::kMenuStrings);
    if (qzFileReader::IsInData(kLayoutPath)) {
        m_pMenu->Load(kLayoutPath);
        m_pMenu->Build(kGroup);
    }
    AddComponent(m_pMenu, true);
    for (const int32_t key : {int32_t(kKey_Left), int32_t(kKey_Right)}) {
        if (qzMenuItem* item = Item(key); item && item->GetTransform()) {
            item->GetTransform()->m_position.x += key == kKey_Left ? 0.05f : -0.05f;
        }
    }
    if (qzMenuItem* item = Item(kKey_Description); item && m_pMenu->m_strings.IsBound()) {
        item->SetText(m_pMenu->m_strings.Get(kCharacters[m_current].descriptionKey));
    }
    // Portraits 0, 1 and 2 stand left, centre and right; portrait 3 waits outside them for the
    // next slide.
    for (int32_t k = 0; k < 4; ++k) {
        m_portraits[k] = new qzAnimComponent(qzRenderPass::Get(qzMenuManager::kDefaultPass));
        AddComponent(m_portraits[k], true);
    }
    LoadPortraits();
    PlacePortraits(0.0f, false);
    m_arrows[0] = NewAnim(InterfaceTables::kCursorsBank, "arrow_left");
    m_arrows[0]->m_position = qzVec3(kLeftArrowX, kArrowY, kArrowZ);
    m_arrows[1] = NewAnim(InterfaceTables::kCursorsBank, "arrow_right");
    m_arrows[1]->m_position = qzVec3(kRightArrowX, kArrowY, kArrowZ);
    AddComponent(m_arrows[0], true);
    AddComponent(m_arrows[1], true);
    m_title = NewAnim("menus/titleScreen.anb", "title");
    m_title->SetVisible(false);
    AddComponent(m_title, true);
    const int32_t language = int32_t(qzPlatform::Get().GetLanguage());
    m_pFrame = new TiledRectAnim(language == kBrazilian ? 11 : 2, false);
    m_pFrame->m_pass = qzRenderPass::Get(qzMenuManager::kDefaultPass);
    m_pFrame->Build(25, 2);
    m_pFrame->SetPosition(-20.0f, -8.8f, -1.0f);
    AddComponent(m_pFrame, true);
    // The forced selection of the chosen portrait ends the silence: the player's moves are heard.
    OnSelectionChanged(100 + (m_chosenValue < kCharacterCount ? m_chosenValue : 0));
}

CharacterSelectPrompt::~CharacterSelectPrompt() { DestroyComponents(); }

// With applyStep the search begins at the neighbour, without it at the index itself. If 0, 2 and 3
// are available, stepping right from 0 starts at 1 and finds 2. A lone available character is its
// own neighbour. If none is available the starting one is returned, so callers must still check
// availability before using it.
int32_t CharacterSelectPrompt::NextAvailable(int32_t index, int32_t step, bool applyStep) const {
    if (applyStep) index += step;
    const int32_t start = Wrap(index + 8);
    if (m_available[start]) return start;
    for (int32_t j = Wrap(start + step); j != start; j = Wrap(j + step)) {
        if (m_available[j]) return j;
        if (step == 0) break;
    }
    return start;
}

void CharacterSelectPrompt::SetLight(int32_t index, bool black) {
    ControllerLight::SetAll(black ? 0xFF000000u : LightColour(index));
}

void CharacterSelectPrompt::SetPortraitPalette(qzAnimComponent* portrait, int32_t character, bool current) {
    const Character& row = kCharacters[character];
    // Without the bank the portrait keeps what it shows. Without a palette manager the bank is set
    // with a null palette.
    if (!qzFileReader::IsInData(row.portraitBank)) return;
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    portrait->SetAnb(row.portraitBank, palettes ? palettes->GetPalette(current ? row.palette : row.greyPalette, false) : nullptr);
    portrait->Play("Default");
}

// Assigns characters around m_current and colours just the centre one. With fewer than four
// available, a character can appear twice: with 0 and 2 available and 0 in the centre, 2 stands on
// both sides.
void CharacterSelectPrompt::LoadPortraits() {
    const int32_t previous = NextAvailable(m_current, -1, true);
    const int32_t next = NextAvailable(m_current, 1, true);
    const int32_t characters[4] = {previous, m_current, next, NextAvailable(m_toLeft ? previous : next, m_toLeft ? -1 : 1, true)};
    for (int32_t k = 0; k < 4; ++k) {
        m_portraitCharacter[k] = characters[k];
        SetPortraitPalette(m_portraits[k], characters[k], k == 1);
    }
}

// A shift of 0 puts the three at -20, 0 and 20. Halfway through a move to the left they are at
// -10, 10 and 30, with the fourth coming in at -40 + 10 = -30. At 1 the former left portrait is in
// the centre and the fourth has reached -20.
void CharacterSelectPrompt::PlacePortraits(float shift, bool toLeft) {
    const float sign = toLeft ? 1.0f : -1.0f;
    for (int32_t k = 0; k < 3; ++k) {
        m_portraits[k]->m_position = qzVec3(float(k) * kSpacing - kSpacing + sign * shift * kSpacing, kPortraitY, kPortraitZ);
    }
    const float incoming = toLeft ? -2.0f * kSpacing + shift * kSpacing : 2.0f * kSpacing - shift * kSpacing;
    m_portraits[3]->m_position = qzVec3(incoming, kPortraitY, kPortraitZ);
}

bool CharacterSelectPrompt::CanLeave() const {
    // The delay keeps input held over from the previous screen from acting at once. A choice
    // already made or a pending state change also blocks leaving.
    return m_age >= kInputDelay && m_chooseTimer < 0.0f && !qzWorldManager::IsStatePending();
}

bool CharacterSelectPrompt::MaySelect() const { return CanLeave() && m_slide.IsDone(); }

void CharacterSelectPrompt::Move(bool toLeft) {
    ControllerLight::ResetCaches();
    m_toLeft = toLeft;
    if (!m_silent) m_emitter.Play(0, kSound_Move);
    // The portraits turn grey before m_current changes, and keep their characters, because the
    // slide starts from the old arrangement.
    for (int32_t k = 0; k < 4; ++k) SetPortraitPalette(m_portraits[k], m_portraitCharacter[k], false);
    m_shown = m_current;
    m_current = NextAvailable(m_current, toLeft ? -1 : 1, true);
    if (qzMenuItem* name = Item(kKey_Name)) {
        const DialogueManager::Speaker* speaker =
            DialogueManager::Get().GetSpeakerRecord(uint32_t(PlayerUtil::GetCharacterInfo(m_current).m_dialoguePrefixIndex));
        if (speaker) name->SetText(speaker->name.c_str());
    }
    if (qzMenuItem* description = Item(kKey_Description); description && m_pMenu->m_strings.IsBound()) {
        description->SetText(m_pMenu->m_strings.Get(kCharacters[m_current].descriptionKey));
    }
    // The slide runs from 0 to 1, and Update passes its value to PlacePortraits as the shift.
    m_slide.Init(kSineOut, kSlideTime);
    m_slide.m_start = 0.0f;
    m_slide.m_change = 1.0f;
    const int32_t incoming = NextAvailable(NextAvailable(m_current, toLeft ? -1 : 1, true), toLeft ? -1 : 1, true);
    m_portraitCharacter[3] = incoming;
    SetPortraitPalette(m_portraits[3], incoming, false);
}

void CharacterSelectPrompt::OnAccept(int32_t) {
    // With no hero available the carousel shows one that cannot be played: nothing is chosen.
    if (!MaySelect() || !IsAvailable(m_current)) return;
    m_emitter.Play(0, kSound_Choose);
    const Character& row = kCharacters[m_current];
    m_chosenValue = row.chosenValue;
    // Zero starts the sequence in Update and makes CanLeave false, so a second accept is refused.
    m_chooseTimer = 0.0f;
    // The order is left portrait, right portrait, centre portrait and title height; Update reads
    // the tweens by the same indices. At rest the neighbours go from -20 to -36 and from 20 to 36.
    // The title starts at -9.8 + 28 = 18.2 and drops by 20 to -1.8.
    const float starts[4] = {m_portraits[0]->m_position.x, m_portraits[2]->m_position.x, m_portraits[1]->m_position.x,
                             m_portraits[1]->m_position.y + 8.0f + 20.0f};
    const float changes[4] = {-16.0f, 16.0f, row.titleOffset, -20.0f};
    const uint32_t curves[4] = {kQuadIn, kQuadIn, kQuadInOut, kQuadInOut};
    const float durations[4] = {0.4f, 0.4f, 1.0f, 1.25f};
    for (int32_t i = 0; i < 4; ++i) {
        m_chooseTweens[i].Init(curves[i], durations[i]);
        m_chooseTweens[i].m_start = starts[i];
        m_chooseTweens[i].m_change = changes[i];
        m_chooseTweens[i].m_value = starts[i];
    }
    if (qzFileReader::IsInData("menus/titleScreen.anb")) PlayLocalizedAnim(m_title, row.titleSequence, 1.0f);
    m_title->SetVisible(true);
    if (qzMenuItem* title = Item(kKey_FileTitle); title && m_pMenu->m_strings.IsBound()) {
        title->SetText(m_pMenu->m_strings.Get(row.fileTitleKey));
    }
    m_arrows[0]->SetVisible(false);
    m_arrows[1]->SetVisible(false);
}

void CharacterSelectPrompt::Update(float dt) {
    // Age is capped because it is only compared with the input delay and need not grow further.
    m_age = std::min(m_age + dt, kMaxAge);
    if (!m_slide.IsDone()) {
        m_slide.Advance(dt);
        PlacePortraits(m_slide.m_value, m_toLeft);
        // The portraits get their new characters and go back to shift 0 in the same update. The
        // chosen neighbour was already at the centre, so it does not jump. The light changes here,
        // not at the start of the move.
        if (m_slide.IsDone()) {
            SetLight(m_current, false);
            LoadPortraits();
            PlacePortraits(0.0f, false);
        }
    }
    if (m_slide.IsDone() && m_chooseTimer >= 0.0f) {
        const int32_t frames = int32_t(m_chooseTimer * 60.0f);
        // A blink lasts 16 frames of a sixtieth of a second, the first 8 of them grey. At 0.25
        // seconds the frame is 15, which is coloured. After kBlinkTime the portrait stays
        // coloured, and the light goes black along with the grey.
        const bool grey = m_chooseTimer < kBlinkTime && frames % 16 < 8;
        SetPortraitPalette(m_portraits[1], m_current, !grey);
        SetLight(m_current, grey);
        m_chooseTimer += dt;
        for (qzTween& tween : m_chooseTweens) tween.Advance(dt);
        m_portraits[0]->m_position.x = m_chooseTweens[0].m_value;
        m_portraits[2]->m_position.x = m_chooseTweens[1].m_value;
        m_portraits[1]->m_position.x = m_chooseTweens[2].m_value;
        // The title follows the centre portrait sideways, 6.4 to its right, while its height has a
        // tween of its own.
        m_title->m_position = qzVec3(m_portraits[1]->m_position.x + 6.4f, m_chooseTweens[3].m_value, kPortraitZ);
        if (m_chooseTimer > kChooseTime) m_done = true;
    }
    // Worked out after the slide, so input can act in the same frame in which a slide ends.
    const bool idle = m_slide.IsDone() && m_chooseTimer < 0.0f;
    qzInput* input = qzInput::GetIfExists();
    const qzController* controller = input ? input->GetPlayerController(0) : nullptr;
    if (idle && m_age >= kInputDelay && controller) {
        // Directions are read as held, so keeping one pressed starts the next slide as soon as the
        // last has ended. They come before confirm, which is ignored while a direction is held.
        if (controller->GetActionHeldByName("left") > 0.0f) {
            Move(true);
        } else if (controller->GetActionHeldByName("right") > 0.0f) {
            Move(false);
        } else if (MaySelect() && ConfirmButtons::IsConfirmPressed(controller, true)) {
            OnAccept(100 + m_current);
        }
    }
    if (idle) {
        m_arrowTimer += dt;
        // The arrows stand 0.4 further out for 40 of every 80 frames and pause while a slide or
        // the choice is running.
        const float offset = int32_t(m_arrowTimer * 60.0f) % 80 < 40 ? 0.4f : 0.0f;
        m_arrows[0]->m_position.x = kLeftArrowX - offset;
        m_arrows[1]->m_position.x = kRightArrowX + offset;
    }
    UpdateComponents(dt);
}

CharacterSelectEnv::CharacterSelectEnv() {
    // The pak is loaded before the prompt is made, because the prompt's constructor checks the
    // data for its layout and banks and leaves out what it does not find.
    if (AssetManager* assets = AssetManager::GetIfExists(); assets && qzFileReader::IsInData(kPak)) {
        assets->LoadPak(kPak, AssetManager::kPakGroup_Stage);
    }
    m_pPrompt = new CharacterSelectPrompt(0);
    AddComponent(m_pPrompt, true);
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(0xFF000000u);
    // The scene index has to be below the count before the scene is fetched, and music already
    // playing is not started again.
    if (qzSoundManager::Get().GetSceneCount() > kMusicScene) {
        qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene);
        if (music && !music->IsPlaying(kMusic)) music->Play(kMusic);
    }
}

CharacterSelectEnv::~CharacterSelectEnv() {
    if (qzSoundManager::Get().GetSceneCount() > kMusicScene) {
        if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->StopAll(true);
    }
    qzRenderPass::Get(qzRenderPass::kPass_Clear)->SetClearColour(0xFF000000u);
}

void CharacterSelectEnv::Update(float dt) {
    // m_done is not reset, so this block can run on several frames until the state changes. The
    // pending check at its end keeps the request from being repeated.
    if (m_pPrompt->m_done && SaveManager::Exists()) {
        SessionManager* session = SessionManager::GetIfExists();
        const bool quickPlay = session && session->m_nameCodesActive && session->IsNameCodeActive(kCode_QuickPlay);
        SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
        // The cheat name is copied before the reset touches the record and put back only for quick
        // play. The player type is written after the reset for the same reason.
        const auto cheatName = record.m_rCheatName;
        SaveData::ResetProgress(record, false);
        if (quickPlay) record.m_rCheatName = cheatName;
        const int32_t chosen = m_pPrompt->m_chosenValue;
        record.uPlayerType = uint32_t(chosen);
        if (quickPlay) SaveData::GetGlobalBlock().uLastCampaignTypePlayed = uint32_t(chosen);
        // The session and the bomb loadout follow once the record holds the new player type.
        if (session) session->SetPlayerTypeAll();
        PlayerUtil::InitBombLoadout(record);
        int32_t next = 189;
        // With this code, character 2 leads to state 24. Character 0 keeps 189 but turns on
        // multiplayer and ties the keyboard to the first controller. Other choices keep the
        // default.
        if (session && session->m_nameCodesActive && session->IsNameCodeActive(CharacterSelectPrompt::kCode_ReaperStart)) {
            if (chosen == 2) {
                next = 24;
            } else if (chosen == 0) {
                PlayerUtil::SetMultiplayer();
                if (qzInput* input = qzInput::GetIfExists()) {
                    input->GetController(0)->m_keyboard = input->GetKeyboard();
                    input->SetPlayerChannel(0, 0);
                }
            }
        }
        if (!qzWorldManager::IsStatePending()) qzWorldManager::RequestState(5, next, 6, 0.75f, 0.75f, -1.0f);
    }
    qzEnv::Update(dt);
}
