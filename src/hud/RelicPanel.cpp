/*
 * Shows a grid of relics or curios with a large icon and texts for the chosen one, and equips a
 * cell when it is pressed. Build creates the parts and fills parallel arrays of items, RelicHUDs
 * and sprites, all indexed by cell. ShowCell is the centre: presses, language changes and rebuilds
 * go through it, and it updates cursor, icon and texts. While shown, Update compares the collected
 * mask with the one last drawn and has RebuildIcons refill the cells. PlaceTexts sets the layout
 * for the language, and ShowCell must follow it to fill in the texts.
 */
#include "hud/RelicPanel.h"

#include <cstdio>

#include "hud/GearItems.h"
#include "hud/HudTables.h"
#include "hud/InterfaceTables.h"
#include "hud/ItemDefines.h"
#include "hud/ItemIcon.h"
#include "hud/RelicHUD.h"
#include "hud/TiledRectAnim.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzPlatform.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "tables/SoundTables.h"

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kLeftAligned = 1;
constexpr int32_t kChaliceSlots[2] = {11, 12};
constexpr int32_t kChaliceFirstItem = 46;
constexpr int32_t kOverheatSlot = 16;
constexpr int32_t kAlwaysUpgradedSlot = 24;
constexpr float kGap = 0.2f;

SaveSlotRecord& RelicRecord() { return SaveManager::Get()->GetActiveRecord(); }

bool Kanji() { return qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji; }

// An invalid slot gives item 0, the same as an empty cell.
int32_t SlotItem(int32_t slot) { return slot >= 0 && slot < kRelicSlotCount ? kRelicSlots[slot].itemType : 0; }

// A single space counts as blank, because this panel writes " " wherever it has nothing to show.
bool Blank(const qzTextComponent* text) {
    const char* shown = text ? text->m_renderObject.GetText() : nullptr;
    return !shown || (shown[0] == ' ' && shown[1] == '\0') || shown[0] == '\0';
}
}  // namespace

RelicPanel::RelicPanel(qzRenderPass* pass, int32_t playerIndex, int32_t mode)
    : m_pass(pass), m_playerIndex(playerIndex), m_mode(mode) {
    // The strings are bound and the region exists before Build, which adds the cells' rectangles
    // and fills the first texts through ShowCell.
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_strings.Bind(InterfaceTables::kMenuStrings);
    m_region = new PointerRegion();
    m_region->m_listener = this;
    m_children.AddComponent(m_region, true);
    Build();
}

RelicPanel::~RelicPanel() {
    // The region points back at this panel, so the link is cut before the children go.
    if (m_region) m_region->m_listener = nullptr;
    m_children.DestroyComponents();
}

bool RelicPanel::UsesWideLayout() const {
    // Curios use the wide layout in English as well; PlaceTexts therefore tests the mode
    // separately where the two differ.
    return qzPlatform::Get().GetLanguage() != kLanguage_English || m_mode == kMode_Curios;
}

// Setup takes text and colour anew, so the shown text is passed back in and the position saved and
// restored. This lets PlaceTexts run again on a panel already filled. An empty or null text
// becomes a space.
void RelicPanel::SetUpText(qzTextComponent* text, uint32_t colour, int32_t lines) const {
    const char* shown = text->m_renderObject.GetText();
    const qzVec3 position = text->m_position;
    text->Setup(m_pass, InterfaceTables::kMenuFont, shown && *shown ? shown : " ", colour, kLeftAligned,
                qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true, false, qzTextBox{});
    text->m_renderObject.m_shownLines = lines;
    text->m_position = position;
}

// Gives null when the font is not in the data, so the text members must be checked before use. The
// new text belongs to m_children.
qzTextComponent* RelicPanel::NewText(const char* text, uint32_t colour, int32_t lines) {
    if (!qzFileReader::IsInData(InterfaceTables::kMenuFont)) return nullptr;
    auto* component = new qzTextComponent();
    component->Setup(m_pass, InterfaceTables::kMenuFont, text, colour, kLeftAligned, qzVec3(1.0f, 1.0f, 1.0f), 0, 0,
                     true, false, qzTextBox{});
    component->m_renderObject.m_shownLines = lines;
    component->SetVisible(true);
    m_children.AddComponent(component, true);
    return component;
}

