/*
 * Lets a player rebind actions on the pad or the keyboard, either one row at a time or all rows in
 * a run. Update drives a small state machine: UpdateChoosing moves over the rows, UpdatePrompting
 * waits for a primary and then an alternate binding, and PollBinding reads and vets the press. A
 * single row is written at once through WriteBinding, while a run gathers its choices in
 * m_newBindings and FinishRun writes them together. Rows that are not active have no label, and a
 * null label is how the other methods recognise them.
 */
#include "hud/BindControlsPrompt.h"

#include <cstdio>

#include "hud/CornerCursor.h"
#include "hud/HudTables.h"
#include "hud/InputIcon.h"
#include "hud/InterfaceTables.h"
#include "hud/RelicIsAttackPanel.h"
#include "hud/TiledRectAnim.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "frontend/ConfirmButtons.h"
#include "player/PlayerLabel.h"
#include "player/PlayerUtil.h"
#include "tables/SoundTables.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMenuManager.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr int32_t kBindControlsPromptUiScene = 1;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kFlashColour = 0xFF0010AAu, kFlashEndColour = 0xFF0038FCu;
constexpr float kFlashEnd = 0.2f;
constexpr int32_t kLastRow = BindControlsPrompt::kBindActionCount - 1;
constexpr int32_t kFirstPointerButton = 26;
constexpr int32_t kGenericSkin = 0;
constexpr uint32_t kRelicRows[2] = {5, 6};  // the ids of attack and the relic button

// The array is indexed by action id, not by row. Slot 0 is the primary binding and any other value
// the alternate.
uint32_t* SavedBindings(bool keyboard, uint32_t n) {
    SaveInputBlock& input = SaveData::GetInputBlock();
    if (keyboard) return n == 0 ? input.uInputKeyboard : input.uInputKeyboardAlt;
    return n == 0 ? input.uInputGamepad : input.uInputGamepadAlt;
}

// The first listed binding that no action of the device uses; -1 when all are taken.
int32_t FindFreeBinding(const qzController* controller, bool keyboard) {
    if (keyboard) {
        for (uint32_t key : BindControlsPrompt::kFreeKeys) {
            if (!controller->UsesBinding(true, key)) return static_cast<int32_t>(key);
        }
        return -1;
    }
    for (uint32_t button : BindControlsPrompt::kFreePadButtons) {
        if (!controller->UsesBinding(false, button)) return static_cast<int32_t>(button);
    }
    return -1;
}

bool KeyPressed(int key) {
    const qzKeyboard* keyboard = qzKeyboard::Get();
    return keyboard && keyboard->m_pressed[key] != 0.0f;
}

bool ActionDown(const qzController* pad, const char* name) {
    return pad && pad->GetActionValueByName(name) != 0.0f;
}

void Play(int32_t event) { SoundTables::PlayOnScene(kBindControlsPromptUiScene, event); }
}  // namespace

// Ids 9 and 10 have a row only while relic quick select is on. Build asks this once per row, so a
// later change of the setting does not add or remove rows in a prompt already built.
bool BindControlsPrompt::IsRowActive(int32_t row) {
    if (row < 0 || row > kLastRow) return false;
    const uint32_t id = kRows[row].id;
    return !((id == 9 || id == 10) && SaveData::GetGlobalBlock().uRelicQuickSelect == 0);
}

BindControlsPrompt::BindControlsPrompt(qzMenuManager* menu) : m_owner(menu) {
    m_playerIndex = menu ? menu->m_firstChannel : 0;
    const SessionManager* session = SessionManager::GetIfExists();
    // In multiplayer, players with an index above 0 bind only their controller: WriteBinding,
    // FinishRun and Close then leave the save's bindings alone.
    if (session && session->m_multiplayer && m_playerIndex > 0) m_applyToSave = 0;
    m_children.AddComponent(&m_emitter, false);
    Build();
    if (session && session->m_multiplayer) {
        m_playerLabel =
            PlayerUtil::CreatePlayerLabel(0, menu ? &menu->m_strings : nullptr, -6.4f, 10.4f, 1.5f);
        PlayerUtil::ShowPlayerLabel(true, m_playerIndex, m_playerLabel);
    }
    SetPadMode();
}

BindControlsPrompt::~BindControlsPrompt() {
    delete m_playerLabel;
    m_children.DestroyComponents();
}

