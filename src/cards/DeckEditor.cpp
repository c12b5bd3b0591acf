#include "cards/DeckEditor.h"

#include <iterator>

#include "cards/CardCursor.h"
#include "cards/CrownAbilityBar.h"
#include "cards/CrownAbilityTable.h"
#include "frontend/ConfirmButtons.h"
#include "qzInput.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "tables/SoundTables.h"

namespace {
constexpr const char* kEditorStrings = "menus/menus.stb";
constexpr float kEditorTextZ = -6.75f;
constexpr float kEditorCursorScale = 0.25f;
constexpr float kIconBoxWidth = 2.0f, kIconBoxHeight = 1.5f;
constexpr uint32_t kEditorCentred = qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_CentreY;
constexpr uint32_t kEditorLeftAligned = qzRenderObjectFont::kAlign_Left | qzRenderObjectFont::kAlign_CentreY;
// The held play and menu actions of each direction, in the order of DeckEditor::Direction.
constexpr const char* kEditorActions[DeckEditor::kDirections][2] = {
    {"left", "leftMenu"}, {"right", "rightMenu"}, {"up", "upMenu"}, {"down", "downMenu"}};
}  // namespace

uint32_t DeckEditor::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

qzVec3 DeckEditor::AbilityPosition(int32_t column, int32_t row) {
    return qzVec3(10.4f + 2.5f * float(column), 6.64f - 1.92f * float(row), -10.0f);
}

DeckEditor::DeckEditor(int32_t mode, bool hideWorld)
    : m_mode(mode), m_hideWorld(hideWorld), m_state(-1), m_pass(qzRenderPass::Get(qzRenderPass::kPass_Screen)) {
    if (m_hideWorld) {
        for (size_t i = 0; i < std::size(kWorldPasses); ++i) {
            qzRenderPass* pass = qzRenderPass::Get(kWorldPasses[i]);
            m_passWasEnabled[i] = pass->m_enabled;
            pass->m_enabled = 0;
        }
    }
    m_strings.Bind(kEditorStrings);
    m_cursor = std::make_unique<CardCursor>(m_pass);
    if (IsCrownMode()) {
        for (int32_t c = 0; c < CrownAbilityTable::kCategories; ++c) {
            m_bars[c] = std::make_unique<CrownAbilityBar>(this, c, m_pass);
        }
        m_title = AddText("crownmenu_title", qzVec3(0.0f, 11.0f, 1.25f), kEditorCentred);
        m_header = AddText("crownmenu_abilities", qzVec3(7.5f, kBase + 9.8f, 1.25f), kEditorLeftAligned);
        m_help = AddText("crownmenu_replace", qzVec3(-8.2f, kBase - 10.2f, kEditorTextZ), kEditorLeftAligned);
        m_backHint = AddText("deck_back", qzVec3(13.0f, kBase - 10.2f, kEditorTextZ), kEditorLeftAligned);
        m_infoTitle = AddText(nullptr, qzVec3(-14.0f, kBase - 6.0f, kEditorTextZ), kEditorLeftAligned);
        m_infoDescription = AddText(nullptr, qzVec3(-14.0f, kBase - 7.0f, kEditorTextZ), kEditorLeftAligned);
    }
    Enter(IsCrownMode() ? kState_CrownSlots : kState_Library);
}

DeckEditor::~DeckEditor() {
    for (auto& bar : m_bars) bar.reset();
    m_children.DestroyComponents();
    m_cursor.reset();
    // The passes go back as they were: a pass another screen had switched off stays off.
    if (m_hideWorld) {
        for (size_t i = 0; i < std::size(kWorldPasses); ++i) qzRenderPass::Get(kWorldPasses[i])->m_enabled = m_passWasEnabled[i];
    }
}

qzTextComponent* DeckEditor::AddText(const char* key, const qzVec3& at, uint32_t alignment) {
    qzTextComponent* text = WidgetPieces::NewText(m_pass, key ? m_strings.GetOrBlank(key) : "", kTextColour, alignment,
                                                  WidgetPieces::kFontSize, at);
    m_children.AddComponent(text, true);
    return text;
}

void DeckEditor::Play(int32_t sound) { SoundTables::Play(m_emitter, kSoundScene, sound); }

void DeckEditor::RefreshAbilityInfo(int32_t row, int32_t column) {
    const CrownAbilityTable::Entry* entry = CrownAbilityTable::Find(row, column + 1);
    if (!entry || !m_infoTitle) return;
    m_infoTitle->SetText(m_strings.GetOrBlank(CrownAbilityTable::TitleKey(*entry).c_str()));
    m_infoDescription->SetText(m_strings.GetOrBlank(CrownAbilityTable::DescriptionKey(*entry).c_str()));
}

void DeckEditor::MoveAbilityCursor() {
    m_cursor->MoveTo(AbilityPosition(m_abilityColumn, m_abilityRow), false);
    RefreshAbilityInfo(m_abilityRow, m_abilityColumn);
}