void RelicPanel::Build() {
    const bool curios = m_mode == kMode_Curios;
    m_outerFrame = new TiledRectAnim(0, false);
    m_outerFrame->m_bankPath = InterfaceTables::kHudTilesBank;
    m_outerFrame->m_centre = "black";
    m_outerFrame->m_corner = curios ? "cornerThin" : "cornerIn";
    m_outerFrame->m_bar = curios ? "barThin" : "barThin2";
    m_outerFrame->SetRenderPass(m_pass);
    m_outerFrame->SetVisible(true);
    m_children.AddComponent(m_outerFrame, true);

    auto* inner = new TiledRectAnim(2, false);
    inner->SetRenderPass(m_pass);
    inner->Build(20, 8);
    inner->m_position = qzVec3(-16.0f, inner->GetCenterOffset().y - 5.6f, 10.0f);
    inner->SetVisible(true);
    m_children.AddComponent(inner, true);

    m_bigIcon = new ItemIcon();
    m_bigIcon->Create(qzVec3(), m_pass, false, 0);
    m_children.AddComponent(m_bigIcon, true);
    if (qzFileReader::IsInData(InterfaceTables::kCursorsBank)) {
        m_iconFrame = new qzAnimComponent(m_pass);
        m_iconFrame->SetAnb(InterfaceTables::kCursorsBank);
        m_iconFrame->Play("selectionFrame", -1, 1.0f);
        m_children.AddComponent(m_iconFrame, true);
    }

    m_title = NewText(" ", kTitleColour, 1);
    m_description = NewText(" ", kWhite, 3);
    if (curios) m_upgrade = NewText(" ", kUpgradeColour, 3);
    if (!curios) {
        m_magicCost = NewText("8", kWhite, 1);
        if (qzFileReader::IsInData(HudTables::kHudBank)) {
            m_magicIcon = new qzAnimComponent(m_pass);
            m_magicIcon->SetAnb(HudTables::kHudBank);
            m_magicIcon->Play("profileMagic", -1, 1.0f);
            m_magicIcon->SetVisible(false);
            m_children.AddComponent(m_magicIcon, true);
        }
        m_magicIconWanted = false;
    }
    // PlaceTexts uses m_outerFrame and m_bigIcon unchecked and skips texts that are null, so it
    // runs once they have all been created.
    PlaceTexts();
    if (qzFileReader::IsInData(InterfaceTables::kCursorsBank)) {
        m_cursor = new qzAnimComponent(m_pass);
        m_cursor->SetAnb(InterfaceTables::kCursorsBank);
        m_cursor->Play("selectionFrame", -1, 1.0f);
        m_children.AddComponent(m_cursor, true);
    }

    const SaveSlotRecord& record = RelicRecord();
    m_collectedMask = record.uSubWeaponCollected;
    const bool finished = record.uGameCompleteCount > 0;
    for (int32_t i = 0; i < m_columns; ++i) {
        for (int32_t j = 0; j < m_rows; ++j) {
            // Cells count down each column, two to a column: column 3, row 1 is cell 7. The same
            // number indexes the arrays, picks the save bit and names the pointer rectangle.
            const int32_t c = 2 * i + j;
            const int32_t s = BaseSlot() + c;
            // From the fourth column on the cells move 1.6 to the right: column 2 is at -3.2,
            // column 3 at 3.2 instead of 1.6.
            const float x = 4.8f * float(i) - 12.8f + (i >= 3 ? 1.6f : 0.0f);
            const float y = -2.4f - 6.4f * float(j);
            // A relic not collected becomes slot 0: its RelicHUD hides the icon and the cell's
            // item is 0.
            const int32_t shown = (m_collectedMask >> s) & 1u ? s : 0;
            auto* cellFrame = new TiledRectAnim(3, false);
            cellFrame->SetRenderPass(m_pass);
            cellFrame->Build(4, 4);
            cellFrame->m_position = qzVec3(x - 3.2f, y + 3.2f, -2.0f);
            cellFrame->SetVisible(true);
            m_children.AddComponent(cellFrame, true);
            auto* relic = new RelicHUD(qzVec3(x, y, -5.0f), m_pass, shown);
            if (m_mode == kMode_Curios && shown == kOverheatSlot && finished) relic->ShowOverheatIcon(m_pass, true);
            m_children.AddComponent(relic, true);
            m_cellRelics[c] = relic;
            m_cellItems[c] = SlotItem(shown);
            m_cellSprites[c] = relic->m_pIcon;
            // The region hands this cell number back to OnRegionPressed.
            m_region->AddRect(c, x, y, 0.0f, 2.2f, 2.2f, 0.0f, true);
        }
    }

    const int32_t equipped = PlayerUtil::GetPlayerSubWeapon(m_playerIndex);
    const bool inRange = m_mode == kMode_Curios ? equipped >= 13 && equipped <= 24 : equipped >= 1 && equipped <= 13;
    // An equipped relic of this panel's kind is looked up by item type. Otherwise the cell
    // remembered for the player is shown. Neither call equips, so no sound plays either. Leaving
    // out 0 keeps an empty cell, whose item is also 0, from matching.
    if (equipped != 0 && inRange) {
        for (int32_t c = 0; c < kCells; ++c) {
            if (m_cellItems[c] != SlotItem(equipped)) continue;
            ShowCell(c, false, true, true);
            break;
        }
    } else {
        ShowCell(PlayerUtil::GetPlayerSubWeaponSlot(m_playerIndex), false, true, true);
    }
}