// Falls back to the key itself when no string table is bound or it has no such text, so a caller
// gets a usable string either way.
const char* BindControlsPrompt::Localized(const char* key) const {
    const char* text = m_owner && m_owner->m_strings.IsBound() ? m_owner->m_strings.Get(key) : nullptr;
    return text ? text : key;
}

qzTextComponent* BindControlsPrompt::NewText(const char* text, uint32_t colour, float x, float y, float z) {
    auto* component = new qzTextComponent();
    // Without the font the component is still made, placed and returned, so callers can use the
    // pointer without a null check.
    if (qzFileReader::IsInData(InterfaceTables::kMenuFont)) {
        component->Setup(qzRenderPass::Get(qzMenuManager::kDefaultPass), InterfaceTables::kMenuFont, text, colour, 1,
                         qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true, false, qzTextBox{});
        component->SetVisible(true);
    }
    component->m_position = qzVec3(x, y, z);
    m_children.AddComponent(component, true);
    return component;
}

void BindControlsPrompt::Build() {
    qzRenderPass* pass = qzRenderPass::Get(qzMenuManager::kDefaultPass);
    const bool quickSelect = SaveData::GetGlobalBlock().uRelicQuickSelect != 0;
    const float m = quickSelect ? 3.0f : 0.8f;
    m_frame = new TiledRectAnim(2, false);
    m_frame->SetRenderPass(pass);
    m_frame->Build(12, quickSelect ? 14 : 13);
    m_frame->m_position = qzVec3(0.0f, m_frame->GetCenterOffset().y - 0.8f, 0.0f);
    m_frame->SetVisible(true);
    m_children.AddComponent(m_frame, true);

    m_picture = new qzAnimComponent(pass);
    if (qzFileReader::IsInData(kBank)) m_picture->SetAnb(kBank);
    m_picture->m_position = qzVec3(9.6f, m + 5.25f, 0.0f);
    m_picture->Play("blank", -1, 1.0f);
    m_children.AddComponent(m_picture, true);

    m_prompt = NewText(" ", kHighlight, 0.0f, 0.0f, -1.0f);
    m_prompt->SetVisible(false);
    m_hint = NewText(" ", kWhite, -11.4f, -9.4f, -5.0f);
    m_hint->m_renderObject.m_extraSpacing = 0.4f;
    m_hint->SetVisible(false);
    if (quickSelect) {
        qzTextComponent* note = NewText(Localized("bind_num_quickSubweapon"), kHighlight, -6.2f, -5.6f, -5.0f);
        note->m_renderObject.m_alignment = 4;
        note->m_renderObject.m_extraSpacing = 0.4f;
    }

    // Only active rows move y down, so a skipped row leaves no gap. With quick select on, m is 3.0
    // and the rows sit at 5.3, 3.7, 2.1 and so on; with it off they start at 3.1.
    float y = m + 2.3f;
    for (int32_t row = 0; row < kBindActionCount; ++row) {
        if (!IsRowActive(row)) continue;
        m_labels[row] = NewText(Localized(kRows[row].labelKey), kWhite, 0.8f, y, -1.0f);
        for (int32_t slot = 0; slot < 2; ++slot) {
            auto* icon = new InputIcon(pass, qzVec3(slot == 0 ? 13.2f : 15.7f, y + 0.2f, -1.0f), false);
            icon->m_playerIndex = m_playerIndex;
            m_children.AddComponent(icon, true);
            m_icons[row][slot] = icon;
        }
        y -= 1.6f;
    }

    for (int32_t row = 0; row < kBindActionCount; ++row) {
        if (!kRows[row].hasOverlay || !m_labels[row]) continue;
        auto* overlay = new qzAnimComponent(pass);
        if (qzFileReader::IsInData(kBank)) overlay->SetAnb(kBank);
        overlay->m_position = kRows[row].id == 6 ? qzVec3(9.6f, m + 5.01f, -1.0f) : qzVec3(9.6f, m + 5.25f, 0.0f);
        m_children.AddComponent(overlay, true);
        m_overlays[row] = overlay;
        FreezeOverlay(row);
    }

    m_cursor = new CornerCursor(pass);
    m_cursor->StoreOffset(qzVec3(0.0f, -0.2f, -4.0f));
    m_cursor->SetVisible(false);
    m_children.AddComponent(m_cursor, true);

    m_relicPanel = new RelicIsAttackPanel(qzVec3(-8.8f, -3.8f, 0.0f), m_owner ? &m_owner->m_strings : nullptr);
    m_children.AddComponent(m_relicPanel, true);
}