void DeckEditor::Enter(int32_t state) {
    if (m_state >= 0) Exit(m_state);
    if (state != kState_Abilities && state != kState_LeaveCheck && state != kState_Leave) m_previousState = state;
    m_state = state;
    m_timer = 0.0f;
    // Every state starts from the plain cursor with no box.
    m_cursor->SetCornerStyle(false);
    m_cursor->m_width = m_cursor->m_height = 0.0f;
    switch (state) {
    case kState_CrownSlots:
        if (m_help) {
            m_help->SetText(m_strings.GetOrBlank("crownmenu_replace"));
            m_help->SetColour(kTextColour);
            m_help->SetVisible(true);
        }
        m_shownId = kShownEmpty;
        if (m_infoTitle) {
            m_infoTitle->SetText(m_strings.GetOrBlank("deck_empty_title"));
            m_infoDescription->SetText(m_strings.GetOrBlank("deck_empty"));
        }
        break;
    case kState_Abilities:
        if (m_help) m_help->SetVisible(false);
        m_cursor->SetCornerStyle(true);
        m_cursor->m_scale = kEditorCursorScale;
        m_cursor->m_width = kIconBoxWidth;
        m_cursor->m_height = kIconBoxHeight;
        m_shownId = kShownBlank;
        MoveAbilityCursor();
        break;
    case kState_LeaveCheck:
        // The crown menu leaves without the deck's test: its grid is never filled.
        Enter(kState_Leave);
        return;
    case kState_Leave:
        Play(kSound_Back);
        if (IsCrownMode()) {
            m_shownId = kShownBlank;
            if (m_infoTitle) {
                m_infoTitle->SetText("");
                m_infoDescription->SetText("");
            }
        } else {
            m_done = true;
        }
        break;
    default:
        break;
    }
}

void DeckEditor::Exit(int32_t state) {
    if (state == kState_CrownSlots) m_cursor->SetPosition(qzVec3(0.0f, -50.0f, 0.0f));
    if (state == kState_Abilities && m_help) m_help->SetVisible(true);
}

void DeckEditor::ReadInput(float dt) {
    qzInput* input = qzInput::GetIfExists();
    const qzController* pad = input ? input->GetController(0) : nullptr;
    for (int32_t d = 0; d < kDirections; ++d) {
        const bool held = pad && (pad->GetActionHeldByName(kEditorActions[d][0]) != 0.0f ||
                                  pad->GetActionHeldByName(kEditorActions[d][1]) != 0.0f);
        m_pressed[d] = m_repeat[d].Update(held, dt);
    }
    m_confirm = pad && ConfirmButtons::IsConfirmPressed(pad, false);
    m_back = pad && ConfirmButtons::IsBackPressed(pad);
}

void DeckEditor::UpdateCrownSlots() {
    if (m_confirm) {
        // The library the crown takes its cards from is not built yet.
        Play(kSound_Refused);
    } else if (m_pressed[kUp] || m_pressed[kDown]) {
        m_crownRow = 1 - m_crownRow;
        m_crownColumn = 0;
        Play(kSound_Move);
    } else if (m_pressed[kLeft] || m_pressed[kRight]) {
        // With no cards in the rows every step sideways leaves them for the grid.
        m_abilityRow = m_crownRow * 3;
        m_abilityColumn = m_pressed[kLeft] ? 3 : 0;
        Play(kSound_Move);
        Enter(kState_Abilities);
    } else if (m_back && m_leaveAllowed) {
        Enter(kState_LeaveCheck);
    }
}

void DeckEditor::UpdateAbilities() {
    const int32_t rows = CrownAbilityTable::kCategories, columns = CrownAbilityTable::kShownLevels;
    if (m_back) {
        m_crownRow = m_crownColumn = 0;
        Play(kSound_Back);
        Enter(m_previousState);
        return;
    }
    if (m_pressed[kUp] || m_pressed[kDown]) {
        m_abilityRow = (m_abilityRow + (m_pressed[kUp] ? rows - 1 : 1)) % rows;
    } else if (m_pressed[kLeft] || m_pressed[kRight]) {
        const int32_t column = m_abilityColumn + (m_pressed[kLeft] ? -1 : 1);
        if (column < 0 || column >= columns) {
            m_crownRow = m_abilityRow / 4;
            Play(kSound_Move);
            Enter(m_previousState);
            return;
        }
        m_abilityColumn = column;
    } else {
        return;
    }
    Play(kSound_Move);
    MoveAbilityCursor();
}

void DeckEditor::Update(float dt) {
    m_emitter.Update(dt);
    if (!IsCrownMode()) {
        // The deck page is not built yet: the player leaves it at once.
        m_done = true;
        return;
    }
    ReadInput(dt);
    m_timer += dt;
    switch (m_state) {
    case kState_CrownSlots: UpdateCrownSlots(); break;
    case kState_Abilities: UpdateAbilities(); break;
    case kState_Leave:
        if (m_timer >= kCrownLeaveSeconds) m_done = true;
        break;
    default: break;
    }
    m_cursor->Advance(dt);
    m_cursor->Update(dt);
    m_children.UpdateComponents(dt);
    for (auto& bar : m_bars) {
        if (bar) bar->Update(dt);
    }
}