void RelicPanel::PlaceTexts() {
    const bool wide = UsesWideLayout();
    const bool curios = m_mode == kMode_Curios;
    const bool kanji = Kanji();
    // 19 columns serve the relics outside English; English relics and curios in any language take
    // 17.
    const uint32_t columns = wide && !curios ? 19 : 17;
    m_outerFrame->Build(columns, 5);
    // Half the columns, rounded down, plus half a tile of 1.6 puts the left edge at -13.6 for 17
    // columns and -15.2 for 19. The unsigned count is turned into a float before the minus sign.
    m_outerFrame->m_position = qzVec3(-float(columns / 2) * 1.6f - 0.8f,
                                      m_outerFrame->GetCenterOffset().y + 5.6f - (curios ? 0.6f : 0.0f), 10.0f);
    float iconX = wide ? -10.4f : -8.8f;
    if (curios) iconX -= 1.2f;
    m_bigIcon->SetPosition(qzVec3(iconX, 4.8f, -3.0f));
    if (m_iconFrame) m_iconFrame->m_position = qzVec3(iconX, 4.8f, -3.0f);
    if (m_title) m_title->m_position = qzVec3(wide ? 1.0f : 2.8f, 7.0f, 0.0f);
    const float boxWidth = wide ? 21.0f : 18.0f;
    const qzVec3 textAt(wide ? 2.5f : 2.8f, wide && kanji ? 5.6f : 6.0f, -4.0f);
    // Description and upgrade text get the same place here; for curios, StackCurioTexts sets them
    // apart afterwards. In relic mode m_upgrade is null and skipped.
    for (qzTextComponent* text : {m_description, m_upgrade}) {
        if (!text) continue;
        SetUpText(text, text == m_upgrade ? kUpgradeColour : kWhite, 3);
        text->m_position = textAt;
        text->SetBox(1, boxWidth, 0.0f, 0.0f);
        text->m_renderObject.m_extraSpacing = kGap;
    }
    if (m_title) {
        SetUpText(m_title, kTitleColour, 1);
        m_title->SetBox(1, 18.0f, 0.0f, 0.0f);
    }
    if (m_magicCost) {
        SetUpText(m_magicCost, kWhite, 1);
        m_magicCost->m_position = qzVec3(wide ? -7.0f : -5.2f, wide && kanji ? 3.5f : 3.3f, 0.0f);
    }
    if (m_magicIcon) m_magicIcon->m_position = qzVec3(wide ? -7.6f : -5.8f, 2.55f, 0.0f);
}