void BindControlsPrompt::PlayOverlay(int32_t row) {
    if (qzAnimComponent* overlay = row >= 0 && row < kBindActionCount ? m_overlays[row] : nullptr) {
        overlay->Play(kRows[row].overlaySequence, -1, 1.0f, true);
    }
}

// Playing at speed 0 selects the sequence without running it. Frame 1 is then set only if the
// sequence has more than one frame; a single-frame sequence stays as Play left it.
void BindControlsPrompt::FreezeOverlay(int32_t row) {
    qzAnimComponent* overlay = row >= 0 && row < kBindActionCount ? m_overlays[row] : nullptr;
    if (!overlay) return;
    overlay->Play(kRows[row].overlaySequence, -1, 0.0f, true);
    const qzAnbSequenceNode* sequence = overlay->GetSequence();
    if (sequence && sequence->m_frameCount > 1) overlay->SetFrame(1);
}

void BindControlsPrompt::ShowRelicPanelFor(int32_t row) {
    const uint32_t id = row >= 0 && row < kBindActionCount ? kRows[row].id : 0;
    m_relicPanel->SetVisible((id == kRelicRows[0] || id == kRelicRows[1]) && RelicIsAttackPanel::IsNeeded());
}

qzController* BindControlsPrompt::Controller() const {
    qzInput* input = qzInput::GetIfExists();
    // Null means no input object or an index outside 0 to 15, and callers have to allow for it.
    if (!input || m_playerIndex < 0 || m_playerIndex >= 16) return nullptr;
    return input->GetController(uint32_t(m_playerIndex));
}

uint32_t BindControlsPrompt::Unbound() const { return m_keyboardMode ? kKeyCodeUnbound : kPadCodeUnbound; }

void BindControlsPrompt::SetKeyboardMode() {
    m_keyboardMode = 1;
    ApplyMode();
}

void BindControlsPrompt::SetPadMode() {
    m_keyboardMode = 0;
    ApplyMode();
}

void BindControlsPrompt::ApplyMode() {
    RefreshIcons();
    m_prompt->SetText(Localized(m_keyboardMode ? "controls_press_key" : "controls_press_button"));
}

void BindControlsPrompt::ShowIcon(int32_t row, int32_t slot, int32_t code) {
    InputIcon* icon = m_icons[row][slot];
    if (!icon) return;
    if (m_keyboardMode) {
        icon->UseSkin(HudTables::kKeyboardSkin);
    } else {
        icon->UseSkin(kGenericSkin);
        icon->SelectSkin(true);
    }
    // Three cases count as no binding: a negative code, the device's unbound value, and an
    // alternate on a row that does not offer one.
    const bool none = code < 0 || uint32_t(code) == Unbound() || (slot == 1 && !kRows[row].hasAlternate);
    icon->ShowBinding(none ? -1 : code);
}

void BindControlsPrompt::RefreshIcons() {
    const qzController* pad = Controller();
    for (int32_t row = 0; row < kBindActionCount; ++row) {
        for (int32_t slot = 0; slot < 2; ++slot) {
            ShowIcon(row, slot, pad ? pad->GetBinding(kRows[row].action, m_keyboardMode != 0, slot) : -1);
        }
    }
}

void BindControlsPrompt::PlayPicture(const char* sequence) {
    if (!m_picture->IsSequence(sequence)) m_picture->Play(sequence, -1, 1.0f);
}

void BindControlsPrompt::SetLabelWhite(int32_t row) {
    if (m_labels[row]) m_labels[row]->SetColour(kWhite);
}

