/*
 * Implements menu rows that step a value from the first player's keys or pad. The base Update
 * turns presses into a proposed value and hands it to the virtual SetValue, which wraps or skips
 * as its kind needs, stores the result in m_value and applies it at once to the platform or the
 * active save record. The character row also watches the active slot, and when that changes it
 * takes the file's hero instead of reading keys that frame.
 */
#include "frontend/DevCycleRow.h"

#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/HeroInfoTable.h"
#include "qzAnimComponent.h"
#include "qzConsole.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr const char* kFont = "fonts/04b_03_10.fnt";
constexpr uint32_t kLabelColour = 0xFFFFFF00u, kValueColour = 0xFFFFFFFFu;
constexpr uint32_t kAlignRight = 2;
constexpr int32_t kLanguageSlots = 10;  // 0 to 9; 9 names no language
constexpr int32_t kPlayerTypes = 4;
constexpr int32_t kPadTop = 4, kPadBack = 15;
constexpr const char* kMarkerSequence = "idle";

// The text is not added to any component list: the row updates and deletes it itself.
qzTextComponent* NewRowText(const char* text, uint32_t colour, const qzVec3& at) {
    qzTextComponent* component = new qzTextComponent();
    component->Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), kFont, text, colour, kAlignRight,
                     qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
    component->m_position = at;
    return component;
}

bool KeyPressed(const qzController* pad, int32_t key) {
    // An open console blocks keys, so typing there does not step a row. The caller must have
    // checked that pad is not null.
    return key != DevCycleRow::kNoKey && key >= 0 && !qzConsole::IsOpen() && pad->GetKeyValue(key) != 0.0f;
}

bool ButtonPressed(const qzController* pad, int32_t button) {
    // The sentinel is tested first because the button is used directly as an array index.
    return button != DevCycleRow::kNoButton && pad->m_fButtonDown[button] != 0.0f;
}

bool LanguageOffered(int32_t language) {
    // The range is checked before the cast, which would turn a negative language into a huge
    // unsigned one.
    return language >= 0 && language < int32_t(kLanguage_Count) && qzPlatform::Get().IsLanguageOffered(uint32_t(language));
}
}  // namespace

DevCycleRow::DevCycleRow(const qzVec3& position, const char* label) {
    m_pLabel = NewRowText(label, kLabelColour, position);
    m_pValueText = NewRowText("---", kValueColour, position - qzVec3(0.0f, kValueDrop, 0.0f));
}

DevCycleRow::~DevCycleRow() {
    delete m_pLabel;
    delete m_pValueText;
}

qzController* DevCycleRow::FirstController() {
    return qzInput::Exists() ? qzInput::Get()->GetPlayerController(0) : nullptr;
}

void DevCycleRow::Update(float dt) {
    m_pLabel->Update(dt);
    m_pValueText->Update(dt);
    const qzController* pad = FirstController();
    if (!pad) return;
    const bool next = KeyPressed(pad, m_keyNext) || ButtonPressed(pad, m_buttonNext);
    const bool previous = KeyPressed(pad, m_keyPrev) || ButtonPressed(pad, m_buttonPrev);
    // Pressing both directions in one frame cancels out, and SetValue is then not called. The
    // value passed on may lie one step outside the range, so each SetValue has to wrap it.
    const int32_t value = m_value + (next ? 1 : 0) - (previous ? 1 : 0);
    if (value != m_value) SetValue(value);
}

DevLanguageRow::DevLanguageRow(const qzVec3& position) : DevCycleRow(position, "<>: Language") {
    m_keyNext = qzKeyboard::FindKey(SDLK_PERIOD);
    m_keyPrev = qzKeyboard::FindKey(SDLK_COMMA);
    m_buttonNext = kPadTop;
}

void DevLanguageRow::SetValue(int32_t value) {
    // The direction of travel is kept, so languages not offered are skipped the way the player was
    // going.
    const int32_t step = value > m_value ? 1 : -1;
    // Ten tries cover every slot once, and reaching 0 ends the search. From 0 going back, -1
    // becomes -2 and wraps to 9, which names no language, and the search goes on to 8. From 8
    // going forward, 9 leads to 10, which wraps to 0.
    for (int32_t tries = 0; tries < kLanguageSlots && value != 0 && !LanguageOffered(value); ++tries) {
        value += step;
        if (value >= kLanguageSlots) value = 0;
        else if (value < 0) value = kLanguageSlots - 1;
    }
    // Covers a 0 that is not offered and a search that found nothing.
    if (!LanguageOffered(value)) value = kLanguage_English;
    m_value = value;
    qzPlatform::Get().SetLanguage(uint32_t(value));
    m_pValueText->SetText(qzPlatform::GetLanguageName(uint32_t(value)));
}

DevCharacterRow::DevCharacterRow(const qzVec3& position) : DevCycleRow(position, "T: Character") {
    m_keyNext = qzKeyboard::FindKey(SDLK_t);
    m_keyPrev = qzKeyboard::FindKey(SDLK_SEMICOLON);
    m_buttonNext = kPadBack;
    m_pValueText->m_position.x -= kValueShift;
    m_pMarker = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_Screen));
    m_pMarker->m_position = position + qzVec3(kMarkerX, kMarkerY, 0.0f);
}

// The marker is the row's own, drawn and updated through it.
DevCharacterRow::~DevCharacterRow() { delete m_pMarker; }

void DevCharacterRow::Update(float dt) {
    m_pMarker->Update(dt);
    const uint8_t slot = SaveManager::Get()->GetActiveSlotIndex();
    // m_lastSlot starts at 200, so the first valid slot seen counts as a change and the row shows
    // the active file's hero from the start.
    if (slot < kSaveSlot_Count && slot != m_lastSlot) {
        m_lastSlot = slot;
        // The row takes the file's own hero: the steps' wrap would turn a crowned hero's file into the armoured
        // hero's, which the next save (the map's, a chest's) writes to it.
        const int32_t type = int32_t(SaveManager::Get()->GetActiveRecord().uPlayerType);
        Apply(type >= 0 && type < kPlayerTypes ? type : 0);
        return;
    }
    DevCycleRow::Update(dt);
}

void DevCharacterRow::SetValue(int32_t value) {
    // Stepping forward goes 0, 1, 2 and back to 0; type 3 is reached by stepping back from 0. From
    // 3, forward gives 0 and back gives 2.
    if (value >= kPlayerTypes - 1) value = 0;
    else if (value < 0) value = kPlayerTypes - 1;
    Apply(value);
}

void DevCharacterRow::Apply(int32_t value) {
    m_value = value;
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    // The record is written first, as the session and the bomb loadout are set up from it.
    record.uPlayerType = uint32_t(value);
    SessionManager::Get()->SetPlayerTypeAll();
    PlayerUtil::InitBombLoadout(record);
    const CharacterInfo& info = PlayerUtil::GetCharacterInfo(value);
    m_pValueText->SetText(info.m_name);
    const char* bank = BodySwap::RemapAnimBankPath(0, info.m_mapMarkerAnim);
    // Without a bank the marker keeps its previous picture, though the hero and the name have
    // already changed.
    if (!bank || !qzFileReader::IsInData(bank)) return;
    m_pMarker->SetAnb(bank);
    if (m_pMarker->HasSequence(kMarkerSequence)) m_pMarker->Play(kMarkerSequence, -1, 1.0f, !m_pMarker->IsPlaying());
}