void RelicPanel::Show() {
    // The region is switched here because SetShown handles drawn components only; a hidden panel
    // must not take presses.
    m_region->m_enabled = true;
    SetShown(true);
}

void RelicPanel::Hide() {
    m_region->m_enabled = false;
    SetShown(false);
}

void RelicPanel::SetShown(bool on) {
    m_shown = on;
    // Each kind of child is cast to its own type to reach its SetVisible. RelicHUD keeps empty
    // cells hidden by itself, while the magic icon returns only if the shown relic has a cost.
    m_children.GetComponents().ForEach([this, on](qzComponent* component) {
        if (component->IsType(qzTextComponent::StaticTypeId())) {
            static_cast<qzTextComponent*>(component)->SetVisible(on);
        } else if (component->IsType(RelicHUD::StaticTypeId())) {
            static_cast<RelicHUD*>(component)->SetVisible(on);
        } else if (component->IsType(ItemIcon::StaticTypeId())) {
            static_cast<ItemIcon*>(component)->SetVisible(on);
        } else if (component->IsType(TiledRectAnim::StaticTypeId())) {
            static_cast<TiledRectAnim*>(component)->SetVisible(on);
        } else if (component->IsType(qzAnimComponent::StaticTypeId())) {
            static_cast<qzAnimComponent*>(component)->SetVisible(component == m_magicIcon ? on && m_magicIconWanted : on);
        }
    });
}

void RelicPanel::ReloadLanguage(bool isCurrent) {
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_strings.Bind(InterfaceTables::kMenuStrings);
    PlaceTexts();
    // The call is forced, since slot and cell are usually unchanged and the texts in the new
    // language would otherwise not be set.
    ShowCell(PlayerUtil::GetPlayerSubWeaponSlot(m_playerIndex), false, true, true);
    for (RelicHUD* relic : m_cellRelics) {
        // Slot 5 has a separate Japanese picture, so SetRelic has to choose its sequence again.
        if (relic && relic->m_relicSlot == 5) relic->SetRelic(5);
    }
    // SetRelic makes its icon visible, so a panel that is not the current one is hidden again at
    // the end.
    if (!isCurrent) SetShown(false);
}

void RelicPanel::OnRegionPressed(int32_t cell) {
    // Presses are dropped while a change of world state is pending, so nothing is equipped during
    // it.
    if (qzWorldManager::IsStatePending()) return;
    // Not forced: pressing the cell already shown neither plays the sound nor equips again.
    ShowCell(cell, true, false, true);
}