// The slot and the alternate's timer start afresh on each change, but m_row is left to the
// individual states below. Setting m_refresh makes UpdateChoosing redraw the row even when its
// number has not changed.
void BindControlsPrompt::SetState(int32_t state) {
    const int32_t previous = m_state;
    m_state = state;
    m_altTimer = 0.0f;
    m_slot = 0;
    m_refresh = true;
    switch (state) {
    case kState_BindAll: {
        m_row = 0;
        m_closed = 0;
        m_hint->SetText(Localized("bind_cancel_backspace"));
        m_hint->SetVisible(true);
        const qzController* pad = Controller();
        // The run begins with blank icons so that only newly taken bindings show. The primaries
        // copied here are replaced as the run reaches each active row.
        for (int32_t row = 0; row < kBindActionCount; ++row) {
            m_newBindings[row][0] = pad ? uint32_t(pad->GetBinding(kRows[row].action, m_keyboardMode != 0, 0)) : Unbound();
            m_newBindings[row][1] = Unbound();
            for (InputIcon* icon : m_icons[row]) {
                if (icon) icon->ShowBinding(-1);
            }
        }
        StartRowPrompt(0);
        break;
    }
    case kState_SingleRow:
        m_closed = 0;
        m_cursor->SetVisible(false);
        m_hint->SetText(Localized("bind_cancel_backspace"));
        m_hint->SetVisible(true);
        break;
    case kState_Choosing: {
        // Coming back from a single row keeps the player on that row; any other way in starts at
        // the top.
        if (previous != kState_SingleRow) m_row = 0;
        m_closed = 0;
        m_cursor->SetVisible(true);
        m_prompt->SetVisible(false);
        char hint[256];
        std::snprintf(hint, sizeof(hint), "%s\n%s", Localized("confirm_button_a"), Localized("bind_confirm_b"));
        m_hint->SetText(hint);
        m_hint->SetVisible(true);
        break;
    }
    default: break;
    }
}

void BindControlsPrompt::StartRowPrompt(int32_t row) {
    QZ_ASSERT_TEXT(row >= 0 && row < kBindActionCount, "uBindIndex < kBindActionCount");
    if (row < 0 || row >= kBindActionCount) return;
    if (m_labels[row]) {
        m_labels[row]->SetColour(kHighlight);
        // The prompt takes the place of the row's icons: a label at x 0.8 puts it at 13.3, beside
        // the primary icon's 13.2. That is why the icons are cleared below.
        m_prompt->m_position = m_labels[row]->m_position + qzVec3(12.5f, 0.0f, 0.0f);
    }
    PlayPicture(kRows[row].pictureSequence);
    m_prompt->SetVisible(true);
    for (InputIcon* icon : m_icons[row]) {
        if (icon) icon->ShowBinding(-1);
    }
}

// A flash runs through two colours: the first while more than 0.2 s remain, the second down to
// zero, then white again. With 0.1 s left the label has the second colour.
void BindControlsPrompt::UpdateFlashes(float dt) {
    for (int32_t row = 0; row < kBindActionCount; ++row) {
        if (!m_labels[row] || m_flashTimers[row] <= 0.0f) continue;
        m_flashTimers[row] -= dt;
        if (m_flashTimers[row] <= 0.0f) {
            m_flashTimers[row] = 0.0f;
            m_labels[row]->SetColour(kWhite);
        } else {
            m_labels[row]->SetColour(m_flashTimers[row] > kFlashEnd ? kFlashColour : kFlashEndColour);
        }
    }
}

void BindControlsPrompt::Update(float dt) {
    // While idle in pad mode the icons are redrawn each frame, so bindings changed outside this
    // prompt show up.
    if (m_state == kState_Idle && !m_keyboardMode) RefreshIcons();
    UpdateFlashes(dt);
    if (m_playerLabel) m_playerLabel->Update(dt);
    const int backspace = qzKeyboard::FindKey(SDLK_BACKSPACE);
    // Backspace cancels in both modes, pad included. FindKey may give a negative index, which must
    // not reach the key array.
    const bool cancel = backspace >= 0 && KeyPressed(backspace);
    if (m_state == kState_Choosing) UpdateChoosing();
    else if (m_state == kState_BindAll || m_state == kState_SingleRow) UpdatePrompting(dt, cancel);
    m_children.UpdateComponents(dt);
}

