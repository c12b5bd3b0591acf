/*
 * Builds one row of sprites and texts for an ability category and keeps it in step with the
 * session's level and the card shown in the deck editor. Update advances the pieces and then calls
 * Refresh, which asks Change for the card's signed effect and redraws when that or the level
 * differs from the last values drawn. The row owns its pieces, but not the editor it reads from.
 */
#include "cards/CrownAbilityBar.h"

#include <algorithm>
#include <cstdlib>

#include "cards/CardDataManager.h"
#include "cards/CrownAbilityTable.h"
#include "cards/DeckEditor.h"
#include "frontend/WidgetPieces.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzLocalizedFormat.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "save/SessionManager.h"

namespace {
constexpr float kRowStep = 1.92f;
constexpr float kTextTop = 6.54f, kIconTop = 6.64f;
constexpr float kNameX = 7.1f, kLevelX = 8.8f, kIconX = 14.72f, kIconStep = 2.5f;
constexpr float kTextZ = -6.75f, kIconZ = -9.75f, kSegmentZ = -8.75f, kFrameZ = -7.75f;

qzAnimComponent* NewPiece(qzRenderPass* pass, const char* sequence, const qzVec3& at) {
    qzAnimComponent* piece = WidgetPieces::NewSprite(pass, CrownAbilityTable::kBank, sequence);
    piece->m_position = at;
    return piece;
}

// A segment holds the first frame of its look.
void Hold(qzAnimComponent* segment, const char* sequence) {
    // Without the bank or the sequence the segment keeps its earlier look, yet it is still made
    // visible.
    if (segment->GetBank() && segment->HasSequence(sequence)) segment->Play(sequence, -1, 0.0f, true);
    segment->SetVisible(true);
}
}  // namespace

uint32_t CrownAbilityBar::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

CrownAbilityBar::CrownAbilityBar(const DeckEditor* owner, int32_t category, qzRenderPass* pass)
    : m_owner(owner), m_category(category) {
    QZ_ASSERT_TEXT(category >= 0 && category < SessionManager::kCard_Abilities_Count,
                   "indexCategory >= 0 && indexCategory < kCard_Abilities_Count");
    // The category goes on to index the icon sequences and a card's abilities, so a bad one falls
    // back to 0 should execution continue past the assertion.
    if (m_category < 0 || m_category >= SessionManager::kCard_Abilities_Count) m_category = 0;
    qzRenderPass* target = pass ? pass : qzRenderPass::Get(qzRenderPass::kPass_Screen);
    // The table must be bound before the name is looked up below.
    m_strings.Bind(kStrings);
    // Rows run downwards: category 2 sits 3.84 below category 0.
    const float row = float(m_category) * kRowStep;
    const std::string nameKey = CrownAbilityTable::CategoryKey(m_category);
    m_name = WidgetPieces::NewText(target, m_strings.GetOrBlank(nameKey.c_str()), DeckEditor::kTextColour, kAlignment,
                                   WidgetPieces::kFontSize, qzVec3(kNameX, kTextTop - row, kTextZ));
    m_level = WidgetPieces::NewText(target, "", DeckEditor::kTextColour, kAlignment, WidgetPieces::kFontSize,
                                    qzVec3(kLevelX, kTextTop - row, kTextZ));
    for (int32_t k = 0; k < kSegments; ++k) {
        const float x = kIconX + kIconStep * float(k);
        m_icons[k] = NewPiece(target, CrownAbilityTable::kIconSequences[m_category], qzVec3(x, kIconTop - row, kIconZ));
        // The icon of the category's level k + 1 is frame k of the sequence, held.
        if (m_icons[k]->GetSequence()) {
            m_icons[k]->Play(CrownAbilityTable::kIconSequences[m_category], -1, 0.0f, true);
            m_icons[k]->SetFrame(uint32_t(k));
        }
        m_segments[k] = NewPiece(target, "abilityFilled", qzVec3(x, kIconTop - row, kSegmentZ));
        // Hidden until the first Refresh, which gets past its early return because both shown
        // values start at kUnshown.
        m_segments[k]->SetVisible(false);
    }
    m_frame = NewPiece(target, "abilityBar", qzVec3(kIconX, kIconTop - row, kFrameZ));
}