// Shows a cell's relic and, with equip set, gives it to the player. withSound matters only
// together with equip. A cell outside the arrays is ignored.
void RelicPanel::ShowCell(int32_t cell, bool equip, bool forced, bool withSound) {
    if (cell < 0 || cell >= kCellSlots) return;
    int32_t type = m_cellItems[cell];
    const int32_t slot = GetRelicSlot(type);
    // Both are compared: empty cells all have slot 0, and one cell can change its slot when a
    // relic is collected.
    if (slot == m_shownSlot && cell == m_shownCell && !forced) return;
    m_shownSlot = slot;
    m_shownCell = cell;
    if (equip) {
        if (withSound) SoundTables::Play(m_emitter, 0, kEquipSound);
        const tqEnv* env = tqWorld::TryGetEnv();
        const int32_t players = SessionManager::Exists() ? SessionManager::Get()->m_playerCount : 1;
        // The player index is checked against the session's count and the array size before it is
        // used. Without a live player the relic is not set, but the cell is still remembered
        // below.
        if (env && env->m_activePlayerCount > 0 && m_playerIndex < players && m_playerIndex >= 0 &&
            m_playerIndex < tqEnv::kMaxPlayers) {
            if (Player* player = env->m_pPlayer[m_playerIndex]) player->SetSubWeapon(slot, false, false, true);
        }
        PlayerUtil::SetPlayerSubWeaponSlot(m_playerIndex, cell);
    }
    const SaveSlotRecord& record = RelicRecord();
    // Icon and texts show what the chalice holds: contents 3 give item type 49. The variable slot
    // stays 11 or 12, so the magic cost is still the chalice's own.
    if (m_mode == kMode_Relics && (slot == kChaliceSlots[0] || slot == kChaliceSlots[1])) {
        type = kChaliceFirstItem + int32_t(record.rChaliceContents[slot - kChaliceSlots[0]]);
    }
    const qzAnimComponent* sprite = m_cellSprites[cell];
    if (m_cursor) {
        m_cursor->m_position = sprite ? qzVec3(sprite->m_position.x, sprite->m_position.y, -10.0f) : qzVec3(0.0f, 0.0f, -10.0f);
    }
    m_bigIcon->SetItem(type, false);
    if (m_mode == kMode_Curios) {
        m_bigIcon->SetBorderFancy();
        m_bigIcon->SetRelicLevelFrame();
        if (slot == kOverheatSlot && record.uGameCompleteCount > 0) {
            // The overlay is added once and kept while slot 16 is shown again; moving to another
            // curio removes it.
            if (!m_bigIcon->m_pOverlay && qzFileReader::IsInData(HudTables::kHudBank)) {
                m_bigIcon->AddOverlay(m_pass);
                m_bigIcon->m_pOverlay->SetAnb(HudTables::kHudBank);
                m_bigIcon->m_pOverlay->Play("plagueOverheatIcon", -1, 1.0f);
            }
        } else {
            m_bigIcon->RemoveOverlay();
        }
    }

    if (type == 0) {
        // Texts the current mode does not have are null and skipped.
        for (qzTextComponent* text : {m_title, m_description, m_upgrade, m_magicCost}) {
            if (text) text->SetText(" ");
        }
        m_magicIconWanted = false;
        if (m_magicIcon) m_magicIcon->SetVisible(false);
    } else {
        const ItemDefine& row = ItemDefines::Get(ItemDefines::IsValid(type) ? type : 0);
        if (m_title) m_title->SetText(m_strings.GetOrBlank(row.nameKey));
        if (m_description) m_description->SetText(m_strings.GetOrBlank(GetGearItemTexts(type, GearView::Current()).descKey));
        if (m_mode == kMode_Curios && m_upgrade) {
            const int32_t r = GetRelicSlot(type);
            char key[64];
            // Slot 24 counts as upgraded without a saved level; other curios need level 1 or more.
            // Without an upgrade or a key the text is blank, which StackCurioTexts takes as its
            // simple case.
            const bool upgraded = r <= 25 && (r == kAlwaysUpgradedSlot || GetRelicUpgradeLevel(record, r) >= 1);
            m_upgrade->SetText(upgraded && InterfaceTables::CurioLevelKey(r, 2, key, sizeof(key)) ? m_strings.GetOrBlank(key) : " ");
        }
        if (m_mode == kMode_Relics) {
            // The cost includes the running challenge and name codes. At 0, as for both chalices,
            // number and icon disappear.
            const int32_t cost = GetRelicMagicCost(slot, true);
            char text[16];
            std::snprintf(text, sizeof(text), "%i", cost);
            if (m_magicCost) m_magicCost->SetText(cost > 0 ? text : " ");
            // Kept apart from the icon's visibility so that SetShown can restore the right state
            // when the relic changed while the panel was hidden.
            m_magicIconWanted = cost > 0;
            if (m_magicIcon) m_magicIcon->SetVisible(m_shown && m_magicIconWanted);
        }
    }
    if (m_mode == kMode_Curios) StackCurioTexts();
}