void BindControlsPrompt::UpdateChoosing() {
    const qzController* pad = Controller();
    const bool confirm = ConfirmButtons::IsConfirmPressed(pad, false);
    const bool back = ConfirmButtons::IsBackPressed(pad);
    const int backspace = qzKeyboard::FindKey(SDLK_BACKSPACE);
    // Backspace closes whatever else is pressed, but a back press gives way to a confirm that
    // arrives in the same frame.
    if ((backspace >= 0 && KeyPressed(backspace)) || (back && !confirm)) {
        Close();
        return;
    }
    if (confirm) {
        Play(kConfirmSound);
        StartRowPrompt(m_row);
        SetState(kState_SingleRow);
        return;
    }
    const bool down = ActionDown(pad, "down") || ActionDown(pad, "downMenu");
    const bool up = ActionDown(pad, "up") || ActionDown(pad, "upMenu");
    const int32_t before = m_row;
    if (down) {
        Play(kMoveSound);
        FreezeOverlay(m_row);
        // Down on the last row wraps to the first, and up on the first to the last. In between,
        // rows without a label are stepped over; the search stops at an end row without testing
        // its label.
        if (m_row == kLastRow) {
            m_row = 0;
        } else {
            int32_t next = m_row + 1;
            while (next < kLastRow && !m_labels[next]) ++next;
            m_row = next;
        }
    } else if (up) {
        Play(kMoveSound);
        FreezeOverlay(m_row);
        if (m_row == 0) {
            m_row = kLastRow;
        } else {
            int32_t next = m_row - 1;
            while (next > 0 && !m_labels[next]) --next;
            m_row = next;
        }
    }
    if (m_row != before || m_refresh) {
        m_refresh = false;
        PlayPicture(kRows[m_row].pictureSequence);
        PlayOverlay(m_row);
        if (m_labels[m_row]) {
            m_cursor->MeasureText(m_labels[m_row]);
            qzVec3 offset;
            m_cursor->LoadOffset(offset);
            m_cursor->StoreOffset(offset + qzVec3(0.0f, -0.4f, 0.0f));
        }
        ShowRelicPanelFor(m_row);
    }
}

void BindControlsPrompt::UpdatePrompting(float dt, bool cancel) {
    // A cancelled run writes nothing, since its choices are still only in m_newBindings. For a
    // single row, a primary already taken stays written. ApplyMode then redraws the icons from the
    // controller.
    if (cancel) {
        SetLabelWhite(m_row);
        m_prompt->SetVisible(false);
        PlayPicture("blank");
        FreezeOverlay(m_row);
        Play(kCancelSound);
        if (m_state == kState_SingleRow) {
            SetState(kState_Choosing);
        } else {
            m_row = 0;
            m_state = kState_Idle;
            m_closed = 1;
            m_hint->SetVisible(false);
            m_relicPanel->SetVisible(false);
        }
        ApplyMode();
        return;
    }
    // The timer runs down before the poll, so a press in the very frame it expires still counts.
    if (m_altTimer > 0.0f) m_altTimer -= dt;
    const bool single = m_state == kState_SingleRow;
    const int32_t code = PollBinding(single, single && kRows[m_row].mayShare);
    if (code >= 0) {
        m_newBindings[m_row][m_slot] = uint32_t(code);
    } else if (m_slot == 0 || m_altTimer > 0.0f) {
        // The primary waits without limit, the alternate only until its window ends. A refused
        // press counts as no press, as PollBinding returns -1 for it.
        return;
    } else {
        // Letting the window run out clears the alternate, including one the action had before.
        m_newBindings[m_row][1] = Unbound();
    }
    const uint32_t value = m_newBindings[m_row][m_slot];
    ShowIcon(m_row, m_slot, int32_t(value));
    if (single) WriteBinding(m_row, m_slot, value);

    if (m_slot == 0) {
        m_prompt->SetVisible(false);
        m_altTimer = kAlternateWindow;
        m_slot = 1;
        Play(kTakenSound);
        return;
    }
    if (code >= 0) Play(kTakenSound);
    FreezeOverlay(m_row);
    SetLabelWhite(m_row);
    if (single) {
        SetState(kState_Choosing);
        return;
    }
    // The search may end one past the last row, which is how the run knows it is complete. The
    // bound is tested before the label, so the array is not read past its end.
    int32_t next = m_row + 1;
    while (next <= kLastRow && !m_labels[next]) ++next;
    m_slot = 0;
    m_altTimer = 0.0f;
    if (next > kLastRow) {
        FinishRun();
        return;
    }
    m_row = next;
    PlayOverlay(m_row);
    ShowRelicPanelFor(m_row);
    StartRowPrompt(m_row);
}