CrownAbilityBar::~CrownAbilityBar() {
    delete m_name;
    delete m_level;
    for (qzAnimComponent* icon : m_icons) delete icon;
    for (qzAnimComponent* segment : m_segments) delete segment;
    delete m_frame;
}

int32_t CrownAbilityBar::Change() const {
    const int32_t id = m_owner ? m_owner->GetShownId() : DeckEditor::kShownBlank;
    if (id < 1) return 0;
    const CardRecord* card = CardDataManager::FindCard(id);
    if (!card) return 0;
    const int32_t state = m_owner->GetState();
    // In the crown or on the way back to it the card would leave.
    const bool leaving = state == DeckEditor::kState_CrownSlots || state == DeckEditor::kState_CloseLibrary;
    // A card worth 2 in this category gives 2 while it would enter the crown and -2 while it would
    // leave.
    return leaving ? -card->m_abilities[m_category] : card->m_abilities[m_category];
}

void CrownAbilityBar::Update(float dt) {
    m_name->Update(dt);
    m_level->Update(dt);
    for (qzAnimComponent* icon : m_icons) icon->Update(dt);
    for (qzAnimComponent* segment : m_segments) segment->Update(dt);
    m_frame->Update(dt);
    Refresh();
}

void CrownAbilityBar::Refresh() {
    // Without a session the row shows level 0.
    const int32_t level = SessionManager::Exists() ? SessionManager::Get()->CardAbilityLevel(m_category) : 0;
    const int32_t change = Change();
    // Spares the segments a restart and the text a new format on updates where nothing changed.
    if (level == m_shownLevel && change == m_shownChange) return;
    m_shownLevel = level;
    m_shownChange = change;
    for (qzAnimComponent* segment : m_segments) segment->SetVisible(false);
    // Levels beyond the four segments are cut off here, so level 6 fills all four; the number
    // below still tells the full level.
    for (int32_t k = 0; k < std::min(level, kSegments); ++k) Hold(m_segments[k], "abilityFilled");
    if (change > 0) {
        // Lights the segments just past the present level: level 2 with a change of 1 lights k =
        // 2, and level 3 with a change of 3 stops at k = 3.
        for (int32_t k = std::max(level, 0); k < std::min(level + change, kSegments); ++k) Hold(m_segments[k], "abilityGain");
    } else if (change < 0) {
        // Repaints segments filled above, so it has to come after them. Level 3 with a change of
        // -2 marks k = 2 and 1; level 6 with -1 marks none, since level 5 still fills all four,
        // and the loss shows in the number alone.
        for (int32_t k = std::min(level, kSegments) - 1; k >= std::max(level + change, 0); --k) Hold(m_segments[k], "abilityLoss");
    }

    char text[qzTextComponent::kFormatBufferSize];
    if (change == 0) {
        snprintf(text, sizeof(text), "%i", level);
        m_level->SetColour(DeckEditor::kTextColour);
    } else {
        // The number is the resulting level, not the change, and its sign picks the key. Level 1
        // with a change of 2 passes 3 to the add format; level 1 with -3 passes 2 to the minus
        // format. The colour follows the change instead, so a loss that ends at 0 or above uses
        // the add format with the loss colour.
        const char* key = level + change >= 0 ? "crownmenu_ability_add_cat" : "crownmenu_ability_minus_cat";
        const char* format = m_strings.GetOrBlank(key);
        qzLocalizedFormat::Format(text, sizeof(text), format, key,
                                  {change > 0 ? kGainColour : kLossColour, std::abs(level + change), ""});
    }
    m_levelString = text;
    m_level->SetText(text);
}