// The curio's texts stack from the title down, the block centred around y 5.4.
void RelicPanel::StackCurioTexts() {
    // Curio mode sets up all three texts; one can still be null when the font is missing.
    if (!m_title || !m_description || !m_upgrade) return;
    const bool kanji = Kanji();
    m_title->m_position = qzVec3(1.8f, 6.5f, 0.0f);
    m_description->m_position = qzVec3(1.8f, kanji ? 5.1f : 5.5f, -4.0f);
    m_title->SetBox(1, 23.0f, 0.0f, 0.0f);
    m_description->SetBox(1, 23.0f, 0.0f, 0.0f);
    // With no upgrade text the two fixed places above stand and nothing has to be measured.
    if (!Blank(m_upgrade)) {
        m_upgrade->m_position = qzVec3(1.8f, 6.0f, -4.0f);
        m_upgrade->SetBox(1, 23.0f, 0.0f, 0.0f);
        // Each text is updated before its height is read, so that the height belongs to the new
        // words and box width.
        m_upgrade->Update(0.0f);
        float h = m_upgrade->GetTextHeight();
        m_title->Update(0.0f);
        m_description->Update(0.0f);
        h += m_title->GetTextHeight() + kGap;
        h += m_description->GetTextHeight() + kGap;
        // A title without lines gives height 0 rather than a division by zero.
        const float lineHeight = m_title->GetLineCount() > 0 ? m_title->GetTextHeight() / float(m_title->GetLineCount()) : 0.0f;
        // With heights 1 for a one-line title, 3 for the description and 2 for the upgrade, h is 2
        // + 1.2 + 3.2 = 6.4. The title then sits at 3.2 + 5.4 - 1.2 = 7.4, the description at 6.2
        // and the upgrade at 3.0. Kanji moves the whole stack up by 0.3.
        m_title->m_position.y = h * 0.5f + 5.4f - (lineHeight + kGap) + (kanji ? 0.3f : 0.0f);
        m_description->m_position = qzVec3(1.8f, m_title->m_position.y - (m_title->GetTextHeight() + kGap), m_title->m_position.z);
        m_description->SetText(m_description->m_renderObject.GetText());
        m_description->Update(0.0f);
        m_upgrade->m_position = qzVec3(1.8f, m_description->m_position.y - (m_description->GetTextHeight() + kGap),
                                       m_title->m_position.z);
    }
    for (qzTextComponent* text : {m_title, m_description, m_upgrade}) text->Update(0.0f);
}

// Refills the existing cells from the save instead of making new ones, so the sprite pointers in
// m_cellSprites stay valid.
void RelicPanel::RebuildIcons() {
    m_collectedMask = RelicRecord().uSubWeaponCollected;
    for (int32_t c = 0; c < kCells; ++c) {
        // Cells the grid did not fill in Build have no RelicHUD.
        if (!m_cellRelics[c]) continue;
        const int32_t s = BaseSlot() + c;
        const int32_t slot = (m_collectedMask >> s) & 1u ? s : 0;
        m_cellItems[c] = SlotItem(slot);
        m_cellRelics[c]->SetRelic(slot);
    }
    // Forced, because the shown cell may hold the same slot while its level or contents changed.
    // With nothing equipped the texts and cursor stay as they are.
    if (PlayerUtil::GetPlayerSubWeapon(m_playerIndex) != 0) {
        ShowCell(PlayerUtil::GetPlayerSubWeaponSlot(m_playerIndex), false, true, true);
    }
}

void RelicPanel::Update(float dt) {
    if (m_shown) {
        // The flag also catches changes the mask cannot show, such as a new upgrade level. It is
        // cleared only here, so a hidden curio panel leaves it set and catches up once shown.
        if (m_mode == kMode_Curios && InventoryChangedFlag) {
            RebuildIcons();
            InventoryChangedFlag = false;
        } else if (RelicRecord().uSubWeaponCollected != m_collectedMask) {
            // RebuildIcons stores the new mask, so this runs once per change.
            RebuildIcons();
        }
    }
    m_emitter.Update(dt);
    m_children.UpdateComponents(dt);
}