bool BindControlsPrompt::IsRefusedCode(int32_t code) const {
    // On the pad, codes of 26 and above are refused: 25 passes and 26 does not.
    if (!m_keyboardMode) return code >= kFirstPointerButton;
    static const SDL_Keycode kRefused[] = {SDLK_BACKSPACE, SDLK_ESCAPE, SDLK_F1,  SDLK_F2,   SDLK_F3,   SDLK_F4,
                                           SDLK_F5,        SDLK_F6,     SDLK_F7,  SDLK_F8,   SDLK_F9,   SDLK_F10,
                                           SDLK_F11,       SDLK_F12,    SDLK_F13, SDLK_F14,  SDLK_LGUI, SDLK_RGUI};
    for (SDL_Keycode key : kRefused) {
        if (qzKeyboard::FindKey(key) == code) return true;
    }
    return false;
}

// Gives the code of an accepted press, or -1 for no press and for a refused one. When several go
// down in one frame, the lowest index wins and the others are ignored.
int32_t BindControlsPrompt::PollBinding(bool single, bool mayShare) {
    const qzController* pad = Controller();
    int32_t code = -1;
    if (m_keyboardMode) {
        const qzKeyboard* keyboard = qzKeyboard::Get();
        if (!keyboard || !keyboard->IsAnyKeyDown()) return -1;
        for (int32_t key = 0; key < qzKeyboard::kNumKeys && code < 0; ++key) {
            if (keyboard->m_pressed[key] != 0.0f) code = key;
        }
    } else {
        if (!pad) return -1;
        for (int32_t button = 0; button < qzController::kButtons && code < 0; ++button) {
            if (pad->m_fButtonDown[button] > 0.0f) code = button;
        }
    }
    if (code < 0) return -1;

    // An alternate equal to the primary just taken is refused.
    bool refused = IsRefusedCode(code) || (m_slot == 1 && m_newBindings[m_row][0] == uint32_t(code));
    if (!refused && !single) {
        // A run checks against the choices made for earlier rows, because the controller still
        // holds the old bindings until FinishRun. If row 0 took code 3, pressing 3 on row 2
        // flashes row 0 and is refused.
        for (int32_t row = 0; row < m_row; ++row) {
            if (!m_labels[row]) continue;
            if (m_newBindings[row][0] != uint32_t(code) && m_newBindings[row][1] != uint32_t(code)) continue;
            m_flashTimers[row] = kFlashTime;
            refused = true;
        }
    }
    if (!refused && single && pad) {
        bool clash = false;
        // A single row is checked against the controller's live bindings in both slots of the
        // other active rows. Every clashing row flashes, even when sharing is allowed and the code
        // is accepted.
        for (int32_t row = 0; row < kBindActionCount; ++row) {
            if (row == m_row || !m_labels[row]) continue;
            for (int32_t slot = 0; slot < 2; ++slot) {
                if (pad->GetBinding(kRows[row].action, m_keyboardMode != 0, slot) != code) continue;
                m_flashTimers[row] = kFlashTime;
                clash = true;
            }
        }
        refused = clash && !mayShare;
    }
    if (refused) {
        Play(kRefusedSound);
        return -1;
    }
    return code;
}

void BindControlsPrompt::WriteBinding(int32_t row, int32_t slot, uint32_t code) {
    if (qzController* pad = Controller()) pad->SetBinding(kRows[row].action, m_keyboardMode != 0, code, slot);
    if (m_applyToSave) SavedBindings(m_keyboardMode != 0, uint32_t(slot))[kRows[row].id] = code;
}

void BindControlsPrompt::CopyControllerToSave() {
    const qzController* pad = Controller();
    if (!pad) return;
    const bool keyboard = m_keyboardMode != 0;
    // This covers every action id, including those with no row here, but only the current device.
    for (uint32_t id = 0; id < kInputActionCount; ++id) {
        const int32_t primary = pad->GetBinding(SaveData::kActionNames[id], keyboard, 0);
        const int32_t alternate = pad->GetBinding(SaveData::kActionNames[id], keyboard, 1);
        // An unbound primary is stored as the no-binding value, never as -1.
        SavedBindings(keyboard, 0)[id] = primary >= 0 ? uint32_t(primary) : (keyboard ? kKeyCodeUnbound : kPadCodeUnbound);
        // Key index 0 counts as unbound for a keyboard alternate, whereas button 0 is a valid pad
        // alternate: a 0 is stored as the unbound value for the first and as 0 for the second.
        if (keyboard) SavedBindings(true, 1)[id] = alternate > 0 ? uint32_t(alternate) : kKeyCodeUnbound;
        else SavedBindings(false, 1)[id] = alternate >= 0 ? uint32_t(alternate) : kPadCodeUnbound;
    }
}

void BindControlsPrompt::FinishRun() {
    m_closed = 1;
    m_state = kState_Idle;
    m_prompt->SetVisible(false);
    m_hint->SetVisible(false);
    m_row = m_slot = 0;
    PlayPicture("blank");
    Play(kDoneSound);
    SaveInputBlock& input = SaveData::GetInputBlock();
    if (m_applyToSave) {
        (m_keyboardMode ? input.bValidKeyboard : input.bValid) = 1;
        // The copy fills in the actions that have no row, and the loop below then puts the run's
        // choices over it in both controller and save. The save is requested only after both.
        CopyControllerToSave();
    }
    for (int32_t row = 0; row < kBindActionCount; ++row) {
        if (!m_labels[row]) continue;
        for (int32_t slot = 0; slot < 2; ++slot) WriteBinding(row, slot, m_newBindings[row][slot]);
    }
    if (m_applyToSave) {
        if (SaveManager* saves = SaveManager::GetIfExists()) saves->RequestInputSave();
    }
    RefreshIcons();
}

void BindControlsPrompt::Close() {
    m_cursor->SetVisible(false);
    m_closed = 1;
    // The label and overlay are restored through m_row, so both calls must come before it is reset
    // to 0.
    SetLabelWhite(m_row);
    FreezeOverlay(m_row);
    m_state = kState_Idle;
    m_prompt->SetVisible(false);
    m_row = m_slot = 0;
    PlayPicture("blank");
    Play(kDoneSound);
    m_hint->SetVisible(false);
    m_relicPanel->SetVisible(false);
    if (m_applyToSave) {
        CopyControllerToSave();
        SaveInputBlock& input = SaveData::GetInputBlock();
        (m_keyboardMode ? input.bValidKeyboard : input.bValid) = 1;
    }
    if (SaveManager* saves = SaveManager::GetIfExists()) saves->RequestInputSave();
    ApplyMode();
}

void BindControlsPrompt::ResetToDefaults() {
    // Nothing in this prompt is redrawn here; in idle pad mode the next Update refreshes the
    // icons.
    SaveData::InitInputBlock(SaveData::GetInputBlock());
    SaveData::ApplyInputBindings();
    if (SaveManager* saves = SaveManager::GetIfExists()) saves->RequestInputSave();
}

// The given action keeps its bindings and the others give way: a clashing alternate is removed, a
// clashing primary moves to the first free binding. Both the controller and the save's block are
// changed, but saving is not requested here.
void BindControlsPrompt::ResolveConflicts(bool keyboard, qzController* controller, uint32_t actionId) {
    if (!controller || actionId >= kInputActionCount) return;
    const uint32_t unbound = keyboard ? kKeyCodeUnbound : kPadCodeUnbound;
    const int32_t own[2] = {controller->GetBinding(SaveData::kActionNames[actionId], keyboard, 0),
                            controller->GetBinding(SaveData::kActionNames[actionId], keyboard, 1)};
    for (uint32_t other = 0; other < kInputActionCount; ++other) {
        if (other == actionId) continue;
        const char* name = SaveData::kActionNames[other];
        const int32_t alternate = controller->GetBinding(name, keyboard, 1);
        // An unbound slot read as a negative number clashes with nothing.
        if (alternate >= 0 && (alternate == own[0] || alternate == own[1])) {
            SavedBindings(keyboard, 1)[other] = unbound;
            controller->SetBinding(name, keyboard, unbound, 1);
        }
        const int32_t primary = controller->GetBinding(name, keyboard, 0);
        if (primary >= 0 && (primary == own[0] || primary == own[1])) {
            // Earlier replacements are already in the controller, so two displaced actions do not
            // get the same binding. When nothing is free the action keeps the shared one.
            const int32_t free = FindFreeBinding(controller, keyboard);
            if (free < 0) continue;
            SavedBindings(keyboard, 0)[other] = static_cast<uint32_t>(free);
            controller->SetBinding(name, keyboard, static_cast<uint32_t>(free), 0);
        }
    }
}
